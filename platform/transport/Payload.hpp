#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <streambuf>
#include <string>
#include <vector>

namespace foundation::msg_svc::transport {

/// Uninitialised bytes. A large buffer is mapped by itself: it goes straight back to the system,
/// and the pages that `prepare` chooses are huge, which are several times faster to touch.
class Buffer {
public:
    explicit Buffer(std::size_t size);

    std::span<char> bytes() const noexcept { return bytes_; }

    /// The bytes before this may be written. The rest are to be prepared first.
    std::size_t prepared() const noexcept { return prepared_; }

    /// The bytes from `prepared()` on are about to be written, and `earned` is what justifies their
    /// memory: the bytes that have come, or wait, for them, and those that came before on the same
    /// connection. Once the bytes before and `earned` come to half a huge page, huge pages back all
    /// the rest, which so costs at most about twice what has come; until then, the next huge page's
    /// worth is prepared on small pages.
    void prepare(std::size_t earned) noexcept;

private:
    struct Release {
        std::size_t mappedSize;  // zero for memory from the heap
        void operator()(char* memory) const noexcept;
    };

    std::unique_ptr<char, Release> memory_;
    std::span<char> bytes_;
    std::size_t prepared_ = 0;
};

/// The bytes of one message, in the pieces in which they arrived.
using Payload = std::vector<Buffer>;

std::string toString(const Payload& payload);

/// Reads a payload once, and frees each piece as it leaves it, so that a large value and its bytes
/// are never both whole in memory.
class PayloadReader final : public std::streambuf {
public:
    explicit PayloadReader(Payload payload) noexcept : pieces_(std::move(payload)) {}

    /// The bytes that have not been read yet.
    std::size_t remaining() const noexcept;

private:
    int_type underflow() override;
    std::streamsize showmanyc() override { return static_cast<std::streamsize>(remaining()); }

    Payload pieces_;
    std::size_t next_ = 0;
};

}  // namespace foundation::msg_svc::transport
