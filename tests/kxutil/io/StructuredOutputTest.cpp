/*
 * Tests structured output from rendering to delivery. An event renders its text on demand, a
 * callback table picks a handler by the event's class tags, and a routing table maps tags to
 * receivers for the active instance. A small event class with a replaceable renderer stands in for
 * real output, which lets the tests count renderings and make them fail. The last test covers a
 * process flag whose value can't change once it has been read.
 */
#include "kxutil/io/StructuredOutput.hpp"

#include <atomic>
#include <stdexcept>
#include <thread>

#include <gmock/gmock.h>

#include "foundation/feature/Feature.hpp"
#include "foundation/usm/Context.hpp"
#include "kxutil/events/EventMgr.hpp"
#include "support/Archives.hpp"

namespace kxutil::io {
namespace {

using foundation::msg_svc::exchange::IDType;
using testing::IsEmpty;
using testing::Pair;
using testing::UnorderedElementsAre;

class TableEvent : public StructuredOutputEvent {
public:
    using Traits = EventTraits<TableEvent, StructuredOutputEvent, "demo::TableEvent">;

    explicit TableEvent(FallbackStreamType fallback = FallbackStreamType::NONE)
        : StructuredOutputEvent(fallback, makeTypeInformation<TableEvent>()) {}
    TableEvent* clone() const override { return new TableEvent(*this); }

    // Tests replace this to observe rendering. It is copied with the event but not archived, so a
    // loaded event has the default renderer again.
    std::function<std::u16string()> render = [] { return u"table"; };

private:
    friend class boost::serialization::access;

    std::u16string renderText() const override { return render(); }

    template <class Archive>
    void serialize(Archive& archive, unsigned /*version*/) {
        foundation::serialization::field(
            archive, "base", foundation::serialization::base_object<StructuredOutputEvent>(*this));
    }
};

const std::u16string kTable = u"demo::TableEvent";
const std::u16string kAnyOutput = u"kxutil::io::StructuredOutputEvent";

TEST(StructuredOutputEvent, RendersOnceUnlessThatFailsAndAgainInACopy) {
    std::atomic<int> attempts = 0;
    TableEvent event;
    EXPECT_TRUE(event.getId().isNull());
    event.setId({1, 2});
    // The first attempt throws, and a failure must not be remembered as the text.
    event.render = [&] { return ++attempts == 1 ? throw std::runtime_error("not yet") : u"table"; };

    EXPECT_THROW(event.toString(), std::runtime_error);
    {
        // Two threads ask at once, yet only one rendering may follow, which brings the count to 2.
        // The enclosing block joins both before the count is read.
        const auto read = [&] { EXPECT_EQ(event.toString(), u"table"); };
        const std::jthread first(read);
        const std::jthread second(read);
    }
    EXPECT_EQ(attempts, 2);

    // A copy takes over the identifier but not the rendered text, so it renders for itself and the
    // count becomes 3.
    const std::unique_ptr<TableEvent> copy(event.clone());
    EXPECT_EQ(copy->toString(), u"table");
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(copy->getId(), IDType(1, 2));
}

TEST(StructuredOutputEvent, AConcreteEventTravelsWithItsReceiverAndFallback) {
    TableEvent event(FallbackStreamType::ERROR);
    event.setId({1, 2});
    for (const support::Family family : support::kFamilies) {
        SCOPED_TRACE(family);
        // The target starts with a null identifier and no fallback, so both values can only have
        // come from the archive.
        TableEvent loaded;
        support::loadInto(family, support::save(family, event), loaded);
        EXPECT_EQ(loaded.getId(), IDType(1, 2));
        EXPECT_EQ(loaded.getFallbackStreamType(), FallbackStreamType::ERROR);
    }
    EXPECT_THAT(support::save(support::Family::Xml, event),
                testing::ContainsRegex("<StructuredOutputEvent.*<streamType>1<.*<id>"));
}

TEST(StructuredOutputCallbacks, TheMostDerivedClassWinsAndRunsOutsideTheLock) {
    const TableEvent event;
    std::string calls;
    StructuredOutputCallbacks callbacks;
    callbacks.set(u"demo::OtherEvent", [&](auto&) { calls += "other "; });
    EXPECT_FALSE(callbacks.execute(event));

    // The handler for the base class runs while the table has no entry for the concrete one. It
    // registers that entry from inside the call, which would block if the table's lock were held
    // during the call.
    callbacks.set(kAnyOutput, [&](auto&) {
        calls += "any ";
        callbacks.set(kTable, [&](auto&) {
            // The running handler replaces itself and then still uses its captures, so the table
            // must keep the callable alive until the call returns.
            callbacks.set(kTable, nullptr);
            calls += "table";
        });
    });
    EXPECT_TRUE(callbacks.execute(event));
    EXPECT_TRUE(callbacks.execute(event));
    // A null handler remains an entry. It wins over the base class handler and throws when called,
    // and its tag is still listed below.
    EXPECT_THROW(callbacks.execute(event), std::bad_function_call);
    EXPECT_EQ(calls, "any table");
    EXPECT_THAT(callbacks.getEventTags(),
                UnorderedElementsAre(u"demo::OtherEvent", kAnyOutput, kTable));
}

TEST(StructuredOutputCallbacks, CopiesAreIndependentAndMovesEmptyTheSource) {
    StructuredOutputCallbacks first;
    // Only the tags matter here, so null handlers will do.
    first.set(kTable, nullptr);
    StructuredOutputCallbacks second(first);
    second.set(kAnyOutput, nullptr);
    EXPECT_THAT(first.getEventTags(), UnorderedElementsAre(kTable));

    first = std::move(second);
    EXPECT_THAT(second.get(), IsEmpty());  // NOLINT(bugprone-use-after-move): it is left empty
    second = first;
    EXPECT_THAT(second.getEventTags(), UnorderedElementsAre(kTable, kAnyOutput));
}

TEST(Routing, EachInstanceHasATableThatRedirectionsLeaveAsTheyFoundIt) {
    const IDType caller;
    const IDType capture;
    foundation::usm::Context context;
    const foundation::usm::ScopedActivation active(context);
    routing::addTag(u"stale", caller);
    // Replacing drops the stale tag as well, as the final check of the table shows.
    routing::replaceAllTags({{kTable, caller}});

    const auto session = eventmgr::createLocalEventMgr();
    const auto watch = session->watchSubscriptions<TableEvent>();
    {
        // This redirection owns the subscription passed to it, which lasts as long as the
        // redirection does.
        const ScopedStructuredOutputRedirection routed(kTable, capture,
                                                       session->subscribe<TableEvent>([] {}));
        const ScopedStructuredOutputRedirection unrouted(kAnyOutput, capture);
        EXPECT_EQ(routing::getStructuredOutputID(kTable), capture);
        EXPECT_EQ(routing::getStructuredOutputID(kAnyOutput), capture);
        EXPECT_TRUE(watch->hasSubscriptions());

        foundation::usm::Context other;
        const foundation::usm::ScopedActivation otherActive(other);
        // The second instance starts with an empty table, so the route set for the first isn't
        // visible in it.
        EXPECT_EQ(routing::getStructuredOutputID(kTable), std::nullopt);
    }
    // The tag that had a receiver gets it back, and the one that had none is removed and not left
    // with an empty entry.
    EXPECT_THAT(routing::getAllTags(), UnorderedElementsAre(Pair(kTable, caller)));
    EXPECT_FALSE(watch->hasSubscriptions());
}

TEST(RichCommandWindowFeature, IsFixedByTheFirstQuestion) {
    namespace flags = foundation::feature::management::process;
    flags::set("RichCommandWindow", 1);
    EXPECT_TRUE(isRichCommandWindowFeatureEnabled());
    // After the first question the same value may be set again, but a different one is refused and
    // the answer stays.
    flags::set("RichCommandWindow", 1);
    EXPECT_THROW(flags::set("RichCommandWindow", 0), std::logic_error);
    EXPECT_TRUE(isRichCommandWindowFeatureEnabled());
}

}  // namespace
}  // namespace kxutil::io
