#include "kxutil/core/ExternalString.hpp"

#include <atomic>
#include <mutex>
#include <stdexcept>

#include "foundation/core/util/NestingGuard.hpp"
#include "matrix/Opaque.hpp"

namespace kxutil::extstring {
namespace {

using matrix::ArrayPtr;
using matrix::OpaqueClass;

constexpr const char* kClassName = "korvan.internal.external.engine.String_";

std::atomic<const OpaqueClass*> externalStringClass = nullptr;

bool nameMatches(const char* name) {
    return name != nullptr && std::string_view(name) == kClassName;
}

ArrayPtr wrap(ArrayPtr texts) {
    ArrayPtr instance = ztCreateOpaqueMatrix(1, 1, externalStringClass);
    ztSetOpaquePayload(instance.get(), std::move(texts));
    return instance;
}

ArrayPtr createByName(const char* name) {
    return nameMatches(name) ? wrap(nullptr) : nullptr;
}

void copyPayload(ArrayPtr& copy, const ztArray_tag* texts) {
    copy = ztCreateSharedCopyNotOnArrayList(texts);
}

ArrayPtr rebuild(const OpaqueClass& /*type*/, const ztArray_tag* texts) {
    if (ztGetClassID(texts) != ztArrayType::Cell) {
        return nullptr;
    }
    const ArrayPtr emptyString = ztCreateClassArray("string");
    if (!emptyString) {
        return wrap(ztCreateSharedDataCopy(texts));
    }
    return ztGetInfo(emptyString.get())->construct({&texts, 1});
}

bool gibletSize(const ztArray_tag* /*array*/, std::size_t* size) {
    if (size != nullptr) {
        *size = 0;
    }
    return false;
}

bool equals(const ztArray_tag* left, const ztArray_tag* right) {
    return extstrIsExternalString(right) &&
           ztAreMatricesEqual(ztGetOpaquePayload(left), ztGetOpaquePayload(right));
}

bool isA(const ztArray_tag* array, std::string_view className) {
    return extstrIsExternalString(array) && className == kClassName;
}

constexpr xxFcnTable kMethods{
    .createByName = createByName,
    .nameMatches = nameMatches,
    .destroyPayload = matrix::destroyArray,
    .copyPayload = copyPayload,
    .toSavedForm = extstrGetStringData,
    .fromSavedForm = rebuild,
    .className = [] { return kClassName; },
    .gibletSize = gibletSize,
    .isNamed = [](const OpaqueClass&, const char* name) { return nameMatches(name); },
    .equals = equals,
    .isA = isA,
    .classIndex = [] { return static_cast<std::int32_t>(ztArrayType::Opaque); },
    .isInstance = extstrIsExternalString,
    .acceptsArgument = extstrIsExternalString,
    .acceptsResult = extstrIsExternalString,
};

/// What the object's method "cellstr" gives, if that is a cell array.
ArrayPtr cellstr(const ztArray_tag* string) {
    const OpaqueClass* type = ztGetInfo(string);
    const ArrayPtr method = type != nullptr ? type->findMethod("cellstr") : nullptr;
    ArrayPtr texts;
    if (!method || !type->callMethod(method.get(), string, texts) || !ztIsA(texts.get(), "cell")) {
        return nullptr;
    }
    return texts;
}

ArrayPtr convert(ArrayPtr& value) {
    if (ztIsA(value.get(), "string")) {
        return extstrCreateString(value);
    }
    const ztArrayType type = ztGetClassID(value.get());
    if ((type == ztArrayType::Cell || type == ztArrayType::Struct) &&
        ztDoesArrayContainObjects(value.get())) {
        const foundation::core::util::NestingGuard guard("arrays");
        value = ztUnshareShallow(ztUnreference(std::move(value)));
        for (std::size_t slot = 0; slot < matrix::slotCount(value.get()); ++slot) {
            ArrayPtr element = ztDetachCell(value.get(), slot);
            ztSetCell(value.get(), slot, convert(element));
        }
    }
    return std::move(value);
}

}  // namespace

void extstrInitExtString() {
    static std::once_flag once;
    std::call_once(once, [] { externalStringClass = ztSubclassOpaqueArray(kClassName, kMethods); });
}

std::string extstrGetClassName() {
    return kClassName;
}

bool extstrIsExternalString(const ztArray_tag* array) {
    const OpaqueClass* type = ztGetInfo(array);
    return type != nullptr && type == externalStringClass;
}

ArrayPtr extstrCreateString(const ArrayPtr& value) {
    if (externalStringClass == nullptr) {
        throw std::logic_error("External strings need extstrInitExtString first.");
    }
    if (ztIsA(value.get(), "cell")) {
        return wrap(ztCreateSharedDataCopy(value.get()));
    }
    ArrayPtr texts = ztIsA(value.get(), "string") ? cellstr(value.get()) : nullptr;
    if (!texts) {
        return nullptr;
    }
    ztSetArrayScope(texts.get(), matrix::ArrayScope::Local);
    return wrap(std::move(texts));
}

ArrayPtr extstrCreateConvertedStringCopy(ArrayPtr& value) {
    return externalStringClass != nullptr ? convert(value) : std::move(value);
}

ArrayPtr extstrGetStringData(const ztArray_tag* array) {
    if (!extstrIsExternalString(array)) {
        throw std::invalid_argument("The array is not an external string.");
    }
    return ztCreateSharedDataCopy(ztGetOpaquePayload(array));
}

}  // namespace kxutil::extstring
