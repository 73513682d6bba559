// The stream that a data-array service reads is, to the service, a string stream over the payload:
// every sequence of calls gives what it gives on a `std::stringstream` over the same bytes.

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "kxutil/core/DataArrayForm.hpp"
#include "support/Archives.hpp"
#include "support/Arrays.hpp"

namespace {

using foundation::korvandata::Array;
using namespace support;
using namespace testing;

/// One call on a stream, with its arguments.
struct Call {
    enum Kind {
        Get,
        Read,
        ReadSome,
        Peek,
        Unget,
        PutBack,
        Ignore,
        SeekFromStart,
        SeekFromHere,
        SeekFromEnd,
        Tell,
        InAvail,
        Write,
        Put,
        SeekPut,
        TellPut,
        Sync,
        Clear,
        kKinds
    };
    Kind kind;
    std::int64_t number = 0;
    char character = 0;
};

/// What each call gave, and the state that it left, in one text.
std::string transcript(std::iostream& stream, const std::vector<Call>& calls) {
    std::ostringstream seen;
    std::string bytes;
    for (const Call& call : calls) {
        const auto count = static_cast<std::streamsize>(call.number);
        switch (call.kind) {
            case Call::Get: seen << "get " << stream.get(); break;
            case Call::Read:
                bytes.assign(call.number, '\0');
                stream.read(bytes.data(), count);
                seen << "read " << bytes.substr(0, stream.gcount());
                break;
            case Call::ReadSome:
                bytes.assign(call.number, '\0');
                seen << "readsome " << stream.readsome(bytes.data(), count) << ' '
                     << bytes.substr(0, stream.gcount());
                break;
            case Call::Peek: seen << "peek " << stream.peek(); break;
            case Call::Unget: stream.unget(); break;
            case Call::PutBack: stream.putback(call.character); break;
            case Call::Ignore: stream.ignore(count); break;
            case Call::SeekFromStart: stream.seekg(call.number); break;
            case Call::SeekFromHere: stream.seekg(call.number, std::ios::cur); break;
            case Call::SeekFromEnd: stream.seekg(call.number, std::ios::end); break;
            case Call::Tell: seen << "tellg " << stream.tellg(); break;
            case Call::InAvail: seen << "in_avail " << stream.rdbuf()->in_avail(); break;
            case Call::Write:
                stream.write(std::string(call.number, call.character).data(), count);
                break;
            case Call::Put: stream.put(call.character); break;
            case Call::SeekPut: stream.seekp(call.number); break;
            case Call::TellPut: seen << "tellp " << stream.tellp(); break;
            case Call::Sync: seen << "sync " << stream.sync(); break;
            case Call::Clear: stream.clear(); break;
            case Call::kKinds: break;
        }
        seen << " state " << stream.rdstate() << " gcount " << stream.gcount() << '\n';
    }
    // And what the stream holds in the end.
    stream.clear();
    stream.seekg(0);
    seen << "whole " << std::string(std::istreambuf_iterator<char>(stream), {});
    return std::move(seen).str();
}

/// Writes `payload` for any array. Reads it with `calls`, and the same calls on a string stream
/// over the payload.
struct ScriptedService : korvandata::boost_serialization::KORVANDataArraySerializationService {
    void save(const Array& /*array*/, std::ostream& out) override { out << payload; }

    Array load(std::istream& in) override {
        seen = transcript(dynamic_cast<std::iostream&>(in), calls);
        std::stringstream reference(payload);
        expected = transcript(reference, calls);
        return {};
    }

    std::string payload;
    std::vector<Call> calls;
    std::string seen;
    std::string expected;
};

std::vector<Call> randomCalls(std::mt19937_64& random, std::int64_t size) {
    const auto number = [&](std::int64_t low, std::int64_t high) {
        return std::uniform_int_distribution<std::int64_t>(low, high)(random);
    };
    // Most lengths are short; some cross the pieces in which bytes arrive.
    const auto length = [&] { return number(0, 4) == 0 ? number(0, 3 * size) : number(0, 40); };
    const auto character = [&] { return static_cast<char>(number('a', 'd')); };
    std::vector<Call> calls;
    for (int step = 0; step < 300; ++step) {
        Call call{static_cast<Call::Kind>(number(0, Call::kKinds - 1))};
        switch (call.kind) {
            case Call::Read:
            case Call::ReadSome:
            case Call::Ignore: call.number = length(); break;
            case Call::Write:
                call.number = length() / 4;
                call.character = character();
                break;
            case Call::PutBack:
            case Call::Put: call.character = character(); break;
            case Call::SeekFromStart:
            case Call::SeekPut: call.number = number(-2, size + 2); break;
            case Call::SeekFromHere:
            case Call::SeekFromEnd: call.number = number(-size - 2, size + 2); break;
            default: break;
        }
        calls.push_back(call);
    }
    return calls;
}

std::string randomBytes(std::mt19937_64& random, std::size_t size) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(std::uniform_int_distribution<int>('a', 'd')(random));
    }
    return bytes;
}

class ServiceStream : public TestWithParam<Family> {
protected:
    void expectAsInAStringStream(std::string payload, std::vector<Call> calls) {
        service->payload = std::move(payload);
        service->calls = std::move(calls);
        load<Array>(GetParam(), save(GetParam(), Array()));
        EXPECT_EQ(service->seen, service->expected);
    }

    const std::shared_ptr<ScriptedService> service = std::make_shared<ScriptedService>();
    const ScopedDataArrayService scoped{service};
};
INSTANTIATE_TEST_SUITE_P(, ServiceStream, ValuesIn(kFamilies), PrintToStringParamName());

TEST_P(ServiceStream, GivesWhatAStringStreamGivesForAnyCalls) {
    constexpr std::int64_t kLong = 200'000;  // more than the pieces in which bytes arrive
    const std::vector<Call> getsAndUngets(65'537, {Call::Get});
    const struct {
        std::string name;
        std::vector<Call> calls;
        std::int64_t size;
    } cases[] = {
        {"tell between", {{Call::Get}, {Call::Tell}, {Call::Unget}, {Call::Get}}, 20},
        {"after a seek", {{Call::SeekFromStart, 10}, {Call::Unget}, {Call::Get}}, 20},
        {"after a long run",
         [&] {
             std::vector<Call> calls = getsAndUngets;
             calls.insert(calls.end(), {{Call::Unget}, {Call::Unget}, {Call::Get}});
             return calls;
         }(),
         kLong},
        {"a long read again",
         {{Call::Read, kLong}, {Call::SeekFromStart, 3}, {Call::Read, kLong}},
         kLong},
        {"a put back that differs", {{Call::Get}, {Call::PutBack, 0, 'z'}, {Call::Get}}, 20},
        {"writing past the end",
         {{Call::SeekPut, 18}, {Call::Write, 5, 'z'}, {Call::InAvail}, {Call::Read, 30}},
         20},
    };
    std::mt19937_64 random(GetParam() == Family::Binary ? 1 : 2);
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        expectAsInAStringStream(randomBytes(random, each.size), each.calls);
    }
    for (int seed = 0; seed < 40; ++seed) {
        SCOPED_TRACE(seed);
        random.seed(seed);
        const std::int64_t size = seed % 4 == 0 ? kLong : std::int64_t{1} << (seed % 12);
        expectAsInAStringStream(randomBytes(random, size), randomCalls(random, size));
    }
}

}  // namespace
