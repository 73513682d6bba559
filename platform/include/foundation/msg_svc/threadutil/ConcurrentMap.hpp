#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/optional/optional.hpp>
#include <oneapi/tbb/concurrent_hash_map.h>

namespace foundation::msg_svc::threadutil {

/// A hash map that any number of threads may use at once. Values are copied out, so they should be
/// cheap to copy. They are destroyed, and visitors run, outside the map's locks: both may call
/// back.
template <class Key, class Value, class Hash = std::hash<Key>>
class ConcurrentTBBHashMap {
public:
    /// Inserts unless the key is present. True when it did.
    bool insert(const Key& key, Value value) {
        const std::shared_lock access(walk_);
        return map_.insert(typename Map::value_type(key, value));
    }

    boost::optional<Value> find(const Key& key) const {
        const std::shared_lock access(walk_);
        typename Map::const_accessor entry;
        if (!map_.find(entry, key)) {
            return boost::none;
        }
        return entry->second;
    }

    /// The key's value, made by `factory()` when there is none. The factories of one map run one
    /// at a time and may use the map; one that throws leaves no entry. Throws `std::logic_error`
    /// when another thread inserts and erases the key while its value is being stored.
    template <class Factory>
    Value getOrCreate(const Key& key, Factory&& factory) {
        if (auto found = find(key)) {
            return *std::move(found);
        }
        const std::lock_guard oneAtATime(creation_);
        if (auto found = find(key)) {
            return *std::move(found);
        }
        Value made = std::forward<Factory>(factory)();
        if (insert(key, made)) {
            return made;
        }
        if (auto found = find(key)) {
            return *std::move(found);
        }
        throw std::logic_error("neither inserted nor found?");
    }

    /// Returns the erased value. Of several threads that erase one key, one gets it.
    boost::optional<Value> erase(const Key& key) {
        boost::optional<Value> erased;
        const std::shared_lock access(walk_);
        if (typename Map::accessor entry; map_.find(entry, key)) {
            erased.emplace(std::move(entry->second));
            map_.erase(entry);
        }
        return erased;
    }

    /// Calls `visit(key, value)` for each entry that the map held at one moment during the call.
    template <class Visitor>
    void forEach(Visitor&& visit) const {
        for (const auto& [key, value] : snapshot()) {
            visit(key, value);
        }
    }

    void clear() {
        Map removed;
        const std::lock_guard alone(walk_);
        removed.swap(map_);
    }

    std::size_t size() const {
        const std::shared_lock access(walk_);
        return map_.size();
    }

private:
    struct HashCompare {
        std::size_t hash(const Key& key) const { return Hash()(key); }
        bool equal(const Key& left, const Key& right) const { return left == right; }
    };

    // ThreadSanitizer cannot follow oneTBB's own allocator.
    using Map = tbb::concurrent_hash_map<Key, Value, HashCompare,
                                         std::allocator<std::pair<const Key, Value>>>;

    std::vector<std::pair<Key, Value>> snapshot() const {
        const std::lock_guard alone(walk_);
        return {map_.begin(), map_.end()};
    }

    std::recursive_mutex creation_;
    mutable std::shared_mutex walk_;  // oneTBB cannot walk or clear beside any other operation
    Map map_;
};

template <class Key, class Value, class Hash = std::hash<Key>>
using ConcurrentMap = ConcurrentTBBHashMap<Key, Value, Hash>;

}  // namespace foundation::msg_svc::threadutil
