/// The opaque class of reference arrays, and the set-up that registers it.

#include <atomic>

#include <boost/make_shared.hpp>

#include "foundation/core/util/Immortal.hpp"
#include "kxutil/core/ContextRegistry.hpp"
#include "kxutil/matrixref/MatrixRef.hpp"
#include "matrix/Print.hpp"
#include "matrixref/ReferenceArray.hpp"
#include "matrixref/SavedForm.hpp"

namespace kxutil::matrixref {
namespace {

using matrix::ArrayPtr;
using matrix::OpaqueClass;

enum OpaqueKind : std::uint8_t { kReference = 0, kMadeByName = 1, kDisplayMethod = 2 };

constexpr auto kOpaqueClassIndex = static_cast<std::int32_t>(ztArrayType::Opaque);

std::atomic<std::int32_t> referenceClassIndex = kOpaqueClassIndex;

bool isClassName(const char* name) {
    return name != nullptr && std::string_view(name) == kReferenceClassName;
}

ArrayPtr makeOfKind(OpaqueKind kind) {
    ArrayPtr array = makeEmptyReference();
    ztSetOpaqueKind(array.get(), kind);
    return array;
}

ArrayPtr refClassCreateByName(const char* name) {
    return isClassName(name) ? makeOfKind(kMadeByName) : nullptr;
}

bool refClassNameMatches(const char* name) {
    return referenceClassIndex != kOpaqueClassIndex && isClassName(name);
}

void* refClassShare(const ztArray_tag* array) noexcept {
    MatrixRefPayload* payload = payloadOf(array);
    if (payload != nullptr) {
        ++payload->shareCount;
    }
    return payload;
}

void refClassCompleteDimensions(ztArray_tag* array) {
    if (ztGetOpaqueKind(array) != kReference) {
        return;
    }
    const RecordPtr record = entryOf(array);
    if (!record) {
        ztSetDimensions(array, {0, 0});
    } else if (payloadOf(array)->elementIndex) {
        ztSetDimensions(array, {1, 1});
    } else {
        ztSetDimensions(array, dimensionsOf(*record));
    }
}

ArrayPtr refClassConstruct(const OpaqueClass& /*type*/,
                           std::span<const ztArray_tag* const> inputs) {
    const contextmgr::QvmID qvm = contextmgr::ContextRegistry::getQvmID();
    ArrayPtr value = inputs.empty() ? nullptr : ztCreateSharedCopyNotOnArrayList(inputs.front());
    return refCreateRef(qvm, qvm, value, false);
}

ArrayPtr refClassFindMethod(const OpaqueClass& /*type*/, std::string_view name) {
    return name == "disp" || name == "display" ? makeOfKind(kDisplayMethod) : nullptr;
}

bool refClassCallMethod(const ztArray_tag* method, const ztArray_tag* target,
                        ArrayPtr& /*output*/) {
    if (ztGetOpaqueKind(method) != kDisplayMethod) {
        return false;
    }
    displayReference(target);
    return true;
}

bool refClassPayloadSize(const ztArray_tag* /*array*/, std::size_t* size) {
    if (size != nullptr) {
        *size = sizeof(MatrixRefPayload);
    }
    return false;
}

bool refClassEquals(const ztArray_tag* left, const ztArray_tag* right) {
    const MatrixRefPayload* first = payloadOf(left);
    const MatrixRefPayload* second = payloadOf(right);
    if (first == nullptr || second == nullptr) {
        return first == second && isReference(right);
    }
    return first->tag == second->tag && first->elementIndex == second->elementIndex;
}

bool refClassIsA(const ztArray_tag* array, std::string_view className) {
    return isReference(array) && className == kReferenceClassName;
}

constexpr xxFcnTable kMethods{
    .createByName = refClassCreateByName,
    .nameMatches = refClassNameMatches,
    .destroy = releasePayload,
    .share = refClassShare,
    .completeDimensions = refClassCompleteDimensions,
    .toSavedForm = refClassToSavedForm,
    .fromSavedForm = refClassFromSavedForm,
    .construct = refClassConstruct,
    .findMethod = refClassFindMethod,
    .callMethod = refClassCallMethod,
    .hasIdentity = [] { return true; },
    .className = [] { return kReferenceClassName; },
    .gibletSize = refClassPayloadSize,
    .isNamed = [](const OpaqueClass&, const char* name) { return isClassName(name); },
    .equals = refClassEquals,
    .isA = refClassIsA,
    .classIndex = [] { return referenceClassIndex.load(); },
    .isInstance = isReference,
    .acceptsArgument = isReference,
    .acceptsResult = isReference,
};

}  // namespace

void displayReference(const ztArray_tag* reference) {
    const RecordPtr record = entryOf(reference);
    if (!record) {
        utPrintf("%s : empty\n", kReferenceClassName);
        return;
    }
    const RemoteKey* remote = record->remoteKey();
    utPrintf("%s : %s tag 0x%08lx\n", kReferenceClassName, remote != nullptr ? "remote" : "local",
             remote != nullptr ? remote->remoteTag : record->tag);
    utPrintf("    --> %s [", classNameOf(*record));
    const char* separator = "";
    for (const auto size : remote != nullptr ? remote->dimensions : ztGetDimensions(reference)) {
        utPrintf("%s%lu", std::exchange(separator, ", "), size);
    }
    utPrintf("]\n");
    if (const auto index = payloadOf(reference)->elementIndex) {
        utPrintf("    element %lu\n", *index);
    }
}

boost::shared_ptr<MatrixRefTable> detail::refInitMatrixReferences(
    const boost::function<void(ztArray_tag*)>& heterogeneousElementCallback,
    const boost::function<bool(const ztArray_tag*)>& conversionPredicate) {
    static foundation::core::util::Immortal<Setup> setup(Setup{
        ztSubclassOpaqueArray(kReferenceClassName, kMethods), boost::make_shared<MatrixRefTable>(),
        conversionPredicate, heterogeneousElementCallback});
    currentSetup = &*setup;
    return setup->referenceTable;
}

std::string detail::refOpaqueClassName() {
    return kReferenceClassName;
}

void detail::refSetClassIndex(std::int32_t index) {
    referenceClassIndex = index;
}

}  // namespace kxutil::matrixref
