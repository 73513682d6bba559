/// Numeric, logical and char arrays, and the operations that go by element.

#include <algorithm>
#include <stdexcept>

#include "fl/i18n/Text.hpp"
#include "matrix/Node.hpp"

namespace matrix::detail {
namespace {

constexpr const char* kPlain = "numeric, logical or char";

ArrayPtr createPlain(Dimensions dimensions, ztArrayType type, ztComplexity complexity,
                     Buffer::Content content) {
    const std::size_t size = product(dimensions) * elementSize(type, complexity);
    ArrayPtr array = makeNode(type, std::move(dimensions), std::make_shared<Buffer>(size, content));
    node(array.get()).complexity = complexity;
    return array;
}

std::size_t slotsPerElement(const ztArray_tag* container) {
    return ztGetClassID(container) == ztArrayType::Cell ? 1 : fieldNames(container).size();
}

ArrayPtr plainElement(const Node& array, std::size_t index) {
    const std::size_t size = elementSize(array.type, array.complexity);
    ArrayPtr element = do_create_uninitnumeric({1, 1}, array.type, array.complexity);
    std::ranges::copy(ztGetData(&array).subspan(index * size, size),
                      ztGetWritableData(element.get()).begin());
    return element;
}

ArrayPtr containerElement(const Node& array, std::size_t index) {
    const Slots& all = *std::get<SlotsPtr>(array.content);
    const std::size_t count = slotsPerElement(&array);
    auto slots = std::make_shared<Slots>();
    slots->objectClass = all.objectClass;
    slots->fields = all.fields;
    for (const ArrayPtr& value : std::span(all.values).subspan(index * count, count)) {
        slots->values.push_back(do_shared_copy(value.get()));
    }
    return makeNode(array.type, {1, 1}, std::move(slots));
}

}  // namespace

std::size_t elementSize(ztArrayType type, ztComplexity complexity) {
    const std::size_t size = visitElementType(type, [](auto zero) { return sizeof zero; });
    if (complexity == ztComplexity::Real) {
        return size;
    }
    if (type != ztArrayType::Double && type != ztArrayType::Single) {
        throw std::invalid_argument("Only double and single arrays can be complex.");
    }
    return 2 * size;
}

ArrayPtr do_create_numeric(Dimensions dimensions, ztArrayType type, ztComplexity complexity) {
    return createPlain(std::move(dimensions), type, complexity, Buffer::Content::Zeros);
}

ArrayPtr do_create_uninitnumeric(Dimensions dimensions, ztArrayType type, ztComplexity complexity) {
    return createPlain(std::move(dimensions), type, complexity, Buffer::Content::Unspecified);
}

}  // namespace matrix::detail

namespace matrix {

ArrayPtr create(std::u16string_view text) {
    ArrayPtr array = createUninitialized<char16_t>({text.empty() ? 0U : 1U, text.size()});
    std::ranges::copy(text, writableElements<char16_t>(array.get()).begin());
    return array;
}

ArrayPtr create(std::string_view text) {
    return create(fl::i18n::utf8_to_ustring(text));
}

std::u16string get_ustring(const ztArray_tag* array) {
    if (ztGetClassID(array) != ztArrayType::Char) {
        return {};
    }
    const auto units = elements<char16_t>(array);
    return {units.data(), units.size()};
}

std::string get_string(const ztArray_tag* array) {
    return fl::i18n::to_string(get_ustring(array));
}

}  // namespace matrix

namespace matrix::detail::noninlined::zt_array_api {

ArrayPtr ztCreateDoubleScalar(double value) {
    return createScalar(value);
}

std::span<const std::byte> ztGetData(const ztArray_tag* array) {
    return contentOf<BufferPtr>(array, kPlain)->bytes();
}

std::span<std::byte> ztGetWritableData(ztArray_tag* array) {
    return unshared(contentOf<BufferPtr>(array, kPlain)).bytes();
}

double ztGetScalar(const ztArray_tag* array) {
    if (!isPlain(ztGetClassID(array)) || ztGetData(array).empty()) {
        return 0;
    }
    return visitElementType(ztGetClassID(array), [array]<class T>(T) {
        return static_cast<double>(*reinterpret_cast<const T*>(ztGetData(array).data()));
    });
}

void ztResizeArray(ztArray_tag* array, Dimensions dimensions) {
    dimensions = padded(std::move(dimensions));
    Node& target = node(array);
    if (ztIsContainer(array)) {
        const std::size_t count = product(dimensions, slotsPerElement(array));
        unshared(std::get<SlotsPtr>(target.content)).values.resize(count);
    } else {
        Buffer& buffer = unshared(contentOf<BufferPtr>(array, kPlain));
        buffer.resize(product(dimensions) * elementSize(target.type, target.complexity));
    }
    target.dimensions = std::move(dimensions);
}

ArrayPtr ztSubscriptedReference(const ztArray_tag* array, const ztArray_tag* subscript) {
    const auto position = elements<std::uint64_t>(subscript);
    const std::size_t count = ztGetNumberOfElements(array);
    if (position.size() != 1 || position[0] == 0 || position[0] > count) {
        throw std::out_of_range("The subscript names no element of the array.");
    }
    const std::size_t index = position[0] - 1;
    if (ztIsContainer(array)) {
        return containerElement(node(array), index);
    }
    if (isPlain(ztGetClassID(array))) {
        return plainElement(node(array), index);
    }
    const OpaqueClass* type = ztGetInfo(array);
    if (type != nullptr && type->methods().element != nullptr) {
        return type->methods().element(array, index);
    }
    return count == 1 ? do_shared_copy(array) : nullptr;
}

}  // namespace matrix::detail::noninlined::zt_array_api
