#include "core/PayloadStreams.hpp"

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kxutil::core {
namespace {

/// Shorter runs are copied, which costs less than keeping them apart.
constexpr std::size_t kBorrowedRun = 4096;

/// What the service reads in shorter steps comes from the archive in pieces of this size; a longer
/// read at the end of what has come goes straight into its memory.
constexpr std::size_t kPieceSize = std::size_t{64} << 10;

using pos_type = std::streambuf::pos_type;
using off_type = std::streambuf::off_type;

const pos_type kNoPosition(off_type(-1));

/// The position that `offset` from `from` names, if it lies within the payload.
std::optional<std::uint64_t> target(off_type offset, std::ios::seekdir from, std::uint64_t current,
                                    std::uint64_t size) {
    const std::uint64_t base = from == std::ios::beg ? 0 : from == std::ios::cur ? current : size;
    const auto position = static_cast<off_type>(base) + offset;
    if (position < 0 || static_cast<std::uint64_t>(position) > size) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(position);
}

}  // namespace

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
    if (count >= kBorrowedRun && isElements(data, count)) {
        pieces_.push_back({{}, data, count});
    } else {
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
    const std::less<const char*> before;
    return !before(data, begin) && !before(end, data + count);
}

void PayloadReader::skipRest() {
    moveTo(position());
    std::string discarded(std::min<std::uint64_t>(kPieceSize, size_ - fetched_), '\0');
    while (fetched_ < size_) {
        const std::size_t count = std::min<std::uint64_t>(kPieceSize, size_ - fetched_);
        fetch_(discarded.data(), count);
        fetched_ += count;
    }
}

PayloadReader::int_type PayloadReader::underflow() {
    const std::uint64_t at = position();
    moveTo(at);
    if (at >= size_) {
        return traits_type::eof();
    }
    while (fetched_ <= at) {
        fetchKept(std::min<std::uint64_t>(kPieceSize, size_ - fetched_));
    }
    Piece& piece = *std::find_if(pieces_.rbegin(), pieces_.rend(),
                                 [at](const Piece& each) { return each.start <= at; });
    if (piece.kept.empty()) {
        throw std::runtime_error(
            "The bytes of a data array that went straight to their reader cannot be read again.");
    }
    char* const base = piece.kept.data();
    areaStart_ = piece.start;
    setg(base, base + (at - piece.start), base + piece.size);
    return traits_type::to_int_type(*gptr());
}

std::streamsize PayloadReader::xsgetn(char* target, std::streamsize count) {
    std::streamsize done = 0;
    while (done < count) {
        const std::streamsize buffered = std::min<std::streamsize>(count - done, egptr() - gptr());
        if (buffered > 0) {
            std::memcpy(target + done, gptr(), static_cast<std::size_t>(buffered));
            setg(eback(), gptr() + buffered, egptr());
            done += buffered;
            continue;
        }
        const std::uint64_t at = position();
        const auto wanted = static_cast<std::uint64_t>(count - done);
        if (at == fetched_ && at < size_ && wanted >= kPieceSize) {
            const std::uint64_t direct = std::min(wanted, size_ - at);
            moveTo(at);
            fetch_(target + done, direct);
            pieces_.push_back({at, direct, {}});
            fetched_ += direct;
            position_ += direct;
            done += static_cast<std::streamsize>(direct);
        } else if (traits_type::eq_int_type(underflow(), traits_type::eof())) {
            break;
        }
    }
    return done;
}

pos_type PayloadReader::seekoff(off_type offset, std::ios::seekdir from, std::ios::openmode which) {
    if ((which & std::ios::in) == 0) {
        return kNoPosition;
    }
    const auto position = target(offset, from, this->position(), size_);
    if (!position) {
        return kNoPosition;
    }
    moveTo(*position);
    return static_cast<off_type>(*position);
}

pos_type PayloadReader::seekpos(pos_type position, std::ios::openmode which) {
    return seekoff(off_type(position), std::ios::beg, which);
}

std::streamsize PayloadReader::showmanyc() {
    const std::uint64_t at = position();
    const std::uint64_t left = size_ - at;
    if (left == 0) {
        return -1;
    }
    const std::uint64_t taken = fetched_ > at ? fetched_ - at : 0;
    const std::uint64_t held = held_ ? held_() : 0;
    return static_cast<std::streamsize>(std::min(left, taken + std::min(held, size_ - fetched_)));
}

std::uint64_t PayloadReader::position() const noexcept {
    return eback() != nullptr ? areaStart_ + static_cast<std::uint64_t>(gptr() - eback())
                              : position_;
}

void PayloadReader::moveTo(std::uint64_t position) noexcept {
    position_ = position;
    setg(nullptr, nullptr, nullptr);
}

void PayloadReader::fetchKept(std::uint64_t count) {
    Piece piece{fetched_, count, std::string(count, '\0')};
    fetch_(piece.kept.data(), count);
    pieces_.push_back(std::move(piece));
    fetched_ += count;
}

}  // namespace kxutil::core
