#pragma once

#include <map>
#include <mutex>

namespace foundation::msg_svc::threadutil {

/// Finds the one living object of each key, without keeping it alive. `WeakPointer` is a weak
/// pointer of either library.
template <class Key, class WeakPointer>
class WeakRegistry {
public:
    /// `make` runs under the registry's lock.
    template <class Factory>
    auto findOrMake(const Key& key, Factory make) {
        const std::lock_guard lock(mutex_);
        auto& entry = entries_[key];
        auto object = entry.lock();
        if (!object) {
            object = make();
            entry = object;
        }
        return object;
    }

    /// For the object's destructor. A successor under the same key stays.
    void forget(const Key& key) {
        const std::lock_guard lock(mutex_);
        if (const auto entry = entries_.find(key);
            entry != entries_.end() && entry->second.expired()) {
            entries_.erase(entry);
        }
    }

private:
    std::mutex mutex_;
    std::map<Key, WeakPointer> entries_;
};

}  // namespace foundation::msg_svc::threadutil
