#include "lua/Alarm.hpp"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <utility>

namespace iqm::lua {
namespace {

// Ignored by default, passed on by debuggers and rarely used, so a stray one harms nobody.
constexpr int kSignal = SIGURG;
constexpr std::chrono::milliseconds kRepeat{10};

struct sigaction previousAction;
thread_local const std::function<void()>* threadsBell = nullptr;

void onSignal(int number, siginfo_t* info, void* context) {
    if (info->si_code == SI_TIMER && threadsBell != nullptr) {
        (*threadsBell)();
    } else if ((previousAction.sa_flags & SA_SIGINFO) != 0) {
        previousAction.sa_sigaction(number, info, context);
    } else if (previousAction.sa_handler != SIG_DFL && previousAction.sa_handler != SIG_IGN) {
        previousAction.sa_handler(number);
    }
}

void receiveSignalOnThisThread() {
    static std::once_flag installed;
    std::call_once(installed, [] {
        struct sigaction action {};
        action.sa_sigaction = onSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;
        sigaction(kSignal, &action, &previousAction);
    });
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, kSignal);
    pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
}

timespec toTimespec(std::chrono::nanoseconds duration) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(duration);
    return {seconds.count(), (duration - seconds).count()};
}

}  // namespace

Alarm::Alarm(std::function<void()> ring) : ring_(std::move(ring)) {
    receiveSignalOnThisThread();
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = kSignal;
    event._sigev_un._tid = gettid();  // glibc has no public name for this field
    if (timer_create(CLOCK_MONOTONIC, &event, &timer_) != 0) {
        throw std::system_error(errno, std::generic_category(), "cannot create a timer");
    }
    threadsBell = &ring_;
}

Alarm::~Alarm() {
    timer_delete(timer_);
    threadsBell = nullptr;
}

void Alarm::set(Clock::time_point when) noexcept {
    const std::lock_guard lock(mutex_);
    due_ = std::min(due_, when);
    updateTimer();
}

void Alarm::clear() noexcept {
    const std::lock_guard lock(mutex_);
    due_ = kNever;
    updateTimer();
}

bool Alarm::isDue() const noexcept {
    const std::lock_guard lock(mutex_);
    return due_ != kNever && due_ <= Clock::now();
}

bool Alarm::enable(bool enabled) noexcept {
    const std::lock_guard lock(mutex_);
    const bool previous = std::exchange(enabled_, enabled);
    updateTimer();
    return previous;
}

void Alarm::updateTimer() noexcept {
    const Clock::time_point wanted = enabled_ ? due_ : kNever;
    if (std::exchange(timerSetFor_, wanted) == wanted) {
        return;
    }
    itimerspec setting{};  // all zero stops the timer
    if (wanted != kNever) {
        const Clock::time_point now = Clock::now();
        setting.it_value = toTimespec(wanted > now ? wanted - now : std::chrono::nanoseconds(1));
        setting.it_interval = toTimespec(kRepeat);
    }
    timer_settime(timer_, 0, &setting, nullptr);
}

}  // namespace iqm::lua
