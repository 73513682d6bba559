#pragma once

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/FlushMessage.hpp"

namespace kxutil::eventmgr::detail {

/// Flushes the session's event manager of the process that receives it.
class KXUTIL_EXPORT FlushMessage : public foundation::msg_svc::eventmgr::detail::FlushMessage {
public:
    FlushMessage();

private:
    KXUTIL_ARCHIVE_FORM()
};

}  // namespace kxutil::eventmgr::detail

KXUTIL_ARCHIVE_VERSION(kxutil::eventmgr::detail::FlushMessage, 1)
KXUTIL_ARCHIVE_KEY(kxutil::eventmgr::detail::FlushMessage)
