#include "matrix/Buffer.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

namespace matrix::detail {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;

bool isMapped(std::size_t capacity) {
    return capacity >= kHugePage;
}

std::size_t wholeHugePages(std::size_t size) {
    return (size + kHugePage - 1) / kHugePage * kHugePage;
}

/// Only an aligned range gets huge pages, so this maps one page too many and trims both ends.
std::byte* mapHugePages(std::size_t size) {
    const std::size_t length = wholeHugePages(size);
    void* mapping = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        throw std::bad_alloc();
    }
    const auto address = reinterpret_cast<std::uintptr_t>(mapping);
    const std::size_t lead = wholeHugePages(address) - address;
    std::byte* data = static_cast<std::byte*>(mapping) + lead;
    if (lead != 0) {
        ::munmap(mapping, lead);
    }
    ::munmap(data + length, kHugePage - lead);
    ::madvise(data, length, MADV_HUGEPAGE);  // only advice: small pages work too
    return data;
}

}  // namespace

Buffer::Buffer(std::size_t size, Content content)
    : data_(isMapped(size) ? mapHugePages(size) : new std::byte[size]),
      size_(size),
      capacity_(size) {
    if (content == Content::Zeros && !isMapped(size)) {
        std::memset(data_, 0, size);
    }
}

Buffer::Buffer(const Buffer& other) : Buffer(other.size_, Content::Unspecified) {
    std::memcpy(data_, other.data_, size_);
}

Buffer::~Buffer() {
    if (isMapped(capacity_)) {
        ::munmap(data_, wholeHugePages(capacity_));
    } else {
        delete[] data_;
    }
}

void Buffer::resize(std::size_t size) {
    if (size > capacity_) {
        Buffer larger(std::max(size, 2 * capacity_), Content::Zeros);
        std::memcpy(larger.data_, data_, size_);
        std::swap(data_, larger.data_);
        std::swap(capacity_, larger.capacity_);
    } else if (size > size_) {
        std::memset(data_ + size_, 0, size - size_);
    }
    size_ = size;
}

}  // namespace matrix::detail
