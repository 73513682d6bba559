#pragma once

/// The inside of a reference array: its payload, its record, and the elements of its value.

#include <atomic>
#include <cstdint>
#include <optional>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "kxutil/core/ContextIDs.hpp"
#include "matrix/Opaque.hpp"
#include "matrixref/MatrixRefTable.hpp"

namespace kxutil::matrixref {

inline constexpr const char* kReferenceClassName = "Internal_Matrix_Reference____";

/// What the set-up makes. It never changes afterwards, and lasts as long as the process.
struct Setup {
    const matrix::OpaqueClass* referenceClass = nullptr;
    boost::shared_ptr<MatrixRefTable> referenceTable;
    boost::function<bool(const ztArray_tag*)> conversionPredicate;     ///< may be empty
    boost::function<void(ztArray_tag*)> heterogeneousElementCallback;  ///< may be empty
};

/// Null before the set-up.
extern std::atomic<const Setup*> currentSetup;

/// Throws `std::logic_error` before the set-up.
MatrixRefTable& referenceTable();

/// The giblet that a reference array shares with its copies. It holds one use of its tag.
struct MatrixRefPayload {
    std::uint64_t tag = 0;
    std::optional<std::uint64_t> elementIndex;  ///< none for the whole value
    contextmgr::QvmID holderQvm;
    std::atomic<std::uint64_t> shareCount = 1;
};

bool isReference(const ztArray_tag* array);

/// Null unless `array` is a reference that has a payload, or a record.
MatrixRefPayload* payloadOf(const ztArray_tag* array);
RecordPtr entryOf(const ztArray_tag* array);

/// Throws `std::logic_error` before the set-up.
matrix::ArrayPtr makeEmptyReference();

/// Gives `reference`, which has no payload, one that takes over a use of `tag`.
void attachPayload(ztArray_tag* reference, std::uint64_t tag,
                   std::optional<std::uint64_t> elementIndex, const contextmgr::QvmID& holder);

/// Takes the payload off `reference`. True if no copy shares it: its use is then the caller's.
bool detachPayload(ztArray_tag* reference);

/// Takes the payload off `reference`, if it has one, and gives its use back with the last copy.
void releasePayload(ztArray_tag* reference) noexcept;

/// The class name, the dimensions and the indexability of a record's whole value.
const char* classNameOf(const MatrixReference& record);
const matrix::Dimensions& dimensionsOf(const MatrixReference& record);
bool isElementIndexable(const MatrixReference& record);

/// What a reference stands for, given its whole value: that, or the element if there is an index.
/// An element that cannot be had is an empty double. Null for null.
matrix::ArrayPtr referencedPart(matrix::ArrayPtr value, std::optional<std::uint64_t> elementIndex);

}  // namespace kxutil::matrixref
