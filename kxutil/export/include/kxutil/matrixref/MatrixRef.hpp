#pragma once

/// References to values that cannot leave their process: function handles, opaque values and
/// objects. Such a value stays in a process-wide table, under a tag, and a *reference array*
/// travels in its place. Serialized and loaded in another process, that becomes a *remote*
/// reference; sent back, it is the value again.
///
/// The table counts the uses of each tag. A reference array and its copies hold one use together.
/// When the last use of a local value goes, the value is destroyed by a request to its *owner*, the
/// context whose distributor `CmdDistributor::instance(QvmID)` finds; with none it is never
/// destroyed. When the last use of a remote value goes, a `ReleaseRefMessage` is sent to the
/// exchange that is registered for the reference's *holder*, the context that it was made for.
///
/// So both processes call `detail::refInitMatrixReferences`; the lender serves
/// `MatrixRefServiceAPI`; and the borrower calls `detail::refRegisterExchange` with its own id and
/// the lender's exchange.
///
/// Any thread may call these functions, under the rules for matrix arrays. An array that is passed
/// by non-const reference and "taken" is left empty. Null counts as no reference, except that what
/// asks for its class or dimensions throws `std::invalid_argument`.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "kxutil/core/ContextIDs.hpp"
#include "matrix/Array.hpp"

namespace kxutil::matrixref {

class MatrixRefTable;

/// No value has this tag.
KXUTIL_EXPORT extern const std::uint64_t UndefinedRefTag;

// Making references.

/// A reference to `value`, which is taken unless the table has that very array already; an empty
/// reference for null. A `value` that is a reference is returned itself, and if it is local it is
/// now `holder`'s. `addUse` takes one more use of the tag, which the caller must see given back.
/// Throws `std::logic_error` before the set-up.
KXUTIL_EXPORT matrix::ArrayPtr refCreateRef(const contextmgr::QvmID& holder,
                                            const contextmgr::QvmID& owner, matrix::ArrayPtr& value,
                                            bool addUse);

/// A reference to one element of the whole value, by zero-based index or subscripts. Null if there
/// is no such element, or the value cannot be taken apart.
KXUTIL_EXPORT matrix::ArrayPtr refElementIndexRef(const matrix::ArrayPtr& reference,
                                                  std::uint64_t index);
KXUTIL_EXPORT matrix::ArrayPtr refElementIndexRef(const matrix::ArrayPtr& reference,
                                                  std::uint64_t row, std::uint64_t column);
KXUTIL_EXPORT matrix::ArrayPtr refElementIndexRef(const matrix::ArrayPtr& reference,
                                                  const std::vector<std::uint64_t>& subscripts);

// Whole values, with whatever their cells and structs hold.

/// Takes `value` and makes it fit to be serialized for `holder`: what cannot leave the process
/// becomes a reference, with a use for the receiver to give back. If a class is refused, it sets
/// `error`, which must come in empty, destroys the value and returns null.
KXUTIL_EXPORT matrix::ArrayPtr refCopyAndConvertArray(matrix::ArrayPtr& value,
                                                      const contextmgr::QvmID& holder,
                                                      const contextmgr::QvmID& owner,
                                                      std::string& error);

/// A copy in which function handles and opaque values are references, objects are structs, and
/// absent slots are empty doubles. Throws `std::logic_error` if it needs the set-up.
KXUTIL_EXPORT matrix::ArrayPtr refCopyAndWrapArray(const matrix::ArrayPtr& value,
                                                   contextmgr::QvmID holder,
                                                   contextmgr::QvmID owner);

/// A copy like the above, in which local references are their values and other references absent.
KXUTIL_EXPORT matrix::ArrayPtr refUnwrapAndCopyArray(const matrix::ArrayPtr& value);

// Tests.

KXUTIL_EXPORT bool refIsRef(const ztArray_tag* array);
KXUTIL_EXPORT bool refIsRef(const matrix::ArrayPtr& array);
KXUTIL_EXPORT bool refIsLocalRef(const matrix::ArrayPtr& array);
KXUTIL_EXPORT bool refIsRemoteRef(const matrix::ArrayPtr& array);
KXUTIL_EXPORT bool refIsElementIndexRef(const matrix::ArrayPtr& array);

/// True for anything but a reference that has a tag.
KXUTIL_EXPORT bool refIsEmptyRef(const matrix::ArrayPtr& array);

/// Whether values of the class cannot leave their process. External strings can.
KXUTIL_EXPORT bool refNeedsRef(const ztArrayType& type);
KXUTIL_EXPORT bool refNeedsRefOrStringConversion(const ztArray_tag* array);

/// Whether `refCopyAndConvertArray` would make a reference of `array`. False before the set-up.
KXUTIL_EXPORT bool refConversionIsSupported(const ztArray_tag* array);

// Reading through a reference.

/// The value, or the element, of a local reference; else null. `release` gives back one use.
KXUTIL_EXPORT matrix::ArrayPtr refGetRef(const matrix::ArrayPtr& reference, bool release);

/// Takes `reference`. A local one turns back into its value or element; anything else is returned.
KXUTIL_EXPORT matrix::ArrayPtr refReleaseLocalRef(matrix::ArrayPtr& reference);

/// The owner of a local value, the holder of a remote one, else `UndefinedQvmID`.
KXUTIL_EXPORT contextmgr::QvmID refLocalQvm(const matrix::ArrayPtr& array);

// These answer for the value that a reference stands for, and for any other array itself. A
// reference whose value is unknown answers false, empty or null.

KXUTIL_EXPORT bool refSrcIsA(const matrix::ArrayPtr& array, const std::string& className);
KXUTIL_EXPORT std::vector<std::uint64_t> refGetDimensions(const matrix::ArrayPtr& array);
KXUTIL_EXPORT std::string refGetClassname(const matrix::ArrayPtr& array);

/// The text lives as long as the value is referenced.
KXUTIL_EXPORT const char* refGetRefClassName(const ztArray_tag* array);

/// `ztGetProperty`, whose result the caller owns, and `ztSetProperty`. A remote value has no
/// properties here. `index` counts in the whole value, also for a reference to an element.
KXUTIL_EXPORT ztArray_tag* refGetRefProperty(const ztArray_tag* array, std::uint64_t index,
                                             const char* name);
KXUTIL_EXPORT void refSetRefProperty(ztArray_tag* array, std::uint64_t index, const char* name,
                                     const ztArray_tag* value);

/// Describes a reference through `utPrintf`. It is the class's method "disp" and "display".
KXUTIL_EXPORT void displayReference(const ztArray_tag* reference);

/// For the component that manages the runtime contexts. Before the set-up, all but `refMetrics` do
/// nothing.
namespace detail {

/// The set-up; later calls ignore their arguments. `heterogeneousElementCallback` sees each element
/// taken out of a heterogeneous array, and `conversionPredicate` says which values may become
/// references. Either may be empty: then nothing is called, and all may.
KXUTIL_EXPORT boost::shared_ptr<MatrixRefTable> refInitMatrixReferences(
    const boost::function<void(ztArray_tag*)>& heterogeneousElementCallback,
    const boost::function<bool(const ztArray_tag*)>& conversionPredicate);

KXUTIL_EXPORT std::string refOpaqueClassName();

/// The number by which the language knows the class of references.
KXUTIL_EXPORT void refSetClassIndex(std::int32_t index);

/// Forgets the values that `qvm` owns, or with `UndefinedQvmID` all, and destroys the local ones on
/// the calling thread. Nobody is told.
KXUTIL_EXPORT void refClearAll(const contextmgr::QvmID& qvm);

/// The tag of a reference in this process, else `UndefinedRefTag`.
KXUTIL_EXPORT std::uint64_t refGetTag(const ztArray_tag* array);

/// The owner of the local value with this tag, else `UndefinedQvmID`.
KXUTIL_EXPORT contextmgr::QvmID refFindTag(std::uint64_t tag);

/// Where the release messages go for the remote references whose holder is `qvm`.
KXUTIL_EXPORT void refRegisterExchange(const contextmgr::QvmID& qvm,
                                       const std::string& exchangeName);
KXUTIL_EXPORT void refReleaseExchange(const contextmgr::QvmID& qvm);

/// Gives back one use of a local value. It needs no lock.
KXUTIL_EXPORT void refReleaseServiceTag(std::uint64_t tag);

/// A gateway for the language. `outputs[0]` receives a new uint64 scalar, which the caller owns:
/// the number of tags for no input or "ActiveRefCount", the sum of their uses for "TotalRefCount",
/// else 0. Throws `std::logic_error` before the set-up.
KXUTIL_EXPORT void refMetrics(int outputCount, ztArray_tag* outputs[], int inputCount,
                              const ztArray_tag* const inputs[]);

}  // namespace detail
}  // namespace kxutil::matrixref
