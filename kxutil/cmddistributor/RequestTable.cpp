#include "cmddistributor/RequestTable.hpp"

#include <utility>

namespace cmddistributor::detail {

RequestTable::Insertion RequestTable::insert(const IDType& id, std::shared_ptr<Tracking> tracking) {
    const std::lock_guard lock(mutex_);
    if (closed_) {
        return Insertion::TableClosed;
    }
    std::shared_ptr<Tracking>& entry = entries_[id];
    if (entry != nullptr) {
        if (!entry->hasEnded()) {
            return Insertion::IdInFlight;
        }
        leaveGroups(id, *entry);
    }
    entry.swap(tracking);
    for (const std::string& name : entry->getGroupNames()) {
        std::set<IDType>& members = groups_[name];
        members.insert(members.end(), id);  // fresh ids ascend
    }
    return Insertion::Done;
}

std::shared_ptr<RequestTable::Tracking> RequestTable::find(const IDType& id) const {
    const std::lock_guard lock(mutex_);
    const auto entry = entries_.find(id);
    return entry != entries_.end() ? entry->second : nullptr;
}

std::shared_ptr<RequestTable::Tracking> RequestTable::findInFlight(const IDType& id) const {
    std::shared_ptr<Tracking> tracking = find(id);
    if (tracking != nullptr && tracking->hasEnded()) {
        return nullptr;
    }
    return tracking;
}

std::vector<RequestTable::IDType> RequestTable::membersOf(const std::string& groupName) const {
    const std::lock_guard lock(mutex_);
    const auto group = groups_.find(groupName);
    if (group == groups_.end()) {
        return {};
    }
    return {group->second.begin(), group->second.end()};
}

void RequestTable::erase(const IDType& id, const Tracking& tracking) {
    Entries::node_type erased;
    const std::lock_guard lock(mutex_);
    const auto entry = entries_.find(id);
    if (entry != entries_.end() && entry->second.get() == &tracking) {
        leaveGroups(id, tracking);
        erased = entries_.extract(entry);
    }
}

RequestTable::Entries RequestTable::close() {
    const std::lock_guard lock(mutex_);
    closed_ = true;
    groups_.clear();
    return std::exchange(entries_, {});
}

void RequestTable::leaveGroups(const IDType& id, const Tracking& tracking) {
    for (const std::string& name : tracking.getGroupNames()) {
        const auto group = groups_.find(name);
        group->second.erase(id);
        if (group->second.empty()) {
            groups_.erase(group);
        }
    }
}

}  // namespace cmddistributor::detail
