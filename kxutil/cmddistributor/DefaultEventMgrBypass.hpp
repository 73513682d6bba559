#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include <boost/smart_ptr/shared_ptr.hpp>
#include <boost/smart_ptr/weak_ptr.hpp>

#include "kxutil/cmddistributor/DefaultDistributor.hpp"
#include "kxutil/requests/IIP.hpp"

namespace cmddistributor::detail {

/// The bypass of all local distributors. It knows which of them awaits the outcome of a request.
class DefaultEventMgrBypass final : public IIP::EventMgrBypass {
public:
    using IDType = foundation::msg_svc::exchange::IDType;
    using Routing = foundation::msg_svc::exchange::Routing;

    static const boost::shared_ptr<DefaultEventMgrBypass>& instance();

    void deliverResult(std::unique_ptr<IIPResult>&& result, const Routing& routing,
                       bool mustFlush) override;
    void deliverDiscarded(const IIPStateEvent& discarded, const Routing& routing) override;
    bool hasOwner(const IDType& id) override;
    bool addOwner(const IDType& id, boost::weak_ptr<CmdDistributor> owner) override;

    /// For a request that ends by another road. Leaves the entry of any other owner alone.
    void removeOwner(const IDType& id, const boost::weak_ptr<CmdDistributor>& owner);

private:
    DefaultDistributor::Ptr takeOwner(const IDType& id);

    std::mutex mutex_;
    std::unordered_map<IDType, boost::weak_ptr<CmdDistributor>> owners_;
};

}  // namespace cmddistributor::detail
