/*
 * Covers sinks at the level below the command window: how a sink follows a change of its buffer,
 * how traits are set and read back, and how a forwarding sink turns writes into events. A
 * forwarding sink collects text and publishes it when a batch is exceeded, on synchronisation or
 * deactivation, and when it is destroyed. The tests listen through a subscriber in the fixture. A
 * manager whose publishing can be made to fail shows what happens to the collected text in
 * between.
 */
#include <sstream>
#include <stdexcept>

#include <gmock/gmock.h>

#include "TextFixtures.hpp"
#include "kxutil/io/ForwardingSink.hpp"
#include "kxutil/io/TextEvents.hpp"

namespace kxutil::io {
namespace {

using foundation::msg_svc::exchange::IDType;
using support::RecordingBuffer;
using support::recordingSink;
using testing::ElementsAre;

// Makes the members that switch buffers callable from the test.
struct SwitchingSink : KXSink {
    SwitchingSink() = default;
    using KXSink::restoreInitialBuffers;
    using KXSink::setUnicodeOutStreamBuffer;
};

TEST(Sink, NarrowTextFollowsTheCurrentBuffer) {
    const auto first = boost::make_shared<RecordingBuffer>();
    const auto second = boost::make_shared<RecordingBuffer>();
    SwitchingSink sink;
    // Deactivating a sink that has no buffer yet must do no harm, and such a sink doesn't count as
    // using its initial buffers.
    sink.deactivate();
    EXPECT_FALSE(sink.usingInitialBuffers());

    // The first buffer ever set becomes the initial one. Each later call returns the buffer it
    // replaces, and restoring goes back to this first one.
    EXPECT_EQ(sink.setUnicodeOutStreamBuffer(first), nullptr);
    EXPECT_TRUE(sink.usingInitialBuffers());
    sink.getOutStreamBuffer()->sputn("é", 2);

    EXPECT_EQ(sink.setUnicodeOutStreamBuffer(second), first);
    EXPECT_FALSE(sink.usingInitialBuffers());
    sink.getOutStreamBuffer()->sputn("😀", 4);
    // Only the buffer in use is flushed, so the counts at the end are 0 for the first and 1 for
    // the second.
    sink.deactivate();

    EXPECT_EQ(sink.restoreInitialBuffers(), second);
    EXPECT_TRUE(sink.usingInitialBuffers());
    sink.getOutStreamBuffer()->sputc('!');

    EXPECT_EQ(first->text(), u"é!");
    EXPECT_EQ(second->text(), u"😀");
    EXPECT_EQ(first->flushes(), 0);
    EXPECT_EQ(second->flushes(), 1);
}

TEST(Sink, TheDiscardingSinkAcceptsEverything) {
    const auto sink = boost::make_shared<KXNoOutputSink>();
    // The middle unit has the same value as eof() for char16_t. It must be counted as text and not
    // taken for a failure, hence 3.
    EXPECT_EQ(write(*sink, u"a\xFFFFz"), 3);
    EXPECT_EQ(sink->getOutStreamBuffer()->sputn("abc", 3), 3);
    EXPECT_EQ(SinkTraits(sink), SinkTraits());
}

TEST(SinkTraits, EachFlagSetsItsOwnTraitAndSurvivesASnapshot) {
    // The names stand in the order of the flags, and the loop finds a flag's own name by its
    // distance from the first. A new flag needs its name at the same position.
    const std::vector<std::string> names{"more",  "links", "displayformatting",
                                         "diary", "echo",  "logging"};
    for (int flag = SinkTraits::SUPPORTS_MORE; flag <= SinkTraits::USE_LOGGING; ++flag) {
        const SinkTraits traits{static_cast<SinkTraits::TraitFlags>(flag)};
        const std::string& own = names[flag - SinkTraits::SUPPORTS_MORE];
        std::string expected;
        for (const std::string& name : names) {
            expected += name + (name == own ? ": true\n" : ": false\n");
        }
        EXPECT_EQ((std::ostringstream() << traits).str(), expected);
        EXPECT_NE(traits, SinkTraits());
        // Traits are read back from two kinds of sink, each built with a single flag, so a trait
        // that a sink fails to report or mixes up with another shows at once.
        EXPECT_EQ(SinkTraits(recordingSink(traits)), traits);
        EXPECT_EQ(SinkTraits(boost::make_shared<ForwardingSinkProxy>(IDType(), OUTPUT, traits,
                                                                     nullptr, nullptr)),
                  traits);
    }
    // A null sink is allowed and has no traits.
    EXPECT_EQ(SinkTraits(boost::shared_ptr<KXSink>()), SinkTraits());
}

/// The session's manager, behind a switch that makes publishing fail.
class FailingEventMgr : public foundation::msg_svc::eventmgr::EventMgr {
public:
    bool failing = true;

    void publish(const foundation::msg_svc::eventmgr::EventPtr& event,
                 foundation::msg_svc::eventmgr::PublishMode mode) override {
        if (failing) {
            throw std::runtime_error("cannot publish");
        }
        // Once the switch is off, events take the normal way through the session and so reach the
        // fixture's subscriber.
        session_->publish(event, mode);
    }
    foundation::msg_svc::eventmgr::EmID getEmID() const noexcept override {
        return session_->getEmID();
    }
    void flush() override {}

private:
    // No connection is handed out here, since the tests listen elsewhere and use this manager for
    // publishing only.
    std::unique_ptr<foundation::msg_svc::eventmgr::Connection> subscribeToTags(
        std::vector<std::u16string>, Handler, StackTrace) override {
        return nullptr;
    }
    std::unique_ptr<foundation::msg_svc::eventmgr::WatchToken> watchTags(
        foundation::msg_svc::eventmgr::Tags) override {
        return nullptr;
    }

    eventmgr::EventMgrPtr session_ = eventmgr::createLocalEventMgr();
};

class ForwardingSink : public testing::Test {
protected:
    boost::shared_ptr<ForwardingSinkProxy> sinkOn(const eventmgr::EventMgrPtr& manager) const {
        return boost::make_shared<ForwardingSinkProxy>(requestId, ERROR, SinkTraits(), manager,
                                                       nullptr);
    }

    const IDType requestId;
    const eventmgr::EventMgrPtr session = eventmgr::createLocalEventMgr();
    Subscriber<TextBaseEvent> caller;
};

TEST_F(ForwardingSink, PublishesFullBatchesAndNeverSplitsAWrite) {
    const auto sink = sinkOn(session);
    const std::u16string batch(ForwardingSinkBuffer::kBatchSize, u'a');
    write(*sink, batch);
    // A batch that is exactly full still waits. One more unit sends it, and that unit travels in
    // the same event.
    EXPECT_EQ(sink->getBufferSize(), batch.size());
    // The result 0 is the character written, a null character, and not a sign of failure.
    EXPECT_EQ(sink->getUnicodeOutStreamBuffer()->sputc(u'\0'), 0);
    EXPECT_EQ(sink->getBufferSize(), 0);

    const std::u16string large(20000, u'b');
    // A write larger than a batch is published whole, as one event of 20000 units.
    EXPECT_EQ(write(*sink, large), 20000);
    EXPECT_THAT(caller.texts, ElementsAre(batch + u'\0', large));
}

// The second deactivation finds nothing and publishes no empty event. "two" is published by the
// destructor, which is why the sink is reset before the check.
TEST_F(ForwardingSink, PublishesTheRestOnDeactivationAndAtItsEnd) {
    auto sink = sinkOn(session);
    write(*sink, u"one");
    sink->deactivate();
    sink->deactivate();
    write(*sink, u"two");
    sink.reset();

    EXPECT_THAT(caller.texts, ElementsAre(u"one", u"two"));
    EXPECT_THAT(caller.streams, testing::Each(ERROR));
    EXPECT_THAT(caller.requestIds, testing::Each(requestId));
}

TEST_F(ForwardingSink, KeepsItsTextWithoutAnEventManager) {
    const auto sink = sinkOn(nullptr);
    // With nothing collected there is nothing to publish, so synchronising succeeds even without a
    // manager. With text it reports -1 and keeps all 9000 units, though they exceed a batch.
    EXPECT_EQ(sink->getUnicodeOutStreamBuffer()->pubsync(), 0);
    EXPECT_EQ(write(*sink, std::u16string(9000, u'a')), 9000);
    EXPECT_EQ(sink->getUnicodeOutStreamBuffer()->pubsync(), -1);
    EXPECT_EQ(sink->getBufferSize(), 9000);
}

TEST_F(ForwardingSink, TextOutlastsAFailedPublication) {
    const auto manager = boost::make_shared<FailingEventMgr>();
    auto sink = sinkOn(manager);
    // The window writes into the forwarding sink, so a failed publication has to travel from the
    // manager through sink and window to the caller.
    ActiveCmdWinSinkBufferProxy window(OUTPUT, boost::make_shared<CmdWinSinkHolder>(sink, nullptr));

    write(window, u"one ");
    EXPECT_THROW(sink->deactivate(), std::runtime_error);
    write(window, u"two");
    EXPECT_THROW(window.pubsync(), std::runtime_error);
    manager->failing = false;
    EXPECT_EQ(window.pubsync(), 0);
    // Both failed attempts left the text in place and in order, so it arrives as a single event
    // and nothing is repeated.
    EXPECT_THAT(caller.texts, ElementsAre(u"one two"));

    manager->failing = true;
    // The temporary sink dies at the end of this statement with text still unpublished. An
    // exception leaving its destructor would end the program.
    write(*sinkOn(manager), u"a destructor throws nothing");
}

TEST_F(ForwardingSink, CopiesToDiaryAndLogOnlyWithTheExtension) {
    struct CopyingSink : ForwardingSinkProxy {
        // The leading tag selects the constructor that honours the diary and log traits. There is
        // no event manager here, so copying doesn't depend on publishing.
        explicit CopyingSink(const SinkTraits& traits)
            : ForwardingSinkProxy(COPY_TO_DIARY_AND_LOG, {}, OUTPUT, traits, nullptr, nullptr) {}
    };
    RecordedTranscripts copies;

    // This sink has both traits but was built without the tag, so "plain" appears in neither
    // transcript.
    write(ForwardingSinkProxy(requestId, OUTPUT, {SinkTraits::USE_DIARY, SinkTraits::USE_LOGGING},
                              session, nullptr),
          u"plain");
    write(CopyingSink({SinkTraits::USE_DIARY}), u"diary");
    write(CopyingSink({SinkTraits::USE_LOGGING}), u"log");

    EXPECT_EQ(copies.diary.text(), u"diary");
    EXPECT_EQ(copies.log.text(), u"log");
}

TEST_F(ForwardingSink, AMovedBufferPublishesItsTextOnce) {
    ForwardingSinkBuffer source(requestId, OUTPUT, session, nullptr, false, false);
    write(source, u"text");
    ForwardingSinkBuffer target(std::move(source));
    // The moved-from buffer is empty but usable. If it had kept the text, this call would publish
    // it and the next would publish it again.
    source.pubsync();  // NOLINT(bugprone-use-after-move): it stays usable
    target.pubsync();
    EXPECT_THAT(caller.texts, ElementsAre(u"text"));
}

}  // namespace
}  // namespace kxutil::io
