#include "threadutil/Relay.hpp"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>

#include "foundation/core/util/Immortal.hpp"
#include "threadutil/ServiceThreads.hpp"

namespace foundation::msg_svc::threadutil {
namespace {

constexpr std::chrono::milliseconds kTick{1};
constexpr int kQuietTicksBeforeSleep = 8;

constinit thread_local bool isRelayThread = false;

}  // namespace

/// Its thread runs while there are relays to watch.
class Relay::Watchdog {
public:
    static Watchdog& instance() {
        static core::util::Immortal<Watchdog> watchdog;
        return *watchdog;
    }

    void watch(const std::shared_ptr<Relay>& relay) {
        const std::lock_guard lock(mutex_);
        watched_.try_emplace(relay);
    }

    void forget(const std::shared_ptr<Relay>& relay) {
        const std::lock_guard lock(mutex_);
        watched_.erase(relay);
        changed_.notify_one();
    }

    void noteCall() {
        if (ticking_) {
            return;
        }
        const std::lock_guard lock(mutex_);
        hasThread_ = hasThread_ || tryToStart("kx-watchdog", [this] { run(); });
        ticking_ = hasThread_;
        changed_.notify_one();
    }

private:
    struct Sighting {
        std::uint64_t progress = 0;
        bool challenged = false;
    };

    /// Without a thread to spare, the next call or tick tries again.
    static bool tryToStart(const char* name, std::function<void()> body) {
        try {
            startServiceThread(name, std::move(body));
            return true;
        } catch (const std::system_error&) {
            return false;
        }
    }

    void run() {
        std::unique_lock lock(mutex_);
        const auto idle = [this] { return watched_.empty(); };
        int quietTicks = 0;
        while (!changed_.wait_for(lock, kTick, idle)) {
            quietTicks = inspect() ? 0 : quietTicks + 1;
            // It looks once more after it has said that it stops, for a call that began meanwhile.
            ticking_ = quietTicks < kQuietTicksBeforeSleep;
            if (quietTicks > kQuietTicksBeforeSleep) {
                changed_.wait(lock, [&] { return ticking_ || idle(); });
                quietTicks = 0;
            }
        }
        ticking_ = false;
        hasThread_ = false;
    }

    /// Challenges each call that has lasted since the last tick. True when there is more to see.
    bool inspect() {
        bool active = false;
        for (auto& [relay, last] : watched_) {
            const std::uint64_t progress = relay->progress_;
            if (progress != last.progress) {
                last = {progress};
                active = true;
            } else if (progress % 2 == 1 && !last.challenged) {
                last.challenged = tryToStart(relay->threadName_, [stuck = relay, progress] {
                    if (std::uint64_t expected = progress;
                        stuck->progress_.compare_exchange_strong(expected, progress + 1)) {
                        Relay::run(stuck->threadName_, stuck->loop_);
                    }
                });
                active = true;
            }
        }
        return active;
    }

    std::atomic<bool> ticking_ = false;  // written under mutex_

    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::shared_ptr<Relay>, Sighting> watched_;
    bool hasThread_ = false;
};

void Relay::start(const char* threadName, Loop loop) {
    startServiceThread(threadName, [threadName, loop = std::move(loop)] { run(threadName, loop); });
}

bool Relay::onRelayThread() noexcept {
    return isRelayThread;
}

void Relay::run(const char* threadName, const Loop& loop) {
    isRelayThread = true;
    const std::shared_ptr<Relay> relay(new Relay(threadName, loop));
    Watchdog::instance().watch(relay);
    loop(*relay);
    Watchdog::instance().forget(relay);
}

std::uint64_t Relay::enter() {
    const std::uint64_t calling = ++progress_;
    Watchdog::instance().noteCall();
    return calling;
}

}  // namespace foundation::msg_svc::threadutil
