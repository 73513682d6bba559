#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/exchange/Reply.hpp"

namespace foundation::msg_svc::exchange {

/// The way back to the sender of one message. Keep a copy to answer after `deliver` has returned.
///
/// Copies share one answer: the first `reply` or `fail`, from any thread, counts and later ones do
/// nothing. If the last copy goes without one, the sender gets an `ExchangeError`. A sender in this
/// process runs its continuation inside the call that answers, so hold no lock there.
class KXUTIL_EXPORT Routing {
public:
    /// Receives the one answer: a reply, or a failure when that is not null.
    using Answer = std::function<void(const ReplyPtr& reply, const std::exception_ptr& failure)>;

    /// Leads nowhere, and has an empty sender name.
    Routing() noexcept = default;
    Routing(std::string senderExchangeName, Answer answer);

    const std::string& getSenderExchangeName() const noexcept;

    void reply(const ReplyPtr& reply) const noexcept;

    /// A sender in another process gets an `ExchangeError` with the exception's text.
    void fail(const std::exception_ptr& failure) const noexcept;

private:
    class State;
    std::shared_ptr<State> state_;
};

}  // namespace foundation::msg_svc::exchange
