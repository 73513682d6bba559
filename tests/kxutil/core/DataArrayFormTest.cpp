#include "kxutil/core/DataArrayForm.hpp"

#include <sys/resource.h>

#include <iomanip>
#include <numeric>
#include <span>

#include <boost/serialization/utility.hpp>
#include <boost/serialization/vector.hpp>
#include <gmock/gmock.h>

#include "foundation/korvandata/Workspace.hpp"
#include "support/Archives.hpp"
#include "support/Arrays.hpp"

namespace {

using boost::archive::archive_exception;
using foundation::korvandata::Array;
using foundation::korvandata::IVariableInfo;
using namespace support;
using namespace testing;

/// Writes `bytes` for any array, and then fails if it has a `failure`. Reads one byte as a text.
struct FixedService : korvandata::boost_serialization::KORVANDataArraySerializationService {
    explicit FixedService(std::string bytes, const char* failure = nullptr)
        : bytes(std::move(bytes)), failure(failure) {}

    void save(const Array& /*array*/, std::ostream& out) override {
        out << bytes;
        fail();
    }
    Array load(std::istream& in) override {
        fail();
        return std::string(1, static_cast<char>(in.get()));
    }
    void fail() const {
        if (failure != nullptr) {
            throw std::runtime_error(failure);
        }
    }

    std::string bytes;
    const char* failure;
};

/// Patches the length into a header after it has written the number, and measures its input
/// before it reads it: a service that needs a stream that it can seek in.
struct SeekingService : korvandata::boost_serialization::KORVANDataArraySerializationService {
    static constexpr std::streamoff kHeaderSize = 8;

    void save(const Array& array, std::ostream& out) override {
        ++saves;
        const std::streampos start = out.tellp();
        out << std::string(kHeaderSize, '?') << array.as<double>();
        const std::streampos end = out.tellp();
        out.seekp(start);
        out << std::setw(kHeaderSize) << end - start - kHeaderSize;
        out.seekp(end);
        if (!out || start == std::streampos(-1)) {
            throw std::runtime_error("cannot seek");
        }
    }
    Array load(std::istream& in) override {
        in.seekg(0, std::ios::end);
        const std::streamoff size = in.tellg();
        in.seekg(0);
        std::string bytes(std::max<std::streamoff>(size, 0), '\0');
        in.read(bytes.data(), size);
        if (!in || std::stoll(bytes.substr(0, kHeaderSize)) != size - kHeaderSize) {
            throw std::runtime_error("cannot measure");
        }
        return std::stod(bytes.substr(kHeaderSize));
    }

    int saves = 0;
};

/// Writes a row of doubles from its own memory and then patches its first element. Reads the
/// first element, goes back, and then reads the whole row.
struct PatchingService : korvandata::boost_serialization::KORVANDataArraySerializationService {
    static constexpr double kPatch = -1.0;

    void save(const Array& array, std::ostream& out) override {
        const auto elements = array.elements<double>();
        out.write(reinterpret_cast<const char*>(elements.data()),
                  static_cast<std::streamsize>(elements.size_bytes()));
        out.seekp(0);
        out.write(reinterpret_cast<const char*>(&kPatch), sizeof kPatch);
        out.seekp(0, std::ios::end);
    }
    Array load(std::istream& in) override {
        double first = 0;
        in.read(reinterpret_cast<char*>(&first), sizeof first);
        in.seekg(0, std::ios::end);
        const auto size = static_cast<std::size_t>(in.tellg());
        in.seekg(0);
        return Array::generate<double>({1, size / sizeof first}, [&](std::span<double> all) {
            in.read(reinterpret_cast<char*>(all.data()), static_cast<std::streamsize>(size));
            if (!in || all[0] != first) {
                throw std::runtime_error("read again, the first element changed");
            }
        });
    }
};

template <class... Arguments>
ScopedDataArrayService fixedService(Arguments... arguments) {
    return ScopedDataArrayService(std::make_shared<FixedService>(arguments...));
}

class DataArrayForm : public TestWithParam<Family> {};
INSTANTIATE_TEST_SUITE_P(, DataArrayForm, ValuesIn(kFamilies), PrintToStringParamName());

TEST_P(DataArrayForm, EveryClassComesBackEqual) {
    std::vector<Array> arrays = arraysOfEveryClass();
    arrays.emplace_back();
    arrays.push_back(
        Array::cell({"before",
                     Array::generate<std::int32_t>(
                         {1, 3000}, [](auto all) { std::iota(all.begin(), all.end(), 0); }),
                     "after"}));
    EXPECT_EQ(roundTrip(GetParam(), arrays), arrays);
}

TEST_P(DataArrayForm, TheServiceMaySeekAndMeasure) {
    const auto seeking = std::make_shared<SeekingService>();
    const ScopedDataArrayService service(seeking);
    EXPECT_EQ(roundTrip(GetParam(), std::vector<Array>{2.5, 1e300}),
              (std::vector<Array>{2.5, 1e300}));
    EXPECT_EQ(seeking->saves, 2);
}

TEST_P(DataArrayForm, WhatTheServicePatchesIsSavedAndWhatItReadsItMayReadAgain) {
    const ScopedDataArrayService service(std::make_shared<PatchingService>());
    std::vector<double> row(100'000, 1.0);
    const Array array = row;
    row[0] = PatchingService::kPatch;
    EXPECT_EQ(roundTrip(GetParam(), array), Array(row));
    EXPECT_EQ(array.elements<double>()[0], 1.0);
}

TEST_P(DataArrayForm, WhatTheServiceLeavesUnreadIsSkipped) {
    const auto service = fixedService("a" + std::string(5000, 'b'));
    EXPECT_THAT(roundTrip(GetParam(), std::vector<Array>(2)), ElementsAre("a", "a"));
}

TEST_P(DataArrayForm, ALengthOfZeroLoadsAsNoValueWithoutTheService) {
    const auto silent = fixedService("");
    const std::string archive = save(GetParam(), std::pair(Array(1.0), 7));

    const auto failing = fixedService("", "must not be called");
    std::pair<Array, int> target(2.0, 0);
    loadInto(GetParam(), archive, target);
    EXPECT_EQ(target, std::pair(Array(), 7));
}

TEST_P(DataArrayForm, TheServicesErrorsReachTheCaller) {
    const std::string archive = save(GetParam(), Array(1.0));
    EXPECT_THAT([] { save(GetParam(), arrayOverTwoGigabytes()); },
                ThrowsMessage<std::runtime_error>(HasSubstr("2 GB")));

    Array target = "kept";
    const auto expectBothToFail = [&](const char* text) {
        EXPECT_THAT([] { save(GetParam(), Array(1.0)); },
                    ThrowsMessage<std::runtime_error>(StrEq(text)));
        EXPECT_THAT([&] { loadInto(GetParam(), archive, target); },
                    ThrowsMessage<std::runtime_error>(StrEq(text)));
        EXPECT_EQ(target, "kept");
    };
    const auto failing = fixedService("half", "broken");
    expectBothToFail("broken");
    const ScopedDataArrayService none(nullptr);
    expectBothToFail("Missing KORVAN Data Array serialization support.");
}

TEST_P(DataArrayForm, ATruncatedPayloadIsAnArchiveError) {
    std::string archive = save(GetParam(), Array(std::vector<double>(500)));
    archive.resize(archive.size() / 2);
    EXPECT_THROW(load<Array>(GetParam(), archive), archive_exception);
}

TEST_P(DataArrayForm, VariablesKeepTheirNamesStatusesAndValues) {
    using Variable = std::pair<std::string, std::pair<IVariableInfo::VariableStatus, Array>>;
    const std::vector<Variable> variables{{"x", {IVariableInfo::VARIABLE_WITH_VALUE, 1.0}},
                                          {"y", {IVariableInfo::NOT_A_VARIABLE, Array()}}};
    EXPECT_EQ(roundTrip(GetParam(), variables), variables);
    if (GetParam() == Family::Xml) {
        EXPECT_THAT(save(Family::Xml, variables),
                    ContainsRegex("<Name>x</Name>\\s*<Info[^>]*>\\s*<status>2</status>\\s*"
                                  "<value[^>]*>\\s*<PayLoadLength>"));
    }
}

TEST(DataArrayFormInBinary, IsAnEightByteLengthAndThePayload) {
    const auto service = fixedService("hello");
    EXPECT_THAT(save(Family::Binary, Array()), EndsWith(std::string("\5\0\0\0\0\0\0\0hello", 13)));
}

TEST(DataArrayFormUnderAttack, AClaimedLengthFillsNoMemory) {
    const auto peakKibibytes = [] {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        return usage.ru_maxrss;
    };
    // An array that ends with its last dimension claims a gigabyte, and so does its payload.
    const Array empty = Array::of<std::uint8_t>({1, 0}, {});
    const std::size_t payloadSize = bytesOf(empty.toMatrix()).size();
    std::string binary = save(Family::Binary, empty);
    binary[binary.size() - 5] = 0x40;
    binary[binary.size() - payloadSize - 5] = 0x41;

    const auto before = peakKibibytes();
    EXPECT_THROW(load<Array>(Family::Binary, binary), archive_exception);
    EXPECT_THROW(load<Array>(Family::Text, "0 0 1073741824\nAAAA"), archive_exception);
    EXPECT_THROW(load<Array>(Family::Text, "0 0 9223372036854775808\nAAAA"), archive_exception);
    EXPECT_LT(peakKibibytes() - before, 100 * 1024);
}

}  // namespace
