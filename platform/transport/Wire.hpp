#pragma once

/// What two exchanges say to each other, as pure functions of bytes. Each direction of a connection
/// begins with a greeting and goes on with frames. Both ends are on one machine, so numbers have
/// its byte order.
///
///     greeting   "KXMS", version:16, purpose:8, name length:8, stream id:128, name, zeros up to
///     128 frame      length:64, id:64, kind:32, wants reply:32, and `length` bytes
///
/// A long payload travels as `Piece` frames and a last frame of its real kind, all with one id. So
/// it is sent while it is being archived, other frames pass between its pieces, and no length that
/// a peer merely claims costs much memory.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "transport/Payload.hpp"

namespace foundation::msg_svc::transport {

/// The peer does not speak this protocol. Nothing more can be read from it.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Purpose : std::uint8_t {
    Messages = 1,  ///< messages from the end that connects, replies to it
    Events = 2,    ///< events to the end that connects
};

struct Greeting {
    static constexpr std::size_t kSize = 128;
    static constexpr std::size_t kMaxNameLength = 104;

    Purpose purpose = Purpose::Messages;
    std::string exchangeName;
    std::array<std::int64_t, 2> streamID{};  ///< by which messages refer to a connection for events

    std::string encode() const;
};

enum class FrameKind : std::uint32_t {
    Piece = 1,       ///< more of this id follows
    Abandoned,       ///< forget the pieces of this id
    OrderedMessage,  ///< an archive of the queue's name and the message
    Message,         ///< the same, for any queue but `noqueue`
    Reply,           ///< an archive of the reply; nothing for the default reply
    Failure,         ///< a text
    Event,           ///< an archive of the event
    Subscribed,      ///< the subscription with this id is in force for the events that follow
    LatchedEvent,    ///< an event for the subscription of the last `Subscribed` alone
    Flushed,         ///< the flush with this id waits for nothing that follows
};

struct FrameHeader {
    static constexpr std::size_t kMaxLength = std::size_t{4} << 20;

    std::uint64_t length = 0;
    std::uint64_t id = 0;
    FrameKind kind = FrameKind::Piece;
    std::uint32_t wantsReply = 0;
};

/// A whole payload, its pieces joined. Its kind is neither `Piece` nor `Abandoned`.
struct Frame {
    FrameKind kind;
    std::uint64_t id;
    bool wantsReply;
    Payload payload;
};

/// Turns received bytes into the greeting and then frames. Take all that it has before asking for
/// `space` again. Taking throws `ProtocolError`, after which the parser is of no more use.
class WireParser {
public:
    /// Where the next bytes go; never empty. Those of a long frame go straight to their place.
    /// `waiting`, the bytes that the connection holds already, counts as arrived for them.
    std::span<char> space(std::size_t waiting = 0);

    /// Whether `space` would ask for its memory with what is waiting.
    bool asksWhatWaits() const noexcept;

    /// `count` bytes were put at the start of `space()`.
    void commit(std::size_t count) noexcept;

    /// These give nothing while bytes are missing.
    std::optional<Greeting> takeGreeting();
    std::optional<Frame> takeFrame();

private:
    static constexpr std::size_t kStagingSize = std::size_t{64} << 10;

    /// The frame whose header has been read. Its bytes go into pages of its body that have been
    /// prepared for them.
    struct Arriving {
        FrameHeader header;
        Buffer body;
        std::span<char> missing;

        std::size_t filled() const noexcept { return body.bytes().size() - missing.size(); }
    };

    bool takeStaged(void* target, std::size_t count) noexcept;
    void fillArriving(std::size_t waiting);
    void moveStaged() noexcept;
    bool completeArriving();
    std::optional<Frame> join(Arriving piece);

    Buffer staging_{kStagingSize};
    std::span<char> staged_ = staging_.bytes().first(0);
    std::optional<Arriving> arriving_;
    bool receivingInPlace_ = false;
    std::unordered_map<std::uint64_t, Payload> unfinished_;
    std::size_t earlier_ = 0;  // the bytes of the frames before the one arriving
};

}  // namespace foundation::msg_svc::transport
