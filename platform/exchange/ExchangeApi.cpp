/*
 * Runs the process's one exchange, which takes messages and brings them to their destination. A
 * message goes over a link to another exchange, is delivered at once on the calling thread for
 * `noqueue`, or is handed to the worker pool. The outcome comes back through an answer callback,
 * which is empty for a one-way message and otherwise leads to a continuation or a future. The
 * exchange is created on first use, and whoever comes first settles its name.
 */
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"

#include <unistd.h>

#include <mutex>
#include <sstream>
#include <stdexcept>

#include <boost/smart_ptr/make_shared_object.hpp>

#include "exchange/Answers.hpp"
#include "exchange/Dispatcher.hpp"
#include "exchange/Inbound.hpp"
#include "exchange/Peer.hpp"
#include "foundation/core/except/Exception.hpp"
#include "foundation/core/util/Immortal.hpp"
#include "threadutil/ServiceThreads.hpp"
#include "threadutil/WorkerPool.hpp"
#include "transport/Listener.hpp"

namespace foundation::msg_svc::exchange {
namespace {

/// The process id is for whoever looks into the socket directory; the rest keeps a name from being
/// used again along with that id.
std::string uniqueName() {
    // The process id is decimal and the rest hexadecimal: 4711 and 0xab give `kx-4711-ab`. The
    // classic locale keeps out digit grouping, which could turn the id into `4,711`.
    std::ostringstream name;
    name.imbue(std::locale::classic());
    name << "kx-" << ::getpid() << '-' << std::hex << static_cast<std::uint32_t>(IDType().first());
    return std::move(name).str();
}

// `failure` must not be null, which the callers check. It is rethrown so that `currentException`
// has an exception in flight to convert.
boost::exception_ptr forBoost(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (...) {
        return core::except::currentException();
    }
}

}  // namespace

class ExchangeApi::Impl {
public:
    explicit Impl(std::string exchangeName) : name(std::move(exchangeName)) {}

    void submit(MessagePtr message, const Address& address, Routing::Answer answer) {
        if (!message) {
            throw std::invalid_argument("cannot submit a null message");
        }
        const std::string& queue = address.getQueueName();
        if (address.getExchangeName() != name) {
            sendToPeer(*message, address, std::move(answer));
        } else if (queue == Address::SpecializedQueues::noqueue()) {
            dispatcher.deliver(*message, queue, Routing(name, std::move(answer)));
        } else {
            handToPool(std::move(message), queue, Routing(name, std::move(answer)));
        }
    }

    const std::string name;
    Dispatcher dispatcher;

private:
    void sendToPeer(const Message& message, const Address& address, Routing::Answer answer) const {
        std::shared_ptr<Link> link;
        // `answer` is moved away only after this block, so it can still be told when there is no
        // link to be had.
        try {
            link = Peer::named(name, address.getExchangeName())->link();
        } catch (const ExchangeError&) {
            tell(answer, nullptr, std::current_exception());
            return;
        }
        link->send(message, address.getQueueName(), std::move(answer));
    }

    void handToPool(MessagePtr message, const std::string& queue, const Routing& routing) {
        try {
            // `queue` and `routing` are captured as copies, because the references do not outlast
            // this call. The original `routing` still serves the handler below if `post` throws.
            threadutil::WorkerPool::post([this, message = std::move(message), queue, routing] {
                // Checked when the task runs, so a message that was queued before the service
                // began to end fails instead of being delivered.
                if (threadutil::serviceIsEnding()) {
                    routing.fail(failureAt(name, "the message service has ended"));
                } else {
                    dispatcher.deliver(*message, queue, routing);
                }
            });
        } catch (const std::runtime_error& error) {
            routing.fail(failureAt(name, error.what()));
        }
    }
};

boost::shared_ptr<ExchangeApi> ExchangeApi::instance() {
    static core::util::Immortal<boost::shared_ptr<ExchangeApi>> started(startOnce(nullptr));
    return *started;
}

boost::shared_ptr<ExchangeApi> ExchangeApi::start(const std::string& exchangeName) {
    auto exchange = startOnce(&exchangeName);
    // After `start("a")`, another `start("a")` returns the same exchange and `start("b")` throws.
    // If `instance()` came first, the generated name is the one compared.
    if (exchange->getExchangeName() != exchangeName) {
        throw std::logic_error("the exchange has already started, as '" +
                               exchange->getExchangeName() + "'");
    }
    return exchange;
}

boost::shared_ptr<ExchangeApi> ExchangeApi::startOnce(const std::string* exchangeName) {
    if (exchangeName != nullptr) {
        transport::checkExchangeName(*exchangeName);
    }
    static constinit std::mutex mutex;
    static core::util::Immortal<boost::shared_ptr<ExchangeApi>> exchange;
    const std::lock_guard lock(mutex);
    if (!*exchange) {
        // If the constructor throws, the pointer stays null and a later call tries again.
        exchange->reset(new ExchangeApi(exchangeName != nullptr ? *exchangeName : uniqueName()));
    }
    return *exchange;
}

ExchangeApi::ExchangeApi(const std::string& exchangeName)
    : impl_(std::make_unique<Impl>(exchangeName)) {
    try {
        transport::checkExchangeName(exchangeName);
        // While the service is ending, the exchange is still constructed but does not begin to
        // serve.
        if (!threadutil::serviceIsEnding()) {
            serve(exchangeName, impl_->dispatcher);
        }
    } catch (const std::exception& error) {
        std::rethrow_exception(
            failureAt(exchangeName, std::string("cannot start: ") + error.what()));
    }
}

ExchangeApi::~ExchangeApi() = default;

const std::string& ExchangeApi::getExchangeName() const noexcept {
    return impl_->name;
}

void ExchangeApi::submit(MessagePtr message, const Address& address, unsigned /*option*/) {
    impl_->submit(std::move(message), address, nullptr);
}

void ExchangeApi::submit(MessagePtr message, const Address& address, unsigned /*option*/,
                         Continuation continuation) {
    impl_->submit(
        std::move(message), address,
        [next = std::move(continuation)](const ReplyPtr& reply, const std::exception_ptr& failure) {
            // Only the handler that fits the outcome is called, and if that one is not set, the
            // outcome is dropped.
            if (!failure && next.onReply) {
                next.onReply(reply);
            } else if (failure && next.onFailure) {
                next.onFailure(forBoost(failure));
            }
        });
}

boost::future<ReplyPtr> ExchangeApi::submitWithReply(MessagePtr message, const Address& address,
                                                     unsigned /*option*/) {
    // Shared, because a promise cannot be copied and the closure can then be. For `noqueue` on
    // this exchange it may be fulfilled before `submit` returns. A null message throws from this
    // call and not through the future.
    const auto promise = boost::make_shared<boost::promise<ReplyPtr>>();
    boost::future<ReplyPtr> future = promise->get_future();
    impl_->submit(std::move(message), address,
                  [promise](const ReplyPtr& reply, const std::exception_ptr& failure) {
                      if (failure) {
                          promise->set_exception(forBoost(failure));
                      } else {
                          promise->set_value(reply);
                      }
                  });
    return future;
}

void ExchangeApi::registerService(const std::string& serviceName, Service service) {
    impl_->dispatcher.addService(serviceName, std::move(service));
}

void ExchangeApi::unregisterActor(const std::string& serviceName) {
    impl_->dispatcher.removeService(serviceName);
}

}  // namespace foundation::msg_svc::exchange
