#pragma once

/// The stream buffers through which the data-array service writes and reads the bytes of one array.
/// The service may seek in them and measure them, as in string streams. Unlike string streams, they
/// let long runs of an array's elements go straight between its memory and a binary archive, so
/// that a large array is neither copied nor held twice on its way: on the way out always, on the
/// way in for a service that reads forward only.
///
/// One thread at a time.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <ios>
#include <span>
#include <sstream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "korvandata/SerializationService.hpp"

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

/// The stream through which the service reads a payload of `size` bytes, which `fetch(target,
/// count)` takes from where they are, in order, and of which `held()` tells how many the source is
/// known to hold still.
///
/// To the service it is a string stream over the payload, open for reading and writing: its first
/// call reads the whole payload into one, and from then on every call is that string stream's. A
/// service that says first that it reads forward only (`ForwardReading`) is given the bytes as they
/// come instead: what it has read is not kept, and a long read at the end of what has come goes
/// straight into its memory.
///
/// The size is a claim. Memory grows with the bytes that arrive, and the stream says that it holds
/// no more than it has taken and the source bears out.
class PayloadReader final : public std::streambuf,
                            public ::korvandata::boost_serialization::ForwardReading {
public:
    using Fetch = std::function<void(char* target, std::size_t count)>;
    using Held = std::function<std::uint64_t()>;

    PayloadReader(std::uint64_t size, Fetch fetch, Held held = {})
        : size_(size), fetch_(std::move(fetch)), held_(std::move(held)) {}

    void readForwardOnly() noexcept override;

    /// Takes what the service has left, so that whatever comes after the payload can be read.
    void skipRest();

    /// Throws what `fetch` threw, if it did. The stream takes it for a failure to read, as a
    /// string stream takes any exception of its buffer.
    void rethrowSourceFailure() const;

private:
    enum class Mode { Undecided, Whole, Forward };

    // Each passes the call on to the string stream, or to the reader of the forward mode. The get
    // area is this buffer's own only in the forward mode: otherwise every call comes here.
    int_type underflow() override;
    int_type uflow() override;
    int_type pbackfail(int_type putBack) override;
    std::streamsize showmanyc() override;
    std::streamsize xsgetn(char* target, std::streamsize count) override;
    int_type overflow(int_type next) override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;
    pos_type seekoff(off_type offset, std::ios::seekdir from, std::ios::openmode which) override;
    pos_type seekpos(pos_type position, std::ios::openmode which) override;
    int sync() override;
    std::streambuf* setbuf(char* buffer, std::streamsize size) override;

    /// Decides the mode, if the service has not: a string stream over all of the payload.
    bool isWhole();
    std::uint64_t held() const { return held_ ? held_() : 0; }
    void take(char* target, std::size_t count);

    // The forward mode.
    int_type nextPiece();
    std::streamsize readForward(char* target, std::streamsize count);
    std::streamsize forwardAvailable();
    pos_type seekForward(off_type offset, std::ios::seekdir from);
    int_type putBackForward(int_type putBack);
    std::uint64_t position() const noexcept;
    void moveTo(std::uint64_t position) noexcept;
    void showPieceFrom(std::uint64_t position);

    const std::uint64_t size_;
    Fetch fetch_;
    Held held_;
    Mode mode_ = Mode::Undecided;
    std::exception_ptr sourceFailure_;
    std::stringbuf whole_{std::ios::in | std::ios::out};

    // Of the forward mode: the last piece taken, which begins at `pieceStart_`, and where the bytes
    // taken so far end. A long read leaves no piece.
    std::string piece_;
    std::uint64_t pieceStart_ = 0;
    std::uint64_t fetched_ = 0;
    std::uint64_t position_ = 0;  // while the get area is not shown
};

}  // namespace kxutil::core
