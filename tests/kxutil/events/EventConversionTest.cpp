/*
 * Converts events to arrays and to JSON, and compares the results as short texts. Most cases use
 * an event that runs a given function on the output archive, so a test decides exactly what gets
 * written. The array then goes to a recursive formatter that shows element types, field names and
 * nesting in one string. The JSON cases pass through converters found in the service framework.
 * What the last test registers there stays after it ends, so its type name must not be one that
 * other tests convert.
 */
#include "kxutil/events/EventConversion.hpp"

#include <functional>
#include <sstream>

#include <boost/serialization/vector.hpp>
#include <gmock/gmock.h>

#include "foundation/cppmicroservices/Framework.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"
#include "kxutil/capabilities/CapabilitiesChanged.hpp"
#include "kxutil/core/U16StringForm.hpp"
#include "kxutil/events/EventToJsonConverter.hpp"
#include "kxutil/events/PromptEvent.hpp"
#include "kxutil/events/ReturnedFromNestedPromptEvent.hpp"

namespace demo {

using foundation::msg_svc::eventmgr::BaseEvent;
using Archive = boost::archive::polymorphic_oarchive;

/// Writes whatever its script does. Its type name is made of what a filter takes for syntax.
class ScriptedEvent : public BaseEvent {
public:
    using Traits = EventTraits<ScriptedEvent, BaseEvent, "demo::Scripted<void(*)(\\)>">;
    using Script = std::function<void(Archive&)>;

    // An event made without a script can be matched by its type name, but serializing it would
    // call an empty std::function, which throws std::bad_function_call.
    explicit ScriptedEvent(Script script = {})
        : BaseEvent(makeTypeInformation<ScriptedEvent>()), script_(std::move(script)) {}

    BaseEvent* clone() const override { return new ScriptedEvent(*this); }

    // A template, because registering the class instantiates it for input and output archives
    // alike.
    template <class AnyArchive>
    void serialize(AnyArchive& archive, unsigned /*version*/) {
        // The base is not serialized, so base_object is not called and the relation has to be
        // registered by hand.
        boost::serialization::void_cast_register<ScriptedEvent, BaseEvent>();
        // The script takes the polymorphic output archive and nothing else. For other archive
        // types the call would not compile, so it is discarded there.
        if constexpr (std::is_same_v<AnyArchive, Archive>) {
            script_(archive);
        }
    }

private:
    Script script_;
};

}  // namespace demo

// The conversion sees a BaseEvent, so the class needs an exported key. Classes without one end in
// the error struct that FailureBecomesAnErrorStruct expects.
KXUTIL_ARCHIVE_KEY(demo::ScriptedEvent)
KXUTIL_REGISTER_ARCHIVE_CLASS(demo::ScriptedEvent)

namespace {

using namespace demo;
using event_json_converter::EventToJsonConverter;
using foundation::serialization::field;
using kxutil::eventmgr::detail::convertBaseEventToZtArray;
using kxutil::eventmgr::detail::convertEventtoJson;

/// `(name=... name=...)` for a struct, `{... ...}` for a cell row, `class[... ...]` for a column.
std::string describe(const ztArray_tag* array) {
    if (array == nullptr) {
        return "nothing";
    }
    const ztArrayType type = ztGetClassID(array);
    // Text is handled before the plain types, so it comes out quoted and not as a list of element
    // values.
    if (type == ztArrayType::Char) {
        return '\'' + matrix::get_string(array) + '\'';
    }
    std::ostringstream items;
    if (matrix::isPlain(type)) {
        EXPECT_EQ(ztGetDimensions(array).back(), 1U);
        // Calls the lambda with a value of the matching C++ type. Just the type matters, hence the
        // unnamed parameter.
        matrix::visitElementType(type, [&]<class T>(T) {
            for (const T number : matrix::elements<T>(array)) {
                // The unary plus promotes 8-bit integers to int. Without it a stream would print
                // int8 and uint8 elements as characters.
                items << ' ' << +number;
            }
        });
        // Drops the leading blank. On an empty string substr(1) throws std::out_of_range, so the
        // array must have at least one element.
        return ztGetClassName(array) + ('[' + items.str().substr(1) + ']');
    }
    EXPECT_EQ(ztGetDimensions(array).front(), 1U);
    const bool isStruct = type == ztArrayType::Struct;
    // A struct is taken to be a single one, so slot i holds the value of field name i. Nested
    // arrays go back through this function.
    for (std::size_t slot = 0; slot < matrix::slotCount(array); ++slot) {
        items << ' ' << (isStruct ? matrix::fieldNames(array)[slot] + '=' : "")
              << describe(ztGetCell(array, slot));
    }
    return (isStruct ? '(' : '{') + items.str().substr(1) + (isStruct ? ')' : '}');
}

// The temporary result owns the array and lives until the end of the full expression, so the raw
// pointer stays valid while it is described.
std::string converted(const BaseEvent& event) {
    return describe(convertBaseEventToZtArray(event).get());
}

/// The conversion of an event that writes each of `values` under the one name.
template <class... Values>
std::string items(const char* name, const Values&... values) {
    // The comma fold writes the values from left to right. The script holds references, which is
    // enough because the conversion ends before this function returns.
    return converted(ScriptedEvent([&](Archive& archive) { (field(archive, name, values), ...); }));
}

// Stands for a class-type value, which becomes a nested struct in the result.
struct Point {
    int x;

    void serialize(Archive& archive, unsigned /*version*/) { field(archive, "x", x); }
};

TEST(EventToArray, NumbersKeepTheirWidth) {
    // Neighbours differ in type here, so no two values join, and each gets a cell of its own.
    EXPECT_EQ(items("a", true, std::int8_t{-1}, std::uint8_t{2}, short{-3}, std::uint16_t{4}, -5,
                    6U, 0.5F, 1.5),
              "(a={logical[1] int8[-1] uint8[2] int16[-3] uint16[4] int32[-5] uint32[6] "
              "single[0.5] double[1.5]})");
    // long and long long are distinct C++ types but end up in the same int64 column.
    EXPECT_EQ(items("a", -5'000'000'000L, 6'000'000'000LL), "(a=int64[-5000000000 6000000000])");
    EXPECT_EQ(items("a", 5'000'000'000UL, 6'000'000'000ULL), "(a=uint64[5000000000 6000000000])");
}

TEST(EventToArray, RepeatedItemsGather) {
    EXPECT_EQ(items("a", 5, 6, 7), "(a=int32[5 6 7])");
    // A change of type ends a run, and a later value does not rejoin an earlier one: 5 and 6 join,
    // 0.5 stands alone, and 7 starts a new column. The order of writing is kept.
    EXPECT_EQ(items("a", 5, 6, 0.5, 7), "(a={int32[5 6] double[0.5] int32[7]})");
    // All string widths and single characters become text. Texts are not joined, even when their
    // types agree.
    EXPECT_EQ(items("a", std::string("\u00e4"), std::u16string(u"\u00f6"), std::wstring(L"\u00fc"),
                    'c', L'w'),
              "(a={'\u00e4' '\u00f6' '\u00fc' 'c' 'w'})");
    EXPECT_EQ(items("a", Point{1}, Point{2}, Point{3}),
              "(a={(x=int32[1]) (x=int32[2]) (x=int32[3])})");
    // A name that cannot be a field name is adapted: the leading digit gets an underscore in
    // front, and the hyphen becomes one. Both values still meet under the adapted name.
    EXPECT_EQ(items("3d-view", 1, 2), "(_3d_view=int32[1 2])");
}

TEST(EventToArray, ContainersShowBoostsOwnItems) {
    using Texts = std::vector<std::string>;
    // An empty container still leaves a struct, because its count and item version are written
    // before the items.
    EXPECT_EQ(items("a", Texts{}), "(a=(count=uint64[0] item_version=uint32[0]))");
    EXPECT_EQ(items("a", Texts{"x"}), "(a=(count=uint64[1] item_version=uint32[0] item='x'))");
}

TEST(EventToArray, WhatHasNoValueLeavesNoField) {
    EXPECT_EQ(items("a"), "nothing");
    EXPECT_EQ(items("a", static_cast<const BaseEvent*>(nullptr)), "nothing");
    EXPECT_EQ(converted(ScriptedEvent([](Archive& archive) {
                  const int number = 1;
                  // A value written without a name becomes the whole result, and the named field
                  // after it does not appear.
                  archive << number;
                  field(archive, "late", number);
              })),
              "int32[1]");
}

TEST(EventToArray, FailureBecomesAnErrorStruct) {
    // Generic, so that types outside std::exception can be thrown too.
    const auto throwing = [](auto error) {
        return converted(ScriptedEvent([error](Archive& archive) {
            const Point point{1};
            // This field is complete when the error comes, yet the result holds nothing but ERROR:
            // a partial conversion is dropped.
            field(archive, "early", point);
            throw error;
        }));
    };
    using boost::archive::archive_exception;
    const std::string start = "(ERROR='demo::ScriptedEvent: conversion error: ";
    EXPECT_EQ(throwing(std::domain_error("no luck")), start + "no luck')");
    EXPECT_EQ(throwing(archive_exception(archive_exception::pointer_conflict)),
              start + "pointer conflict')");
    // An int has no message to pass on, so a fixed word takes its place.
    EXPECT_EQ(throwing(42), start + "unknown')");

    // The expectation for CapabilitiesChanged holds as long as nothing linked into the same
    // program registers an archive class for it.
    const std::string unsupported =
        ": conversion error: does not have boost serialization support (at least missing "
        "BOOST_CLASS_EXPORT)')";
    EXPECT_EQ(converted(kxutil::utils::ReturnedFromNestedPromptEvent()),
              "(ERROR='kxutil::utils::ReturnedFromNestedPromptEvent" + unsupported);
    EXPECT_EQ(converted(kxutil::capabilities_api::CapabilitiesChanged({}, {}, {}, {})),
              "(ERROR='kxutil::capabilities_api::CapabilitiesChanged" + unsupported);
}

TEST(EventToJson, ShippedBundleRendersThePromptEventAndNoOther) {
    using namespace kxutil::prompt;
    // The converter writes the prompt by name, while the archive form in the class table holds a
    // number.
    EXPECT_EQ(describe(convertEventtoJson(PromptEvent(DEBUG_PROMPT, "g")).get()),
              R"('{"groupName":"g","isIdle":true,"prompt":"DEBUG_PROMPT"}')");
    // PromptEvent derives from IdleEvent, but its converter does not serve the base, so the plain
    // struct comes back.
    EXPECT_THAT(describe(convertEventtoJson(IdleEvent(true, "g")).get()),
                testing::EndsWith("isIdle=logical[1] groupName='g')"));
}

TEST(EventToJson, FirstConverterWithTheVeryTypeNameIsUsed) {
    // Ignores the event and returns its mark, which tells which converter was chosen.
    struct Converter : EventToJsonConverter {
        explicit Converter(int mark) : mark_(mark) {}
        foundation::json::Object convert(const BaseEvent&) override { return {{"mark", mark_}}; }

        int mark_;
    };
    const auto offer = [](int mark, const char* tag) {
        foundation::cppmicroservices::getFramework()
            ->GetBundleContext()
            .RegisterService<EventToJsonConverter>(std::make_shared<Converter>(mark),
                                                   {{"eventTag", tag}});
    };
    // Taken as filter syntax, the asterisk in the event's type name would match "anything" here
    // and pick mark 1. Getting 2 shows that the name is matched literally.
    offer(1, "demo::Scripted<void(anything)(\\)>");
    offer(2, "demo::Scripted<void(*)(\\)>");
    offer(3, "demo::Scripted<void(*)(\\)>");
    // The event has no script, which is fine because the chosen converter does not serialize it.
    EXPECT_EQ(describe(convertEventtoJson(ScriptedEvent()).get()), R"('{"mark":2}')");
}

}  // namespace
