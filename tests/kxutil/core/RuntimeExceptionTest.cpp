#include "kxutil/core/RuntimeException.hpp"

#include <boost/serialization/split_member.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/smart_ptr/make_shared.hpp>
#include <boost/thread/future.hpp>
#include <gmock/gmock.h>

#include "kxutil/core/FutureExceptions.hpp"
#include "kxutil/core/MessageAdapter.hpp"
#include "kxutil/core/StackConversion.hpp"
#include "support/Archives.hpp"

namespace {

using namespace cmddistributor;
using namespace support;
using boost::archive::archive_exception;
using kxutil::cmddistributor::EXECUTION_FAILED;
using kxutil::cmddistributor::EXECUTION_INTERRUPTED;
namespace json = foundation::json;

RuntimeException withMessage(std::string message, std::vector<RuntimeException> causes = {}) {
    return RuntimeException(EXECUTION_FAILED, std::move(message), "", "", {}, std::move(causes));
}

RuntimeException withEverything(std::vector<RuntimeException> causes = {}) {
    return {EXECUTION_INTERRUPTED,
            u"broken <\U0001F600>",
            "demo:broken",
            "solve",
            {{u"a\u00E9.lua", "solve", 1234567}, {u"b.lua", "main", 2}},
            std::move(causes),
            true,
            {std::int8_t{-8}, std::uint8_t{8}, std::int16_t{-16}, std::uint16_t{16}, -32, 32U,
             std::int64_t{-64}, ~std::uint64_t{0}, 0.1F, 0.1, std::u16string(u"text")},
            {{"all", json::Array{json::Value(), json::Null{}, true, 0.1, "text", json::Array{},
                                 json::Object{{"inner", 1}}, 0.1F, -1, 1U}}}};
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

struct Note : RuntimeException::AdditionalData {
    bool isEqual(const AdditionalData& other) const override {
        return AdditionalData::isEqual(other);
    }
};

TEST(RuntimeException, SurvivesEveryArchiveAlsoWithOneCauseTwice) {
    const RuntimeException cause = withEverything({withMessage("innermost")});
    const RuntimeException error = withEverything({cause, cause});
    for (const Family family : kFamilies) {
        EXPECT_EQ(roundTrip(family, error), error) << family;
    }
}

RuntimeException withJson(int mark, std::vector<RuntimeException> causes = {}) {
    return RuntimeException(EXECUTION_FAILED, "", "", "", {}, std::move(causes), false, {},
                            {{"mark", mark}});
}

/// Three exceptions, each written from a temporary that is gone before the next one is made, so
/// that their payloads are likely to share an address.
struct WrittenOneAfterAnother {
    static constexpr int kCount = 3;
    std::vector<RuntimeException> read;

    template <class Archive>
    void save(Archive& archive, unsigned /*version*/) const {
        for (int mark = 0; mark < kCount; ++mark) {
            const RuntimeException error = withJson(mark);
            foundation::serialization::field(archive, "error", error);
        }
    }
    template <class Archive>
    void load(Archive& archive, unsigned /*version*/) {
        read.resize(kCount);
        for (RuntimeException& error : read) {
            foundation::serialization::field(archive, "error", error);
        }
    }
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};

TEST(RuntimeException, EachExceptionAndCauseReadsBackItsOwnJson) {
    const auto marks = [](const std::vector<RuntimeException>& errors) {
        std::vector<json::Value> found;
        for (const RuntimeException& error : errors) {
            found.push_back(error.getExceptionJson()->at("mark"));
        }
        return found;
    };
    const std::vector<json::Value> expected{0, 1, 2};
    for (const Family family : kFamilies) {
        SCOPED_TRACE(family);
        EXPECT_EQ(marks(roundTrip(family, WrittenOneAfterAnother()).read), expected);
        const RuntimeException error = withJson(0, {withJson(1), withJson(2)});
        const RuntimeException read = roundTrip(family, error);
        EXPECT_EQ(read, error);
        EXPECT_EQ(marks({read, read.getCauses().at(0), read.getCauses().at(1)}), expected);
    }
}

TEST(RuntimeException, WritesItsJsonAsBoostWritesASharedPointer) {
    EXPECT_THAT(save(Family::Xml, RuntimeException()),
                testing::ContainsRegex(R"(<json [^>]*tracking_level="0" version="1">)"));
}

TEST(RuntimeException, OldVersionsLoadAndKeepWhatTheyLack) {
    // The preamble, id, message, status, function, no frames, no causes and a null JSON pointer.
    const std::string rest = " 4 1 f 0 0 0 0 0 0 0 0 0 1 -1";
    const struct {
        std::string archive;
        bool shutdown;
    } cases[] = {
        {"0 3 1 i 2 hi" + rest, true},
        {"0 5 1 i 0 0 2 0 104 105" + rest + " 0", false},
        {"0 6 1 i 0 0 2 0 104 105" + rest + " 0", false},
    };
    for (const auto& [archive, shutdown] : cases) {
        SCOPED_TRACE(archive);
        RuntimeException error = withEverything();
        loadInto(Family::Text, archive, error);
        EXPECT_EQ(error.GetID(), "i");
        EXPECT_STREQ(error.what(), "hi");
        EXPECT_EQ(error.getFunctionName(), "f");
        EXPECT_THAT(error.getStackFrames(), testing::IsEmpty());
        EXPECT_EQ(error.getExceptionJson(), nullptr);
        EXPECT_EQ(error.getShutdown(), shutdown);
        EXPECT_TRUE(error.GetArguments() == withEverything().GetArguments());
    }
}

TEST(RuntimeException, LoadingChangesNeitherCopiesNorTheTargetOfAFailure) {
    const RuntimeException original = withMessage("original");
    RuntimeException target = original;
    EXPECT_STREQ(target.what(), "original");

    const std::string archive = save(Family::Binary, withEverything());
    for (std::size_t size = 0; size < archive.size(); ++size) {
        EXPECT_ANY_THROW(loadInto(Family::Binary, archive.substr(0, size), target)) << size;
    }
    EXPECT_EQ(target, withMessage("original"));

    loadInto(Family::Binary, archive, target);
    EXPECT_STREQ(target.what(), "broken <\U0001F600>");
    EXPECT_EQ(original, withMessage("original"));
}

TEST(RuntimeException, RefusesANewerVersionAndUnknownAlternatives) {
    const std::string xml = save(Family::Xml, withEverything());
    const struct {
        const char* from;
        const char* to;
        archive_exception::exception_code code;
    } cases[] = {
        {"version=\"7\"", "version=\"8\"", archive_exception::unsupported_class_version},
        {"<which>10<", "<which>11<", archive_exception::unsupported_version},
        {"<which>10<", "<which>-1<", archive_exception::unsupported_version},
        {"<which>9<", "<which>10<", archive_exception::unsupported_version},  // in the JSON
        {"<which>0<", "<which>-1<", archive_exception::unsupported_version},
    };
    for (const auto& damage : cases) {
        EXPECT_THAT(
            [&] { load<RuntimeException>(Family::Xml, replaced(xml, damage.from, damage.to)); },
            testing::Throws<archive_exception>(
                testing::Field(&archive_exception::code, damage.code)))
            << damage.to;
    }
}

TEST(RuntimeException, AbsurdNestingIsAnErrorNotAStackOverflow) {
    // Each level opens an exception with one cause; only the first has the lists' preambles.
    std::string archive = "0 7 0  0 0 0 0 2 0  0 0 0 0 0 0 1 7";
    for (int level = 0; level < 100'000; ++level) {
        archive += " 0  0 0 2 0  0 0 1 7";
    }
    EXPECT_THAT([&] { load<RuntimeException>(Family::Text, archive); },
                testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("nested")));
}

TEST(RuntimeException, DumpHasItsExactLayout) {
    const RuntimeException error(EXECUTION_FAILED, "outer", "a:b", "f", {{u"x.lua", "g", 1234567}},
                                 {withMessage("inner")}, true,
                                 {std::int8_t{65}, std::int16_t{65}, std::u16string(u"\u00E9")});
    std::ostringstream dump;
    error.write(dump, "> ");
    EXPECT_EQ(dump.str(),
              "\n"
              "> status: 2\n"
              "> msg: outer\n"
              "> id: a:b\n"
              "> func: f\n"
              "> shutdown: 1\n"
              "> stack:\n"
              ">        file: x.lua\n"
              ">        func: g\n"
              ">        line: 1.23457e+06\n"
              ">        ----\n"
              ">        \n"
              "> cause:\n"
              ">        status: 2\n"
              ">        msg: inner\n"
              ">        id: \n"
              ">        func: \n"
              ">        shutdown: 0\n"
              ">        stack:\n"
              ">        cause:\n"
              ">        arguments:\n"
              ">        json:{}\n"
              "> arguments:\n"
              ">     [0]  A\n"
              ">     [1]  65\n"
              ">     [2]  \u00E9\n"
              "> json:{}\n");
}

TEST(RuntimeException, TheLooseComparisonOverlooksOnlyWhatItSays) {
    const RuntimeException base = withMessage("a b");
    const struct {
        RuntimeException left;
        RuntimeException right;
        bool looselyEqual;
    } cases[] = {
        {base, withMessage("a\nb "), true},
        {base, RuntimeException::addData(base, boost::make_shared<Note>()), true},
        {base, RuntimeException(EXECUTION_FAILED, "a b", "", "", {}, {}, false, {}, {{"k", 1}}),
         true},
        {base, withMessage("a\tb"), false},
        {base, RuntimeException(EXECUTION_INTERRUPTED, "a b"), false},
        {withMessage("", {base}), withMessage("", {withMessage("ab")}), false},
    };
    for (const auto& [left, right, looselyEqual] : cases) {
        EXPECT_NE(left, right);
        EXPECT_EQ(
            RuntimeException::compareStrippingWhiteSpaceAndNewlinesFromMessageText(left, right),
            looselyEqual);
    }
    EXPECT_EQ(RuntimeException::addData(base, nullptr), base);
}

TEST(RuntimeException, AddingCausesKeepsEverythingElse) {
    const auto noted = [](const RuntimeException& error) {
        return RuntimeException::addData(error, boost::make_shared<Note>());
    };
    const RuntimeException first = withMessage("first");
    const RuntimeException second = withMessage("second");
    const RuntimeException both =
        RuntimeException::addCauses(noted(withEverything({first})), {second});
    EXPECT_EQ(both, noted(withEverything({first, second})));
    EXPECT_EQ(both.GetCauses().at(1)->GetMessageTxt(), "second");
}

TEST(Exceptions, KeepTheirTypeThroughAFuture) {
    const auto throughFuture = [](const auto& error) {
        boost::promise<void> promise;
        try {
            throw error;
        } catch (...) {
            promise.set_exception(foundation::core::except::currentException());
        }
        promise.get_future().get();
    };
    EXPECT_THAT([&] { throughFuture(withEverything()); },
                testing::Throws<RuntimeException>(testing::Eq(withEverything())));
    EXPECT_THAT([&] { throughFuture(NotReadyToExecuteException()); },
                testing::ThrowsMessage<WrongThreadException>(
                    testing::StrEq("cmddistributor::NotReadyToExecuteException")));
}

TEST(MessageAdapter, StoredTextsBecomeUtf16) {
    using korvan::lang::diagnostic::MessageAdapter;
    const std::vector<MessageArgument> expected{std::int64_t{5}, std::u16string(u"\u00E9"),
                                                std::u16string(u"x")};
    EXPECT_TRUE(MessageAdapter::MessageArgumentsFromStore({5, "\u00E9", u"x"}) == expected);
}

TEST(StackFrames, ConvertToAStructArrayAndBackUpToTwoHundred) {
    constexpr std::size_t kReadable = 200;
    constexpr std::size_t kWritten = 250;
    std::vector<StackFrame> frames;
    for (std::size_t line = 0; line < kWritten; ++line) {
        frames.push_back({u"f\u00E9.lua", "name", double(line)});
    }
    const matrix::ArrayPtr stack = convertStack(frames);
    EXPECT_EQ(ztGetNumberOfElements(stack.get()), kWritten);
    frames.resize(kReadable);
    EXPECT_EQ(convertStack(stack.get()), frames);

    EXPECT_THAT(convertStack(nullptr), testing::IsEmpty());
    const matrix::ArrayPtr withoutFields = matrix::detail::do_create_struct({1, 1}, {"other"});
    EXPECT_THAT(convertStack(withoutFields.get()), testing::ElementsAre(StackFrame()));
}

}  // namespace
