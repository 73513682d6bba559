/// The greeting and the frames. What a parser makes of bytes must not depend on how they arrive.

#include "transport/Wire.hpp"

#include <algorithm>
#include <iterator>
#include <tuple>

#include "fuzz/Target.hpp"

namespace {

using namespace foundation::msg_svc::transport;

// All that can be observed of one parse. The defaulted comparison covers the refusal as well as
// what was taken before it.
struct Parsed {
    std::string greeting;
    std::vector<std::tuple<FrameKind, std::uint64_t, bool, std::string>> frames;
    bool refused = false;

    bool operator==(const Parsed&) const = default;
};

// Takes whatever is complete so far, and is called after each commit. An empty `greeting` means
// that none has been taken yet, and no frame is asked for until there is one.
void takeAll(WireParser& parser, Parsed& parsed) {
    if (parsed.greeting.empty()) {
        const std::optional<Greeting> greeting = parser.takeGreeting();
        if (!greeting) {
            return;
        }
        parsed.greeting = greeting->encode();
    }
    while (std::optional<Frame> frame = parser.takeFrame()) {
        // The text is copied first, because the next line moves the payload into the reader.
        const std::string text = toString(frame->payload);
        PayloadReader reader(std::move(frame->payload));
        fuzz::require(text == std::string(std::istreambuf_iterator(&reader), {}),
                      "a payload reads as its bytes");
        parsed.frames.emplace_back(frame->kind, frame->id, frame->wantsReply, text);
    }
}

/// Feeds a parser at most `step` bytes at a time.
Parsed parse(std::string_view bytes, std::size_t step) {
    WireParser parser;
    Parsed parsed;
    try {
        while (!bytes.empty()) {
            const std::span<char> space = parser.space();
            // With no room, copy() would return 0 and the loop would never end.
            fuzz::require(!space.empty(), "a parser has room");
            // The smallest of three limits wins: with 100 bytes left, a step of 7 and room for 64,
            // 7 bytes are copied.
            const std::size_t count = bytes.copy(space.data(), std::min(step, space.size()));
            bytes.remove_prefix(count);
            parser.commit(count);
            takeAll(parser, parsed);
        }
    } catch (const ProtocolError&) {
        // What was taken before the error stays in the result, so both step sizes must also agree
        // on how far they got.
        parsed.refused = true;
    }
    return parsed;
}

// The header goes out as its bytes in memory, directly before the body.
std::string frame(FrameKind kind, std::uint64_t id, const std::string& body) {
    const FrameHeader header{body.size(), id, kind, kind == FrameKind::Message};
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + body;
}

}  // namespace

bool fuzz::accepts(std::string_view bytes) {
    const Parsed atOnce = parse(bytes, SIZE_MAX);
    // The step depends only on the length, so a finding can be repeated. It lies between 1 and 61:
    // an input of 130 bytes gives 1 + 130 % 61 = 9.
    require(atOnce == parse(bytes, 1 + bytes.size() % 61), "bytes mean the same in small steps");
    return !atOnce.refused;
}

std::vector<std::string> fuzz::seeds() {
    using enum FrameKind;
    // In the first seed, other frames come between Piece 1 and Message 1, and Piece 2 is
    // abandoned. The second has a name of the greatest length allowed and a negative number in its
    // list.
    return {
        Greeting{Purpose::Messages, "caller", {}}.encode() + frame(Piece, 1, "first ") +
            frame(Piece, 2, "forgotten") + frame(OrderedMessage, 3, "whole") +
            frame(Abandoned, 2, "") + frame(Message, 1, "last") + frame(Reply, 4, "") +
            frame(Failure, 5, "why"),
        Greeting{Purpose::Events, std::string(Greeting::kMaxNameLength, 'n'), {3, -4}}.encode() +
            frame(Piece, 1, "an ") + frame(Subscribed, 1, "") + frame(LatchedEvent, 2, "old") +
            frame(Flushed, 1, "") + frame(Event, 1, "event"),
    };
}
