/// The life of an array, and what all classes of array have in common.

#include "matrix/Node.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <utility>

#include "foundation/core/util/NestingGuard.hpp"

using foundation::core::util::NestingGuard;

namespace matrix {
namespace {

/// Destroys arrays however deeply they nest: those below a certain depth wait in a list until the
/// stack has unwound.
class Destroyer {
public:
    void destroy(detail::Node* array) noexcept {
        if (depth_ == NestingGuard::kMaxDepth) {
            array->nextToDestroy = std::exchange(waiting_, array);
            return;
        }
        destroyNow(array);
        while (depth_ == 0 && waiting_ != nullptr) {
            detail::Node* next = waiting_;
            waiting_ = next->nextToDestroy;
            destroyNow(next);
        }
    }

private:
    void destroyNow(detail::Node* array) noexcept {
        ++depth_;
        if (const auto* instance = std::get_if<detail::Instance>(&array->content)) {
            const xxFcnTable& methods = instance->type->methods();
            if (methods.destroy != nullptr) {
                methods.destroy(array);
            }
            if (instance->payload != nullptr) {
                methods.destroyPayload(instance->payload);
            }
        }
        delete array;
        --depth_;
    }

    int depth_ = 0;
    detail::Node* waiting_ = nullptr;
};

}  // namespace

FunctionTarget::~FunctionTarget() = default;

void destroyArray(const ztArray_tag* array) noexcept {
    thread_local Destroyer destroyer;
    auto* owned = static_cast<detail::Node*>(const_cast<ztArray_tag*>(array));
    if (owned != nullptr && owned->owners.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        destroyer.destroy(owned);
    }
}

std::optional<std::size_t> tryProduct(const Dimensions& dimensions, std::size_t factor) {
    // So few that their size in bytes cannot overflow either.
    constexpr std::size_t kMaxElements =
        std::numeric_limits<std::ptrdiff_t>::max() / sizeof(std::complex<double>);
    if (std::ranges::count(dimensions, 0) != 0) {
        return 0;
    }
    for (const std::size_t dimension : dimensions) {
        if (__builtin_mul_overflow(factor, dimension, &factor) || factor > kMaxElements) {
            return std::nullopt;
        }
    }
    return factor;
}

bool hasFlag(const ztArray_tag* array, ArrayFlag flag) {
    return (detail::node(array).flags & static_cast<std::uint8_t>(flag)) != 0;
}

void setFlag(ztArray_tag* array, ArrayFlag flag, bool on) {
    const auto bit = static_cast<std::uint8_t>(flag);
    std::uint8_t& flags = detail::node(array).flags;
    flags = static_cast<std::uint8_t>(on ? flags | bit : flags & ~bit);
}

}  // namespace matrix

namespace matrix::detail {
namespace {

const char* nameOf(ztArrayType type) {
    constexpr std::array kNames{
        "unknown", "cell",   "struct",          "logical", "char",   "void",  "double",
        "single",  "int8",   "uint8",           "int16",   "uint16", "int32", "uint32",
        "int64",   "uint64", "function_handle", "opaque",  "object"};
    return kNames.at(static_cast<std::size_t>(type));
}

/// A new array like `original`, with `content`.
ArrayPtr withContent(const Node& original, Node::Content content) {
    ArrayPtr array = makeNode(original.type, original.dimensions, std::move(content));
    Node& copy = node(array.get());
    copy.complexity = original.complexity;
    copy.scope = original.scope;
    copy.flags = original.flags;
    return array;
}

ArrayPtr copyInstance(const Node& original, const Instance& instance) {
    const xxFcnTable& methods = instance.type->methods();
    ArrayPtr copy = withContent(original, Instance{.type = instance.type, .kind = instance.kind});
    if (methods.share != nullptr) {
        ztSetOpaqueGiblet(copy.get(), methods.share(&original));
    }
    if (instance.payload != nullptr) {
        ArrayPtr payload;
        methods.copyPayload(payload, instance.payload);
        ztSetOpaquePayload(copy.get(), std::move(payload));
    }
    return copy;
}

bool sameContent(const Buffer& left, const Buffer& right) {
    // As unsigned char the comparison becomes one memcmp.
    const auto* first = reinterpret_cast<const unsigned char*>(left.bytes().data());
    const auto* second = reinterpret_cast<const unsigned char*>(right.bytes().data());
    return std::equal(first, first + left.bytes().size(), second);
}

bool sameContent(const Slots& left, const Slots& right) {
    const NestingGuard guard("arrays");
    return left.objectClass == right.objectClass && left.fields == right.fields &&
           std::ranges::equal(left.values, right.values, ztAreMatricesEqual, &ArrayPtr::get,
                              &ArrayPtr::get);
}

template <class Pointer>
bool sameContent(const Node& left, const Node& right) {
    const auto& first = std::get<Pointer>(left.content);
    const auto& second = std::get<Pointer>(right.content);
    return first == second || sameContent(*first, *second);
}

}  // namespace

const Node& node(const ztArray_tag* array) {
    if (array == nullptr) {
        throw std::invalid_argument("Expected an array but found none.");
    }
    return static_cast<const Node&>(*array);
}

Node& node(ztArray_tag* array) {
    return const_cast<Node&>(node(static_cast<const ztArray_tag*>(array)));
}

ArrayPtr makeNode(ztArrayType type, Dimensions dimensions, Node::Content content) {
    return ArrayPtr(new Node(type, padded(std::move(dimensions)), std::move(content)));
}

void throwWrongClass(const ztArray_tag* array, const std::string& expected) {
    throw std::invalid_argument("Expected " + expected + " array but found " +
                                (ztIsComplex(array) ? "complex " : "") + ztGetClassName(array) +
                                ".");
}

void requireClass(const ztArray_tag* array, ztArrayType type, ztComplexity complexity) {
    if (node(array).type != type || node(array).complexity != complexity) {
        const std::string prefix = complexity == ztComplexity::Complex ? "complex " : "";
        throwWrongClass(array, prefix + nameOf(type));
    }
}

Dimensions padded(Dimensions dimensions) {
    if (dimensions.size() < 2) {
        dimensions.resize(2, 1);
    }
    return dimensions;
}

std::size_t product(const Dimensions& dimensions, std::size_t factor) {
    if (const auto count = tryProduct(dimensions, factor)) {
        return *count;
    }
    throw std::length_error("An array cannot have so many elements.");
}

bool containsClass(const ztArray_tag* array, bool (*matches)(ztArrayType)) {
    if (matches(ztGetClassID(array))) {
        return true;
    }
    if (!ztIsContainer(array)) {
        return false;
    }
    const NestingGuard guard("arrays");
    return std::ranges::any_of(
        std::get<SlotsPtr>(node(array).content)->values,
        [matches](const ArrayPtr& value) { return containsClass(value.get(), matches); });
}

ArrayPtr do_shared_copy(const ztArray_tag* array) {
    if (array == nullptr) {
        return nullptr;
    }
    const Node& original = node(array);
    const auto* instance = std::get_if<Instance>(&original.content);
    return instance != nullptr ? copyInstance(original, *instance)
                               : withContent(original, original.content);
}

}  // namespace matrix::detail

namespace matrix::detail::noninlined::zt_array_api {

ArrayPtr ztCreateFunctionHandle(std::shared_ptr<FunctionTarget> target) {
    if (!target) {
        throw std::invalid_argument("A function handle needs a target.");
    }
    return makeNode(ztArrayType::FunctionHandle, {1, 1}, std::move(target));
}

std::shared_ptr<FunctionTarget> ztGetFunctionTarget(const ztArray_tag* handle) {
    return contentOf<TargetPtr>(handle, "function_handle");
}

ArrayPtr ztCreateReference(const ztArray_tag* array) noexcept {
    if (array != nullptr) {
        static_cast<const Node*>(array)->owners.fetch_add(1, std::memory_order_relaxed);
    }
    return ArrayPtr(const_cast<ztArray_tag*>(array));
}

ArrayPtr ztUnreference(ArrayPtr array) {
    if (array && node(array.get()).owners.load(std::memory_order_acquire) > 1) {
        return do_shared_copy(array.get());
    }
    return array;
}

ArrayPtr ztUnshareShallow(ArrayPtr array) {
    if (ztIsContainer(array.get())) {
        unshared(std::get<SlotsPtr>(node(array.get()).content));
    } else if (isPlain(ztGetClassID(array.get()))) {
        unshared(std::get<BufferPtr>(node(array.get()).content));
    }
    return array;
}

ztArrayType ztGetClassID(const ztArray_tag* array) noexcept {
    return array != nullptr ? static_cast<const Node*>(array)->type : ztArrayType::Unknown;
}

const char* ztGetClassName(const ztArray_tag* array) {
    if (const OpaqueClass* type = ztGetInfo(array)) {
        const auto className = type->methods().className;
        return className != nullptr ? className() : type->name().c_str();
    }
    if (node(array).type == ztArrayType::Object) {
        return std::get<SlotsPtr>(node(array).content)->objectClass.c_str();
    }
    return nameOf(node(array).type);
}

bool ztIsA(const ztArray_tag* array, std::string_view className) {
    const OpaqueClass* type = ztGetInfo(array);
    if (type != nullptr && type->methods().isA != nullptr) {
        return type->methods().isA(array, className);
    }
    return array != nullptr && ztGetClassName(array) == className;
}

bool ztIsComplex(const ztArray_tag* array) {
    return node(array).complexity == ztComplexity::Complex;
}

bool ztIsContainer(const ztArray_tag* array) noexcept {
    const ztArrayType type = ztGetClassID(array);
    return type == ztArrayType::Cell || type == ztArrayType::Struct || type == ztArrayType::Object;
}

bool ztDoesArrayContainObjects(const ztArray_tag* array) {
    return containsClass(array,
                         [](ztArrayType type) { return type >= ztArrayType::FunctionHandle; });
}

bool ztAreMatricesEqual(const ztArray_tag* left, const ztArray_tag* right) {
    if (left == right || left == nullptr || right == nullptr) {
        return left == right;
    }
    if (const OpaqueClass* type = ztGetInfo(left)) {
        return type->methods().equals != nullptr && type->methods().equals(left, right);
    }
    const Node& first = node(left);
    const Node& second = node(right);
    if (first.type != second.type || first.complexity != second.complexity ||
        first.dimensions != second.dimensions) {
        return false;
    }
    if (first.type == ztArrayType::FunctionHandle) {
        return std::get<TargetPtr>(first.content) == std::get<TargetPtr>(second.content);
    }
    return isPlain(first.type) ? sameContent<BufferPtr>(first, second)
                               : sameContent<SlotsPtr>(first, second);
}

const Dimensions& ztGetDimensions(const ztArray_tag* array) {
    const OpaqueClass* type = ztGetInfo(array);
    if (type != nullptr && type->methods().completeDimensions != nullptr) {
        type->methods().completeDimensions(const_cast<ztArray_tag*>(array));
    }
    return node(array).dimensions;
}

std::size_t ztGetNumberOfElements(const ztArray_tag* array) {
    return array != nullptr ? product(ztGetDimensions(array)) : 0;
}

ArrayScope ztGetArrayScope(const ztArray_tag* array) {
    return node(array).scope;
}

void ztSetArrayScope(ztArray_tag* array, ArrayScope scope) {
    node(array).scope = scope;
}

}  // namespace matrix::detail::noninlined::zt_array_api
