#pragma once

/// Per-context storage: each execution instance has a `Context`, a set of typed slots, and code
/// reaches the slots of the one that is active on its thread. A thread with no active context
/// reaches one process-wide set instead. Most code wants the typed face of this, in Slot.hpp.

#include <cstdint>
#include <memory>
#include <typeinfo>

#include "foundation/Export.hpp"

namespace foundation::usm {

namespace scope {
/// The scope of an execution instance.
struct Qvm;
}  // namespace scope

using SlotID = std::uint64_t;

/// A value with the function that destroys it.
using Owner = std::unique_ptr<void, void (*)(void*)>;

class Storage;

/// The storage of one execution instance. It must outlive its activations. When it ends it drops
/// its values, newest slot first, while it is active on the destroying thread.
class KXUTIL_EXPORT Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

private:
    friend class ScopedActivation;
    std::unique_ptr<Storage> storage_;
};

/// Makes a context the calling thread's active one, and restores the one before at its end.
class KXUTIL_EXPORT ScopedActivation {
public:
    explicit ScopedActivation(Context& context) noexcept;
    ~ScopedActivation();
    ScopedActivation(const ScopedActivation&) = delete;
    ScopedActivation& operator=(const ScopedActivation&) = delete;

private:
    Storage* previous_;
};

template <class Scope>
class Detail;

/// The slots of the active context. Any thread may call; guarding a value, also against being
/// replaced while in use, is up to those who share it. Values are destroyed outside the storage's
/// lock. Naming a slot with a type other than its own is a broken invariant.
template <>
class KXUTIL_EXPORT Detail<scope::Qvm> {
public:
    static SlotID getNextID(const std::type_info& type);

    static bool isRequiredContextActive() noexcept;

    /// Null when the slot holds nothing.
    static Owner* find(SlotID id, const std::type_info& type);

    /// Throws `std::logic_error` when the slot holds nothing.
    static Owner& findOrFail(SlotID id, const std::type_info& type);

    /// What the slot holds afterwards. `offered` is taken only if it held nothing.
    static Owner& findOrInsert(SlotID id, const std::type_info& type, Owner&& offered);

    static void insert(SlotID id, const std::type_info& type, Owner&& value);
};

}  // namespace foundation::usm
