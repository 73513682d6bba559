#include "matrix/Opaque.hpp"

#include <forward_list>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "foundation/core/util/Immortal.hpp"
#include "matrix/Node.hpp"
#include "matrix/StringClass.hpp"

namespace matrix {
namespace {

struct Registry {
    std::mutex mutex;
    std::forward_list<OpaqueClass> classes;  // the latest first
};

Registry& registry() {
    static foundation::core::util::Immortal<Registry> instance;
    return *instance;
}

template <class Array>
auto& instanceOf(Array* array) {
    return detail::contentOf<detail::Instance>(array, "opaque");
}

}  // namespace

OpaqueClass::OpaqueClass(std::string name, const xxFcnTable& methods)
    : name_(std::move(name)), methods_(methods) {}

ArrayPtr OpaqueClass::construct(std::span<const ztArray_tag* const> inputs) const {
    return methods_.construct != nullptr ? methods_.construct(*this, inputs) : nullptr;
}

ArrayPtr OpaqueClass::findMethod(std::string_view name) const {
    return methods_.findMethod != nullptr ? methods_.findMethod(*this, name) : nullptr;
}

bool OpaqueClass::callMethod(const ztArray_tag* method, const ztArray_tag* target,
                             ArrayPtr& output) const {
    return methods_.callMethod != nullptr && ztGetInfo(method) == this &&
           methods_.callMethod(method, target, output);
}

const OpaqueClass* findOpaqueClass(std::string_view name) {
    const std::lock_guard lock(registry().mutex);
    for (const OpaqueClass& type : registry().classes) {
        if (type.name() == name) {
            return &type;
        }
    }
    return name == detail::stringClass().name() ? &detail::stringClass() : nullptr;
}

}  // namespace matrix

namespace matrix::detail::noninlined::zt_array_api {

const OpaqueClass* ztSubclassOpaqueArray(std::string name, const xxFcnTable& methods) {
    const std::lock_guard lock(registry().mutex);
    return &registry().classes.emplace_front(std::move(name), methods);
}

ArrayPtr ztCreateOpaqueMatrix(std::size_t rows, std::size_t columns, const OpaqueClass* type) {
    if (type == nullptr) {
        throw std::invalid_argument("An opaque array needs a registered class.");
    }
    return makeNode(ztArrayType::Opaque, {rows, columns}, Instance{.type = type});
}

ArrayPtr ztCreateClassArray(std::string_view className) {
    const OpaqueClass* type = findOpaqueClass(className);
    if (type == nullptr || type->methods().createByName == nullptr) {
        return nullptr;
    }
    return type->methods().createByName(type->name().c_str());
}

const OpaqueClass* ztGetInfo(const ztArray_tag* array) noexcept {
    return ztGetClassID(array) == ztArrayType::Opaque ? instanceOf(array).type : nullptr;
}

void* ztGetOpaqueGiblet(const ztArray_tag* array) {
    return instanceOf(array).giblet;
}

void ztSetOpaqueGiblet(ztArray_tag* array, void* giblet) {
    instanceOf(array).giblet = giblet;
}

const ztArray_tag* ztGetOpaquePayload(const ztArray_tag* array) {
    return instanceOf(array).payload;
}

void ztSetOpaquePayload(ztArray_tag* array, ArrayPtr payload) {
    Instance& instance = instanceOf(array);
    const xxFcnTable& methods = instance.type->methods();
    if (methods.destroyPayload == nullptr || methods.copyPayload == nullptr) {
        throw std::invalid_argument("The class " + instance.type->name() + " has no payloads.");
    }
    if (const ztArray_tag* before = std::exchange(instance.payload, payload.release())) {
        methods.destroyPayload(before);
    }
}

std::uint8_t ztGetOpaqueKind(const ztArray_tag* array) {
    return instanceOf(array).kind;
}

void ztSetOpaqueKind(ztArray_tag* array, std::uint8_t kind) {
    instanceOf(array).kind = kind;
}

void ztSetDimensions(ztArray_tag* array, Dimensions dimensions) {
    requireClass(array, ztArrayType::Opaque);
    dimensions = padded(std::move(dimensions));
    // Dimensions that were lent out stay valid when they are completed again to the same.
    if (node(array).dimensions != dimensions) {
        node(array).dimensions = std::move(dimensions);
    }
}

}  // namespace matrix::detail::noninlined::zt_array_api
