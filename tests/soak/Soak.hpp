#pragma once

/// What all parts of the stress program share: its dice and its tally. Any thread may count.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <string>

namespace soak {

using Clock = std::chrono::steady_clock;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

/// One thread's choices. The seed fixes them, but not how the threads interleave.
class Dice {
public:
    explicit Dice(std::uint64_t seed) : engine_(seed) {}

    std::size_t below(std::size_t limit) { return engine_() % limit; }
    bool oneIn(std::size_t chances) { return below(chances) == 0; }

    /// Dice for another thread.
    Dice split() { return Dice(engine_()); }

private:
    std::mt19937_64 engine_;
};

class Tally {
public:
    void count(const std::string& what, std::uint64_t amount = 1) {
        const std::lock_guard lock(mutex_);
        totals_[what] += amount;
    }

    void keepHighest(const std::string& what, std::uint64_t value) {
        const std::lock_guard lock(mutex_);
        totals_[what] = std::max(totals_[what], value);
    }

    void violation(const std::string& what) {
        if (++violations_ <= kViolationsShown) {
            std::cerr << "soak: VIOLATION: " + what + '\n';
        }
    }

    bool isClean() const { return violations_ == 0; }

    void print() const {
        const std::lock_guard lock(mutex_);
        for (const auto& [what, total] : totals_) {
            std::cout << "  " << what << ": " << total << '\n';
        }
        std::cout << "  violations: " << violations_ << std::endl;
    }

private:
    static constexpr int kViolationsShown = 20;

    mutable std::mutex mutex_;
    std::map<std::string, std::uint64_t> totals_;
    std::atomic<int> violations_ = 0;
};

inline Tally tally;

}  // namespace soak
