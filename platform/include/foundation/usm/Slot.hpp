#pragma once

#include <typeinfo>
#include <utility>

#include "foundation/usm/Context.hpp"

namespace foundation::usm {

inline bool isContextActive() noexcept {
    return Detail<scope::Qvm>::isRequiredContextActive();
}

/// One `T` in each context, and one more for the threads outside any. `Name` tells slots of the
/// same `T` apart. A reference to the value is good until the next `set` or the context's end.
///
/// Each shared library has its own instances of a template, so keep a slot within one source file
/// and export functions that use it.
template <class T, class Name = T>
class Slot {
public:
    /// Null when the context has no value.
    static T* find() {
        const Owner* owner = Slots::find(id(), typeid(Name));
        return owner != nullptr ? &valueOf(*owner) : nullptr;
    }

    /// Throws `std::logic_error` when the context has no value.
    static T& get() { return valueOf(Slots::findOrFail(id(), typeid(Name))); }

    /// The value, made from `arguments` if there is none. Of two racing threads the first wins.
    template <class... Arguments>
    static T& findOrCreate(Arguments&&... arguments) {
        if (T* value = find()) {
            return *value;
        }
        return valueOf(
            Slots::findOrInsert(id(), typeid(Name), make(std::forward<Arguments>(arguments)...)));
    }

    static void set(T value) { Slots::insert(id(), typeid(Name), make(std::move(value))); }

private:
    using Slots = Detail<scope::Qvm>;

    static SlotID id() {
        static const SlotID id = Slots::getNextID(typeid(Name));
        return id;
    }

    template <class... Arguments>
    static Owner make(Arguments&&... arguments) {
        return {new T(std::forward<Arguments>(arguments)...),
                [](void* value) { delete static_cast<T*>(value); }};
    }

    static T& valueOf(const Owner& owner) { return *static_cast<T*>(owner.get()); }
};

}  // namespace foundation::usm
