/*
 * Buffers one array's payload between the data-array service and an archive. The writer keeps a
 * list of pieces, some copied and some pointing into the array's memory, and patches them when the
 * service seeks back. The reader settles on one of two modes at its first use: either everything
 * is loaded into a string buffer that then answers each call, or bytes are taken piece by piece
 * and only the last piece stays within reach. In forward mode the get area, `pieceStart_` and
 * `fetched_` together tell where the service stands.
 */
#include "core/PayloadStreams.hpp"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

#include "foundation/serialization/GrowAsRead.hpp"

namespace kxutil::core {
namespace {

/// Shorter runs are copied, which costs less than keeping them apart.
constexpr std::size_t kBorrowedRun = 4096;

/// What the service reads in shorter steps comes from the archive in pieces of this size; a longer
/// read at the end of what has come goes straight into its memory.
constexpr std::size_t kPieceSize = std::size_t{64} << 10;

using pos_type = std::streambuf::pos_type;
using off_type = std::streambuf::off_type;

// The value by which a stream buffer reports a failed seek.
const pos_type kNoPosition(off_type(-1));

/// Memory that nothing has touched yet is several times faster to fill on huge pages.
void adviseHugePages(char* memory, std::size_t size) noexcept {
    constexpr std::size_t kHugePageSize = std::size_t{2} << 20;
    // Only whole, aligned huge pages are advised. For 6 MiB starting 1 MiB past a boundary, 1 MiB
    // is skipped and 4 of the remaining 5 MiB are advised. The second modulo turns a skip of a
    // full page into 0 for aligned memory.
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(memory) % kHugePageSize;
    const std::size_t skipped = (kHugePageSize - misalignment) % kHugePageSize;
    if (size >= skipped + kHugePageSize) {
        const std::size_t advised = (size - skipped) / kHugePageSize * kHugePageSize;
        ::madvise(memory + skipped, advised, MADV_HUGEPAGE);
    }
}

/// The position that `offset` from `from` names, if it lies within the payload.
std::optional<std::uint64_t> target(off_type offset, std::ios::seekdir from, std::uint64_t current,
                                    std::uint64_t size) {
    // With size 100 and current 40, an offset of -10 gives 30 from the current position and 90
    // from the end. Position 100, just past the last byte, is valid; 101 is not.
    const std::uint64_t base = from == std::ios::beg ? 0 : from == std::ios::cur ? current : size;
    const auto position = static_cast<off_type>(base) + offset;
    if (position < 0 || static_cast<std::uint64_t>(position) > size) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(position);
}

}  // namespace

// The pointers lead into the pieces or the array's own memory, so `take` has to use them before
// the next write.
void PayloadWriter::forEachPiece(const std::function<void(const char*, std::size_t)>& take) const {
    for (const Piece& piece : pieces_) {
        take(piece.data(), piece.size());
    }
}

std::string PayloadWriter::whole() const {
    std::string bytes;
    bytes.reserve(size_);
    for (const Piece& piece : pieces_) {
        bytes.append(piece.data(), piece.size());
    }
    return bytes;
}

// A write may straddle the end. With 10 bytes held and the position at 6, a write of 8 replaces 4
// bytes and appends 4. Since `overwrite` leaves the position at `size_`, and seeks cannot pass the
// end, `append` starts there and no gap can arise.
std::streamsize PayloadWriter::xsputn(const char* data, std::streamsize count) {
    auto left = static_cast<std::size_t>(count);
    if (position_ < size_) {
        const std::size_t over = std::min<std::uint64_t>(left, size_ - position_);
        overwrite(data, over);
        data += over;
        left -= over;
    }
    if (left != 0) {
        append(data, left);
    }
    return count;
}

// No put area is ever set, so single characters arrive here one by one. End-of-file as argument
// writes nothing and still reports success.
PayloadWriter::int_type PayloadWriter::overflow(int_type next) {
    if (traits_type::eq_int_type(next, traits_type::eof())) {
        return traits_type::not_eof(next);
    }
    const char byte = traits_type::to_char_type(next);
    xsputn(&byte, 1);
    return next;
}

pos_type PayloadWriter::seekoff(off_type offset, std::ios::seekdir from, std::ios::openmode which) {
    if ((which & std::ios::out) == 0) {
        return kNoPosition;
    }
    const auto position = target(offset, from, position_, size_);
    if (!position) {
        return kNoPosition;
    }
    position_ = *position;
    return static_cast<off_type>(position_);
}

pos_type PayloadWriter::seekpos(pos_type position, std::ios::openmode which) {
    return seekoff(off_type(position), std::ios::beg, which);
}

void PayloadWriter::append(const char* data, std::size_t count) {
    // The run must lie in the elements, because a pointer to the service's own scratch memory
    // could dangle once the call returns.
    if (count >= kBorrowedRun && isElements(data, count)) {
        pieces_.push_back({{}, data, count});
    } else {
        // Short runs gather in the last owned piece. After a borrowed piece a new one is opened,
        // which keeps the pieces in payload order.
        if (pieces_.empty() || pieces_.back().borrowed != nullptr) {
            pieces_.emplace_back();
        }
        pieces_.back().owned.append(data, count);
    }
    size_ += count;
    position_ += count;
}

/// A borrowed piece that is written over becomes a copy of its own first.
void PayloadWriter::overwrite(const char* data, std::size_t count) {
    std::uint64_t start = 0;
    for (Piece& piece : pieces_) {
        const std::uint64_t end = start + piece.size();
        if (count != 0 && position_ < end) {
            if (piece.borrowed != nullptr) {
                // Clearing `borrowed` makes the copy the piece's data from now on. The size stays
                // the same, so `end` still holds.
                piece.owned.assign(std::exchange(piece.borrowed, nullptr), piece.borrowedSize);
            }
            const std::size_t written = std::min<std::uint64_t>(count, end - position_);
            std::memcpy(piece.owned.data() + (position_ - start), data, written);
            data += written;
            count -= written;
            position_ += written;
        }
        start = end;
    }
}

bool PayloadWriter::isElements(const char* data, std::size_t count) const noexcept {
    const auto* begin = reinterpret_cast<const char*>(elements_.data());
    const auto* end = begin + elements_.size();
    // `std::less` orders pointers even when they belong to different arrays, for which the
    // built-in comparison gives no dependable answer.
    const std::less<const char*> before;
    return !before(data, begin) && !before(end, data + count);
}

// Counts only before the first read or seek; once the payload is loaded whole, the call changes
// nothing.
void PayloadReader::readForwardOnly() noexcept {
    if (mode_ == Mode::Undecided) {
        mode_ = Mode::Forward;
    }
}

void PayloadReader::skipRest() {
    if (mode_ == Mode::Whole) {
        return;
    }
    // One scratch buffer serves for all steps. Of 150 KiB left, 64, 64 and 22 KiB are taken and
    // dropped.
    std::string discarded(std::min<std::uint64_t>(kPieceSize, size_ - fetched_), '\0');
    while (fetched_ < size_) {
        const std::size_t count = std::min<std::uint64_t>(kPieceSize, size_ - fetched_);
        take(discarded.data(), count);
        fetched_ += count;
    }
}

void PayloadReader::rethrowSourceFailure() const {
    if (sourceFailure_) {
        std::rethrow_exception(sourceFailure_);
    }
}

void PayloadReader::take(char* target, std::size_t count) {
    try {
        fetch_(target, count);
    } catch (...) {
        // Kept for `rethrowSourceFailure`, since an input stream normally swallows the exception
        // and only sets its bad bit.
        sourceFailure_ = std::current_exception();
        throw;
    }
}

/// A payload that cannot be read whole leaves the string stream empty.
bool PayloadReader::isWhole() {
    if (mode_ == Mode::Undecided) {
        // Set before the loading, so that a source that throws is not asked again: later calls
        // find the mode decided and the string buffer empty.
        mode_ = Mode::Whole;
        fetched_ = size_;
        // Asked once: measuring a binary archive's stream takes three seeks.
        const std::uint64_t known = held();
        std::string bytes;
        // Memory is reserved up front only if the source is known to hold that much. Otherwise a
        // wrong size could claim a huge block before a single byte arrived.
        if (size_ <= known) {
            bytes.reserve(size_);
            adviseHugePages(bytes.data(), bytes.capacity());
        }
        foundation::serialization::loadContiguous(
            bytes, size_, [this](char* target, std::size_t count) { take(target, count); },
            [known] { return known; });
        bytes.shrink_to_fit();  // as in a copy: a write past the end shows as it does there
        whole_.str(std::move(bytes));
    }
    return mode_ == Mode::Whole;
}

// A string buffer's own fast paths are its public members, so the calls go to those.

PayloadReader::int_type PayloadReader::underflow() {
    return isWhole() ? whole_.sgetc() : nextPiece();
}

// Unlike `underflow`, this consumes the character. `nextPiece` has just shown it in the get area,
// so one bump steps over it.
PayloadReader::int_type PayloadReader::uflow() {
    if (isWhole()) {
        return whole_.sbumpc();
    }
    const int_type next = nextPiece();
    if (!traits_type::eq_int_type(next, traits_type::eof())) {
        gbump(1);
    }
    return next;
}

// An end-of-file argument means stepping back without naming a character, which the string buffer
// offers as a separate call.
PayloadReader::int_type PayloadReader::pbackfail(int_type putBack) {
    if (!isWhole()) {
        return putBackForward(putBack);
    }
    return traits_type::eq_int_type(putBack, traits_type::eof())
               ? whole_.sungetc()
               : whole_.sputbackc(traits_type::to_char_type(putBack));
}

std::streamsize PayloadReader::showmanyc() {
    return isWhole() ? whole_.in_avail() : forwardAvailable();
}

std::streamsize PayloadReader::xsgetn(char* target, std::streamsize count) {
    return isWhole() ? whole_.sgetn(target, count) : readForward(target, count);
}

// Writing works only on the string buffer; the forward mode refuses it, here and in `xsputn`.
PayloadReader::int_type PayloadReader::overflow(int_type next) {
    if (!isWhole()) {
        return traits_type::eof();
    }
    return traits_type::eq_int_type(next, traits_type::eof())
               ? traits_type::not_eof(next)
               : whole_.sputc(traits_type::to_char_type(next));
}

std::streamsize PayloadReader::xsputn(const char* data, std::streamsize count) {
    return isWhole() ? whole_.sputn(data, count) : 0;
}

pos_type PayloadReader::seekoff(off_type offset, std::ios::seekdir from, std::ios::openmode which) {
    if (isWhole()) {
        return whole_.pubseekoff(offset, from, which);
    }
    // The forward mode has no write position, so a seek that also names output fails, as does one
    // that names neither.
    return (which & std::ios::in) != 0 && (which & std::ios::out) == 0 ? seekForward(offset, from)
                                                                       : kNoPosition;
}

pos_type PayloadReader::seekpos(pos_type position, std::ios::openmode which) {
    if (isWhole()) {
        return whole_.pubseekpos(position, which);
    }
    return seekoff(off_type(position), std::ios::beg, which);
}

int PayloadReader::sync() {
    return isWhole() ? whole_.pubsync() : 0;
}

std::streambuf* PayloadReader::setbuf(char* buffer, std::streamsize size) {
    if (isWhole()) {
        whole_.pubsetbuf(buffer, size);
    }
    return this;
}

PayloadReader::int_type PayloadReader::nextPiece() {
    // Read before a new piece is taken, because `position()` counts from `pieceStart_`, which
    // changes below.
    const std::uint64_t at = position();
    if (at >= size_) {
        moveTo(at);
        return traits_type::eof();
    }
    // At the end of what was taken, a new piece replaces the old one. Otherwise a seek went back
    // into the piece, and it only needs showing again. A payload of 150 KiB comes as pieces of 64,
    // 64 and 22 KiB.
    if (at == fetched_) {
        piece_.resize(std::min<std::uint64_t>(kPieceSize, size_ - fetched_));
        take(piece_.data(), piece_.size());
        pieceStart_ = fetched_;
        fetched_ += piece_.size();
    }
    showPieceFrom(at);
    return traits_type::to_int_type(*gptr());
}

std::streamsize PayloadReader::readForward(char* target, std::streamsize count) {
    std::streamsize done = 0;
    while (done < count) {
        // Zero when the get area is hidden, as all its pointers are then null.
        const std::streamsize shown = std::min<std::streamsize>(count - done, egptr() - gptr());
        if (shown > 0) {
            std::memcpy(target + done, gptr(), static_cast<std::size_t>(shown));
            gbump(static_cast<int>(shown));
            done += shown;
            continue;
        }
        const std::uint64_t at = position();
        const auto wanted = static_cast<std::uint64_t>(count - done);
        // Say 4 bytes of a 200 KiB payload have been read, so that 64 KiB were taken. A read of
        // 150 KiB then copies the 65532 bytes left in the piece and takes the other 88068 straight
        // into `target`.
        if (at == fetched_ && at < size_ && wanted >= kPieceSize) {
            const std::uint64_t direct = std::min(wanted, size_ - at);
            take(target + done, direct);
            // The direct bytes are not kept, so the piece is emptied and starts at the new end.
            // Seeking or putting back before that point then fails instead of showing stale bytes.
            piece_.clear();
            fetched_ += direct;
            pieceStart_ = fetched_;
            moveTo(fetched_);
            // A short remainder only makes `nextPiece` show more; the next turn of the loop copies
            // it.
            done += static_cast<std::streamsize>(direct);
        } else if (traits_type::eq_int_type(nextPiece(), traits_type::eof())) {
            break;
        }
    }
    return done;
}

std::streamsize PayloadReader::forwardAvailable() {
    const std::uint64_t at = position();
    const std::uint64_t left = size_ - at;
    if (left == 0) {
        // By stream buffer convention, -1 says that the end is certain, while 0 would leave it
        // open.
        return -1;
    }
    // Bytes taken but not yet read count as well. With size 1000, position 100 and 300 taken, a
    // source holding 500 gives 700; one holding 5000 is capped at the 700 not yet taken and gives
    // 900.
    const std::uint64_t taken = fetched_ - at;
    return static_cast<std::streamsize>(std::min(left, taken + std::min(held(), size_ - fetched_)));
}

/// Only to what is still held: the last piece, up to the end of what has been taken.
pos_type PayloadReader::seekForward(off_type offset, std::ios::seekdir from) {
    const auto position = target(offset, from, this->position(), size_);
    // With a piece from 65536 to 131072, both ends can be reached but 65535 cannot. Asking for the
    // current position passes, whereas seeking to the payload's end fails until all of it has been
    // taken.
    if (!position || *position < pieceStart_ || *position > fetched_) {
        return kNoPosition;
    }
    moveTo(*position);
    return static_cast<off_type>(*position);
}

PayloadReader::int_type PayloadReader::putBackForward(int_type putBack) {
    const std::uint64_t at = position();
    // At the start of the piece there is no earlier byte left to return to.
    if (at <= pieceStart_ || at > pieceStart_ + piece_.size()) {
        return traits_type::eof();
    }
    const char before = piece_[at - 1 - pieceStart_];
    // Only the byte that was really read can be put back; another one would alter the payload.
    if (!traits_type::eq_int_type(putBack, traits_type::eof()) &&
        !traits_type::eq(traits_type::to_char_type(putBack), before)) {
        return traits_type::eof();
    }
    showPieceFrom(at - 1);
    return traits_type::to_int_type(before);
}

// While the get area is shown its pointers are the truth, since the base class advances them
// without a call; `position_` counts only when it is hidden.
std::uint64_t PayloadReader::position() const noexcept {
    return eback() != nullptr ? pieceStart_ + static_cast<std::uint64_t>(gptr() - eback())
                              : position_;
}

/// Hides the get area, so that a measure of what is left asks the source too.
void PayloadReader::moveTo(std::uint64_t position) noexcept {
    position_ = position;
    setg(nullptr, nullptr, nullptr);
}

// The area begins at the piece's start, not at `position`, so that stepping back within the piece
// needs no virtual call.
void PayloadReader::showPieceFrom(std::uint64_t position) {
    char* const base = piece_.data();
    setg(base, base + (position - pieceStart_), base + piece_.size());
}

}  // namespace kxutil::core
