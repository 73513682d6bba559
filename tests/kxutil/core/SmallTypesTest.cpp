#include <gmock/gmock.h>

#include "foundation/usm/Context.hpp"
#include "kxutil/core/ContextRegistry.hpp"
#include "kxutil/core/JsonForm.hpp"
#include "kxutil/core/RequestIdAdapter.hpp"
#include "kxutil/core/U16StringForm.hpp"
#include "kxutil/core/WhenToDequeue.hpp"
#include "support/Archives.hpp"

namespace {

using namespace std::string_literals;
using namespace kxutil::contextmgr;
using namespace support;
using foundation::usm::Context;
using foundation::usm::ScopedActivation;
using testing::ContainsRegex;

TEST(U16StringForm, HasItsExactBytes) {
    const std::string preamble(5, '\0');
    EXPECT_EQ(save(Family::Binary, u"hi"s), preamble + "\2\0\0\0\0\0\0\0h\0i\0"s);
    EXPECT_EQ(save(Family::Binary, u""s), preamble + std::string(8, '\0'));
    EXPECT_EQ(save(Family::Text, u"hi"s), "0 0 2 0 104 105\n");
    EXPECT_EQ(save(Family::Polymorphic, u"\U0001F600"s), "0 0 4 \U0001F600\n");
    EXPECT_THAT(save(Family::Xml, u"hi"s),
                ContainsRegex("<root[^>]*>\\s*<count>2</count>\\s*<item_version>0</item_version>"
                              "\\s*<item>104</item>\\s*<item>105</item>\\s*</root>"));
}

TEST(U16StringForm, LoadingReplacesTheTextAndOnlyUtf8LosesALoneSurrogate) {
    const std::u16string prefix(200'000, u'x');
    for (const Family family : kFamilies) {
        const std::u16string text = (family == Family::Binary ? prefix : u"") + u"\U0001F600";
        std::u16string target = u"old";
        loadInto(family, save(family, text + u"\xD800"), target);
        EXPECT_EQ(target, text + (family == Family::Polymorphic ? u"\uFFFD" : u"\xD800")) << family;
    }
}

TEST(U16StringForm, ACountThatTheStreamDoesNotHoldIsAReadError) {
    std::u16string target = u"old";
    EXPECT_THROW(loadInto(Family::Binary, std::string(5, '\0') + "\0\0\0\0\0\1\0\0h\0"s, target),
                 boost::archive::archive_exception);
    EXPECT_EQ(target, u"old");
}

TEST(JsonForm, IsATrackedVariant) {
    using foundation::json::Value;
    EXPECT_EQ(save(Family::Text, Value(7U)), "0 0 1 0\n0 9 7\n");
    EXPECT_EQ(save(Family::Text, Value(foundation::json::Null{})), "0 0 1 0\n0 1 0 0\n");
}

TEST(JsonForm, AbsurdNestingIsAnErrorNotAStackOverflow) {
    using namespace foundation::json;
    const auto nested = [](int depth) {
        Value value;
        for (; depth > 0; --depth) {
            Array holder;
            holder.push_back(std::move(value));
            value = std::move(holder);
        }
        return value;
    };
    const auto refusesNesting =
        testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr("nested"));
    const Value deep = nested(1000);
    EXPECT_THAT([&] { serialize(deep); }, refusesNesting);
    EXPECT_THAT([&] { save(Family::Binary, deep); }, refusesNesting);

    // The levels after the first differ in their object ids alone.
    std::string archive = "0 0 1 0\n0 5 0 0 1 0";
    for (int level = 1; level < 100'000; ++level) {
        archive += "\n" + std::to_string(level) + " 5 1 0";
    }
    ASSERT_THAT(archive, testing::StartsWith(save(Family::Text, nested(5)).substr(0, 40)));
    EXPECT_THAT([&] { load<Value>(Family::Text, archive); }, refusesNesting);
}

TEST(QvmID, TravelsAsItsNumber) {
    EXPECT_EQ(save(Family::Binary, BlessedQvmID), "\0\1\0\0\0"s + "\1\0\0\0\0\0\0\0"s);
    EXPECT_THAT(save(Family::Xml, BlessedQvmID), testing::HasSubstr("<QvmID>1</QvmID>"));
}

TEST(ContextRegistry, AnswersFromTheActiveInstanceOrElseTheDefaults) {
    using namespace ContextRegistry;
    EXPECT_EQ(getQcrID(), QcrID(-3));
    EXPECT_EQ(getQvmID(), QvmID(0));

    setDefaultIDs(QcrID(7), QvmID(42));
    EXPECT_EQ(getQvmID(), QvmID(42));
    EXPECT_TRUE(getQcrIDIfQcrActive() == QcrID(7));
    EXPECT_FALSE(getActiveQvmID());

    Context context;
    const ScopedActivation active(context);
    EXPECT_FALSE(getQcrIDIfQcrActive());
    EXPECT_THROW(getQvmID(), std::logic_error);
    setIDs(QcrID(5), QvmID(9));
    EXPECT_EQ(getQcrID(), QcrID(5));
    EXPECT_TRUE(getActiveQvmID() == QvmID(9));

    EXPECT_EQ(getEffectiveQcrID(GroundQcrID), UndefinedQcrID);
    EXPECT_EQ(getEffectiveQcrID(BlessedQcrID), BlessedQcrID);
    setDefaultIDs(UndefinedQcrID, UndefinedQvmID);
}

TEST(RequestIdAdapter, TakesTheCurrentIdOfItsOwnContext) {
    using cmddistributor::RequestIdAdapter;
    const RequestIdAdapter::IDType id;
    RequestIdAdapter::setRequestId(id);
    EXPECT_TRUE(RequestIdAdapter().getRequestId().isNull());

    Context context;
    const ScopedActivation active(context);
    RequestIdAdapter::setRequestId(id);
    const RequestIdAdapter stamped;

    Context other;
    const ScopedActivation otherActive(other);
    EXPECT_TRUE(RequestIdAdapter().getRequestId().isNull());
    EXPECT_EQ(roundTrip(Family::Xml, stamped).getRequestId(), id);
}

TEST(WhenToDequeue, NamesConvertBothWaysAndNothingElseDoes) {
    using namespace kxutil::cmddistributor::WhenToDequeue;
    using testing::StrEq;
    using testing::ThrowsMessage;
    EXPECT_EQ(toString(DEQUEUE_AT_NON_DEBUG_PROMPT), "DEQUEUE_AT_NON_DEBUG_PROMPT");
    for (int mode = DEQUEUE_UNKNOWN; mode <= DEQUEUE_AT_BOOTSTRAP; ++mode) {
        EXPECT_EQ(toWhenToDequeue(toString(WhenToDequeue(mode))), mode);
    }
    EXPECT_THAT([] { toString(WhenToDequeue(-1)); },
                ThrowsMessage<std::invalid_argument>(StrEq("dequeueMode: -1 is invalid")));
    EXPECT_THAT(
        [] { toWhenToDequeue("dequeue_at_ppe"); },
        ThrowsMessage<std::invalid_argument>(StrEq("dequeueMode: dequeue_at_ppe is invalid")));
}

}  // namespace
