#pragma once

#include <memory>
#include <utility>

#include <boost/optional/optional.hpp>

#include "kxutil/cmddistributor/DefaultDistributor.hpp"

namespace cmddistributor {

/// The wait callback of the future of a request or of a cancel. Boost runs it on the waiting thread
/// before that blocks, which is the moment to see that the thread does not hold up what it waits
/// for. It keeps nothing alive.
class __attribute__((visibility("hidden"))) DefaultDistributor::DeadlockChecker {
public:
    static DeadlockChecker forRequest(WeakPtr distributor, const SharedTracking& tracking,
                                      const IDType& id) {
        return {std::move(distributor), tracking, id};
    }

    static DeadlockChecker forCancel(WeakPtr distributor, const SharedTracking& tracking) {
        return {std::move(distributor), tracking, boost::none};
    }

    /// Returns if the thread may go on waiting.
    void operator()() const;

private:
    DeadlockChecker(WeakPtr distributor, const SharedTracking& tracking,
                    const boost::optional<IDType>& requestId)
        : distributor_(std::move(distributor)), tracking_(tracking), requestId_(requestId) {}

    void finishOrRefuse(DefaultDistributor& distributor) const;
    void stepAside() const;
    bool willNotDeadlock() const;

    WeakPtr distributor_;
    std::weak_ptr<RequestTracking> tracking_;
    boost::optional<IDType> requestId_;  // empty for a cancel
};

}  // namespace cmddistributor
