#include "kxutil/feval/EDIDataWrapper.hpp"

#include <cstdint>
#include <stdexcept>
#include <utility>

#include "core/DataArrayPayload.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"

namespace kxutil::cmddistributor {

using namespace foundation::serialization;
using ::cmddistributor::DataArrays;
using foundation::korvandata::Array;

namespace {

constexpr const char* kCount = "NoOfElement";

/// False if the array went as a length of 0, which ends the list.
template <class Archive>
bool saveArray(Archive& archive, core::DataArrayService& service, const Array& array) {
    try {
        return core::savePayload(archive, service, array) != 0;
    } catch (const std::runtime_error&) {
        const std::uint64_t refused = 0;
        field(archive, "PayLoadLength", refused);
        return false;
    }
}

template <class Archive>
void saveList(Archive& archive, core::DataArrayService& service, const DataArrays& list) {
    const std::uint64_t count = list.size();
    field(archive, kCount, count);
    for (const Array& array : list) {
        if (!saveArray(archive, service, array)) {
            return;
        }
    }
}

template <class Archive>
void loadList(Archive& archive, core::DataArrayService& service, DataArrays& list) {
    std::uint64_t count = 0;
    field(archive, kCount, count);
    for (; count != 0; --count) {
        auto array = core::loadPayload(archive, service);
        if (!array) {
            list.emplace_back();
            return;
        }
        list.push_back(*std::move(array));
    }
}

}  // namespace

EDIDataWrapper::EDIDataWrapper() : arrays(new DataArrays) {}

EDIDataWrapper::EDIDataWrapper(const DataArrays& list) : arrays(new DataArrays(list)) {}

EDIDataWrapper::EDIDataWrapper(const EDIDataWrapper& other) : EDIDataWrapper(*other.arrays) {}

EDIDataWrapper& EDIDataWrapper::operator=(const EDIDataWrapper& other) {
    if (this != &other) {
        arrays.reset(new DataArrays(*other.arrays));
    }
    return *this;
}

template <class Archive>
void EDIDataWrapper::serializeFields(Archive& archive, unsigned /*version*/) {
    const auto service = core::requireDataArrayService();
    if constexpr (isLoading<Archive>) {
        loadList(archive, *service, *arrays);
    } else {
        saveList(archive, *service, *arrays);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(EDIDataWrapper)

}  // namespace kxutil::cmddistributor
