#pragma once

#include <exception>

#include "foundation/msg_svc/exchange/Routing.hpp"
#include "threadutil/ServiceLog.hpp"

namespace foundation::msg_svc::exchange {

/// Ends a message. An empty `answer` is that of a one-way message, whose failure is logged, as is
/// an exception that leaves `answer`.
inline void tell(const Routing::Answer& answer, const ReplyPtr& reply,
                 const std::exception_ptr& failure) noexcept {
    try {
        if (answer) {
            answer(reply, failure);
        } else if (failure) {
            threadutil::logUnhandled("a one-way message failed", failure);
        }
    } catch (...) {
        threadutil::logUnhandled("a continuation threw");
    }
}

}  // namespace foundation::msg_svc::exchange
