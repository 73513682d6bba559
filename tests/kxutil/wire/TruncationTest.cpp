/// Every message, reply and event class: written as the transport writes it, which must give the
/// bytes of a binary archive, then cut at every length and read as the transport reads it. The leak
/// checker watches over the objects that were being read.

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>

#include <gmock/gmock.h>

#include "foundation/serialization/DefineArchiveForm.hpp"
#include "support/ExchangedObjects.hpp"

// The library leaves the serializer of this one to whoever sends it.
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::capabilities_api::CapabilitiesChanged)

namespace cmddistributor {
namespace {

using namespace support::exchanged;

/// What a binary archive without a header makes of `leading` and `object`.
template <class Base, class... Leading>
std::string binaryArchiveOf(const Base& object, const Leading&... leading) {
    using namespace boost::archive;
    std::stringbuf out;
    {
        binary_oarchive archive(out, no_header | no_codecvt);
        const Base* const pointer = &object;
        (archive << ... << leading) << pointer;
    }
    return std::move(out).str();
}

template <class Base, class... Leading>
void expectEveryCutToFail(const std::vector<boost::shared_ptr<const Base>>& objects,
                          Leading... leading) {
    for (const auto& object : objects) {
        const Base& sent = *object;
        SCOPED_TRACE(boost::core::demangle(typeid(sent).name()));
        std::stringbuf out;
        writeObject(out, &sent, leading...);
        const std::string_view whole = out.view();
        EXPECT_EQ(whole, binaryArchiveOf(sent, leading...));

        const auto received = readObject<Base>(payloadOf(whole), leading...);
        const Base& read = *received;
        EXPECT_EQ(typeid(read), typeid(sent));
        for (std::size_t length = 0; length < whole.size(); ++length) {
            EXPECT_THROW(readObject<Base>(payloadOf(whole.substr(0, length)), leading...),
                         boost::archive::archive_exception)
                << length << " of " << whole.size();
        }
    }
}

/// Each byte in turn set to all ones, which is a version beyond any that a class has where a
/// class's preamble holds it, and a claim beyond the bytes where a count does: the read gives an
/// object or fails, and the leak checker sees nothing left of what it had made.
template <class Base, class... Leading>
void expectEveryDamagedByteToBeReadOrRefused(
    const std::vector<boost::shared_ptr<const Base>>& objects, Leading... leading) {
    for (const auto& object : objects) {
        SCOPED_TRACE(boost::core::demangle(typeid(*object).name()));
        std::stringbuf out;
        writeObject(out, object.get(), leading...);
        const std::string whole = std::move(out).str();
        std::size_t refused = 0;
        for (std::size_t at = 0; at < whole.size(); ++at) {
            std::string damaged = whole;
            damaged[at] = '\xff';
            try {
                EXPECT_NE(readObject<Base>(payloadOf(damaged), leading...), nullptr) << at;
            } catch (const std::exception&) {
                ++refused;
            }
        }
        EXPECT_GT(refused, 0U);
    }
}

TEST(Truncation, OfAnyMessageIsAnError) {
    expectEveryCutToFail<Message>(messages(), std::string("noqueue"));
}

TEST(Truncation, ADamagedByteInAnyMessageLeaksNothing) {
    expectEveryDamagedByteToBeReadOrRefused<Message>(messages(), std::string("noqueue"));
}

TEST(Truncation, AFlagThatIsNeitherTrueNorFalseIsAnError) {
    const auto bytesOf = [](bool evenIfRunning) {
        std::stringbuf out;
        const IIPCancelMessage message(kId, evenIfRunning);
        writeObject(out, static_cast<const Message*>(&message), std::string("noqueue"));
        return std::move(out).str();
    };
    std::string damaged = bytesOf(true);
    const std::string other = bytesOf(false);
    ASSERT_EQ(damaged.size(), other.size());
    const auto flag = std::ranges::mismatch(damaged, other).in1;
    ASSERT_NE(flag, damaged.end());
    *flag = 2;
    std::string queue;
    EXPECT_THROW(readObject<Message>(payloadOf(damaged), queue), boost::archive::archive_exception);
}

// Boost's reader of pointers takes the class number on trust, and would write outside its table.
TEST(Truncation, AClassNumberThatNoClassHasIsAnError) {
    std::stringbuf out;
    const kxutil::matrixref::ReleaseRefMessage message(7);
    writeObject(out, static_cast<const Message*>(&message), std::string("noqueue"));
    const std::string whole = std::move(out).str();
    const std::size_t at = sizeof(std::uint64_t) + std::string("noqueue").size();
    constexpr std::int16_t kNumbers[] = {1, 101, -2, INT16_MIN};
    for (const std::int16_t number : kNumbers) {
        SCOPED_TRACE(number);
        std::string damaged = whole;
        std::memcpy(damaged.data() + at, &number, sizeof number);
        std::string queue;
        EXPECT_THROW(readObject<Message>(payloadOf(damaged), queue),
                     boost::archive::archive_exception);
    }
}

// Boost hands an object that it has read out again for any later reference to its number, and a
// pointer to it as one to the class that is read: here the exception's JSON map refers to the first
// object or class, the exception itself or its stack frame.
TEST(Truncation, AReferenceToAnObjectOfAnotherClassIsAnError) {
    const auto bytesOf = [](const foundation::json::Object& json) {
        std::stringbuf out;
        {
            foundation::serialization::WireOArchive archive(out);
            archive << RuntimeException(kxutil::cmddistributor::EXECUTION_FAILED, u"broken", "id",
                                        "solve", {{u"a.lua", "solve", 3}}, {}, false, {}, json);
        }
        return std::move(out).str();
    };
    const auto read = [](const std::string& bytes) {
        std::stringbuf in(bytes);
        foundation::serialization::WireIArchive archive(in);
        RuntimeException error;
        archive >> error;
        return error;
    };
    const std::string whole = bytesOf({});
    EXPECT_NO_THROW(read(whole));
    // Before the map's count, where the two differ: its class, tracking, version and object number.
    const auto count = std::ranges::mismatch(whole, bytesOf({{"k", 1}})).in1 - whole.begin();
    const std::size_t object = count - sizeof(std::uint32_t);
    const std::size_t type = object - sizeof(std::uint32_t) - 1 - sizeof(std::int16_t);
    for (const bool ofClass : {false, true}) {
        SCOPED_TRACE(ofClass ? "the first class" : "the first object");
        std::string damaged = whole;
        const std::uint32_t first = 0;
        std::memcpy(damaged.data() + object, &first, sizeof first);
        if (ofClass) {
            std::memcpy(damaged.data() + type, &first, sizeof(std::int16_t));
        }
        EXPECT_THROW(read(damaged), boost::archive::archive_exception);
    }
}

// The form of a breakpoint message has no element for its base, which tells the reader what to
// free. The leak checker watches over the message.
TEST(Truncation, ABreakpointMessageThatFailsToLoadIsFreed) {
    using namespace DunMarrow::lxe;
    const MessagePtr message =
        breakpoint<kxutil::debugger::ClearLineBreakpointMsg>(LineBreakpoint{"a.lua", 3});
    std::stringbuf out;
    writeObject(out, message.get(), std::string("noqueue"));
    std::string damaged = std::move(out).str();
    const std::uint64_t length = 5;
    const std::size_t at =
        damaged.find(std::string(reinterpret_cast<const char*>(&length), sizeof length) + "a.lua");
    ASSERT_NE(at, std::string::npos);
    const std::uint64_t claim = std::uint64_t{1} << 40;
    std::memcpy(damaged.data() + at, &claim, sizeof claim);
    std::string queue;
    EXPECT_THROW(readObject<Message>(payloadOf(damaged), queue), boost::archive::archive_exception);
}

TEST(Truncation, OfAnyReplyIsAnError) {
    expectEveryCutToFail<Reply>(replies());
}

TEST(Truncation, OfAnyEventIsAnError) {
    expectEveryCutToFail<eventmgr::BaseEvent>(events());
}

TEST(Truncation, ADamagedByteInAnyReplyOrEventLeaksNothing) {
    expectEveryDamagedByteToBeReadOrRefused<Reply>(replies());
    expectEveryDamagedByteToBeReadOrRefused<eventmgr::BaseEvent>(events());
}

}  // namespace
}  // namespace cmddistributor
