/// A "string" array has the dimensions of its payload, a cell array of texts.

#include "matrix/StringClass.hpp"

#include <stdexcept>

#include "foundation/core/util/Immortal.hpp"

namespace matrix::detail {
namespace {

constexpr std::string_view kName = "string";
constexpr std::uint8_t kCellstrMethod = 1;  // the opaque kind of the one method object

bool isCellOfTexts(const ztArray_tag* array) {
    if (ztGetClassID(array) != ztArrayType::Cell) {
        return false;
    }
    for (std::size_t slot = 0; slot < slotCount(array); ++slot) {
        if (ztGetClassID(ztGetCell(array, slot)) != ztArrayType::Char) {
            return false;
        }
    }
    return true;
}

ArrayPtr fromTexts(const OpaqueClass& type, const ztArray_tag* texts) {
    if (!isCellOfTexts(texts)) {
        return nullptr;
    }
    ArrayPtr strings = ztCreateOpaqueGiblet(&type);
    ztSetDimensions(strings.get(), ztGetDimensions(texts));
    ztSetOpaquePayload(strings.get(), do_shared_copy(texts));
    return strings;
}

ArrayPtr toTexts(const ztArray_tag* strings) {
    return do_shared_copy(ztGetOpaquePayload(strings));
}

ArrayPtr createByName(const char* name) {
    return name == kName ? createStringArray(do_create_cell({0, 0}).get()) : nullptr;
}

ArrayPtr element(const ztArray_tag* strings, std::size_t index) {
    const ArrayPtr texts = do_create_cell({1, 1});
    ztSetCell(texts.get(), 0, do_shared_copy(ztGetCell(ztGetOpaquePayload(strings), index)));
    return createStringArray(texts.get());
}

ArrayPtr construct(const OpaqueClass& type, std::span<const ztArray_tag* const> inputs) {
    return inputs.size() == 1 ? fromTexts(type, inputs[0]) : nullptr;
}

ArrayPtr findMethod(const OpaqueClass& type, std::string_view name) {
    if (name != "cellstr") {
        return nullptr;
    }
    ArrayPtr method = ztCreateOpaqueGiblet(&type);
    ztSetOpaqueKind(method.get(), kCellstrMethod);
    return method;
}

bool callMethod(const ztArray_tag* method, const ztArray_tag* target, ArrayPtr& output) {
    if (ztGetOpaqueKind(method) != kCellstrMethod || ztGetInfo(target) != &stringClass()) {
        return false;
    }
    output = toTexts(target);
    return true;
}

bool equals(const ztArray_tag* left, const ztArray_tag* right) {
    return ztGetInfo(right) == &stringClass() &&
           ztAreMatricesEqual(ztGetOpaquePayload(left), ztGetOpaquePayload(right));
}

constexpr xxFcnTable kMethods{
    .createByName = createByName,
    .element = element,
    .destroyPayload = destroyArray,
    .copyPayload = [](ArrayPtr& copy, const ztArray_tag* texts) { copy = do_shared_copy(texts); },
    .toSavedForm = toTexts,
    .fromSavedForm = fromTexts,
    .construct = construct,
    .findMethod = findMethod,
    .callMethod = callMethod,
    .equals = equals,
};

}  // namespace

const OpaqueClass& stringClass() {
    static foundation::core::util::Immortal<OpaqueClass> type(std::string(kName), kMethods);
    return *type;
}

}  // namespace matrix::detail

matrix::ArrayPtr matrix::createStringArray(const ztArray_tag* texts) {
    ArrayPtr strings = detail::fromTexts(detail::stringClass(), texts);
    if (!strings) {
        throw std::invalid_argument("A string array is made from a cell array of texts.");
    }
    return strings;
}
