#pragma once

/// A ceiling on what one thread may allocate, which a test arms around a read to show that the read
/// costs memory in proportion to its input. It works through replacements of the global `operator
/// new`, and of `mmap` for anonymous mappings, in AllocationCap.cpp, and so governs only the test
/// program that links that file.

#include <cstddef>

namespace support {

class AllocationCap {
public:
    /// Until destroyed, an allocation on this thread that would take the thread's total since now
    /// beyond `limit` bytes fails with `std::bad_alloc`, or a mapping with `ENOMEM`, as on a
    /// machine without the memory.
    explicit AllocationCap(std::size_t limit) noexcept;
    ~AllocationCap();
    AllocationCap(const AllocationCap&) = delete;
    AllocationCap& operator=(const AllocationCap&) = delete;

    /// Whether an allocation has been refused.
    bool refused() const noexcept;

    /// The bytes allocated so far, freed or not.
    std::size_t total() const noexcept;
};

}  // namespace support
