#pragma once

#include <iosfwd>

#include <boost/optional/optional.hpp>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/core/ExecutionStatus.hpp"
#include "kxutil/core/RuntimeException.hpp"

namespace cmddistributor {

/// How a request that ran has ended. A result that carries a value derives from it. It has one
/// owner at a time: the interpreter, then the reply or the bypass, then the distributor; and only
/// its owner's thread uses it.
class KXUTIL_EXPORT IIPResult {
public:
    using IDType = foundation::msg_svc::exchange::IDType;

    IIPResult(const IDType& id, boost::optional<RuntimeException> exception);
    IIPResult(const IDType& id, RuntimeException exception);

    /// Any status but success becomes an exception that holds nothing else.
    IIPResult(const IDType& id, kxutil::cmddistributor::inExecutionStatus status);

    IIPResult(const IIPResult&) = default;
    virtual ~IIPResult();

    const IDType& getID() const { return requestID_; }

    /// Empty when the request succeeded.
    const boost::optional<RuntimeException>& getException() const { return exception_; }
    kxutil::cmddistributor::inExecutionStatus getExecutionStatus() const;

    /// One line with the execution status.
    std::ostream& fillStream(std::ostream& out) const;

protected:
    /// A success under a fresh id, for a result that is about to be read from an archive.
    IIPResult();

private:
    KXUTIL_ARCHIVE_FORM()

    boost::optional<RuntimeException> exception_;
    IDType requestID_;
};

/// Compares the execution statuses, and nothing else.
KXUTIL_EXPORT bool operator==(const IIPResult& left, const IIPResult& right);

}  // namespace cmddistributor

KXUTIL_ARCHIVE_VERSION(cmddistributor::IIPResult, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::IIPResult)
