#include "kxutil/events/EventMgr.hpp"

#include <memory>
#include <stdexcept>

#include <boost/make_shared.hpp>

#include "foundation/core/util/ScopeGuard.hpp"
#include "foundation/usm/Slot.hpp"
#include "kxutil/events/QVMShutdownEvent.hpp"

namespace kxutil::eventmgr {
namespace {

namespace service = foundation::msg_svc::eventmgr;
using foundation::core::util::scope_guard;

using ActiveManager = foundation::usm::Slot<EventMgrPtr>;
using ShutdownGuard = foundation::usm::Slot<std::shared_ptr<scope_guard>>;

service::EmID managerIdOf(const boost::optional<contextmgr::QvmID>& instance) {
    if (!instance || *instance == contextmgr::UndefinedQvmID) {
        return service::SessionEmId;
    }
    return service::EmID(instance->value);
}

void announceShutdown(service::EventMgr& manager) {
    if (manager.getEmID() != service::SessionEmId) {
        manager.publish(boost::make_shared<QVMShutdownEvent>(), service::PublishMode::Ordinary);
    }
}

}  // namespace

EventMgrPtr createLocalEventMgr(const boost::optional<contextmgr::QvmID>& instance) {
    return service::createLocalEventMgr(managerIdOf(instance));
}

EventMgrPtr createRemoteEventMgr(const std::string& exchangeName,
                                 const boost::optional<contextmgr::QvmID>& farInstance,
                                 const boost::optional<contextmgr::QvmID>& nearInstance) {
    return service::createRemoteEventMgr(exchangeName, managerIdOf(farInstance),
                                         managerIdOf(nearInstance));
}

void setActiveEventMgr(EventMgrPtr manager) {
    if (!manager) {
        throw std::invalid_argument("the active event manager cannot be null.");
    }
    ShutdownGuard::set(std::make_shared<scope_guard>([manager] { announceShutdown(*manager); }));
    ActiveManager::set(std::move(manager));
}

boost::optional<EventMgrPtr> getActiveEventMgr() {
    const EventMgrPtr* manager =
        foundation::usm::isContextActive() ? ActiveManager::find() : nullptr;
    if (manager == nullptr) {
        return boost::none;
    }
    return *manager;
}

}  // namespace kxutil::eventmgr
