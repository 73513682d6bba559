#include "AllocationCap.hpp"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>

namespace {

struct Budget {
    bool armed = false;
    bool refused = false;
    std::size_t limit = 0;
    std::size_t total = 0;
};

constinit thread_local Budget budget;

// The sanitizers' runtimes map memory through `mmap` below before they can watch code of ours.
__attribute__((no_sanitize("thread"))) bool tryCharge(std::size_t size) noexcept {
    if (!budget.armed) {
        return true;
    }
    if (size > budget.limit - budget.total) {
        budget.refused = true;
        return false;
    }
    budget.total += size;
    return true;
}

void charge(std::size_t size) {
    if (!tryCharge(size)) {
        throw std::bad_alloc();
    }
}

void* allocate(std::size_t size) {
    charge(size);
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

void* allocate(std::size_t size, std::align_val_t alignment) {
    charge(size);
    const auto align = static_cast<std::size_t>(alignment);
    if (void* memory = std::aligned_alloc(align, (size + align - 1) / align * align)) {
        return memory;
    }
    throw std::bad_alloc();
}

}  // namespace

namespace support {

AllocationCap::AllocationCap(std::size_t limit) noexcept {
    budget = {true, false, limit, 0};
}

AllocationCap::~AllocationCap() {
    budget.armed = false;
}

bool AllocationCap::refused() const noexcept {
    return budget.refused;
}

std::size_t AllocationCap::total() const noexcept {
    return budget.total;
}

}  // namespace support

/// Memory that the libraries map for themselves, as a large array does, is charged too. A mapping
/// counts whole, touched or not: what is asked of it is the claim. It must be seen by the
/// libraries, which the program's other symbols are not.
extern "C" __attribute__((visibility("default"), no_sanitize("thread"))) void* mmap(
    void* address, std::size_t length, int protection, int flags, int descriptor, off_t offset) {
    if ((flags & MAP_ANONYMOUS) != 0 && !tryCharge(length)) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    // The call beneath every mapping, which gives the address as a number.
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg)
    const long mapped = ::syscall(SYS_mmap, address, length, protection, flags, descriptor, offset);
    return reinterpret_cast<void*>(mapped);  // NOLINT(performance-no-int-to-ptr)
}

// NOLINTBEGIN(misc-new-delete-overloads): each form of new and delete has its replacement here.
void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate(size, alignment);
}
void* operator new(std::size_t size, const std::nothrow_t& /*tag*/) noexcept {
    try {
        return allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}
void* operator new(std::size_t size, std::align_val_t alignment,
                   const std::nothrow_t& /*tag*/) noexcept {
    try {
        return allocate(size, alignment);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t alignment,
                     const std::nothrow_t& tag) noexcept {
    return operator new(size, alignment, tag);
}

void operator delete(void* memory) noexcept {
    std::free(memory);
}
void operator delete[](void* memory) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t /*size*/) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t /*size*/) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t /*alignment*/) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t /*alignment*/) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::size_t /*size*/, std::align_val_t /*alignment*/) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::size_t /*size*/,
                       std::align_val_t /*alignment*/) noexcept {
    std::free(memory);
}
void operator delete(void* memory, const std::nothrow_t& /*tag*/) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, const std::nothrow_t& /*tag*/) noexcept {
    std::free(memory);
}
void operator delete(void* memory, std::align_val_t /*alignment*/,
                     const std::nothrow_t& /*tag*/) noexcept {
    std::free(memory);
}
void operator delete[](void* memory, std::align_val_t /*alignment*/,
                       const std::nothrow_t& /*tag*/) noexcept {
    std::free(memory);
}
// NOLINTEND(misc-new-delete-overloads)
