#pragma once

#include <iosfwd>
#include <typeinfo>

#include <boost/any.hpp>
#include <boost/core/ref.hpp>
#include <boost/optional/optional.hpp>

#include "foundation/Export.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/cmddistributor/IIPResult.hpp"

namespace cmddistributor {

/// The result of a packaged task, with the value that its function returned. It stays in the
/// process: an archive records the value's type, and reading it back throws `std::logic_error`.
/// Like every result, it has one owner at a time.
class KXUTIL_EXPORT PackagedTaskResult : public IIPResult {
public:
    /// Takes the value, and leaves the referenced object empty.
    PackagedTaskResult(const IDType& id, const boost::reference_wrapper<boost::any>& value);
    PackagedTaskResult(const IDType& id, boost::any value);

    /// Without a value.
    PackagedTaskResult(const IDType& id, boost::optional<RuntimeException> exception);
    PackagedTaskResult(const IDType& id, RuntimeException exception);

    /// The type of the value; `void` without one.
    const std::type_info& type() const { return value_.type(); }

    bool canBeSerialized() const { return false; }

    std::ostream& fillStream(std::ostream& out) const;

protected:
    PackagedTaskResult() = default;

private:
    KXUTIL_ARCHIVE_FORM()

    boost::any value_;
};

}  // namespace cmddistributor

KXUTIL_ARCHIVE_VERSION(cmddistributor::PackagedTaskResult, 2)
KXUTIL_ARCHIVE_KEY(cmddistributor::PackagedTaskResult)
