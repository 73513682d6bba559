#pragma once

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "kxutil/cmddistributor/RequestTracking.hpp"

namespace cmddistributor::detail {

/// A distributor's requests, by id and by group. Any thread may call anything; trackings are
/// destroyed outside the lock.
///
/// An entry stays until its continuations have run, but its id is free as soon as the request has
/// ended: whoever sees the future become ready may use it again.
class RequestTable {
public:
    using IDType = CmdDistributor::IDType;
    using Tracking = CmdDistributor::RequestTracking;
    using Entries = std::unordered_map<IDType, std::shared_ptr<Tracking>>;

    enum class Insertion { Done, IdInFlight, TableClosed };

    Insertion insert(const IDType& id, std::shared_ptr<Tracking> tracking);

    /// Both are null for an unknown id, the second also for a request that has ended.
    std::shared_ptr<Tracking> find(const IDType& id) const;
    std::shared_ptr<Tracking> findInFlight(const IDType& id) const;

    /// In ascending order.
    std::vector<IDType> membersOf(const std::string& groupName) const;

    /// Leaves a later request of the same id alone.
    void erase(const IDType& id, const Tracking& tracking);

    /// Hands all entries over, and refuses new ones for good.
    Entries close();

private:
    void leaveGroups(const IDType& id, const Tracking& tracking);

    mutable std::mutex mutex_;
    Entries entries_;
    std::unordered_map<std::string, std::set<IDType>> groups_;  // none is empty
    bool closed_ = false;
};

}  // namespace cmddistributor::detail
