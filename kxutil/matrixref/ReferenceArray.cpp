/*
 * Ties reference arrays to the table. A reference is an opaque array of the class named in the
 * set-up; its payload holds a tag, and the tag leads to a record. Arrays may share a payload,
 * which counts them and owns a single use of the tag for all of them. Without a set-up, the tests
 * find no references, while functions that need the table or the class throw.
 */
#include "matrixref/ReferenceArray.hpp"

#include <stdexcept>

namespace kxutil::matrixref {
namespace {

using matrix::ArrayPtr;

const Setup& requireSetup() {
    // The atomic is read once, so the pointer that is tested is the one that is used.
    const Setup* setup = currentSetup;
    if (setup == nullptr) {
        throw std::logic_error("Matrix references need refInitMatrixReferences first.");
    }
    return *setup;
}

bool isElementIndexable(const ztArray_tag* value) {
    using enum ztArrayType;
    const ztArrayType type = ztGetClassID(value);
    if (type == Logical || type == Double || type == Single) {
        // Sparse arrays of these types are refused, so no reference to a single element of them is
        // made.
        return !ztIsSparse(value);
    }
    return matrix::isPlain(type) || type == Cell || type == Struct || type == Opaque;
}

/// Null if there is no such element.
ArrayPtr extractElement(const ztArray_tag* value, std::uint64_t index) {
    if (!isElementIndexable(value) || ztIsSparse(value) || index >= ztGetNumberOfElements(value)) {
        return nullptr;
    }
    const ztArrayType type = ztGetClassID(value);
    if (type == ztArrayType::Cell) {
        ArrayPtr element = ztCreateSharedDataCopy(ztGetCell(value, index));
        if (element) {
            ztSetArrayScope(element.get(), matrix::ArrayScope::Local);
        }
        return element;
    }
    // Subscripts count from one and `index` from zero: index 0 asks for element 1.
    ArrayPtr element = ztSubscriptedReference(value, matrix::createScalar(index + 1).get());
    const auto& callback = requireSetup().heterogeneousElementCallback;
    if (element && callback && !matrix::isPlain(type) && ztIsHeterogeneousArray(value)) {
        callback(element.get());
    }
    return element;
}

}  // namespace

std::atomic<const Setup*> currentSetup = nullptr;

MatrixRefTable& referenceTable() {
    return *requireSetup().referenceTable;
}

bool isReference(const ztArray_tag* array) {
    const Setup* setup = currentSetup;
    return setup != nullptr && ztGetInfo(array) == setup->referenceClass;
}

MatrixRefPayload* payloadOf(const ztArray_tag* array) {
    // An empty reference has a null payload, so it gives the same answer as an ordinary array.
    return isReference(array) ? static_cast<MatrixRefPayload*>(ztGetOpaqueGiblet(array)) : nullptr;
}

RecordPtr entryOf(const ztArray_tag* array) {
    const MatrixRefPayload* payload = payloadOf(array);
    // Null has three causes: no reference, an empty one, or a tag whose record has left the table.
    return payload != nullptr ? referenceTable().lookup(payload->tag) : nullptr;
}

ArrayPtr makeEmptyReference() {
    return ztCreateOpaqueGiblet(requireSetup().referenceClass);
}

void attachPayload(ztArray_tag* reference, std::uint64_t tag,
                   std::optional<std::uint64_t> elementIndex, const contextmgr::QvmID& holder) {
    // The payload takes over a use that the caller has already added. A payload that is already
    // attached would not be released, so `reference` must be empty.
    ztSetOpaqueGiblet(reference, new MatrixRefPayload{tag, elementIndex, holder});
}

bool detachPayload(ztArray_tag* reference) {
    // The reference must have a payload; it is not checked here.
    MatrixRefPayload* payload = payloadOf(reference);
    ztSetOpaqueGiblet(reference, nullptr);
    // True means that the payload is gone and the caller now has its use of the tag to give back.
    const bool last = --payload->shareCount == 0;
    if (last) {
        delete payload;
    }
    return last;
}

void releasePayload(ztArray_tag* reference) noexcept {
    if (const MatrixRefPayload* payload = payloadOf(reference)) {
        // Saved first, as detachPayload may delete the payload.
        const std::uint64_t tag = payload->tag;
        if (detachPayload(reference)) {
            referenceTable().releaseRef(tag, 1);
        }
    }
}

const char* classNameOf(const MatrixReference& record) {
    const RemoteKey* key = record.remoteKey();
    return key != nullptr ? key->className.c_str() : ztGetClassName(record.localValue());
}

const matrix::Dimensions& dimensionsOf(const MatrixReference& record) {
    const RemoteKey* key = record.remoteKey();
    // The result refers into the record or its value, so the caller must hold the record while
    // using it.
    return key != nullptr ? key->dimensions : ztGetDimensions(record.localValue());
}

bool isElementIndexable(const MatrixReference& record) {
    const RemoteKey* key = record.remoteKey();
    // A remote value cannot be examined from here, so the answer was stored with its key.
    return key != nullptr ? key->indexable : isElementIndexable(record.localValue());
}

ArrayPtr referencedPart(ArrayPtr value, std::optional<std::uint64_t> elementIndex) {
    if (!value || !elementIndex) {
        return value;
    }
    ArrayPtr element = extractElement(value.get(), *elementIndex);
    if (!element) {
        element = matrix::detail::do_create_numeric({0, 0}, ztArrayType::Double);
        matrix::setFlag(element.get(), matrix::ArrayFlag::Placeholder);
    }
    return element;
}

}  // namespace kxutil::matrixref
