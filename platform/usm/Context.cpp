/*
 * Keeps one value per slot ID for the context that is active on the calling thread, or in one
 * process-wide storage when that thread has none. A ScopedActivation swaps a thread-local pointer,
 * and the Detail functions reach the right Storage through it. Each Storage guards its entries
 * with its own mutex, but the references it hands out are used after the lock is released.
 */
#include "foundation/usm/Context.hpp"

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "foundation/core/diag/Diagnostics.hpp"
#include "foundation/core/util/Immortal.hpp"

namespace foundation::usm {

class Storage {
public:
    Owner* find(SlotID id, const std::type_info& type) {
        const std::lock_guard lock(mutex_);
        return findLocked(id, type);
    }

    // Looks up and appends under one lock, so threads that offer values for the same ID all get
    // the one stored first. `offered` is moved from only if the slot was absent.
    Owner& findOrInsert(SlotID id, const std::type_info& type, Owner& offered) {
        const std::lock_guard lock(mutex_);
        Owner* present = findLocked(id, type);
        return present != nullptr ? *present : append(id, type, offered);
    }

    /// Leaves the slot's earlier value, if any, in `value`.
    void exchange(SlotID id, const std::type_info& type, Owner& value) {
        const std::lock_guard lock(mutex_);
        if (Owner* present = findLocked(id, type)) {
            // Swapping hands the old value back to the caller, so its destructor does not run
            // under the lock.
            present->swap(value);
        } else {
            append(id, type, value);
        }
    }

    /// A value's destructor may use the storage, even fill a slot again.
    void clear() {
        std::unique_lock lock(mutex_);
        while (!entries_.empty()) {
            // Takes the newest entry first. The value leaves the deque before the lock is
            // released, and is destroyed unlocked because its destructor may come back for the
            // same non-recursive mutex. The loop then tests again, so a slot filled by that
            // destructor is emptied too.
            Owner value = std::move(entries_.back().value);
            entries_.pop_back();
            lock.unlock();
            value.reset();
            lock.lock();
        }
    }

private:
    struct Entry {
        SlotID id;
        const std::type_info* type;
        Owner value;
    };

    // The caller must hold mutex_.
    Owner* findLocked(SlotID id, const std::type_info& type) {
        const auto entry = std::ranges::find(entries_, id, &Entry::id);
        if (entry == entries_.end()) {
            return nullptr;
        }
        KXUTIL_ASSERT(*entry->type == type);
        return &entry->value;
    }

    Owner& append(SlotID id, const std::type_info& type, Owner& value) {
        return entries_.emplace_back(Entry{id, &type, std::move(value)}).value;
    }

    std::mutex mutex_;
    std::deque<Entry> entries_;  // a dozen at most; a deque keeps references to them valid
};

namespace {

thread_local Storage* activeStorage = nullptr;

Storage& currentStorage() {
    static core::util::Immortal<Storage> processWide;
    return activeStorage != nullptr ? *activeStorage : *processWide;
}

}  // namespace

Context::Context() : storage_(std::make_unique<Storage>()) {}

Context::~Context() {
    // Makes this storage the active one while it is emptied, so destructors that look up a slot
    // find their own context and not the caller's.
    const ScopedActivation active(*this);
    storage_->clear();
}

ScopedActivation::ScopedActivation(Context& context) noexcept
    : previous_(std::exchange(activeStorage, context.storage_.get())) {}

ScopedActivation::~ScopedActivation() {
    // Restores what was active before, so nested activations must end in reverse order, on the
    // thread that began them.
    activeStorage = previous_;
}

SlotID Detail<scope::Qvm>::getNextID(const std::type_info& /*type*/) {
    static std::atomic<SlotID> next{1};
    return next++;
}

bool Detail<scope::Qvm>::isRequiredContextActive() noexcept {
    return activeStorage != nullptr;
}

Owner* Detail<scope::Qvm>::find(SlotID id, const std::type_info& type) {
    return currentStorage().find(id, type);
}

Owner& Detail<scope::Qvm>::findOrFail(SlotID id, const std::type_info& type) {
    Owner* owner = find(id, type);
    if (owner == nullptr) {
        throw std::logic_error("the active context has no " +
                               core::diag::detail::demangle_typeid_name(type.name(), true));
    }
    return *owner;
}

Owner& Detail<scope::Qvm>::findOrInsert(SlotID id, const std::type_info& type, Owner&& offered) {
    return currentStorage().findOrInsert(id, type, offered);
}

void Detail<scope::Qvm>::insert(SlotID id, const std::type_info& type, Owner&& value) {
    currentStorage().exchange(id, type, value);
    // Destroys the displaced value here, after exchange() has released the lock.
    value.reset();
}

}  // namespace foundation::usm
