#include "foundation/msg_svc/exchange/Routing.hpp"

#include <atomic>
#include <utility>

#include "exchange/Answers.hpp"
#include "foundation/core/util/Immortal.hpp"
#include "foundation/msg_svc/exchange/ExchangeError.hpp"

namespace foundation::msg_svc::exchange {

class Routing::State {
public:
    State(std::string sender, Answer answer)
        : sender_(std::move(sender)), answer_(std::move(answer)) {}
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    ~State() {
        if (!answered_.test()) {
            answer(nullptr, std::make_exception_ptr(
                                ExchangeError("the receiver dropped the message unanswered")));
        }
    }

    const std::string& sender() const noexcept { return sender_; }

    void answer(const ReplyPtr& reply, const std::exception_ptr& failure) noexcept {
        if (!answered_.test_and_set()) {
            tell(std::exchange(answer_, nullptr), reply, failure);
        }
    }

private:
    const std::string sender_;
    Answer answer_;  // belongs to whoever sets answered_
    std::atomic_flag answered_;
};

Routing::Routing(std::string senderExchangeName, Answer answer)
    : state_(std::make_shared<State>(std::move(senderExchangeName), std::move(answer))) {}

const std::string& Routing::getSenderExchangeName() const noexcept {
    static core::util::Immortal<std::string> nobody;
    return state_ ? state_->sender() : *nobody;
}

void Routing::reply(const ReplyPtr& reply) const noexcept {
    if (state_) {
        state_->answer(reply, nullptr);
    }
}

void Routing::fail(const std::exception_ptr& failure) const noexcept {
    if (state_) {
        state_->answer(nullptr, failure);
    }
}

}  // namespace foundation::msg_svc::exchange
