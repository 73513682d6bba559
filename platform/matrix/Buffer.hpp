#pragma once

#include <cstddef>
#include <span>

namespace matrix::detail {

/// The bytes of a numeric, logical or char array. A large buffer is mapped from the system in huge
/// pages: it costs nothing until it is written to, and then a fraction of what heap memory does.
class Buffer {
public:
    enum class Content { Zeros, Unspecified };

    Buffer(std::size_t size, Content content);
    Buffer(const Buffer& other);
    Buffer& operator=(const Buffer&) = delete;
    ~Buffer();

    std::span<std::byte> bytes() const noexcept { return {data_, size_}; }

    /// Keeps the leading bytes. Further ones are zero.
    void resize(std::size_t size);

private:
    std::byte* data_;
    std::size_t size_;
    std::size_t capacity_;
};

}  // namespace matrix::detail
