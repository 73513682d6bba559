#pragma once

/// Timing for the benchmarks. Each figure is sampled for a fixed time and not a fixed number of
/// times, so a busy machine gives fewer samples instead of a longer run.

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline constexpr std::chrono::seconds kSamplingTime{1};
inline constexpr double kMicrosecondsPerSecond = 1e6;
inline constexpr std::size_t kMebibyte = std::size_t{1} << 20;

/// What a bulk transfer carries each way.
inline constexpr std::size_t kBulkBytes = 64 * kMebibyte;

/// In MiB/s, for a bulk transfer there and back.
inline double bulkRate(double seconds) {
    return 2.0 * kBulkBytes / kMebibyte / seconds;
}

/// A figure counts only if the work behind it was done right.
inline void verify(bool holds, const char* claim) {
    if (!holds) {
        throw std::runtime_error(std::string("it is not true that ") + claim);
    }
}

template <class Work>
double secondsFor(Work&& work) {
    const Clock::time_point start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// The median of what `sample` returns. It is called at least once.
template <class Sample>
double medianOf(Sample sample) {
    std::vector<double> samples;
    const Clock::time_point end = Clock::now() + kSamplingTime;
    do {
        samples.push_back(sample());
    } while (Clock::now() < end);
    const auto middle = samples.begin() + std::ssize(samples) / 2;
    std::ranges::nth_element(samples, middle);
    return *middle;
}

template <class Work>
double medianMicroseconds(Work work) {
    return kMicrosecondsPerSecond * medianOf([&] { return secondsFor(work); });
}

}  // namespace bench
