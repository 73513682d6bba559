#include "kxutil/feval/FEvalAdapters.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "kxutil/cmddistributor/LockBFLHelper.hpp"
#include "kxutil/core/RuntimeException.hpp"
#include "kxutil/core/ZtArrayBytes.hpp"

boost::shared_ptr<foundation::msg_svc::threadutil::CountedMutex> kxutil::qvm::getBFL() {
    return foundation::msg_svc::threadutil::getBFL();
}

namespace cmddistributor {
namespace {

namespace deleters = kxutil::cmddistributor::detail;

/// How far into cells and structs to look for what needs its context to be destroyed.
constexpr std::size_t kSearchDepth = 3;

bool anyIsDefaultConstructed(const DataArrays& arrays) {
    return std::ranges::any_of(arrays, [](const foundation::korvandata::Array& array) {
        return array.getType() == foundation::korvandata::ArrayType::Unknown;
    });
}

/// A shared copy that outlives the statement in which the interpreter made the original.
matrix::ArrayPtr lastingCopy(const ztArray_tag* array) {
    matrix::ArrayPtr copy = ztCreateSharedDataCopy(array);
    if (ztGetArrayScope(copy.get()) == matrix::ArrayScope::Temporary) {
        ztSetArrayScope(copy.get(), matrix::ArrayScope::Local);
    }
    return copy;
}

/// `ownPlain(entry)` gives the array that the list owns for an entry that needs no context.
template <class Entries, class OwnPlain>
MatrixArrays buildList(Entries& entries, OwnPlain ownPlain) {
    auto list = boost::make_shared<MatrixArrays::element_type>();
    if (entries.empty()) {
        return list;
    }
    list->reserve(entries.size());

    const kxutil::cmddistributor::LockBFLHelper lock;
    for (auto& entry : entries) {
        const bool needsContext = deleters::containsHandleOrObject(entry, kSearchDepth);
        matrix::ArrayPtr array;
        if (entry != nullptr) {
            array = needsContext ? lastingCopy(entry) : ownPlain(entry);
        }
        const kxutil::cmddistributor::ZtArrayDeleter deleter(needsContext,
                                                             matrix::detail::ztDestroy_deleter());
        list->emplace_back(array.release(), deleter);
    }
    return list;
}

}  // namespace

void detail::validateInput(const DataArrays& arguments) {
    if (anyIsDefaultConstructed(arguments)) {
        throw std::logic_error("Default constructed arguments are not allowed.");
    }
}

std::vector<const ztArray_tag*> detail::sharedCopies(std::span<const ztArray_tag* const> arrays) {
    std::vector<const ztArray_tag*> copies;
    copies.reserve(arrays.size());
    try {
        for (const ztArray_tag* array : arrays) {
            copies.push_back(ztCreateSharedDataCopy(array).release());
        }
    } catch (...) {
        nullSafeZtConstVecDestroy(copies);
        throw;
    }
    return copies;
}

std::vector<const ztArray_tag*> detail::sharedCopiesUnderBFL(
    std::span<const ztArray_tag* const> arrays) {
    const std::lock_guard lock(*kxutil::qvm::getBFL());
    return sharedCopies(arrays);
}

MatrixArrays detail::copyArrays(std::span<const ztArray_tag* const> arrays) {
    return buildList(arrays, deleters::sharedCopyUnderBFL);
}

MatrixArrays detail::adoptArrays(std::vector<ztArray_tag*>& arrays) {
    return buildList(arrays, deleters::adoptUnderBFL);
}

DataArrays FEvalOutputAdapter<DataArrays>::operator()(DataArraysPtr&& outputs) const {
    DataArrays arrays = outputs ? std::exchange(*outputs, {}) : DataArrays();
    if (anyIsDefaultConstructed(arrays)) {
        throw RuntimeException(kxutil::cmddistributor::EXECUTION_INTERNAL_ERROR,
                               "Error: At least one return argument is larger than 2 GB.");
    }
    return arrays;
}

}  // namespace cmddistributor
