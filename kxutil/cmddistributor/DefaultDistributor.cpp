// The life of a distributor, and the registries through which a process finds its own.

#include "kxutil/cmddistributor/DefaultDistributor.hpp"

#include <stdexcept>
#include <unordered_set>

#include <boost/smart_ptr/make_shared_object.hpp>

#include "cmddistributor/RequestTable.hpp"
#include "foundation/core/util/Immortal.hpp"
#include "foundation/msg_svc/Shutdown.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "foundation/msg_svc/threadutil/ConcurrentMap.hpp"
#include "kxutil/debugger/Debugger.hpp"
#include "kxutil/events/EventMgr.hpp"
#include "kxutil/events/IqmInputRequestEvent.hpp"

namespace cmddistributor {
namespace {

using foundation::msg_svc::exchange::Address;
using foundation::msg_svc::threadutil::ConcurrentMap;
using kxutil::contextmgr::BlessedQcrID;
using kxutil::contextmgr::QcrID;
using kxutil::contextmgr::QvmID;

struct Registries {
    /// Made by `createDefaultInstance`. An entry stays when its distributor is gone.
    ConcurrentMap<QcrID, boost::weak_ptr<DefaultDistributor>> registered;
    ConcurrentMap<QvmID, QcrID> contextOfInstance;

    /// Made by `getInstance`.
    ConcurrentMap<QcrID, DefaultDistributor::Ptr> owned;

    DefaultDistributor::Ptr findRegistered(QcrID qcrId) const {
        const auto found = registered.find(qcrId);
        return found ? found->lock() : nullptr;
    }
};

Registries& registries() {
    static foundation::core::util::Immortal<Registries> instance;
    return *instance;
}

/// At exit the owned distributors stay, since other threads may be using them. When this library
/// alone is unloaded they must go, or the message service would call their handlers afterwards.
const struct UnloadGuard {
    ~UnloadGuard() {
        if (!foundation::msg_svc::shutdown::isProcessTerminating()) {
            DefaultDistributor::destroyAll();
        }
    }
} unloadGuard;

const std::string& ownExchangeName() {
    return foundation::msg_svc::exchange::ExchangeApi::instance()->getExchangeName();
}

const CmdDistributor::EventMgrPtr& requireEventMgr(const CmdDistributor::EventMgrPtr& eventMgr) {
    if (eventMgr == nullptr) {
        throw std::invalid_argument("a distributor needs an event manager.");
    }
    return eventMgr;
}

}  // namespace

boost::shared_ptr<CmdDistributor> CmdDistributor::create(const QcrID& qcrId,
                                                         const std::string& exchangeName,
                                                         const boost::optional<QvmID>& qvmId,
                                                         const EventMgrPtr& eventMgr) {
    return DefaultDistributor::createDefaultInstance(qcrId, exchangeName, qvmId, eventMgr);
}

boost::shared_ptr<CmdDistributor> CmdDistributor::instance(const QcrID& qcrId) {
    return DefaultDistributor::getInstance(qcrId);
}

boost::shared_ptr<CmdDistributor> CmdDistributor::instance(const QvmID& qvmId) {
    return DefaultDistributor::getInstance(qvmId);
}

DefaultDistributor::DefaultDistributor(const QcrID& qcrId)
    : DefaultDistributor(
          qcrId, ownExchangeName(), boost::none,
          kxutil::eventmgr::createRemoteEventMgr(ownExchangeName(), boost::none, boost::none)) {}

DefaultDistributor::DefaultDistributor(const QcrID& qcrId, const std::string& exchangeName,
                                       const boost::optional<QvmID>& qvmId,
                                       const EventMgrPtr& eventMgr)
    : qcrId_(qcrId),
      qvmId_(qvmId),
      iqmAddress_(exchangeName, Address::SpecializedQueues::noqueue()),
      local_(exchangeName == ownExchangeName()),
      eventMgr_(requireEventMgr(eventMgr)),
      submitValue_(eventMgr_->getStreamID()),
      traceLogger_(qcrId, eventMgr_->getEmID()),
      debugger_(std::make_shared<kxutil::debugger::Debugger>(qcrId, iqmAddress_, qvmId, eventMgr_,
                                                             submitValue_)),
      requests_(std::make_unique<detail::RequestTable>()) {}

// A handler keeps the distributor alive while it works, so none is in a sink or callback now.
DefaultDistributor::~DefaultDistributor() {
    dropAllRequests();
}

DefaultDistributor::WeakPtr DefaultDistributor::weakSelf() {
    return boost::static_pointer_cast<DefaultDistributor>(shared_from_this());
}

DefaultDistributor::Ptr DefaultDistributor::createDefaultInstance(
    const QcrID& qcrId, const std::string& exchangeName, const boost::optional<QvmID>& qvmId,
    const EventMgrPtr& eventMgr) {
    Ptr made;
    const auto make = [&] {
        made = boost::make_shared<DefaultDistributor>(qcrId, exchangeName, qvmId, eventMgr);
        return made;
    };
    if (exchangeName != ownExchangeName()) {
        return make();
    }
    const WeakPtr registered = registries().registered.getOrCreate(qcrId, make);
    if (qvmId && *qvmId != kxutil::contextmgr::UndefinedQvmID) {
        registries().contextOfInstance.insert(*qvmId, qcrId);
    }
    return registered.lock();
}

DefaultDistributor::Ptr DefaultDistributor::getInstance(const QcrID& qcrId) {
    if (Ptr registered = registries().findRegistered(qcrId)) {
        return registered;
    }
    return registries().owned.getOrCreate(
        qcrId, [&] { return boost::make_shared<DefaultDistributor>(qcrId); });
}

DefaultDistributor::Ptr DefaultDistributor::getInstance(const QvmID& qvmId) {
    const boost::optional<QcrID> qcrId = registries().contextOfInstance.find(qvmId);
    return qcrId ? registries().findRegistered(*qcrId) : nullptr;
}

std::vector<DefaultDistributor::Ptr> DefaultDistributor::getAllLocalInstances() {
    std::vector<Ptr> instances;
    std::unordered_set<QcrID> contexts;
    const auto collect = [&](QcrID qcrId, const WeakPtr& candidate) {
        Ptr distributor = candidate.lock();
        if (distributor != nullptr && qcrId >= BlessedQcrID && contexts.insert(qcrId).second) {
            instances.push_back(std::move(distributor));
        }
    };
    registries().registered.forEach(collect);
    registries().owned.forEach(collect);
    return instances;
}

void DefaultDistributor::destroyAll() {
    registries().owned.clear();
}

void DefaultDistributor::publishIqmInputRequestEvent(QcrID qcrId,
                                                     kxutil::prompt::InputRequester requester,
                                                     const IDType& id,
                                                     unsigned executionStackDepth) const {
    const auto publishFor = [&](const Ptr& distributor) {
        if (distributor != nullptr && distributor->qcrId_ >= BlessedQcrID) {
            distributor->eventMgr_->publish(boost::make_shared<kxutil::utils::IqmInputRequestEvent>(
                requester, id, executionStackDepth));
        }
    };
    if (qcrId >= BlessedQcrID) {
        publishFor(registries().findRegistered(qcrId));
    } else {
        registries().registered.forEach(
            [&](QcrID /*context*/, const WeakPtr& distributor) { publishFor(distributor.lock()); });
    }
}

}  // namespace cmddistributor
