#pragma once

#include <type_traits>
#include <utility>

#include "foundation/serialization/DefineArchiveForm.hpp"

namespace foundation::serialization {

/// Whether what `Archive` reads needs a `PartlyRead`. The wire's archive frees, itself, the object
/// that it made for a pointer whose read fails, wherever the read fails.
template <class Archive>
inline constexpr bool leavesPartlyRead =
    isLoading<Archive> && !std::is_same_v<Archive, WireIArchive>;

/// Boost leaks an object whose fields fail to load through a pointer, and does not tell where it
/// is. So the part of it that is a `Base`, which is read first, reports itself here. The
/// reader and the archive form of `Base` must be in one shared library.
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

    /// For the archive form of `Base` or, which is a few bytes earlier, its loading constructor.
    /// Only the first object counts; it owns any others.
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

/// `field`, for an `owner` that holds a `Base` through a pointer. After a failed load, `isOwned()`
/// tells whether `owner` had taken the object already.
template <class Base, class Archive, class Owner, class IsOwned>
void owningField(Archive& archive, const char* name, Owner& owner, IsOwned isOwned) {
    if constexpr (leavesPartlyRead<Archive>) {
        PartlyRead<Base> partlyRead;
        try {
            field(archive, name, owner);
        } catch (...) {
            if (isOwned()) {
                partlyRead.dismiss();
            }
            throw;
        }
        partlyRead.dismiss();
    } else {
        field(archive, name, owner);
    }
}

}  // namespace foundation::serialization
