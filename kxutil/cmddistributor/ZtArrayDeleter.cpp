#include "kxutil/cmddistributor/ZtArrayDeleter.hpp"

#include <memory>
#include <mutex>
#include <utility>

#include <boost/exception/diagnostic_information.hpp>
#include <boost/smart_ptr/make_shared_object.hpp>

#include "foundation/log/DiagnosticLogger.hpp"
#include "foundation/msg_svc/Shutdown.hpp"
#include "foundation/msg_svc/threadutil/CountedMutex.hpp"
#include "kxutil/cmddistributor/CmdDistributor.hpp"
#include "kxutil/core/ZtArrayBytes.hpp"
#include "kxutil/requests/FcnCmdRequest.hpp"

namespace kxutil::cmddistributor {
namespace {

using foundation::log::Severity;
using foundation::msg_svc::threadutil::getBFL;

foundation::log::DiagnosticLogger logger() {
    return foundation::log::DiagnosticLogger("kxutil::cmddistributor::ZtArrayDeleter");
}

/// An array on its way to its context. If that never gets to it, it is not lost.
class PostedArray {
public:
    PostedArray(const ztArray_tag* array, ZtArrayDeleter::Destroy destroy)
        : array_(array), destroy_(std::move(destroy)) {}
    PostedArray(const PostedArray&) = delete;
    PostedArray& operator=(const PostedArray&) = delete;

    // At exit an interpreter may hold the big lock for good, and the memory no longer matters.
    ~PostedArray() {
        if (array_ != nullptr && !foundation::msg_svc::shutdown::isProcessTerminating()) {
            KXUTIL_LOG(logger(), Severity::Unhandled)
                << "An array did not reach its context, and is destroyed outside it";
            ZtArrayDeleter(/*enabled=*/true, destroy_)(array_);
        }
    }

    void destroy() { destroy_(std::exchange(array_, nullptr)); }

private:
    const ztArray_tag* array_;
    ZtArrayDeleter::Destroy destroy_;
};

void post(std::shared_ptr<PostedArray> array, contextmgr::QcrID owner) {
    const auto request = boost::make_shared<::cmddistributor::FcnCmdRequest<void>>(
        [array = std::move(array)] { array->destroy(); }, nullptr, nullptr,
        "cmddistributor/ZtArrayDeleter");
    ::cmddistributor::CmdDistributor::instance(owner)->enqueue(request);
}

}  // namespace

ZtArrayDeleter::ZtArrayDeleter(bool enabled, const Destroy& destroy)
    : enabled_(enabled), destroy_(destroy), owner_(contextmgr::UndefinedQcrID) {}

ZtArrayDeleter::ZtArrayDeleter(const ZtArrayDeleter& other)
    : enabled_(other.enabled_), destroy_(other.destroy_), owner_(other.owner_.load()) {}

ZtArrayDeleter& ZtArrayDeleter::operator=(const ZtArrayDeleter& other) {
    if (this != &other) {
        enabled_ = other.enabled_;
        destroy_ = other.destroy_;
        owner_ = other.owner_.load();
    }
    return *this;
}

void ZtArrayDeleter::operator()(const ztArray_tag* array) const noexcept {
    try {
        const contextmgr::QcrID owner = owner_;
        if (!enabled_ || array == nullptr) {
            destroy_(array);
        } else if (owner < contextmgr::BlessedQcrID) {
            const std::lock_guard lock(*getBFL());
            destroy_(array);
        } else {
            post(std::make_shared<PostedArray>(array, destroy_), owner);
        }
    } catch (...) {
        KXUTIL_LOG(logger(), Severity::Unhandled)
            << "Cannot destroy an array: " << boost::current_exception_diagnostic_information();
    }
}

void DataArraysDeleter::operator()(
    std::vector<foundation::korvandata::Array>* arrays) const noexcept {
    delete arrays;
}

namespace detail {

bool containsHandleOrObject(const ztArray_tag* array, std::size_t depth) {
    using enum ztArrayType;
    const ztArrayType type = ztGetClassID(array);
    if (type != Cell && type != Struct) {
        return type == FunctionHandle || type == Opaque || type == Object;
    }
    if (depth == 0) {
        return true;
    }
    const std::size_t slots = matrix::slotCount(array);
    for (std::size_t slot = 0; slot < slots; ++slot) {
        if (containsHandleOrObject(ztGetCell(array, slot), depth - 1)) {
            return true;
        }
    }
    return false;
}

matrix::ArrayPtr adoptUnderBFL(ztArray_tag*& array) {
    const std::lock_guard lock(*getBFL());
    return matrix::from_korvan_old(std::exchange(array, nullptr));
}

matrix::ArrayPtr sharedCopyUnderBFL(const ztArray_tag* array) {
    const std::lock_guard lock(*getBFL());
    return ztCreateSharedDataCopy(array);
}

void destroyArraysUnderBFL(std::vector<const ztArray_tag*>* arrays) {
    if (const std::unique_ptr<std::vector<const ztArray_tag*>> list{arrays}) {
        const std::lock_guard lock(*getBFL());
        ::cmddistributor::detail::nullSafeZtConstVecDestroy(*list);
    }
}

}  // namespace detail
}  // namespace kxutil::cmddistributor
