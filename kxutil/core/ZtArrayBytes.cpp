#include "kxutil/core/ZtArrayBytes.hpp"

#include <mutex>

#include "foundation/msg_svc/threadutil/CountedMutex.hpp"
#include "matrix/ByteForm.hpp"

namespace cmddistributor::detail {
namespace {

using foundation::msg_svc::threadutil::getBFL;

template <class Array>
void destroyAll(std::vector<Array*>& arrays) noexcept {
    for (Array* array : arrays) {
        matrix::destroyArray(array);
    }
    arrays.clear();
}

}  // namespace

std::vector<std::vector<unsigned char>> serializeZtArrays(
    const std::vector<const ztArray_tag*>& arrays) {
    const std::lock_guard lock(*getBFL());
    std::vector<std::vector<unsigned char>> byteList;
    byteList.reserve(arrays.size());
    for (const ztArray_tag* array : arrays) {
        const matrix::ArrayPtr serialized = ztSerialize(array);
        const auto bytes = matrix::elements<unsigned char>(serialized.get());
        byteList.emplace_back(bytes.data(), bytes.data() + bytes.size());
    }
    return byteList;
}

std::vector<ztArray_tag*> deserializeZtArrays(
    const std::vector<std::vector<unsigned char>>& byteList) {
    const std::lock_guard lock(*getBFL());
    std::vector<ztArray_tag*> arrays;
    arrays.reserve(byteList.size());
    try {
        for (const std::vector<unsigned char>& bytes : byteList) {
            arrays.push_back(ztDeserialize(bytes.data(), bytes.size()).release());
        }
    } catch (...) {
        nullSafeZtVecDestroy(arrays);
        throw;
    }
    return arrays;
}

void nullSafeZtConstVecDestroy(std::vector<const ztArray_tag*>& arrays) noexcept {
    destroyAll(arrays);
}

void nullSafeZtVecDestroy(std::vector<ztArray_tag*>& arrays) noexcept {
    destroyAll(arrays);
}

}  // namespace cmddistributor::detail
