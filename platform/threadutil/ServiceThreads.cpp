#include "threadutil/ServiceThreads.hpp"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "foundation/core/util/Immortal.hpp"
#include "foundation/msg_svc/Shutdown.hpp"
#include "threadutil/ServiceLog.hpp"

namespace foundation::msg_svc {
namespace threadutil {
namespace {

using namespace std::chrono_literals;

/// How long the exit waits for threads, before the announcement and after. It takes that long only
/// when a callback is stuck or a peer does not read.
constexpr auto kTimeToStop = 200ms;
constexpr auto kTimeToFinish = 800ms;

enum class Phase { Running, Ending, Ended };

constinit std::atomic<Phase> phase = Phase::Running;
constinit std::atomic<bool> processTerminating = false;
constinit std::atomic<pid_t> servedProcess = 0;  // a forked copy has none of the threads
constinit thread_local bool isServiceThread = false;

struct Threads {
    std::mutex mutex;
    std::condition_variable oneEnded;
    int running = 0;
    std::map<ExitStep, std::vector<std::function<void()>>> exitActions;
};

void endService();

Threads& threads() {
    static core::util::Immortal<Threads> instance;
    [[maybe_unused]] static const int registered = [] {
        servedProcess = ::getpid();
        return std::atexit(endService);
    }();
    return *instance;
}

/// True when no other service thread runs.
bool waitForThreads(std::chrono::milliseconds limit) {
    Threads& all = threads();
    std::unique_lock lock(all.mutex);
    return all.oneEnded.wait_for(lock, limit,
                                 [&] { return all.running == (isServiceThread ? 1 : 0); });
}

void release(const std::vector<std::function<void()>>& releases) {
    for (const auto& action : releases) {
        try {
            action();
        } catch (...) {
            logUnhandled("something was not released at the exit");
        }
    }
}

void endService() {
    if (servedProcess != ::getpid()) {
        return;
    }
    std::unique_lock lock(threads().mutex);
    if (phase != Phase::Running) {
        return;
    }
    phase = Phase::Ending;
    auto actions = std::move(threads().exitActions);
    lock.unlock();

    shutdown::setProcessTerminating(true);
    for (const auto& stop : actions[ExitStep::Stop]) {
        stop();
    }
    waitForThreads(kTimeToStop);
    for (auto& announce : actions[ExitStep::Announce]) {
        try {
            startServiceThread("kx-exit", std::move(announce));
        } catch (const std::system_error&) {
            logUnhandled("the shutdown was not announced");
        }
    }
    const bool allEnded = waitForThreads(kTimeToFinish);
    phase = Phase::Ended;
    if (allEnded) {
        release(actions[ExitStep::Release]);
    }
}

/// `atexit` would run after the destructors of static objects that are younger than the service.
/// The main thread's own objects are destroyed before any static one, so it ends the service there;
/// `atexit` is left with the case that another thread calls `exit`.
[[maybe_unused]] const bool endsWithMainThread = [] {
    struct AtThreadExit {
        ~AtThreadExit() { endService(); }
    };
    if (::gettid() == ::getpid()) {
        static thread_local const AtThreadExit atThreadExit;
    }
    return true;
}();

/// A thread inherits the signal mask of the one that starts it.
class SignalsBlocked {
public:
    SignalsBlocked() noexcept {
        sigset_t blocked;
        ::sigfillset(&blocked);
        for (const int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
            ::sigdelset(&blocked, fault);
        }
        ::pthread_sigmask(SIG_BLOCK, &blocked, &before_);
    }
    ~SignalsBlocked() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    SignalsBlocked(const SignalsBlocked&) = delete;
    SignalsBlocked& operator=(const SignalsBlocked&) = delete;

private:
    sigset_t before_{};
};

void runServiceThread(const char* name, std::function<void()> body) {
    ::pthread_setname_np(::pthread_self(), name);
    isServiceThread = true;
    body();
    body = nullptr;  // what it owns is gone before the exit goes on

    const std::lock_guard lock(threads().mutex);
    --threads().running;
    threads().oneEnded.notify_all();
}

}  // namespace

void startServiceThread(const char* name, std::function<void()> body) {
    if (serviceHasEnded()) {
        throw std::system_error(std::make_error_code(std::errc::operation_canceled),
                                "the message service has ended");
    }
    const SignalsBlocked forTheNewThread;
    const std::lock_guard lock(threads().mutex);
    std::thread(runServiceThread, name, std::move(body)).detach();
    ++threads().running;
}

bool onServiceThread() noexcept {
    return isServiceThread;
}

bool atServiceExit(ExitStep step, std::function<void()> action) {
    const std::lock_guard lock(threads().mutex);
    if (serviceIsEnding()) {
        return false;
    }
    threads().exitActions[step].push_back(std::move(action));
    return true;
}

bool serviceIsEnding() noexcept {
    return phase != Phase::Running;
}

bool serviceHasEnded() noexcept {
    return phase == Phase::Ended;
}

}  // namespace threadutil

void shutdown::setProcessTerminating(bool terminating) noexcept {
    threadutil::processTerminating = terminating;
}

bool shutdown::isProcessTerminating() noexcept {
    return threadutil::processTerminating;
}

void shutdown::releaseAtExit(std::function<void()> release) {
    threadutil::atServiceExit(threadutil::ExitStep::Release, std::move(release));
}

}  // namespace foundation::msg_svc
