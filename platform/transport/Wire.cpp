#include "transport/Wire.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

namespace foundation::msg_svc::transport {
namespace {

constexpr std::array kMagic{'K', 'X', 'M', 'S'};
constexpr std::uint16_t kVersion = 1;

struct GreetingBytes {
    std::array<char, 4> magic;
    std::uint16_t version;
    Purpose purpose;
    std::uint8_t nameLength;
    std::array<std::int64_t, 2> streamID;
    std::array<char, Greeting::kMaxNameLength> name;
};

static_assert(sizeof(GreetingBytes) == Greeting::kSize);
static_assert(std::has_unique_object_representations_v<FrameHeader>, "it is sent as it is");

void check(bool holds, const char* complaint) {
    if (!holds) {
        throw ProtocolError(complaint);
    }
}

}  // namespace

std::string Greeting::encode() const {
    GreetingBytes bytes{kMagic, kVersion, purpose, 0, streamID, {}};
    bytes.nameLength =
        static_cast<std::uint8_t>(exchangeName.copy(bytes.name.data(), bytes.name.size()));
    return {reinterpret_cast<const char*>(&bytes), sizeof bytes};
}

std::span<char> WireParser::space(std::size_t waiting) {
    if (arriving_) {
        fillArriving(waiting);
    }
    receivingInPlace_ = arriving_ && staged_.empty() && arriving_->missing.size() >= kStagingSize;
    if (receivingInPlace_) {
        return arriving_->missing.first(arriving_->body.prepared() - arriving_->filled());
    }
    std::memmove(staging_.bytes().data(), staged_.data(), staged_.size());
    staged_ = staging_.bytes().first(staged_.size());
    return staging_.bytes().subspan(staged_.size());
}

bool WireParser::asksWhatWaits() const noexcept {
    return arriving_ && !arriving_->missing.empty() &&
           arriving_->filled() == arriving_->body.prepared();
}

/// What has come for the frame, what waits and what came before prepare its memory, and what is
/// staged goes there. More is missing than is staged, or the frame would have been taken.
void WireParser::fillArriving(std::size_t waiting) {
    Arriving& frame = *arriving_;
    do {
        if (frame.filled() == frame.body.prepared()) {
            frame.body.prepare(staged_.size() + waiting + earlier_);
        }
        moveStaged();
    } while (!staged_.empty() && !frame.missing.empty());
}

void WireParser::moveStaged() noexcept {
    Arriving& frame = *arriving_;
    const std::size_t count =
        std::min({frame.missing.size(), staged_.size(), frame.body.prepared() - frame.filled()});
    takeStaged(frame.missing.data(), count);
    frame.missing = frame.missing.subspan(count);
}

void WireParser::commit(std::size_t count) noexcept {
    if (receivingInPlace_) {
        arriving_->missing = arriving_->missing.subspan(count);
    } else {
        staged_ = {staged_.data(), staged_.size() + count};
    }
}

bool WireParser::takeStaged(void* target, std::size_t count) noexcept {
    if (staged_.size() < count) {
        return false;
    }
    std::memcpy(target, staged_.data(), count);
    staged_ = staged_.subspan(count);
    return true;
}

std::optional<Greeting> WireParser::takeGreeting() {
    // A stranger is recognised by its first bytes, and need not send a whole greeting.
    check(std::ranges::equal(staged_.first(std::min(staged_.size(), kMagic.size())),
                             std::span(kMagic).first(std::min(staged_.size(), kMagic.size()))),
          "its greeting is not that of an exchange");
    GreetingBytes bytes{};
    if (!takeStaged(&bytes, sizeof bytes)) {
        return std::nullopt;
    }
    check(bytes.version == kVersion, "it speaks another version of the protocol");
    check(bytes.purpose == Purpose::Messages || bytes.purpose == Purpose::Events,
          "its greeting has an unknown purpose");
    check(bytes.nameLength > 0 && bytes.nameLength <= bytes.name.size(),
          "its greeting has no valid name");
    return Greeting{bytes.purpose, {bytes.name.data(), bytes.nameLength}, bytes.streamID};
}

std::optional<Frame> WireParser::takeFrame() {
    while (completeArriving()) {
        if (auto frame = join(*std::exchange(arriving_, std::nullopt))) {
            return frame;
        }
    }
    return std::nullopt;
}

bool WireParser::completeArriving() {
    if (!arriving_) {
        FrameHeader header;
        if (!takeStaged(&header, sizeof header)) {
            return false;
        }
        check(header.length <= FrameHeader::kMaxLength, "it sent a frame of an absurd length");
        check(header.kind >= FrameKind::Piece && header.kind <= FrameKind::Flushed,
              "it sent a frame of an unknown kind");
        Buffer body(header.length);
        const std::span<char> missing = body.bytes();
        arriving_.emplace(Arriving{header, std::move(body), missing});
    }
    // Memory waits for `space` to say what else has come, unless all that is missing is here.
    Arriving& frame = *arriving_;
    if (!frame.missing.empty() && frame.filled() == frame.body.prepared() &&
        staged_.size() >= frame.missing.size()) {
        frame.body.prepare(staged_.size() + earlier_);
    }
    moveStaged();
    if (!frame.missing.empty()) {
        return false;
    }
    earlier_ += frame.body.bytes().size();
    return true;
}

std::optional<Frame> WireParser::join(Arriving piece) {
    const FrameHeader& header = piece.header;
    if (header.kind == FrameKind::Piece) {
        unfinished_[header.id].push_back(std::move(piece.body));
        return std::nullopt;
    }
    Frame frame{header.kind, header.id, header.wantsReply != 0, {}};
    // These two are numbered in series of their own, and never come in pieces.
    if (header.kind != FrameKind::Subscribed && header.kind != FrameKind::Flushed) {
        if (auto earlier = unfinished_.extract(header.id)) {
            frame.payload = std::move(earlier.mapped());
        }
    }
    if (header.kind == FrameKind::Abandoned) {
        return std::nullopt;
    }
    if (header.length > 0) {
        frame.payload.push_back(std::move(piece.body));
    }
    return frame;
}

}  // namespace foundation::msg_svc::transport
