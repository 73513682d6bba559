#include "transport/Payload.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <new>

namespace foundation::msg_svc::transport {
namespace {

constexpr std::size_t kHugePageSize = std::size_t{2} << 20;

}  // namespace

Buffer::Buffer(std::size_t size) : memory_(nullptr, Release{0}) {
    if (size < kHugePageSize) {
        memory_.reset(new char[size]);
        bytes_ = {memory_.get(), size};
        prepared_ = size;
        return;
    }
    std::size_t mappedSize = size + kHugePageSize;  // room to align; what is not touched is free
    void* start =
        ::mmap(nullptr, mappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (start == MAP_FAILED) {
        throw std::bad_alloc();
    }
    memory_ = {static_cast<char*>(start), Release{mappedSize}};
    std::align(kHugePageSize, size, start, mappedSize);
    bytes_ = {static_cast<char*>(start), size};
}

void Buffer::prepare(std::size_t earned) noexcept {
    if (prepared_ + earned >= kHugePageSize / 2) {
        ::madvise(bytes_.data() + prepared_, bytes_.size() - prepared_, MADV_HUGEPAGE);
        prepared_ = bytes_.size();
    } else {
        prepared_ = std::min(bytes_.size(), prepared_ + kHugePageSize);
    }
}

void Buffer::Release::operator()(char* memory) const noexcept {
    if (mappedSize == 0) {
        delete[] memory;
    } else {
        ::munmap(memory, mappedSize);
    }
}

std::string toString(const Payload& payload) {
    std::string text;
    for (const Buffer& piece : payload) {
        text.append(piece.bytes().data(), piece.bytes().size());
    }
    return text;
}

std::size_t PayloadReader::remaining() const noexcept {
    std::size_t count = static_cast<std::size_t>(egptr() - gptr());
    for (std::size_t piece = next_; piece < pieces_.size(); ++piece) {
        count += pieces_[piece].bytes().size();
    }
    return count;
}

PayloadReader::int_type PayloadReader::underflow() {
    while (gptr() == egptr()) {
        if (next_ == pieces_.size()) {
            return traits_type::eof();
        }
        if (next_ > 0) {
            const Buffer finished = std::move(pieces_[next_ - 1]);
        }
        const std::span<char> bytes = pieces_[next_++].bytes();
        setg(bytes.data(), bytes.data(), bytes.data() + bytes.size());
    }
    return traits_type::to_int_type(*gptr());
}

}  // namespace foundation::msg_svc::transport
