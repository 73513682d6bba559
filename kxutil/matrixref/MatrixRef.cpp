/*
 * Creates, inspects, indexes and unwraps arrays that stand for values in the reference table. The
 * way always leads from the array to its payload, from the payload's tag to a record, and from
 * there to a local value or to the description of a remote one. A payload owns one use of its tag,
 * so code that makes or removes payloads must keep the table's count in step. Many queries also
 * take ordinary arrays and then answer for the array itself. A tag whose record is gone is an
 * expected case and gives null, false or an empty result.
 */
#include "kxutil/matrixref/MatrixRef.hpp"

#include <algorithm>

#include "kxutil/core/ExternalString.hpp"
#include "matrixref/ReferenceArray.hpp"

namespace kxutil::matrixref {
namespace {

using contextmgr::QvmID;
using matrix::ArrayPtr;

/// Null before the set-up.
MatrixRefTable* tableIfAny() {
    // referenceTable() throws without a set-up, so callers that must tolerate that come through
    // here.
    return currentSetup != nullptr ? &referenceTable() : nullptr;
}

std::optional<QvmID> localOwner(std::uint64_t tag) {
    const MatrixRefTable* table = tableIfAny();
    return table != nullptr ? table->localOwner(tag) : std::nullopt;
}

/// Gives a local reference a payload of its own that names `holder`.
void handOver(const ArrayPtr& reference, const QvmID& holder) {
    // Empty and remote references, and those whose record is gone, keep what they have. Past this
    // test the payload cannot be null.
    if (!refIsLocalRef(reference) || payloadOf(reference.get())->holderQvm == holder) {
        return;
    }
    // Both are copied out first, because releasePayload may delete the payload.
    const std::uint64_t tag = payloadOf(reference.get())->tag;
    const auto elementIndex = payloadOf(reference.get())->elementIndex;
    // The new payload's use must be added before the old one is given back. With a single use the
    // count goes 1, 2, 1; the other way round it would reach 0 and the record would be removed.
    referenceTable().addRef(tag);  // copies of the array may go on using the old payload's
    releasePayload(reference.get());
    attachPayload(reference.get(), tag, elementIndex, holder);
}

/// Nothing if the index would overflow.
std::optional<std::uint64_t> linearIndex(const matrix::Dimensions& dimensions,
                                         const std::vector<std::uint64_t>& subscripts) {
    std::uint64_t index = 0;
    // The first dimension varies fastest, so the loop runs from the last one down. For dimensions
    // 3 by 4 and zero-based subscripts 1 and 2 it computes 0 * 4 + 2 = 2, then 2 * 3 + 1 = 7.
    // Surplus subscripts are ignored and missing ones count as 0.
    for (std::size_t k = std::min(dimensions.size(), subscripts.size()); k-- > 0;) {
        if (__builtin_mul_overflow(index, dimensions[k], &index) ||
            __builtin_add_overflow(index, subscripts[k], &index)) {
            return std::nullopt;
        }
    }
    return index;
}

}  // namespace

// newTag adds one before it returns, so its first tag is at least 1 and zero is free to mean "no
// record".
const std::uint64_t UndefinedRefTag = 0;

// A reference passed in is moved out of `value` and returned with `holder` as its holder; `owner`
// matters only for a plain value. A null `value` gives an empty reference.
ArrayPtr refCreateRef(const QvmID& holder, const QvmID& owner, ArrayPtr& value, bool addUse) {
    ArrayPtr reference;
    if (refIsRef(value)) {
        reference = std::move(value);
        handOver(reference, holder);
    } else {
        // The array is made before the value is entered, so a failure here leaves no use behind in
        // the table.
        reference = makeEmptyReference();
        if (value) {
            const std::uint64_t tag = referenceTable().insertLocal(owner, value);
            attachPayload(reference.get(), tag, std::nullopt, holder);
        }
    }
    // This use is on top of the payload's own, and the caller must see that it is given back.
    if (addUse && !refIsEmptyRef(reference)) {
        referenceTable().addRef(payloadOf(reference.get())->tag);
    }
    return reference;
}

ArrayPtr refElementIndexRef(const ArrayPtr& reference, std::uint64_t index) {
    const RecordPtr record = entryOf(reference.get());
    // The index is zero-based: a 3 by 4 value accepts 0 to 11. If the product of the dimensions
    // cannot be had, 0 stands in for it and every index is refused.
    if (!record || !isElementIndexable(*record) ||
        index >= matrix::tryProduct(dimensionsOf(*record)).value_or(0)) {
        return nullptr;
    }
    ArrayPtr element = makeEmptyReference();
    // The record may have left the table since the lookup, and then there is no use for a payload
    // to own.
    if (referenceTable().addRef(record->tag) == UndefinedRefTag) {
        return nullptr;
    }
    // The element shares the record of the whole value; only the index in its payload sets it
    // apart.
    attachPayload(element.get(), record->tag, index, payloadOf(reference.get())->holderQvm);
    return element;
}

ArrayPtr refElementIndexRef(const ArrayPtr& reference, std::uint64_t row, std::uint64_t column) {
    return refElementIndexRef(reference, std::vector{row, column});
}

ArrayPtr refElementIndexRef(const ArrayPtr& reference,
                            const std::vector<std::uint64_t>& subscripts) {
    const RecordPtr record = entryOf(reference.get());
    const auto index = record ? linearIndex(dimensionsOf(*record), subscripts) : std::nullopt;
    return index ? refElementIndexRef(reference, *index) : nullptr;
}

bool refIsRef(const ztArray_tag* array) {
    return isReference(array);
}

bool refIsRef(const ArrayPtr& array) {
    return isReference(array.get());
}

bool refIsLocalRef(const ArrayPtr& array) {
    const RecordPtr record = entryOf(array.get());
    // False as well for a reference whose record has left the table.
    return record && record->localValue() != nullptr;
}

bool refIsRemoteRef(const ArrayPtr& array) {
    const RecordPtr record = entryOf(array.get());
    return record && record->remoteKey() != nullptr;
}

bool refIsElementIndexRef(const ArrayPtr& array) {
    const MatrixRefPayload* payload = payloadOf(array.get());
    // Read from the payload alone, so the answer does not depend on whether the record still
    // exists.
    return payload != nullptr && payload->elementIndex.has_value();
}

bool refIsEmptyRef(const ArrayPtr& array) {
    // Also true for an array that is no reference at all, so test refIsRef first where that
    // matters.
    return payloadOf(array.get()) == nullptr;
}

bool refNeedsRef(const ztArrayType& type) {
    using enum ztArrayType;
    return type == Opaque || type == Object || type == FunctionHandle;
}

bool refNeedsRefOrStringConversion(const ztArray_tag* array) {
    return refNeedsRef(ztGetClassID(array)) && !extstring::extstrIsExternalString(array);
}

bool refConversionIsSupported(const ztArray_tag* array) {
    const Setup* setup = currentSetup;
    // References pass without being shown to the predicate, and without a predicate every non-null
    // array passes.
    return setup != nullptr && array != nullptr &&
           (isReference(array) || !setup->conversionPredicate || setup->conversionPredicate(array));
}

ArrayPtr refGetRef(const ArrayPtr& reference, bool release) {
    const MatrixRefPayload* payload = payloadOf(reference.get());
    if (payload == nullptr) {
        return nullptr;
    }
    // `release` gives back one use of the tag but leaves the payload attached. It therefore suits
    // a use that was added on top of the payload's.
    return referencedPart(referenceTable().takeLocalArray(payload->tag, release),
                          payload->elementIndex);
}

ArrayPtr refReleaseLocalRef(ArrayPtr& reference) {
    // Anything but a local reference is handed back unchanged.
    if (!refIsLocalRef(reference)) {
        return std::move(reference);
    }
    // Other owners of this very array keep their reference.
    const ArrayPtr taken = ztUnreference(std::move(reference));
    // The payload may be deleted by detachPayload, so its contents are copied out before.
    const std::uint64_t tag = payloadOf(taken.get())->tag;
    const auto elementIndex = payloadOf(taken.get())->elementIndex;
    // Only the last array on a payload gives back the payload's use. If two share it, the count
    // drops to 1, the result is false, and the value comes back as a shared copy while the record
    // stays.
    const bool releaseOne = detachPayload(taken.get());
    return referencedPart(referenceTable().takeLocalArray(tag, releaseOne), elementIndex);
}

QvmID refLocalQvm(const ArrayPtr& array) {
    const RecordPtr record = entryOf(array.get());
    // For a remote value this is the owner given to insertRemote, not the context where the value
    // lives.
    return record ? record->owner : contextmgr::UndefinedQvmID;
}

bool refSrcIsA(const ArrayPtr& array, const std::string& className) {
    if (!refIsRef(array)) {
        return ztIsA(array.get(), className);
    }
    const RecordPtr record = entryOf(array.get());
    if (record && record->remoteKey() != nullptr) {
        // Only the class name of a remote value is known here, so the match is exact and a base
        // class does not count.
        return record->remoteKey()->className == className;
    }
    return record && ztIsA(record->localValue(), className);
}

std::vector<std::uint64_t> refGetDimensions(const ArrayPtr& array) {
    if (!refIsRef(array)) {
        return ztGetDimensions(array.get());
    }
    if (refIsElementIndexRef(array)) {
        // Holds for remote elements too, and needs no record.
        return {1, 1};
    }
    const RecordPtr record = entryOf(array.get());
    return record ? dimensionsOf(*record) : matrix::Dimensions();
}

std::string refGetClassname(const ArrayPtr& array) {
    if (!refIsRef(array)) {
        return ztGetClassName(array.get());
    }
    const RecordPtr record = entryOf(array.get());
    return record ? classNameOf(*record) : "";
}

// The text belongs to the array or to the record, so use it only while that is sure to live. Null
// means a reference without a record.
const char* refGetRefClassName(const ztArray_tag* array) {
    if (!isReference(array)) {
        return ztGetClassName(array);
    }
    const RecordPtr record = entryOf(array);
    return record ? classNameOf(*record) : nullptr;
}

ztArray_tag* refGetRefProperty(const ztArray_tag* array, std::uint64_t index, const char* name) {
    // A reference that has no local value is no object, and so has no properties.
    const RecordPtr record = entryOf(array);
    // An ordinary array has no record and is asked directly.
    return matrix::to_korvan(ztGetProperty(record ? record->localValue() : array, index, name));
}

void refSetRefProperty(ztArray_tag* array, std::uint64_t index, const char* name,
                       const ztArray_tag* value) {
    // For remote or empty references, or those without a record, the call does nothing.
    if (!isReference(array)) {
        ztSetProperty(array, index, name, value);
    } else if (const RecordPtr record = entryOf(array); record && record->localValue() != nullptr) {
        ztSetProperty(record->localValue(), index, name, value);
    }
}

namespace detail {

void refClearAll(const QvmID& qvm) {
    MatrixRefTable* table = tableIfAny();
    // The undefined context stands for all contexts.
    if (table != nullptr && qvm == contextmgr::UndefinedQvmID) {
        table->clearAll(false);
    } else if (table != nullptr) {
        table->clearForQvm(qvm);
    }
}

std::uint64_t refGetTag(const ztArray_tag* array) {
    const auto* const payload = payloadOf(array);
    return payload != nullptr ? payload->tag : UndefinedRefTag;
}

QvmID refFindTag(std::uint64_t tag) {
    // A remote tag gives the undefined context too, as only local values count here.
    return localOwner(tag).value_or(contextmgr::UndefinedQvmID);
}

void refRegisterExchange(const QvmID& qvm, const std::string& exchangeName) {
    if (MatrixRefTable* table = tableIfAny()) {
        table->registerExchange(qvm, exchangeName);
    }
}

void refReleaseExchange(const QvmID& qvm) {
    if (MatrixRefTable* table = tableIfAny()) {
        table->releaseExchange(qvm);
    }
}

void refReleaseServiceTag(std::uint64_t tag) {
    // Tags that are unknown or stand for remote values are left alone.
    if (localOwner(tag)) {
        referenceTable().releaseRef(tag, 1);
    }
}

void refMetrics(int /*outputCount*/, ztArray_tag* outputs[], int inputCount,
                const ztArray_tag* const inputs[]) {
    // Unlike its neighbours, this throws if there has been no set-up.
    const MatrixRefTable& table = referenceTable();
    const std::string metric = inputCount > 0 ? ztArrayToStdString(inputs[0]) : "ActiveRefCount";
    // An unknown metric name reports 0. Both counts include remote values.
    std::uint64_t value = 0;
    if (metric == "ActiveRefCount") {
        value = table.ActiveRefCount(false);
    } else if (metric == "TotalRefCount") {
        value = table.TotalRefCount(false);
    }
    // Written whatever the output count is, so `outputs` needs room for one entry.
    outputs[0] = matrix::to_korvan(matrix::createScalar(value));
}

}  // namespace detail
}  // namespace kxutil::matrixref
