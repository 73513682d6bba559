#pragma once

#include <utility>

namespace foundation::msg_svc::exchange {

/// Boost leaks an object whose fields fail to load through a pointer, and does not tell where it
/// is. So the part of it that is a `Base`, which is read first, reports itself here.
template <class Base>
class PartlyRead {
public:
    PartlyRead() noexcept : outer_(std::exchange(current_, this)) {}
    ~PartlyRead() {
        current_ = outer_;
        delete object_;
    }
    PartlyRead(const PartlyRead&) = delete;
    PartlyRead& operator=(const PartlyRead&) = delete;

    /// For the archive form of `Base`. Only the first object counts; it owns any others.
    static void note(const Base& object) noexcept {
        if (current_ != nullptr && current_->object_ == nullptr) {
            current_->object_ = &object;
        }
    }

    /// The object has been read whole, and has an owner.
    void dismiss() noexcept { object_ = nullptr; }

private:
    static inline thread_local PartlyRead* current_ = nullptr;

    PartlyRead* const outer_;
    const Base* object_ = nullptr;
};

}  // namespace foundation::msg_svc::exchange
