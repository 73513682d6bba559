#pragma once

/// Event managers by execution instance. Wherever an instance id is absent or undefined, the
/// manager is the session's. Any thread may call; errors of the message service pass through.

#include <string>

#include <boost/optional.hpp>
#include <boost/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/EventMgr.hpp"
#include "kxutil/core/ContextIDs.hpp"

namespace kxutil::eventmgr {

using EventMgrPtr = boost::shared_ptr<foundation::msg_svc::eventmgr::EventMgr>;

/// The manager of an instance in this process. All those made for one id share their subscribers.
KXUTIL_EXPORT EventMgrPtr
createLocalEventMgr(const boost::optional<contextmgr::QvmID>& instance = boost::none);

/// A window on the manager of `farInstance` in the process that serves `exchangeName`. Its own id
/// is that of `nearInstance`.
KXUTIL_EXPORT EventMgrPtr createRemoteEventMgr(
    const std::string& exchangeName, const boost::optional<contextmgr::QvmID>& farInstance,
    const boost::optional<contextmgr::QvmID>& nearInstance);

/// Makes `manager` the active one of the calling execution instance, which no other thread may be
/// using meanwhile. Unless it is the session's manager, a `QVMShutdownEvent` is published on it
/// when it is replaced or the instance ends. Throws `std::invalid_argument` for null.
KXUTIL_EXPORT void setActiveEventMgr(EventMgrPtr manager);

/// Nothing outside an execution instance, and in one that has no active manager.
KXUTIL_EXPORT boost::optional<EventMgrPtr> getActiveEventMgr();

}  // namespace kxutil::eventmgr
