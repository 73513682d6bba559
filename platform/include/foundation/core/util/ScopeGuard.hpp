#pragma once

#include <functional>
#include <utility>

namespace foundation::core::util {

/// Runs a function once, when it is destroyed. What the function throws is dropped.
class scope_guard {
public:
    explicit scope_guard(std::function<void()> action) noexcept : action_(std::move(action)) {}
    scope_guard(const scope_guard&) = delete;
    scope_guard& operator=(const scope_guard&) = delete;

    ~scope_guard() {
        try {
            if (const auto action = std::exchange(action_, nullptr)) {
                action();
            }
        } catch (...) {
            // A destructor has nobody to tell.
        }
    }

    /// The function will not run.
    void dismiss() noexcept { action_ = nullptr; }

private:
    std::function<void()> action_;
};

}  // namespace foundation::core::util
