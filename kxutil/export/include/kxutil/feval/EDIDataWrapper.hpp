#pragma once

#include <memory>
#include <vector>

#include "foundation/Export.hpp"
#include "foundation/korvandata/Array.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/cmddistributor/ZtArrayDeleter.hpp"

namespace cmddistributor {

using DataArrays = std::vector<foundation::korvandata::Array>;
using DataArraysPtr = std::unique_ptr<DataArrays, kxutil::cmddistributor::DataArraysDeleter>;

}  // namespace cmddistributor

namespace kxutil::cmddistributor {

/// The data arrays of a function call, on their way to the interpreter or back. A copy has a list
/// of its own, whose arrays share their data with the original's.
///
/// An array that the serialization service refuses with `std::runtime_error`, as it does one of
/// more than 2 GB, cuts the list short: the reader gets a default-constructed array in its place,
/// and none of those after it. Loading appends to the list. Without a service, both directions
/// throw `std::runtime_error`.
struct KXUTIL_EXPORT EDIDataWrapper {
    EDIDataWrapper();
    explicit EDIDataWrapper(const ::cmddistributor::DataArrays& list);
    EDIDataWrapper(const EDIDataWrapper& other);
    EDIDataWrapper& operator=(const EDIDataWrapper& other);
    ~EDIDataWrapper() = default;

    /// Once this has been moved out, the wrapper may only be destroyed.
    ::cmddistributor::DataArraysPtr arrays;

private:
    KXUTIL_ARCHIVE_FORM()
};

}  // namespace kxutil::cmddistributor
