#pragma once

/// Deleters for the arrays that function calls hand between threads and contexts.

#include <atomic>
#include <cstddef>
#include <vector>

#include <boost/function.hpp>

#include "foundation/Export.hpp"
#include "foundation/korvandata/Array.hpp"
#include "kxutil/core/ContextIDs.hpp"
#include "matrix/Array.hpp"

namespace kxutil::cmddistributor {

/// Destroys a matrix array where it may be destroyed. Any thread may call anything but assignment.
///
/// | deleter                   | calls its destroy function                                 |
/// |---------------------------|------------------------------------------------------------|
/// | disabled, or a null array | at once, taking no lock                                    |
/// | enabled, without context  | at once, under the big lock                                |
/// | enabled, with a context   | later, on that context's thread; if the context never runs |
/// |                           | the request, under the big lock wherever that is dropped   |
class KXUTIL_EXPORT ZtArrayDeleter {
public:
    using Destroy = boost::function<void(const ztArray_tag*)>;

    ZtArrayDeleter(bool enabled, const Destroy& destroy);
    ZtArrayDeleter(const ZtArrayDeleter& other);
    ZtArrayDeleter& operator=(const ZtArrayDeleter& other);
    ~ZtArrayDeleter() = default;

    /// Names the context that owns the arrays. One below `BlessedQcrID` counts as none.
    void set(contextmgr::QcrID owner) noexcept { owner_ = owner; }

    /// A failure, such as an empty destroy function, is logged.
    void operator()(const ztArray_tag* array) const noexcept;

private:
    bool enabled_;
    Destroy destroy_;
    std::atomic<contextmgr::QcrID> owner_;
};

/// Deletes a list of data arrays, which needs no lock.
struct KXUTIL_EXPORT DataArraysDeleter {
    void operator()(std::vector<foundation::korvandata::Array>* arrays) const noexcept;
};

namespace detail {

/// Whether `array` needs its context to be destroyed: it is, or holds, a function handle, an opaque
/// array or an object. A container more than `depth` levels down is assumed to.
KXUTIL_EXPORT bool containsHandleOrObject(const ztArray_tag* array, std::size_t depth);

/// Takes `array` over and leaves it null.
KXUTIL_EXPORT matrix::ArrayPtr adoptUnderBFL(ztArray_tag*& array);

KXUTIL_EXPORT matrix::ArrayPtr sharedCopyUnderBFL(const ztArray_tag* array);

/// Destroys the arrays and deletes the list. Accepts null for either.
KXUTIL_EXPORT void destroyArraysUnderBFL(std::vector<const ztArray_tag*>* arrays);

}  // namespace detail
}  // namespace kxutil::cmddistributor
