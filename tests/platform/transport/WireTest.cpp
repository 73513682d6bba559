/*
 * Feeds a WireParser with hand-built byte streams and checks which frames come out or which error
 * is thrown. A stream is one greeting followed by frames, and `parse` plays the receiving side: it
 * copies bytes into the space the parser offers, commits them, and takes whatever is complete. The
 * first test varies how the bytes are cut up, the second damages one thing at a time.
 */
#include "transport/Wire.hpp"

#include <algorithm>
#include <istream>
#include <iterator>
#include <tuple>

#include <gmock/gmock.h>

namespace foundation::msg_svc::transport {
namespace {

using Parsed = std::tuple<FrameKind, std::uint64_t, std::string>;

const std::string kGreeting = Greeting{Purpose::Events, "someone", {3, -4}}.encode();

std::string frame(FrameKind kind, std::uint64_t id, const std::string& body) {
    // The header travels as it lies in memory, so the bytes have this machine's layout and byte
    // order.
    const FrameHeader header{body.size(), id, kind};
    return std::string(reinterpret_cast<const char*>(&header), sizeof header) + body;
}

/// Feeds a parser at most `step` bytes at a time.
std::vector<Parsed> parse(std::string_view bytes, std::size_t step = SIZE_MAX) {
    WireParser parser;
    std::optional<Greeting> greeting;
    std::vector<Parsed> frames;
    while (!bytes.empty()) {
        const std::span<char> space = parser.space();
        const std::size_t count = bytes.copy(space.data(), std::min(step, space.size()));
        bytes.remove_prefix(count);
        parser.commit(count);
        // No frame may be asked for until the greeting is whole, which in steps of one byte takes
        // many rounds. Once it is taken, the first operand skips this for good.
        if (!greeting && !(greeting = parser.takeGreeting())) {
            continue;
        }
        // One commit can complete several frames, so they are drained before more bytes go in.
        while (std::optional<Frame> next = parser.takeFrame()) {
            PayloadReader reader(std::move(next->payload));
            frames.emplace_back(next->kind, next->id,
                                std::string(std::istreambuf_iterator(&reader), {}));
        }
    }
    EXPECT_EQ(greeting.value().encode(), kGreeting);
    return frames;
}

TEST(Wire, PiecesAreJoinedHoweverTheBytesArrive) {
    std::string large;
    while (large.size() < 2'500'000) {  // so that its memory is mapped
        // Appends the length so far, giving 0123456789101214 and so on. The text hardly repeats,
        // so a lost or misplaced stretch shows.
        large += std::to_string(large.size());
    }
    const std::string bytes =
        kGreeting + frame(FrameKind::Piece, 1, "first ") + frame(FrameKind::Piece, 2, "forgotten") +
        frame(FrameKind::Flushed, 1, "") + frame(FrameKind::Piece, 1, "") +
        frame(FrameKind::Piece, 1, large) + frame(FrameKind::Abandoned, 2, "") +
        frame(FrameKind::Failure, 2, "why") + frame(FrameKind::Event, 1, " last");
    // Pieces come out only with the frame that ends their id. Id 1 joins "first ", an empty piece,
    // `large` and " last", though a Flushed frame passes in between; id 2 was abandoned, so its
    // failure carries "why" without "forgotten".
    const std::vector<Parsed> expected{{FrameKind::Flushed, 1, ""},
                                       {FrameKind::Failure, 2, "why"},
                                       {FrameKind::Event, 1, "first " + large + " last"}};
    for (const std::size_t step :
         {std::size_t{1}, std::size_t{23}, std::size_t{70'000}, SIZE_MAX}) {
        // Compared as a plain condition, so that a mismatch does not print megabytes.
        EXPECT_TRUE(parse(bytes, step) == expected) << "in steps of " << step;
    }
}

TEST(Wire, WhatIsNotTheProtocolIsRefused) {
    const auto greetingWith = [](std::size_t offset, char value) {
        return std::string(kGreeting).replace(offset, 1, 1, value);
    };
    const std::string tooLong(FrameHeader::kMaxLength + 1, 'x');
    // "KY" must be refused after two bytes, since a parser that waited for more would leave
    // `parse` without a greeting and end in another exception.
    const std::vector<std::pair<std::string, const char*>> cases{
        {"KY", "not that of an exchange"},
        {greetingWith(4, 2), "version"},
        {greetingWith(6, 3), "purpose"},
        {greetingWith(7, 0), "name"},
        {greetingWith(7, Greeting::kMaxNameLength + 1), "name"},
        {kGreeting + frame(FrameKind::Event, 1, tooLong), "length"},
        {kGreeting + frame(FrameKind{0}, 1, ""), "kind"},
        {kGreeting + frame(FrameKind{99}, 1, ""), "kind"},
    };
    for (const auto& each : cases) {
        EXPECT_THAT([&] { parse(each.first); },
                    testing::ThrowsMessage<ProtocolError>(testing::HasSubstr(each.second)));
    }
}

}  // namespace
}  // namespace foundation::msg_svc::transport
