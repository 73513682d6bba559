#pragma once

#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/exception_ptr.hpp>
#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/future.hpp>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/exchange/ActorMessage.hpp"
#include "foundation/msg_svc/exchange/Address.hpp"
#include "foundation/msg_svc/exchange/ExchangeError.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "foundation/msg_svc/exchange/Message.hpp"

namespace foundation::msg_svc::exchange {

/// This process's post office: it carries messages to itself and to the exchanges of the user's
/// other processes, and brings their replies back. Any thread may call anything.
///
/// Every submit ends exactly once, with a reply or a failure. The failure is an `ExchangeError`, or
/// within one process the very exception that `deliver` threw. A submit itself throws only
/// `std::invalid_argument`, for a null message. Its `option` is the caller's own, and is ignored.
///
/// A continuation runs on a service thread, or in this process on the thread that answers, which
/// may be the submitting one before the submit returns. It may block, submit and wait; an exception
/// that leaves it is logged.
class KXUTIL_EXPORT ExchangeApi {
public:
    /// One of the two is called, once. Either may be empty.
    struct Continuation {
        std::function<void(const ReplyPtr&)> onReply;
        std::function<void(const boost::exception_ptr&)> onFailure;
    };

    /// The wait callback of a promise that is the target of a submit. It has nothing to do.
    struct AvoidBoostBug4531 {
        template <class Promise>
        void operator()(Promise& /*promise*/) const noexcept {}
    };

    /// Starts the exchange on first use, under a unique name. Never null. Throws `ExchangeError`
    /// when there is no safe place for its socket.
    static boost::shared_ptr<ExchangeApi> instance();

    /// Starts the exchange under a name that others know, before any other use. Throws
    /// `std::invalid_argument` for a name that `Address` refuses, `ExchangeError` when a live
    /// process holds the name, and `std::logic_error` when the exchange runs under another.
    static boost::shared_ptr<ExchangeApi> start(const std::string& exchangeName);

    ExchangeApi(const ExchangeApi&) = delete;
    ExchangeApi& operator=(const ExchangeApi&) = delete;
    ~ExchangeApi();

    const std::string& getExchangeName() const noexcept;

    /// One way: nobody learns how it ended.
    void submit(MessagePtr message, const Address& address, unsigned option);

    void submit(MessagePtr message, const Address& address, unsigned option,
                Continuation continuation);

    boost::future<ReplyPtr> submitWithReply(MessagePtr message, const Address& address,
                                            unsigned option);

    /// Calls `continuation(target, reply)`, or `target->set_exception(failure)`. Returns the
    /// target's future when the target is a `boost::promise`, else nothing.
    template <class T>
    auto submitWithContinuation(
        MessagePtr message, const Address& address, unsigned option, boost::shared_ptr<T> target,
        std::type_identity_t<boost::function<void(const boost::shared_ptr<T>&, const ReplyPtr&)>>
            continuation) {
        Continuation both{
            [target, fill = std::move(continuation)](const ReplyPtr& reply) {
                fill(target, reply);
            },
            [target](const boost::exception_ptr& failure) { target->set_exception(failure); }};
        if constexpr (requires { target->get_future(), target->set_wait_callback(nullptr); }) {
            target->set_wait_callback(boost::function<void(T&)>(AvoidBoostBug4531()));
            auto future = target->get_future();
            submit(std::move(message), address, option, std::move(both));
            return future;
        } else {
            submit(std::move(message), address, option, std::move(both));
        }
    }

    /// The later answer to a delivery; the same as `routing.reply(reply)`.
    void reply(const Routing& routing, const ReplyPtr& reply) const noexcept {
        routing.reply(reply);
    }

    /// Keeps `actor` and hands it the `ActorMessageAPI<API>` messages for `serviceName`; any other
    /// message for that name fails. Throws `std::logic_error` when the name is taken.
    template <class API>
    void registerActor(const std::string& serviceName, boost::shared_ptr<API> actor) {
        registerService(serviceName, [serviceName, actor = std::move(actor)](
                                         const Message& message, const Routing& routing) {
            const auto* const forActor = dynamic_cast<const ActorMessageAPI<API>*>(&message);
            if (forActor == nullptr) {
                throw ExchangeError("the service '" + serviceName + "' takes no " + message.tag());
            }
            return forActor->deliverToActor(actor, routing);
        });
    }

    /// A delivery that has begun keeps the actor until it returns.
    void unregisterActor(const std::string& serviceName);

private:
    class Impl;
    using Service = std::function<ReplyPtr(const Message&, const Routing&)>;

    explicit ExchangeApi(const std::string& exchangeName);
    static boost::shared_ptr<ExchangeApi> startOnce(const std::string* exchangeName);
    void registerService(const std::string& serviceName, Service service);

    std::unique_ptr<Impl> impl_;
};

}  // namespace foundation::msg_svc::exchange
