#pragma once

/// What a `ztArray_tag` really is.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "matrix/Array.hpp"
#include "matrix/Buffer.hpp"
#include "matrix/Opaque.hpp"

namespace matrix::detail {

/// The content of a cell, a struct or an object.
struct Slots {
    Slots() = default;
    Slots(const Slots& other);  ///< with shared copies of the values
    Slots(Slots&&) = default;

    std::string objectClass;
    std::vector<std::string> fields;
    std::vector<ArrayPtr> values;
};

/// The content of an opaque array. Its class copies and releases the giblet and the payload.
struct Instance {
    const OpaqueClass* type = nullptr;
    void* giblet = nullptr;
    const ztArray_tag* payload = nullptr;
    std::uint8_t kind = 0;
};

using BufferPtr = std::shared_ptr<Buffer>;
using SlotsPtr = std::shared_ptr<Slots>;
using TargetPtr = std::shared_ptr<FunctionTarget>;

struct Node final : ztArray_tag {
    using Content = std::variant<BufferPtr, SlotsPtr, TargetPtr, Instance>;

    Node(ztArrayType type, Dimensions dimensions, Content content)
        : type(type), dimensions(std::move(dimensions)), content(std::move(content)) {}

    ztArrayType type;
    ztComplexity complexity = ztComplexity::Real;
    ArrayScope scope = ArrayScope::Local;
    std::uint8_t flags = 0;
    mutable std::atomic<std::size_t> owners = 1;
    Dimensions dimensions;
    Content content;
    Node* nextToDestroy = nullptr;
};

/// Throws for null.
const Node& node(const ztArray_tag* array);
Node& node(ztArray_tag* array);

ArrayPtr makeNode(ztArrayType type, Dimensions dimensions, Node::Content content);

[[noreturn]] void throwWrongClass(const ztArray_tag* array, const std::string& expected);

/// The array's content, which must be of that kind; `expected` names the kind in the error.
template <class Kind, class Array>
auto& contentOf(Array* array, const char* expected) {
    auto* content = std::get_if<Kind>(&node(array).content);
    if (content == nullptr) {
        throwWrongClass(array, expected);
    }
    return *content;
}

/// `data` for writing: copied first if another array shares it.
template <class T>
T& unshared(std::shared_ptr<T>& data) {
    // Counting through a copy orders our writes after the reads of a sharer that has just let go.
    if (std::shared_ptr<T>(data).use_count() > 2) {
        data = std::make_shared<T>(*data);
    }
    return *data;
}

/// Pads to two dimensions.
Dimensions padded(Dimensions dimensions);

/// As `tryProduct`, but throws `std::length_error`.
std::size_t product(const Dimensions& dimensions, std::size_t factor = 1);

std::size_t elementSize(ztArrayType type, ztComplexity complexity);

bool allDiffer(const std::vector<std::string>& names);

/// True if `array`, or an array at any depth inside it, has a class that `matches`.
bool containsClass(const ztArray_tag* array, bool (*matches)(ztArrayType));

}  // namespace matrix::detail
