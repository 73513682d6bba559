#include "matrixref/SavedForm.hpp"

#include <optional>

#include "matrixref/ReferenceArray.hpp"

namespace kxutil::matrixref {
namespace {

using matrix::ArrayPtr;

enum Slot : std::size_t {
    kTag,  // as the process that keeps the value knows it
    kWriterKeepsValue,
    kIsElement,
    kElementIndex,
    kClassName,
    kDimensions,
    kHolder,
    kIndexable,
    kSlotCount
};

ArrayPtr createFlag(bool flag) {
    return matrix::createScalar<std::uint8_t>(flag ? 1 : 0);
}

template <class T>
T scalarAt(const ztArray_tag* saved, Slot slot) {
    return matrix::elements<T>(ztGetCell(saved, slot)).front();
}

bool flagAt(const ztArray_tag* saved, Slot slot) {
    return scalarAt<std::uint8_t>(saved, slot) != 0;
}

bool hasTheRightSlots(const ztArray_tag* saved) {
    using enum ztArrayType;
    constexpr ztArrayType kClasses[kSlotCount] = {UInt64, UInt8,  UInt8,  UInt64,
                                                  Char,   UInt64, UInt64, UInt8};
    if (ztGetClassID(saved) != Cell || matrix::slotCount(saved) != kSlotCount) {
        return false;
    }
    for (std::size_t slot = 0; slot < kSlotCount; ++slot) {
        const ztArray_tag* element = ztGetCell(saved, slot);
        const bool isScalar = slot != kClassName && slot != kDimensions;
        if (ztGetClassID(element) != kClasses[slot] ||
            (isScalar && ztGetNumberOfElements(element) != 1)) {
            return false;
        }
    }
    return true;
}

/// The value as the writer describes it. Nothing unless `saved` is a well-formed saved form.
std::optional<RemoteKey> describedValue(const ztArray_tag* saved) {
    if (!hasTheRightSlots(saved)) {
        return std::nullopt;
    }
    const auto dimensions = matrix::elements<std::uint64_t>(ztGetCell(saved, kDimensions));
    RemoteKey key{.remoteTag = scalarAt<std::uint64_t>(saved, kTag),
                  .remoteQvm = contextmgr::QvmID(scalarAt<std::uint64_t>(saved, kHolder)),
                  .className = ztArrayToStdString(ztGetCell(saved, kClassName)),
                  .dimensions = matrix::Dimensions(dimensions.begin(), dimensions.end()),
                  .indexable = flagAt(saved, kIndexable)};
    if (key.dimensions.size() < 2 || !matrix::tryProduct(key.dimensions)) {
        return std::nullopt;
    }
    return key;
}

/// A shared copy of the value, if it is one that this process keeps.
ArrayPtr ownValue(const RemoteKey& described) {
    ArrayPtr value = referenceTable().takeLocalArray(described.remoteTag, false);
    const bool matches = value && ztGetClassName(value.get()) == described.className &&
                         ztGetDimensions(value.get()) == described.dimensions;
    return matches ? std::move(value) : nullptr;
}

}  // namespace

ArrayPtr refClassToSavedForm(const ztArray_tag* reference) {
    ArrayPtr saved = matrix::detail::do_create_cell({kSlotCount, 1});
    const RecordPtr record = entryOf(reference);
    if (!record) {
        return saved;
    }
    const MatrixRefPayload& payload = *payloadOf(reference);
    const RemoteKey* remote = record->remoteKey();
    const matrix::Dimensions& dimensions = dimensionsOf(*record);
    const auto set = [&saved](Slot slot, ArrayPtr value) {
        ztSetCell(saved.get(), slot, std::move(value));
    };
    set(kTag, matrix::createScalar(remote != nullptr ? remote->remoteTag : payload.tag));
    set(kWriterKeepsValue, createFlag(remote == nullptr));
    set(kIsElement, createFlag(payload.elementIndex.has_value()));
    set(kElementIndex, matrix::createScalar(payload.elementIndex.value_or(0)));
    set(kClassName, matrix::create(classNameOf(*record)));
    set(kDimensions, matrix::createArray({dimensions.size(), 1}, dimensions));
    set(kHolder, matrix::createScalar(payload.holderQvm.value));
    set(kIndexable, createFlag(isElementIndexable(*record)));
    return saved;
}

ArrayPtr refClassFromSavedForm(const matrix::OpaqueClass& /*type*/, const ztArray_tag* saved) {
    ArrayPtr reference = makeEmptyReference();
    std::optional<RemoteKey> described = describedValue(saved);
    if (!described) {
        return reference;
    }
    std::optional<std::uint64_t> elementIndex;
    if (flagAt(saved, kIsElement)) {
        elementIndex = scalarAt<std::uint64_t>(saved, kElementIndex);
    }
    if (flagAt(saved, kWriterKeepsValue)) {
        const contextmgr::QvmID holder = described->remoteQvm;
        const std::uint64_t tag = referenceTable().insertRemote(holder, std::move(*described));
        attachPayload(reference.get(), tag, elementIndex, holder);
    } else if (ArrayPtr value = ownValue(*described)) {
        return referencedPart(std::move(value), elementIndex);
    }
    return reference;
}

}  // namespace kxutil::matrixref
