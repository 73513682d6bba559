#pragma once

/// The stream buffers through which the data-array service writes and reads the bytes of one array.
/// The service may seek in them and measure them, as in string streams. Unlike string streams, they
/// let long runs of an array's elements go straight between its memory and a binary archive, so
/// that a large array is neither copied nor held twice on its way.
///
/// One thread at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <ios>
#include <span>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

namespace kxutil::core {

/// Keeps what the service writes until it is done, so that it may go back and patch it. A long run
/// that it writes from `elements`, the memory of the array's own elements, is kept by reference:
/// that memory stays as it is for as long as the array is written.
class PayloadWriter final : public std::streambuf {
public:
    explicit PayloadWriter(std::span<const std::byte> elements) noexcept : elements_(elements) {}

    std::uint64_t size() const noexcept { return size_; }

    /// Calls `take(data, size)` for each piece of the payload, in order.
    void forEachPiece(const std::function<void(const char*, std::size_t)>& take) const;

    /// The payload in one piece.
    std::string whole() const;

private:
    struct Piece {
        std::string owned;
        const char* borrowed = nullptr;  // or the piece is `owned`
        std::size_t borrowedSize = 0;

        const char* data() const noexcept { return borrowed != nullptr ? borrowed : owned.data(); }
        std::size_t size() const noexcept {
            return borrowed != nullptr ? borrowedSize : owned.size();
        }
    };

    std::streamsize xsputn(const char* data, std::streamsize count) override;
    int_type overflow(int_type next) override;
    pos_type seekoff(off_type offset, std::ios::seekdir from, std::ios::openmode which) override;
    pos_type seekpos(pos_type position, std::ios::openmode which) override;

    void append(const char* data, std::size_t count);
    void overwrite(const char* data, std::size_t count);
    bool isElements(const char* data, std::size_t count) const noexcept;

    std::span<const std::byte> elements_;
    std::vector<Piece> pieces_;
    std::uint64_t size_ = 0;
    std::uint64_t position_ = 0;
};

/// Gives the service a payload of `size` bytes, which `fetch(target, count)` takes from where they
/// are, in order. What the service has read is kept, so that it may seek back and read it again;
/// only a long read at the end of what has come goes straight into the service's memory and is not
/// kept, and reading that part again fails.
///
/// The size is a claim. The stream says that it holds no more bytes than it has taken and `held()`,
/// the bytes that the source is known to hold still, bear out.
class PayloadReader final : public std::streambuf {
public:
    using Fetch = std::function<void(char* target, std::size_t count)>;
    using Held = std::function<std::uint64_t()>;

    PayloadReader(std::uint64_t size, Fetch fetch, Held held = {})
        : size_(size), fetch_(std::move(fetch)), held_(std::move(held)) {}

    /// Takes what the service has left, so that whatever comes after the payload can be read.
    void skipRest();

private:
    struct Piece {
        std::uint64_t start = 0;
        std::uint64_t size = 0;
        std::string kept;  // empty if the piece went straight to the service
    };

    int_type underflow() override;
    std::streamsize xsgetn(char* target, std::streamsize count) override;
    pos_type seekoff(off_type offset, std::ios::seekdir from, std::ios::openmode which) override;
    pos_type seekpos(pos_type position, std::ios::openmode which) override;
    std::streamsize showmanyc() override;

    std::uint64_t position() const noexcept;
    void moveTo(std::uint64_t position) noexcept;
    void fetchKept(std::uint64_t count);

    std::uint64_t size_;
    Fetch fetch_;
    Held held_;
    std::vector<Piece> pieces_;
    std::uint64_t fetched_ = 0;
    std::uint64_t position_ = 0;   // while there is no get area
    std::uint64_t areaStart_ = 0;  // where the get area begins in the payload
};

}  // namespace kxutil::core
