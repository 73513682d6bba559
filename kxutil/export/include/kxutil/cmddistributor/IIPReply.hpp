#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "foundation/msg_svc/exchange/Reply.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/cmddistributor/IIPResult.hpp"
#include "kxutil/cmddistributor/IIPStateEvents.hpp"

namespace kxutil::cmddistributor {

/// The answer to an enqueue message: the request's result or, without one, the news that the
/// request was discarded before it ran. One thread at a time.
class KXUTIL_EXPORT IIPReply : public foundation::msg_svc::exchange::Reply {
public:
    using IDType = foundation::msg_svc::exchange::IDType;
    using ResultPtr = std::unique_ptr<::cmddistributor::IIPResult>;

    /// Takes the result in any case. Throws `std::invalid_argument` if it or its id is null.
    explicit IIPReply(ResultPtr&& result);

    explicit IIPReply(const ::cmddistributor::IIPDiscardedEvent& event);

    /// Checks nothing.
    IIPReply(IDType id, ResultPtr&& result);

    IIPReply(IIPReply&&) = default;

    const IDType& getID() const { return id_; }

    /// The first takes the result out of the reply, the second only looks at it.
    ResultPtr getResult() { return std::move(result_); }
    const ResultPtr& getResult() const { return result_; }

    /// Also true once the result has been taken, so ask only after `getResult` gave nothing.
    bool wasDiscarded() const { return result_ == nullptr && !id_.isNull(); }

    std::ostream& toString(std::ostream& out, int indent) const override;

protected:
    void addToTraceLogs(std::map<std::string, foundation::json::Value>& logs) const override;
    bool protectedEquals(const Reply& other) const override;

private:
    KXUTIL_ARCHIVE_FORM()

    IIPReply() = default;

    IDType id_;
    ResultPtr result_;
};

}  // namespace kxutil::cmddistributor

KXUTIL_ARCHIVE_VERSION(kxutil::cmddistributor::IIPReply, 1)
KXUTIL_ARCHIVE_KEY(kxutil::cmddistributor::IIPReply)
