#pragma once

#include <typeinfo>
#include <utility>

#include <boost/smart_ptr/shared_ptr.hpp>
#include <boost/thread/future.hpp>

#include "foundation/msg_svc/exchange/Reply.hpp"

namespace kxutil::core {

/// The continuation of a message whose answer is a `T`: `promise` gets `reply` as one. A null reply
/// is passed on as null, and a reply of another class fails `promise` with `std::bad_cast`. What
/// the promise itself throws, such as for a second value, leaves the function.
template <class T>
void assignTypedReply(boost::promise<boost::shared_ptr<const T>>& promise,
                      const foundation::msg_svc::exchange::ReplyPtr& reply) {
    auto typed = boost::dynamic_pointer_cast<const T>(reply);
    if (reply && !typed) {
        promise.set_exception(std::bad_cast());
    } else {
        promise.set_value(std::move(typed));
    }
}

}  // namespace kxutil::core
