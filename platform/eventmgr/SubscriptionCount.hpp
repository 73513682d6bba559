/*
 * Counts a manager's subscriptions for each tag and sums the counts for a set of type names. The
 * map hands out one shared atomic number per tag. A subscription's count object raises the numbers
 * of its tags when constructed and lowers them when destroyed, while a watch token reads them on
 * request. Once constructed, both work on the shared numbers and no longer need the map.
 */
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "foundation/msg_svc/eventmgr/EventMgr.hpp"
#include "foundation/msg_svc/threadutil/ConcurrentMap.hpp"

namespace foundation::msg_svc::eventmgr::detail {

/// One manager's number of subscriptions for each tag.
using CountsMap =
    threadutil::ConcurrentMap<std::u16string, std::shared_ptr<std::atomic<std::size_t>>>;

/// A handle to the number of one tag.
class SubscriptionCountByTag {
public:
    // A new tag starts at zero. Asking for a tag creates its entry even if nobody has subscribed
    // to it yet.
    static SubscriptionCountByTag instanceFactory(CountsMap& counts, const std::u16string& tag) {
        return SubscriptionCountByTag(
            counts.getOrCreate(tag, [] { return std::make_shared<std::atomic<std::size_t>>(); }));
    }

    std::size_t getSubscriptionCount() const noexcept { return *count_; }
    void incrementSubscriptionCount() const noexcept { ++*count_; }
    void decrementSubscriptionCount() const noexcept { --*count_; }

private:
    explicit SubscriptionCountByTag(std::shared_ptr<std::atomic<std::size_t>> count) noexcept
        : count_(std::move(count)) {}

    std::shared_ptr<std::atomic<std::size_t>> count_;
};

inline std::vector<SubscriptionCountByTag> countersOf(CountsMap& counts, Tags tags) {
    std::vector<SubscriptionCountByTag> counters;
    for (const std::u16string& tag : tags) {
        counters.push_back(SubscriptionCountByTag::instanceFactory(counts, tag));
    }
    return counters;
}

/// Counts one subscription under each of its tags, for as long as it lives.
class SubscriptionCount {
public:
    SubscriptionCount(CountsMap& counts, Tags tags) : counters_(countersOf(counts, tags)) {
        // A tag that is listed twice has two handles to the same number, so it is raised by 2 here
        // and lowered by 2 in the destructor.
        for (const SubscriptionCountByTag& counter : counters_) {
            counter.incrementSubscriptionCount();
        }
    }
    ~SubscriptionCount() {
        for (const SubscriptionCountByTag& counter : counters_) {
            counter.decrementSubscriptionCount();
        }
    }
    // A copy would lower the numbers in its destructor without having raised them.
    SubscriptionCount(const SubscriptionCount&) = delete;
    SubscriptionCount& operator=(const SubscriptionCount&) = delete;

private:
    const std::vector<SubscriptionCountByTag> counters_;
};

/// Watches the type names of one event class. It keeps the manager, whose numbers these are.
class SubscriptionCountByType final : public WatchToken {
public:
    SubscriptionCountByType(CountsMap& counts, Tags typeNames, boost::shared_ptr<EventMgr> manager)
        : counters_(countersOf(counts, typeNames)), manager_(std::move(manager)) {}

    std::size_t getSubscriptionCount() const noexcept override {
        // A subscription counts once for each watched name it has: one subscription to both of two
        // names and another to the first give 2 + 1 = 3. The numbers are read one after another,
        // so the sum is not a snapshot while others subscribe.
        std::size_t sum = 0;
        for (const SubscriptionCountByTag& counter : counters_) {
            sum += counter.getSubscriptionCount();
        }
        return sum;
    }

private:
    const std::vector<SubscriptionCountByTag> counters_;
    const boost::shared_ptr<EventMgr> manager_;
};

}  // namespace foundation::msg_svc::eventmgr::detail
