#include "cmddistributor/DefaultEventMgrBypass.hpp"

#include <utility>

#include <boost/smart_ptr/make_shared_object.hpp>

#include "foundation/core/util/Immortal.hpp"
#include "foundation/msg_svc/exchange/Routing.hpp"
#include "kxutil/cmddistributor/IIPStateEvents.hpp"

namespace cmddistributor::detail {

using foundation::msg_svc::exchange::Reply;

const boost::shared_ptr<DefaultEventMgrBypass>& DefaultEventMgrBypass::instance() {
    static foundation::core::util::Immortal<boost::shared_ptr<DefaultEventMgrBypass>> bypass(
        boost::make_shared<DefaultEventMgrBypass>());
    return *bypass;
}

void DefaultEventMgrBypass::deliverResult(std::unique_ptr<IIPResult>&& result,
                                          const Routing& routing, bool mustFlush) {
    std::unique_ptr<IIPResult> taken = std::move(result);
    if (const DefaultDistributor::Ptr owner = takeOwner(taken->getID())) {
        if (mustFlush) {
            owner->flushEventMgr();
        }
        owner->eventMgrFlushed(taken->getID(), kxutil::tracelogger::IIP::completedEvent);
        owner->completed(std::move(taken));
    }
    routing.reply(Reply::defaultReply());
}

void DefaultEventMgrBypass::deliverDiscarded(const IIPStateEvent& discarded,
                                             const Routing& routing) {
    if (const DefaultDistributor::Ptr owner = takeOwner(discarded.getIdOfChangedIIP())) {
        owner->cancelled(discarded.getIdOfChangedIIP());
    }
    routing.reply(Reply::defaultReply());
}

bool DefaultEventMgrBypass::hasOwner(const IDType& id) {
    const std::lock_guard lock(mutex_);
    const auto entry = owners_.find(id);
    return entry != owners_.end() && !entry->second.expired();
}

bool DefaultEventMgrBypass::addOwner(const IDType& id, boost::weak_ptr<CmdDistributor> owner) {
    const std::lock_guard lock(mutex_);
    return owners_.try_emplace(id, std::move(owner)).second;
}

void DefaultEventMgrBypass::removeOwner(const IDType& id,
                                        const boost::weak_ptr<CmdDistributor>& owner) {
    const std::lock_guard lock(mutex_);
    const auto entry = owners_.find(id);
    if (entry != owners_.end() && entry->second.owner_equals(owner)) {
        owners_.erase(entry);
    }
}

DefaultDistributor::Ptr DefaultEventMgrBypass::takeOwner(const IDType& id) {
    std::unique_lock lock(mutex_);
    const auto entry = owners_.extract(id);
    lock.unlock();
    return entry ? boost::dynamic_pointer_cast<DefaultDistributor>(entry.mapped().lock()) : nullptr;
}

}  // namespace cmddistributor::detail
