/*
 * Exercises the command window's text path: a write enters a window buffer, passes the paging
 * hook, and reaches the current sink, with copies for diary, log and event subscribers. The buffer
 * fixture gives each test its own holder, starting without sinks, so a test decides when one
 * appears and what waited for it. The instance fixture goes through proxies instead, which find
 * their buffer by the instance active on the calling thread. The last tests run several threads
 * against one unlocked target. Synchronisation matters throughout: it flushes, delivers waiting
 * text and makes a buffer notice subscribers that came or went.
 */
#include <algorithm>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <gmock/gmock.h>

#include "TextFixtures.hpp"
#include "foundation/usm/Context.hpp"
#include "kxutil/io/ActiveCmdWinSinkProxy.hpp"
#include "kxutil/io/SinkTextEventBuffer.hpp"
#include "kxutil/io/TextEvents.hpp"
#include "support/LogCapture.hpp"
#include "util/HotLinks.hpp"

namespace kxutil::io {
namespace {

using foundation::msg_svc::exchange::IDType;
using support::recordingSink;
using testing::ElementsAre;
using testing::IsEmpty;

// The tests expect a proxy to report exactly these traits while its stream has no sink. Paging and
// hot links are absent from the list.
const SinkTraits kTraitsWithoutSink{SinkTraits::NEEDS_FORMATTING_FOR_DISPLAY, SinkTraits::USE_DIARY,
                                    SinkTraits::USE_ECHO, SinkTraits::USE_LOGGING};

boost::shared_ptr<KXSink> proxyFor(StreamTypeEnum type) {
    return ActiveCmdWinSinkProxy::getInstance(type, nullptr);
}

/// A paging hook that runs `before` and then the default one, for its lifetime.
class ScopedPagingHook {
public:
    // The lambda captures nothing and reaches the callable through a static member. Two live hooks
    // would therefore share the later callable, and the first destructor to run would restore the
    // default for both, so hooks must follow one another and not overlap.
    explicit ScopedPagingHook(std::function<void(std::u16string_view)> before) {
        before_ = std::move(before);
        SetSendIfMoreAllows::set(
            [](const char16_t* text, std::streamsize count, const boost::shared_ptr<KXSink>& sink) {
                // If this call throws, the default is not reached and the text is not sent.
                before_({text, text + count});
                return sendIfMoreAllowsDefault(text, count, sink);
            });
    }
    ~ScopedPagingHook() { SetSendIfMoreAllows::set(nullptr); }

private:
    static inline std::function<void(std::u16string_view)> before_;
};

class WindowBuffer : public testing::Test {
protected:
    RecordedTranscripts copies;
    // The sink has the traits that hold without a sink, so text is copied to diary and log in the
    // same way before and after a test installs it.
    const boost::shared_ptr<support::RecordingSink> sink = recordingSink(kTraitsWithoutSink);
    const boost::shared_ptr<CmdWinSinkHolder> holder =
        boost::make_shared<CmdWinSinkHolder>(nullptr, nullptr);
    ActiveCmdWinSinkBufferProxy window{OUTPUT, holder};
};

TEST_F(WindowBuffer, TheSinksTraitsChooseTheCopies) {
    const Subscriber<SinkTextEvent> subscriber;
    // A buffer notices subscribers only when it synchronises. Without this call, the absence of
    // "diary " from the events could come from an unnoticed subscriber and not from the traits.
    window.pubsync();

    const std::pair<std::u16string, SinkTraits> cases[] = {
        {u"neither ", {SinkTraits::SUPPORTS_MORE, SinkTraits::USE_ECHO}},
        {u"diary ", {SinkTraits::USE_DIARY}},
        {u"log ", {SinkTraits::USE_LOGGING}},
        {u"both ", {SinkTraits::USE_DIARY, SinkTraits::USE_LOGGING}},
    };
    // A write alone leaves the sink clean. The first synchronisation flushes it and marks it
    // dirty, and the second finds nothing new, which is why one flush is expected after two calls.
    for (const auto& [text, traits] : cases) {
        const auto current = recordingSink(traits);
        holder->setSink(OUTPUT, current);
        EXPECT_EQ(write(window, text), std::ssize(text));
        EXPECT_FALSE(current->isDirty());
        EXPECT_EQ(window.pubsync(), 0);
        EXPECT_EQ(window.pubsync(), 0);
        EXPECT_EQ(current->text(), text);
        EXPECT_EQ(current->flushes(), 1);
        EXPECT_TRUE(current->isDirty());
    }
    // Without a sink the text still goes to diary, log and subscribers. That makes three texts for
    // each of them: the diary gets "diary ", "both " and "sinkless", and the log and the
    // subscriber get "log ", "both " and "sinkless".
    holder->setSink(OUTPUT, nullptr);
    write(window, u"sinkless");
    window.pubsync();

    EXPECT_EQ(copies.diary.text(), u"diary both sinkless");
    EXPECT_EQ(copies.log.text(), u"log both sinkless");
    EXPECT_THAT(subscriber.texts, ElementsAre(u"log ", u"both ", u"sinkless"));
    EXPECT_EQ(copies.diary.flushes(), 3);
    EXPECT_EQ(copies.log.flushes(), 3);
}

// Text written without a sink is accepted in full and kept. The first write after a sink arrives
// sends "abc" through the hook as a call of its own, then "de". The log ends as "abcdef" and not
// "abcabcdef", because late delivery to a sink makes no second copy.
TEST_F(WindowBuffer, PendingTextGoesOnceThroughTheHookAheadOfTheNextWrite) {
    Texts paged;
    const ScopedPagingHook hook([&](std::u16string_view text) { paged.emplace_back(text); });
    EXPECT_EQ(write(window, u"abc"), 3);
    window.pubsync();

    holder->setSink(OUTPUT, sink);
    EXPECT_EQ(write(window, u"de"), 2);
    // A single character passes the hook too, as a text of length one.
    window.sputc(u'f');
    window.pubsync();

    EXPECT_THAT(paged, ElementsAre(u"abc", u"de", u"f"));
    EXPECT_EQ(sink->text(), u"abcdef");
    EXPECT_EQ(copies.log.text(), u"abcdef");
    EXPECT_EQ(copies.diary.text(), u"abcdef");
}

// Synchronising without a sink succeeds and keeps the text. Once there is a sink, synchronising
// hands the text straight to it, so any call of the hook is a failure here, and the second call
// must not deliver "abc" again.
TEST_F(WindowBuffer, SynchronisingDeliversPendingTextPastTheHook) {
    const ScopedPagingHook hook([](std::u16string_view) { ADD_FAILURE() << "paged"; });
    write(window, u"abc");
    EXPECT_EQ(window.pubsync(), 0);

    holder->setSink(OUTPUT, sink);
    window.pubsync();
    window.pubsync();
    EXPECT_EQ(sink->text(), u"abc");
    EXPECT_TRUE(sink->isDirty());
}

TEST_F(WindowBuffer, PendingTextOutlastsAHookThatThrowsAndIsNotRepeatedByOneThatWrites) {
    write(window, u"early ");
    holder->setSink(OUTPUT, sink);
    {
        const ScopedPagingHook hook([](std::u16string_view) { throw std::runtime_error("quit"); });
        // The hook meets "early " first and throws, so "refused" is never taken in. "early " goes
        // back to waiting, while the refused text is gone for good, as the final sink text shows.
        EXPECT_THROW(write(window, u"refused"), std::runtime_error);
    }
    const ScopedPagingHook hook([&](std::u16string_view text) {
        // The nested write comes back into this hook with its own text, so the comparison is what
        // ends the recursion. "early " must already be off the waiting list at this point, or the
        // nested write would send it a second time. The nested text lands first because the
        // default hook runs only after this callable returns.
        if (text == u"early ") {
            write(window, u"--more-- ");
        }
    });
    write(window, u"late");
    EXPECT_EQ(sink->text(), u"--more-- early late");
}

TEST_F(WindowBuffer, TheHooksCountIsTheResultOfTheWrite) {
    holder->setSink(OUTPUT, sink);
    // A hook that takes nothing makes sputn return 0 and sputc return eof. The withheld text is
    // not kept for later either: only "y" reaches the sink. This hook has no guard object, so it
    // is taken off by hand below.
    SetSendIfMoreAllows::set([](const char16_t*, std::streamsize,
                                const boost::shared_ptr<KXSink>&) { return std::streamsize{0}; });
    EXPECT_EQ(write(window, u"withheld"), 0);
    EXPECT_EQ(window.sputc(u'x'), std::char_traits<char16_t>::eof());

    SetSendIfMoreAllows::set(nullptr);
    EXPECT_EQ(window.sputc(u'y'), u'y');
    // A negative count is handed back unchanged and writes nothing.
    EXPECT_EQ(window.sputn(u"z", -1), -1);
    EXPECT_EQ(sink->text(), u"y");
}

// "unseen " is written before the buffer has noticed the subscriber, so it waits for a sink. "seen
// " goes to the subscriber and thereby counts as delivered, so it doesn't wait. After the
// disconnection one more synchronisation is needed before "kept" waits again, and the sink finally
// gets "unseen kept".
TEST_F(WindowBuffer, SubscribersCountFromTheNextSynchronisationAndEndTheWaiting) {
    Subscriber<SinkTextEvent> subscriber;
    write(window, u"unseen ");
    window.pubsync();
    write(window, u"seen ");
    window.pubsync();
    subscriber.connection.reset();
    window.pubsync();
    write(window, u"kept");

    holder->setSink(OUTPUT, sink);
    window.pubsync();
    EXPECT_THAT(subscriber.texts, ElementsAre(u"seen "));
    EXPECT_EQ(sink->text(), u"unseen kept");
}

TEST_F(WindowBuffer, QueuedChangesRunInOrderBeforeTheSinkIsUsed) {
    std::string order;
    holder->addDeferredSinkUpdate([&] {
        order += 'a';
        // A change queued by a running change goes to the end of the queue, behind the null entry
        // and 'b', which gives "abc" and not "acb".
        holder->addDeferredSinkUpdate([&] { order += 'c'; });
        throw std::runtime_error("failed change");
    });
    holder->addDeferredSinkUpdate(nullptr);
    holder->addDeferredSinkUpdate([&] {
        order += 'b';
        holder->setSink(OUTPUT, sink);
    });

    // The exception reaches the writer and its text is dropped. The failed change is used up,
    // while those behind it stay queued for the next write, which skips the null one and lets 'b'
    // install the sink before the text is sent.
    EXPECT_THROW(write(window, u"refused"), std::runtime_error);
    EXPECT_EQ(order, "a");
    write(window, u"text");
    EXPECT_EQ(order, "abc");
    EXPECT_EQ(sink->text(), u"text");
}

TEST_F(WindowBuffer, NoTextIsLostWhileAnotherThreadReplacesTheSink) {
    constexpr int kRounds = 2000;
    const auto other = recordingSink();
    holder->setSink(OUTPUT, sink);
    // Each round installs one sink directly and queues a change back to the other, so the writer
    // meets both ways of replacing a sink. How the characters divide between the two varies from
    // run to run; only their sum, 2000, is fixed.
    std::jthread replacer([&] {
        for (int i = 0; i < kRounds; ++i) {
            holder->setSink(OUTPUT, other);
            holder->addDeferredSinkUpdate([&] { holder->setSink(OUTPUT, sink); });
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        window.sputc(u'x');
    }
    // Joining here, and not at the end of the scope, keeps the replacer from running while the
    // texts are counted.
    replacer.join();
    EXPECT_EQ(sink->text().size() + other->text().size(), kRounds);
}

TEST_F(WindowBuffer, AnEmptyTextFlushesTheLogButNotTheDiary) {
    ActiveCmdWinSinkBufferProxy::logDiary(u"", 0, true);
    ActiveCmdWinSinkBufferProxy::logLog(u"", 0, true);
    EXPECT_EQ(copies.diary.flushes(), 0);
    EXPECT_EQ(copies.log.flushes(), 1);
}

// The 5000 single units and the "!" form one run and arrive as one event of 5001 units. The next
// 5000 units form the second event, so a write isn't split across events. "small" stays in the
// buffer until it is synchronised, and a further synchronisation publishes no empty event.
TEST(TextEventBuffer, PublishesWhenARunOutgrowsItsStorageAndThenStartsAfresh) {
    const Subscriber<SinkTextEvent> subscriber;
    SinkTextEventBuffer buffer(ERROR);
    const std::u16string large(5000, u'a');
    std::ranges::for_each(large, [&](char16_t unit) { buffer.sputc(unit); });
    EXPECT_THAT(subscriber.texts, IsEmpty());

    write(buffer, u"!");
    write(buffer, large);
    write(buffer, u"small");
    EXPECT_THAT(subscriber.texts, ElementsAre(large + u"!", large));

    buffer.pubsync();
    buffer.pubsync();
    EXPECT_THAT(subscriber.texts, ElementsAre(large + u"!", large, u"small"));
    EXPECT_THAT(subscriber.streams, testing::Each(ERROR));
}

TEST(TextEventBuffer, KeepsWhatASubscriberWrites) {
    const Subscriber<SinkTextEvent> subscriber;
    SinkTextEventBuffer buffer(OUTPUT);
    // This handler writes into the buffer that is publishing at that moment. The answer must be
    // neither lost nor mixed into "question", so it comes out with the second synchronisation.
    // That one triggers another answer, which is still in the buffer when the texts are checked.
    const auto answering = eventmgr::createLocalEventMgr()->subscribe<SinkTextEvent>(
        [&] { write(buffer, u"answer"); });
    write(buffer, u"question");
    buffer.pubsync();
    buffer.pubsync();
    EXPECT_THAT(subscriber.texts, ElementsAre(u"question", u"answer"));
}

class InstanceWindow : public testing::Test {
protected:
    // The context is declared before its activation so that it is destroyed after it.
    foundation::usm::Context context;
    foundation::usm::ScopedActivation active{context};
};

TEST_F(InstanceWindow, ProxiesShareOneBufferForEachInstanceAndClassOfStream) {
    const auto bufferOf = [](StreamTypeEnum type) {
        return KXSink::UnicodeBufferPtr(proxyFor(type)->getUnicodeOutStreamBuffer());
    };
    const auto output = bufferOf(OUTPUT);
    EXPECT_EQ(bufferOf(OUTPUT), output);
    // The generic stream has no buffer of its own and shares the one for errors.
    EXPECT_EQ(bufferOf(GENERIC_STREAM), bufferOf(ERROR));
    EXPECT_NE(bufferOf(ERROR), output);

    foundation::usm::Context other;
    const foundation::usm::ScopedActivation otherActive(other);
    EXPECT_NE(bufferOf(OUTPUT), output);
}

// A null holder passed earlier doesn't block a later one until the stream is really used.
// Deactivating isn't a use, so output adopts the holder and "out" arrives. Asking for the diary is
// a use, so the error stream has settled without this holder and "err" doesn't reach its sink.
TEST_F(InstanceWindow, OnlyTheFirstUserOfAStreamBringsItsHolder) {
    const auto out = recordingSink();
    const auto err = recordingSink();
    const auto holder = boost::make_shared<CmdWinSinkHolder>(out, err);
    proxyFor(OUTPUT)->deactivate();  // no use
    proxyFor(ERROR)->useDiary();     // a use

    write(*ActiveCmdWinSinkProxy::getInstance(OUTPUT, holder), u"out");
    write(*ActiveCmdWinSinkProxy::getInstance(ERROR, holder), u"err");
    EXPECT_EQ(out->text(), u"out");
    EXPECT_EQ(err->text(), u"");
}

TEST_F(InstanceWindow, AProxyAnswersForTheSinkOfTheMoment) {
    const auto proxy = proxyFor(GENERIC_STREAM);
    // With no sink there is nothing to mark, so the call has no effect.
    proxy->setDirty(true);
    EXPECT_FALSE(proxy->isDirty());
    EXPECT_EQ(SinkTraits(proxy), kTraitsWithoutSink);

    for (int flag = SinkTraits::SUPPORTS_MORE; flag <= SinkTraits::USE_LOGGING; ++flag) {
        const SinkTraits traits{static_cast<SinkTraits::TraitFlags>(flag)};
        const auto sink = recordingSink(traits);
        // Redirecting the error stream is enough, because the generic proxy under test shares its
        // buffer.
        const ScopedCmdWinSink redirection(ERROR, sink);
        EXPECT_EQ(SinkTraits(proxy), traits);
        EXPECT_EQ(utGetHotLinks(), traits.supportsHotlinks());
        proxy->setDirty(true);
        EXPECT_TRUE(sink->isDirty() && proxy->isDirty());

        // The new thread has no active instance, so the same proxy reports the traits without a
        // sink there. The temporary is joined at the end of this statement, while the redirection
        // still stands.
        std::jthread([&] { EXPECT_EQ(SinkTraits(proxy), kTraitsWithoutSink); });
    }
}

TEST_F(InstanceWindow, RedirectionsNestAndAProxyStandsForTheSinkThatIsThere) {
    const auto outer = recordingSink();
    const auto inner = recordingSink();
    const auto window = proxyFor(OUTPUT);
    const ScopedCmdWinSink toOuter(OUTPUT, outer);
    {
        const ScopedCmdWinSink toInner(OUTPUT, inner);
        // Installing the window's own proxy as its sink must resolve to the inner sink. If the
        // proxy itself were stored, a write would come back to the same window without end.
        const ScopedCmdWinSink toItself(OUTPUT, proxyFor(OUTPUT));
        // The two bytes are one character in UTF-8 and reach the sink as one UTF-16 unit.
        window->getOutStreamBuffer()->sputn("é", 2);
        window->deactivate();
    }
    write(*window, u"after");
    EXPECT_EQ(inner->text(), u"é");
    EXPECT_EQ(inner->flushes(), 1);
    EXPECT_EQ(outer->text(), u"after");
}

// The event takes its request from the identifier set on the adapter, not from the proxy, and
// names the error stream although the proxy was asked for the generic one.
TEST_F(InstanceWindow, CopiesForSubscribersNameTheRunningRequest) {
    const Subscriber<SinkTextEvent> subscriber;
    const IDType requestId;
    ::cmddistributor::RequestIdAdapter::setRequestId(requestId);
    const auto window = proxyFor(GENERIC_STREAM);
    window->activate();
    write(*window, u"text");
    window->deactivate();
    EXPECT_THAT(subscriber.requestIds, ElementsAre(requestId));
    EXPECT_THAT(subscriber.streams, ElementsAre(ERROR));
}

TEST_F(InstanceWindow, AChangeOfSinkIsLogged) {
    using foundation::log::Severity;
    using support::LogRecord;
    const support::LogCapture capture("kxutil::io::ActiveCmdWinSinkBufferProxy",
                                      unsigned(Severity::Arguments) | unsigned(Severity::Notice));
    { const ScopedCmdWinSink redirection(OUTPUT, recordingSink()); }
    EXPECT_THAT(
        capture.records(),
        ElementsAre(LogRecord{Severity::Arguments,
                              " foundation::core::diag::demangle(*sinkP)=support::RecordingSink"},
                    LogRecord{Severity::Notice, "sinkP is null"}));
}

/// Runs `work` on several threads at once, and expects that all their lines arrived whole in
/// `target`, which has no lock of its own.
void expectWholeLines(const std::basic_stringbuf<char16_t>& target,
                      const std::function<void(const std::function<void(KXSink&)>&)>& work) {
    constexpr int kThreads = 4;
    constexpr int kRounds = 500;
    // The latch holds every thread until all four have started, so that their writes overlap.
    support::Latch start(kThreads);
    std::vector<std::jthread> threads;
    std::generate_n(std::back_inserter(threads), kThreads, [&] {
        return std::jthread([&] {
            start.countDown();
            start.wait();
            work([](KXSink& window) {
                for (int i = 0; i < kRounds; ++i) {
                    write(window, u"😀\n");
                    // Five bytes are four for the emoji in UTF-8 and one for the newline. They
                    // must arrive as the same three UTF-16 units that the wide write gives.
                    window.getOutStreamBuffer()->sputn("😀\n", 5);
                    window.deactivate();
                }
            });
        });
    });
    // Destroying the threads joins them, which must happen before the target is read.
    threads.clear();

    std::u16string expected;
    // Each round writes a wide and a narrow line, so 2 * 4 * 500 = 4000 lines are expected. They
    // are all alike, so the order of the threads doesn't matter, but a torn line or a split
    // surrogate pair does.
    for (int i = 0; i < 2 * kThreads * kRounds; ++i) {
        expected += u"😀\n";
    }
    EXPECT_TRUE(target.str() == expected);
}

TEST(ProcessWindow, ThreadsOutsideAnyInstanceWriteToItAtOnce) {
    const auto target = boost::make_shared<std::basic_stringbuf<char16_t>>();
    const auto sink = boost::make_shared<KXSink>(target);
    const ScopedCmdWinSink output(OUTPUT, sink);
    // Both streams end in one sink, so their writers must exclude each other as well as
    // themselves.
    const ScopedCmdWinSink error(ERROR, sink);

    const boost::shared_ptr<KXSink> unattached[] = {proxyFor(OUTPUT), proxyFor(ERROR)};
    std::atomic<int> next = 0;
    // The counter deals the proxies out in turn, two threads to output and two to error.
    expectWholeLines(*target, [&](const auto& writeLines) { writeLines(*unattached[next++ % 2]); });
}

TEST(ProcessLog, InstancesWriteToItAtOnce) {
    std::basic_stringbuf<char16_t> target;
    SetLogStreamPtr(boost::make_shared<foundation::core::io::uostream>(&target));
    // Each thread activates an instance of its own, so the windows are separate and the log stream
    // is what they share.
    expectWholeLines(target, [](const auto& writeLines) {
        foundation::usm::Context context;
        const foundation::usm::ScopedActivation active(context);
        writeLines(*proxyFor(OUTPUT));
    });
    // The stream refers to a local buffer, so it is taken away before that buffer goes.
    SetLogStreamPtr(nullptr);
}

}  // namespace
}  // namespace kxutil::io
