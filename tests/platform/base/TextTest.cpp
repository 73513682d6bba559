/*
 * Checks the conversions between text encodings, together with path and JSON output. The UTF-8
 * cases are used twice, once in a single conversion and once through a stream adaptor in pieces of
 * each size, and both have to give the same text.
 */
#include "fl/i18n/Text.hpp"

#include <limits>
#include <sstream>

#include <boost/smart_ptr/make_shared.hpp>
#include <gtest/gtest.h>

#include "fl/filesystem/Path.hpp"
#include "foundation/core/io/Streams.hpp"
#include "foundation/json/Value.hpp"

namespace {

using namespace fl::i18n;
namespace json = foundation::json;

// A sequence that is cut short becomes one replacement character, however many of its bytes are
// there, and the character after it is kept. In the fifth case, two bytes of a four-byte sequence
// are followed by a whole euro sign.
const std::pair<std::string, std::u16string> kUtf8Cases[] = {
    {"", u""},
    {"a\u00E9\u20AC\U0001F600z", u"a\u00E9\u20AC\U0001F600z"},
    {"a\xFFz", u"a\uFFFDz"},
    {"a\xE2\x82z", u"a\uFFFDz"},
    {"\xF0\x9F\u20AC", u"\uFFFD\u20AC"},
    {"a\xF0\x9F\x98", u"a\uFFFD"},
};

TEST(Text, InvalidInputBecomesAReplacementAndItsNeighboursStay) {
    for (const auto& [narrow, wide] : kUtf8Cases) {
        EXPECT_EQ(utf8_to_ustring(narrow), wide);
    }
    // A surrogate pair becomes one character, but the lone surrogate D800 becomes a replacement.
    EXPECT_EQ(ustring_to_utf8(u"\u20AC\U0001F600\xD800z"), "\u20AC\U0001F600\uFFFDz");
    EXPECT_EQ(to_ustring(L"a\U0001F600"), u"a\U0001F600");
    EXPECT_EQ(ascii_to_ustring("a\xC3z"), u"a\uFFFDz");
}

TEST(Utf8Adaptor, GivesTheSameTextHoweverTheWritesAreSplit) {
    for (const auto& [narrow, wide] : kUtf8Cases) {
        for (std::size_t step = 1; step <= narrow.size(); ++step) {
            const auto target = boost::make_shared<std::basic_stringbuf<char16_t>>();
            auto adaptor = foundation::core::io::make_streambuf_adaptor(target, "UTF-8");
            for (std::size_t at = 0; at < narrow.size(); at += step) {
                // The flush may fall in the middle of a character and must not turn the bytes so
                // far into a replacement.
                std::ostream(adaptor.get()) << narrow.substr(at, step) << std::flush;
            }
            // Has to come before the comparison: only the end of the adaptor shows that a sequence
            // such as the last case will not be completed.
            adaptor.reset();
            EXPECT_EQ(target->str(), wide) << "in steps of " << step;
        }
    }
}

TEST(Utf8Adaptor, NegativeCountWritesNothing) {
    const auto target = boost::make_shared<std::basic_stringbuf<char16_t>>();
    const auto adaptor = foundation::core::io::make_streambuf_adaptor(target, "UTF-8");
    // Half of a character stays pending. The refused call in between must not disturb it, so that
    // the next byte completes it.
    EXPECT_EQ(adaptor->sputn("\xC3", 1), 1);
    EXPECT_EQ(adaptor->sputn("ignored", -1), -1);
    EXPECT_EQ(adaptor->sputn("\xA9", 1), 1);
    EXPECT_EQ(target->str(), u"\u00E9");
}

TEST(Path, NativeFormUsesSlashes) {
    EXPECT_EQ(fl::filesystem::detail::make_native_form(u"bin\\.\\win64\\\\x", true),
              u"bin/win64/x");
}

TEST(Json, PrintsEveryAlternativeAsValidJson) {
    // An empty value and NaN are both written as null, and the float 0.1F keeps its short form.
    const json::Value value = json::Object{
        {"a\"\n", json::Array{json::Value(), json::Null{}, true, 0.1, 0.1F, -7, ~std::uint64_t{0}}},
        {"nan", std::numeric_limits<double>::quiet_NaN()}};
    EXPECT_EQ(json::serialize(value),
              R"({"a\"\n":[null,null,true,0.1,0.1,-7,18446744073709551615],"nan":null})");
    EXPECT_EQ(json::pretty_print(json::Object{{"a", json::Array{1}}, {"b", json::Object{}}}),
              "{\n    \"a\": [\n        1\n    ],\n    \"b\": {}\n}");
}

}  // namespace
