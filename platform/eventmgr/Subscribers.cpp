/*
 * Calls event handlers and ends them in step with the calls in progress. A delivery is counted
 * under the subscriber's lock but runs the handler outside it, and `end()` bars further calls and
 * waits for the count to reach zero. A chain of active calls, one per thread, tells `end()`
 * whether it was called from inside the very handler it would wait for.
 */
#include "eventmgr/Subscribers.hpp"

#include <utility>

#include "threadutil/ServiceThreads.hpp"

namespace foundation::msg_svc::eventmgr {
namespace {

/// The handlers that a thread is in, innermost first.
struct ActiveCall {
    const Subscriber* subscriber;
    const ActiveCall* outer;
};

constinit thread_local const ActiveCall* innermostCall = nullptr;

bool thisThreadIsIn(const Subscriber& subscriber) noexcept {
    for (const ActiveCall* call = innermostCall; call != nullptr; call = call->outer) {
        if (call->subscriber == &subscriber) {
            return true;
        }
    }
    return false;
}

class FunctionConnection final : public Connection {
public:
    explicit FunctionConnection(std::function<void()> disconnect)
        : disconnect_(std::move(disconnect)) {}
    ~FunctionConnection() override { disconnect_(); }

private:
    std::function<void()> disconnect_;
};

}  // namespace

bool matches(Tags tags, const BaseEvent& event) noexcept {
    const auto hasOneOf = [tags](Tags own) {
        return std::ranges::find_first_of(own, tags) != own.end();
    };
    return hasOneOf(event.getStaticTags()) || hasOneOf(event.getTypeInformation().getUserTags());
}

Subscriber::Subscriber(std::vector<std::u16string> tags, EventMgr::Handler handler,
                       EventMgr::StackTrace subscribedAt)
    : tags_(std::move(tags)),
      subscribedAt_(std::move(subscribedAt)),
      handler_(std::move(handler)) {}

void Subscriber::deliver(const EventPtr& event) noexcept {
    std::unique_lock lock(mutex_);
    if (owed_.empty()) {
        call(lock, *event);
    } else {
        owed_.push_back(event);
    }
}

void Subscriber::catchUp() noexcept {
    std::unique_lock lock(mutex_);
    // An event is removed only after its call, so `owed_` is not empty while `call` has released
    // the lock, and `deliver` queues newer events behind it. Appending to a deque leaves the
    // reference to its front valid.
    for (; !owed_.empty(); owed_.pop_front()) {
        call(lock, *owed_.front());
    }
}

void Subscriber::call(std::unique_lock<std::mutex>& lock, const BaseEvent& event) noexcept {
    if (ended_) {
        return;
    }
    ++calls_;
    lock.unlock();
    // Lives in this stack frame and links to the outer call, so that nested deliveries on one
    // thread are all found.
    const ActiveCall active{this, innermostCall};
    innermostCall = &active;
    try {
        handler_(event);
    } catch (...) {
        EventMgr::processExceptionFromEventHandler(subscribedAt_);
    }
    innermostCall = active.outer;
    lock.lock();
    if (--calls_ == 0 && ended_) {
        callEnded_.notify_all();
    }
}

void Subscriber::end() noexcept {
    EventMgr::Handler dropped;  // what it holds is destroyed outside the lock
    std::unique_lock lock(mutex_);
    ended_ = true;
    // A handler that has outlasted the service is stuck, and must not keep the process from
    // exiting.
    if (!thisThreadIsIn(*this) && !threadutil::serviceHasEnded()) {
        // `ended_` is set, so `calls_` can only fall. Inside its own handler this wait would never
        // finish, as that call is one of those counted.
        callEnded_.wait(lock, [this] { return calls_ == 0; });
    }
    // While a call is left, `handler_` has to stay, because that call is executing it.
    if (calls_ == 0) {
        dropped.swap(handler_);
    }
}

std::unique_ptr<Connection> makeConnection(std::function<void()> disconnect) {
    return std::make_unique<FunctionConnection>(std::move(disconnect));
}

}  // namespace foundation::msg_svc::eventmgr
