#pragma once

#include <cstddef>
#include <new>
#include <utility>

namespace foundation::core::util {

/// Holds a static object that is never destroyed, so that threads and destructors that are still
/// running while the process exits may go on using it.
///
///     static Immortal<Registry> registry;
template <class T>
class Immortal {
public:
    template <class... Arguments>
    explicit Immortal(Arguments&&... arguments) {
        ::new (storage_) T(std::forward<Arguments>(arguments)...);
    }
    Immortal(const Immortal&) = delete;
    Immortal& operator=(const Immortal&) = delete;

    T& operator*() noexcept { return *std::launder(reinterpret_cast<T*>(storage_)); }
    T* operator->() noexcept { return &**this; }

private:
    alignas(T) std::byte storage_[sizeof(T)];
};

}  // namespace foundation::core::util
