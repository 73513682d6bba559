/*
 * Follows requests from their sending to their end. A future normally becomes ready once two
 * halves have come, in either order: the reply, which carries the outcome, and the last event,
 * which follows the output. A bypass result, a discard or a failure ends it in one step, and a
 * shutdown or the distributor's end breaks it. The steps of Arrival play the interpreter's side,
 * and Trace reads back the statuses written on the way. The Sending tests look at the start: what
 * goes into the message, which requests are refused, and what a failed send or subscription leaves
 * behind.
 */
#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <vector>

#include "DistributorFixture.hpp"
#include "foundation/tracelogger/TraceLogger.hpp"
#include "kxutil/cmddistributor/RequestTracking.hpp"
#include "kxutil/io/PrintableErrorEvent.hpp"
#include "support/LogCapture.hpp"
#include "support/TemporaryDirectory.hpp"

namespace cmddistributor::test {

/// A request whose future carries something that cannot be copied.
struct NumberRequest : EvalCmdRequest {
    NumberRequest() : EvalCmdRequest(false, DEFAULT_STREAM, nullptr, nullptr, u"work", "test") {}
};

struct NumberResult : IIPResult {
    NumberResult(const IDType& id, int value) : IIPResult(id, EXECUTION_SUCCEEDED), number(value) {}
    int number;
};

}  // namespace cmddistributor::test

// The specialization has to stand in an enclosing namespace and ahead of the first use of these
// traits, which is why the test namespace is closed and opened again around it.
template <>
struct cmddistributor::CmdRequestTraits<cmddistributor::test::NumberRequest> {
    using ResultType = std::unique_ptr<int>;

    // A type of its own lets the test see that the exception reaches the future unchanged and not
    // as a common base.
    struct NoNumber : std::runtime_error {
        using runtime_error::runtime_error;
    };

    // Whatever this returns or throws becomes the outcome of the future. The unique_ptr can only
    // be moved there.
    static ResultType extractResult(IIPResult& result) {
        if (const auto* withNumber = dynamic_cast<test::NumberResult*>(&result)) {
            return std::make_unique<int>(withNumber->number);
        }
        throw NoNumber("no number");
    }
};

namespace cmddistributor::test {
namespace {

using foundation::log::Severity;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::StrEq;
using testing::ThrowsMessage;

/// Switches the trace on for its lifetime.
class Trace {
public:
    Trace() { foundation::tracelogger::startTracing(file_); }
    ~Trace() { foundation::tracelogger::stopTracing(); }

    /// The statuses so far, with a space after each.
    std::string statuses() const {
        // Opens the file afresh, so it can be read while the trace is still on. A request that
        // gets its reply and then its last event gives "created reply completedEvent completed ".
        std::string all;
        std::ifstream lines(file_);
        for (std::string line; std::getline(lines, line);) {
            all += member(line, "status") + ' ';
        }
        return all;
    }

    /// The statuses so far of each request, by the text of its id.
    std::map<std::string, std::string> statusesByRequest() const {
        std::map<std::string, std::string> all;
        std::ifstream lines(file_);
        for (std::string line; std::getline(lines, line);) {
            // Lines of several requests may be mixed in the file. Appending by id sorts them out
            // and keeps each request's own order.
            all[member(line, "iipId")] += member(line, "status") + ' ';
        }
        return all;
    }

private:
    static std::string member(const std::string& line, const std::string& name) {
        // For the name status the key is "status":" with the opening quote of the value, so the
        // text up to the next quote is the value. The member must be in the line, and its value
        // must hold no quote.
        const std::string key = '"' + name + R"(":")";
        const std::size_t start = line.find(key) + key.size();
        return line.substr(start, line.find('"', start) - start);
    }

    // The order of the two members matters, since file_ is built from the path of directory_. The
    // destructor's body stops the trace before either of them is destroyed.
    support::TemporaryDirectory directory_;
    std::string file_ = directory_.path() / "trace";
};

using Step = std::function<void(const Arrival&)>;

template <class Exception>
Step failWith(Exception exception) {
    // The exception is copied into the step with its static type, so make_exception_ptr() keeps
    // that type. This also works for what is no std::exception, such as the 42 below.
    return [=](const Arrival& sent) { sent.routing.fail(std::make_exception_ptr(exception)); };
}

template <class Outcome>
Step replyWith(Outcome outcome) {
    return [=](const Arrival& sent) { sent.reply(outcome); };
}

using Completion = DistributorTest;

TEST_F(Completion, EveryRoadEndsTheFutureAtItsLastStepAndLeavesNothingBehind) {
    const Step reply = replyWith(EXECUTION_SUCCEEDED);
    const Step last = &Arrival::publishLast;
    // In this process, an answer without an outcome says that the outcome takes the bypass.
    const Step emptyReply = [](const Arrival& sent) {
        sent.routing.reply(foundation::msg_svc::exchange::Reply::defaultReply());
    };
    const RuntimeException error(EXECUTION_FAILED, "oops");
    const RuntimeException shutdown(EXECUTION_FAILED, "bye", {}, {}, {}, {}, /*shutdown=*/true);
    const std::string failed = "created reply discardedEvent discarded ";
    // Each road holds its steps in order, the outcome they lead to and the statuses they trace.
    // The trace follows the order of arrival: with the last event first it reads completedEvent
    // and then reply, and completed comes after both. A bypass result brings both halves itself,
    // so a last event sent before it makes completedEvent appear twice.
    const struct {
        std::vector<Step> steps;
        std::string outcome;
        std::string trace;
    } roads[] = {
        {{reply, last}, "value", "created reply completedEvent completed "},
        {{last, reply}, "value", "created completedEvent reply completed "},
        {{replyWith(error), last}, "error 2: oops", "created reply completedEvent completed "},
        {{last, replyWith(error)}, "error 2: oops", "created completedEvent reply completed "},
        {{&Arrival::bypassResult}, "value", "created completedEvent reply completed "},
        {{last, &Arrival::bypassResult},
         "value",
         "created completedEvent completedEvent reply completed "},
        {{emptyReply, &Arrival::bypassResult}, "value", "created completedEvent reply completed "},
        {{&Arrival::replyDiscarded}, "cancelled", "created reply discarded "},
        {{&Arrival::publishDiscarded, &Arrival::replyDiscarded},
         "cancelled",
         "created discardedEvent reply discarded "},
        {{&Arrival::bypassDiscarded}, "cancelled", "created reply discarded "},
        {{failWith(error)}, "error 2: oops", failed},
        {{failWith(WrongThreadException())},
         "error 2: cmddistributor::WrongThreadException",
         failed},
        {{failWith(std::range_error("far"))}, "error 5: far", failed},
        {{failWith(42)}, "error 5: ", failed},
        {{replyWith(shutdown)}, "broken", "created reply completed "},
        {{reply, [&](const Arrival&) { shutDown(); }}, "broken", "created reply "},
    };

    const IDType id;  // free again after each road
    for (const auto& road : roads) {
        SCOPED_TRACE(&road - roads);
        const Trace trace;
        // Shared by the callback and the continuation, this counts their calls by its value and
        // their copies by its use count.
        const auto captured = std::make_shared<int>(0);
        RunOptions options;
        options.eventCallbacks[u"iipQueued"] = [captured](const auto&) { ++*captured; };
        Sent sent = send(std::move(options), id);
        const boost::weak_ptr<const IIP> unit = sent.message.getIIP();
        distributor->addContinuation(id, [captured] { ++*captured; });
        EXPECT_TRUE(sent.hasBypassOwner());

        for (const Step& step : road.steps) {
            // Checked before each step, so the future may become ready at the last one and not
            // earlier.
            EXPECT_FALSE(sent.future.is_ready());
            step(sent);
        }
        EXPECT_EQ(outcomeOf(sent.future), road.outcome);

        sent.print(u"late");
        sent.publish<IIPQueuedEvent>();
        sent.publishDiscarded();
        sent.finish();
        EXPECT_EQ(trace.statuses(), road.trace);
        // The late iipQueued event must not count, so the 1 is the continuation's. A broken future
        // runs no continuation and leaves 0.
        EXPECT_EQ(*captured, road.outcome == "broken" ? 0 : 1);
        EXPECT_EQ(out->text(), u"");

        EXPECT_FALSE(sent.hasBypassOwner());
        // The callback and the continuation have been destroyed and their copies with them. The
        // owner left is this test.
        EXPECT_EQ(captured.use_count(), 1);
        EXPECT_EQ(unit.use_count(), 1);  // the endpoint's
    }
}

TEST_F(Completion, LaterOutcomeReplacesTheParkedOneUntilTheFlush) {
    auto delegate = std::make_unique<PromiseDelegateT<void>>(nullptr);
    boost::future<void> future = delegate->getFuture();
    const auto tracking =
        distributor->makeRequestTracking(request(), std::move(delegate), {}, IDType(), false, {});
    auto cancel = std::make_unique<CmdDistributor::RequestTracking::CancelPromise>();
    boost::future<CancelStatus> answer = cancel->get_future();
    tracking->cancel(std::move(cancel));

    // Each outcome is parked and replaced by the next. The flush delivers the third,
    // EXECUTION_SUCCEEDED, and so the cancel is answered with NotCancelled although an
    // interruption was parked first.
    EXPECT_FALSE(tracking->setValue(std::make_unique<IIPResult>(IDType(), EXECUTION_INTERRUPTED)));
    EXPECT_FALSE(tracking->setException(boost::copy_exception(RuntimeException(EXECUTION_FAILED))));
    EXPECT_FALSE(tracking->setValue(std::make_unique<IIPResult>(IDType(), EXECUTION_SUCCEEDED)));
    EXPECT_EQ(outcomeOf(future), "pending");
    EXPECT_TRUE(tracking->eventmgrFlushed());
    EXPECT_FALSE(tracking->setException(boost::copy_exception(AlreadyCancelledException())));

    EXPECT_EQ(outcomeOf(future), "value");
    EXPECT_EQ(await(answer), CancelStatus::NotCancelled);
}

TEST_F(Completion, ResultWaitsForEarlierOutput) {
    Sent sent = send();
    const auto otherSink = support::recordingSink();
    distributor->enqueue(requestInto(otherSink, otherSink));
    const Arrival other = endpoint.take();

    // The reply comes first on purpose: the output that follows still belongs to the request, and
    // the future has to wait for it until the last event.
    sent.reply();
    sent.print(u"one ");
    other.print(u"elsewhere");
    sent.print(u"two", kxutil::io::GENERIC_STREAM);
    EXPECT_FALSE(err->isDirty());
    sent.publish<kxutil::io::PrintableErrorEvent>(RuntimeException(), u"failed ");
    EXPECT_TRUE(err->isDirty());
    sent.print(u"badly", kxutil::io::ERROR);
    EXPECT_EQ(outcomeOf(sent.future), "pending");

    sent.publishLast();
    EXPECT_EQ(outcomeOf(sent.future), "value");
    EXPECT_EQ(out->text(), u"one two");
    EXPECT_EQ(out->flushes(), 2);
    EXPECT_TRUE(out->isDirty());
    EXPECT_EQ(err->text(), u"failed badly");
    EXPECT_EQ(otherSink->text(), u"elsewhere");
}

TEST_F(Completion, FailureWaitsForAWriterThatIsInTheSink) {
    Latch writing;
    Latch mayReturn;
    int writes = 0;
    RunOptions options;
    // Holds the writer inside the callback until mayReturn, so the failure arrives while output is
    // still being handled.
    options.eventCallbacks[u"kxutil::io::TextBaseEvent"] = [&](const auto&) {
        ++writes;
        writing.countDown();
        mayReturn.wait();
    };
    Sent sent = send(options);
    auto writer = inBackground([&] { sent.print(u"slow"); });
    writing.wait();

    // The failure stops further output at once, but the future stays pending until the writer has
    // come out. The count of 1 shows that the second text never got to the callback.
    failWith(std::runtime_error("lost"))(sent);
    sent.print(u"too late");
    EXPECT_EQ(outcomeOf(sent.future), "pending");

    mayReturn.countDown();
    writer.get();
    EXPECT_EQ(outcomeOf(sent.future), "error 5: lost");
    EXPECT_EQ(writes, 1);
}

TEST_F(Completion, OwnCallbacksReplaceTheSinksAndSeeTheLastEventBeforeTheEnd) {
    send().finish();  // so that the distributor's own subscriptions come first

    std::vector<std::u16string> seen;
    // The front static tag names the event itself, so an event that came in through the
    // IIPStateEvent callback is still noted as iipQueued or iipLastEvent.
    const auto record = [&](const auto& event) { seen.push_back(event.getStaticTags().front()); };
    RunOptions options;
    options.eventCallbacks[u"kxutil::io::TextBaseEvent"] = record;
    options.eventCallbacks[u"::cmddistributor::IIPStateEvent"] = record;
    // This throws for the same event that record notes through the state tag. Neither the other
    // callback nor the end of the request may suffer from it.
    options.eventCallbacks[u"iipLastEvent"] = [](const auto&) { throw std::runtime_error("bad"); };
    options.removeDefaultCallbacks();
    Sent sent = send(options);
    const Sent other = send();

    // Belongs to the other request, whose options have no callbacks, so it must not show up in
    // seen.
    other.publish<IIPStartedEvent>();
    sent.publish<IIPQueuedEvent>();
    sent.print(u"text");
    sent.publish<kxutil::io::PrintableErrorEvent>(RuntimeException(), u"error");
    sent.reply();
    sent.publishLast();

    EXPECT_THAT(seen, ElementsAre(u"iipQueued", u"kxutil::io::TextBaseEvent", u"iipLastEvent"));
    EXPECT_EQ(out->text() + err->text(), u"");
    EXPECT_EQ(outcomeOf(sent.future), "value");
}

TEST_F(Completion, SinkWithoutABufferIsSkipped) {
    struct BareSink : kxutil::io::KXSink {};
    const auto bare = boost::make_shared<BareSink>();
    distributor->enqueue(requestInto(bare, bare));
    const Arrival sent = endpoint.take();

    sent.print(u"text");
    sent.publish<kxutil::io::PrintableErrorEvent>(RuntimeException(), u"error");
    EXPECT_FALSE(bare->isDirty());
}

TEST_F(Completion, ContinuationsRunInOrderOnceTheFutureIsReady) {
    const support::LogCapture log("cmddistributor::RequestTracking");
    Sent sent = send();
    std::string order;
    // A null continuation is accepted and left out, and it gets no log entry either.
    distributor->addContinuation(sent.id(), nullptr);
    distributor->addContinuation(sent.id(), [&] { order += outcomeOf(sent.future); });
    distributor->addContinuation(sent.id(), [] { throw std::runtime_error("clumsy"); });
    // Once the request has ended, addContinuation() runs its argument before it returns. The
    // nested one is added before this one writes its own word and so comes first, which gives
    // "value nested third late".
    distributor->addContinuation(sent.id(), [&] {
        distributor->addContinuation(sent.id(), [&] { order += " nested"; });
        order += " third";
    });
    sent.finish();
    distributor->addContinuation(sent.id(), [&] { order += " late"; });

    EXPECT_EQ(order, "value nested third late");
    EXPECT_THAT(log.texts(),
                ElementsAre(AllOf(testing::StartsWith(
                                      "Unhandled exception caught from CmdRequest continuation: "),
                                  HasSubstr("clumsy"))));
}

TEST_F(Completion, IdIsFreeForARetryAsSoonAsTheFutureIsReady) {
    Sent first = send();
    const auto retrySink = support::recordingSink();
    boost::future<void> retried;
    // Runs as part of the first request's end. The same id has to be accepted here, although the
    // distributor is still busy with that end.
    distributor->addContinuation(first.id(), [&] {
        retried = distributor->enqueue(requestInto(retrySink, retrySink), {}, first.id());
    });
    first.replyDiscarded();

    const Arrival retry = endpoint.take();
    retry.print(u"again");
    retry.bypassResult();
    EXPECT_EQ(outcomeOf(retried), "value");
    EXPECT_EQ(retrySink->text(), u"again");
    EXPECT_EQ(out->text(), u"");
}

TEST_F(Completion, FutureCarriesTheExtractedValueOrWhatExtractingThrew) {
    auto number = distributor->enqueue(boost::make_shared<NumberRequest>());
    const Arrival sent = endpoint.take();
    sent.unit().getEventMgrBypass()->deliverResult(std::make_unique<NumberResult>(sent.id(), 42),
                                                   sent.routing, true);
    EXPECT_EQ(*await(number), 42);

    auto none = distributor->enqueue(boost::make_shared<NumberRequest>());
    endpoint.take().finish();
    EXPECT_THROW(await(none), CmdRequestTraits<NumberRequest>::NoNumber);
}

TEST_F(Completion, DistributorsEndBreaksItsFuturesAndLateDeliveriesAreDropped) {
    Sent sent = send();
    auto parked = distributor->enqueue(request(), heldBack());

    distributor.reset();
    EXPECT_EQ(outcomeOf(sent.future), "broken");
    EXPECT_EQ(outcomeOf(parked), "broken");
    // The endpoint still holds the arrival after the distributor is gone, so output and a result
    // can come in and must have no effect.
    sent.print(u"late");
    sent.bypassResult();
    EXPECT_EQ(out->text(), u"");
    EXPECT_TRUE(sent.unit().getEventMgrBypass()->addOwner(sent.id(), {}));
}

TEST_F(Completion, AfterAShutdownARequestIsStillSentButItsFutureBreaksAtOnce) {
    Sent before = send();
    // Published through a new local manager and not through the fixture's eventMgr, so the
    // distributor must hear of a shutdown from there as well.
    kxutil::eventmgr::createLocalEventMgr()->publish(
        boost::make_shared<foundation::msg_svc::eventmgr::ShutdownEvent>());
    EXPECT_EQ(outcomeOf(before.future), "broken");

    Sent after = send();
    EXPECT_EQ(outcomeOf(after.future), "broken");
    EXPECT_FALSE(after.hasBypassOwner());
}

TEST_F(Completion, RacingHalvesEndEachRequestOnce) {
    constexpr int kRequests = 2000;
    std::atomic<int> ends = 0;
    std::vector<Sent> all;
    all.reserve(kRequests);
    for (int i = 0; i < kRequests; ++i) {
        all.push_back(send());
    }
    const auto onAll = [&](const Step& step) {
        // The list is shared by reference, but the step is copied, because the argument may be a
        // temporary that is gone while the thread still runs.
        return inBackground([&all, step] { std::ranges::for_each(all, step); });
    };
    auto replies = onAll(replyWith(EXECUTION_SUCCEEDED));
    auto lastEvents = onAll(&Arrival::publishLast);
    for (Sent& sent : all) {
        // Added while the two threads are at work, so a continuation may find its request pending
        // or already ended. Either way it must run once, with the value in place. The counter is
        // atomic because continuations may run on different threads.
        distributor->addContinuation(sent.id(), [&] { ends += sent.future.has_value() ? 1 : 0; });
    }
    replies.get();
    lastEvents.get();
    EXPECT_EQ(ends, kRequests);
    // One owner is the fixture and one is the unit of each request. A tracking left behind would
    // raise the count above 2001.
    EXPECT_EQ(out.use_count(), 1 + kRequests);  // only the units that the endpoint keeps
}

TEST_F(Completion, DiscardRacingItsDiscardedEventIsTracedInOneOfTheTwoOrders) {
    constexpr int kRequests = 1000;
    const Trace trace;
    std::vector<Sent> all;
    all.reserve(kRequests);
    for (int i = 0; i < kRequests; ++i) {
        all.push_back(send());
    }
    // Lets both threads begin together, as one could otherwise be done before the other starts.
    Latch start(2);
    const auto onAll = [&](const Step& step) {
        return inBackground([&all, &start, step] {
            start.countDown();
            start.wait();
            std::ranges::for_each(all, step);
        });
    };
    auto replies = onAll(&Arrival::replyDiscarded);
    auto events = onAll(&Arrival::publishDiscarded);
    replies.get();
    events.get();

    const auto traced = trace.statusesByRequest();
    EXPECT_EQ(traced.size(), kRequests);
    for (const auto& [id, statuses] : traced) {
        // The discardedEvent is traced if it comes before the reply. If it comes later, the
        // request has ended and it leaves no trace. No other status may be lost or doubled.
        EXPECT_THAT(statuses, testing::AnyOf("created reply discarded ",
                                             "created discardedEvent reply discarded "))
            << id;
    }
    for (Sent& sent : all) {
        EXPECT_EQ(outcomeOf(sent.future), "cancelled");
    }
}

TEST_F(Completion, LogShowsWhatIsSentAndEachStepWithItsArguments) {
    const support::LogCapture log("cmddistributor::DefaultDistributor");
    // A fixed id makes the log text predictable: 1 and 2 are printed as 0x1 and 0x2 without a gap.
    const Sent sent = send({}, IDType(1, 2));
    sent.reply(EXECUTION_INTERRUPTED);
    distributor->cancelGroup("nobody", true);

    const auto scope = [](const char* name) { return HasSubstr(name); };
    // Each traced function logs its name when entered and again when left, with its arguments in
    // between, so completed( and cancelGroup( appear twice.
    EXPECT_THAT(log.texts(),
                ElementsAre("Sending to IQM: \n" + sent.unit().toString(), scope("::completed("),
                            " *result=EXECUTION_STATUS 4\n", " id=0x10x2", scope("::completed("),
                            scope("::cancelGroup("), " groupName=nobody evenIfRunning=1",
                            scope("::cancelGroup(")));
    EXPECT_EQ(log.records().front().severity, Severity::Traffic);
}

using Sending = DistributorTest;

TEST_F(Sending, MessageCarriesTheOptions) {
    RunOptions options(out, err, RunOptions::DequeueMode::DEQUEUE_AT_IDLE,
                       std::u16string(u"queue"));
    options.setCapabilities({capabilities::Capability::Debugging});
    options.setCoalescer(u"coalescer", nullptr);
    options.setCommandWindowRowSize(24);
    options.setCommandWindowColSize(80);
    options.setSuppressDebugControlOutput(true);
    options.setMaxRunTime(std::chrono::seconds(2));
    // The names end up sorted and without the duplicate, as {"a", "b"}.
    for (const char* group : {"b", "a", "b"}) {
        options.addGroupName(group);
    }
    options.eventCallbacks[u"iipStarted"] = nullptr;
    const Sent sent = send(options);

    EXPECT_EQ(
        sent.message,
        IIPEnqueueMessage(sent.message.getIIP(), sent.id(), context, instanceOf(context), eventMgr,
                          RunOptions::DequeueMode::DEQUEUE_AT_IDLE, u"queue",
                          {capabilities::Capability::Debugging}, nullptr, false, u"coalescer",
                          nullptr, true, 24, 80, false, {"a", "b"}, std::chrono::seconds(2), {}));
    EXPECT_TRUE(sent.unit().getBypassMustFlush());

    // Without options the message asks for the prompt, allows all capabilities through the
    // complement of an empty list, has no window size and no group, and carries -1 ms as its
    // maximum run time.
    const Sent plain = send();
    EXPECT_EQ(plain.message,
              IIPEnqueueMessage(plain.message.getIIP(), plain.id(), context, instanceOf(context),
                                eventMgr, RunOptions::DequeueMode::DEQUEUE_AT_PROMPT, u"",
                                ~capabilities::CapabilityList(), nullptr, false, u"", nullptr,
                                false, {}, {}, false, {}, std::chrono::milliseconds(-1), {}));
    EXPECT_FALSE(plain.unit().getBypassMustFlush());
}

TEST_F(Sending, RefusedRequestIsNotSentAndLeavesNothingBehind) {
    const char* const conflict =
        "The CmdRequest and the RunOptions specify conflicting text sinks.";
    const std::pair<void (*)(RunOptions&), const char*> cases[] = {
        {[](RunOptions& options) { options.setQueueName(std::u16string()); },
         "empty string is not a valid name for a named packet"},
        {[](RunOptions& options) { options.setCoalescer(u"", nullptr); },
         "empty string is not a valid name for a coalescer"},
        {[](RunOptions& options) { options.setOutSink(support::recordingSink()); }, conflict},
        {[](RunOptions& options) { options.setErrSink(support::recordingSink()); }, conflict},
        {[](RunOptions& options) { options.set(u"table", [](const auto&) {}); },
         "Structured callbacks should not be specified when the feature is disabled."},
    };
    // Used again in each case. If a refused request stayed in the table, the next one would fail
    // with the text about enqueueing twice.
    const IDType id;
    for (const auto& [spoil, text] : cases) {
        RunOptions options;
        // Runs outside the matcher: the setters must accept the value, and it is enqueue() that
        // has to refuse it.
        spoil(options);
        EXPECT_THAT([&] { distributor->enqueue(request(), options, id); },
                    ThrowsMessage<std::logic_error>(StrEq(text)));
    }

    struct Hollow : CmdRequest {
        Hollow() : CmdRequest(DEFAULT_STREAM, nullptr, nullptr) {}
        boost::shared_ptr<IIP> createIIP() const override { return nullptr; }
    };
    EXPECT_THAT([&] { distributor->enqueue(nullptr, {}, id); },
                ThrowsMessage<std::invalid_argument>(StrEq("request cannot be null.")));
    EXPECT_THAT([&] { distributor->enqueue(boost::make_shared<Hollow>()); },
                ThrowsMessage<std::invalid_argument>(StrEq("request must contain an IIP.")));
    EXPECT_EQ(endpoint.waiting(), 0U);
    EXPECT_EQ(out.use_count(), 1);
}

TEST_F(Sending, IdInFlightIsRefusedAndTheFirstRequestIsUntouched) {
    int starts = 0;
    RunOptions options;
    options.eventCallbacks[u"iipStarted"] = [&](const auto&) { ++starts; };
    const auto original = request();
    const IDType id;
    auto future = distributor->enqueue(original, options, id);
    const Arrival first = endpoint.take();

    const auto refused =
        ThrowsMessage<std::logic_error>(StrEq("attempting to enqueue the same CmdRequest twice."));
    // The id alone decides: it is refused with the same request, with another request and even by
    // a second distributor.
    EXPECT_THAT([&] { distributor->enqueue(original, {}, id); }, refused);
    EXPECT_THAT([&] { distributor->enqueue(requestInto(err, err), heldBack(), id); }, refused);
    EXPECT_THAT([&] { createLocal()->enqueue(request(), {}, id); }, refused);
    EXPECT_EQ(endpoint.waiting(), 0U);

    // The flag comes from the callback in the first options. The refused attempt with the same
    // request and empty options must not have reset it.
    EXPECT_TRUE(first.unit().getBypassMustFlush());
    first.publish<IIPStartedEvent>();
    first.print(u"mine");
    first.bypassResult();
    EXPECT_EQ(outcomeOf(future), "value");
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(out->text(), u"mine");
}

TEST_F(Sending, HeldBackRequestIsSentOnceWhenItIsReady) {
    const IDType id;
    auto future = distributor->enqueue(request(), heldBack(), id);
    // An unknown id is ignored, and of the two calls for the known one below, the second finds it
    // already sent.
    distributor->readyToExecute(IDType());
    EXPECT_EQ(endpoint.waiting(), 0U);

    distributor->readyToExecute(id);
    distributor->readyToExecute(id);
    EXPECT_EQ(endpoint.waiting(), 1U);
    endpoint.take().bypassResult();
    EXPECT_EQ(outcomeOf(future), "value");
}

TEST_F(Sending, FailureOfTheSendReachesTheFutureWithItsOwnType) {
    struct Unprintable : std::runtime_error {
        Unprintable() : runtime_error("unprintable") {}
    };
    struct Unit : IIP {
        Unit() : IIP("test", DEFAULT_STREAM, nullptr, nullptr, "test") {}
        std::ostream& write(std::ostream&) const override { throw Unprintable(); }
    };
    struct Request : CmdRequest {
        Request() : CmdRequest(DEFAULT_STREAM, nullptr, nullptr) {}
        boost::shared_ptr<IIP> createIIP() const override { return boost::make_shared<Unit>(); }
    };
    const support::LogCapture log("cmddistributor::DefaultDistributor");
    const auto failing = boost::make_shared<Request>();
    const IDType id;

    // enqueue() itself does not throw here. The future carries the exception with its exact type,
    // and both the bypass and the request are released.
    auto future = distributor->enqueue(failing, {}, id);
    EXPECT_THROW(await(future), Unprintable);
    EXPECT_THAT(log.texts(), Contains(testing::StartsWith("Exception caught: ")));
    EXPECT_FALSE(failing->getIIP()->getEventMgrBypass()->hasOwner(id));
    EXPECT_EQ(failing.use_count(), 1);
}

TEST_F(Sending, WithoutAnInterpreterARequestIsDiscarded) {
    setDeliverFuncPtr(nullptr);
    auto future = distributor->enqueue(request());
    EXPECT_EQ(outcomeOf(future), "cancelled");
}

TEST_F(Sending, TrackingWithoutAPromiseGoesWithoutTheBypassAndStillEnds) {
    bool ended = false;
    const IDType id;
    // With no promise there is no future to fulfil, and the bypass is left out even though the
    // mode allows it. The callback given last tells that the request has ended.
    distributor->enqueueToIqm(
        distributor->makeRequestTracking(request(), nullptr, {}, id, true, [&] { ended = true; }),
        id, {}, CmdDistributor::ByPassMode::Allowed);
    const Arrival sent = endpoint.take();
    EXPECT_EQ(sent.unit().getEventMgrBypass(), nullptr);
    sent.finish();
    EXPECT_TRUE(ended);
}

/// The local manager, but it refuses subscriptions while told to.
class UnreliableEventMgr : public foundation::msg_svc::eventmgr::EventMgr {
public:
    explicit UnreliableEventMgr(CmdDistributor::EventMgrPtr real) : real_(std::move(real)) {}

    std::u16string refusedTag;

    foundation::msg_svc::eventmgr::EmID getEmID() const noexcept override {
        return real_->getEmID();
    }
    void publish(const foundation::msg_svc::eventmgr::EventPtr& event,
                 foundation::msg_svc::eventmgr::PublishMode mode) override {
        real_->publish(event, mode);
    }
    void flush() override { real_->flush(); }

private:
    std::unique_ptr<foundation::msg_svc::eventmgr::Connection> subscribeToTags(
        std::vector<std::u16string> tags, Handler handler, StackTrace /*trace*/) override {
        // Throws before the real manager is asked, so a refused attempt leaves no subscription
        // there.
        if (tags.front() == refusedTag) {
            throw std::runtime_error("not now");
        }
        return real_->subscribe(std::move(tags), std::move(handler));
    }
    std::unique_ptr<foundation::msg_svc::eventmgr::WatchToken> watchTags(
        foundation::msg_svc::eventmgr::Tags /*tags*/) override {
        return nullptr;
    }

    CmdDistributor::EventMgrPtr real_;
};

TEST_F(Sending, FailedSubscriptionIsTriedAgainByTheNextRequest) {
    const auto unreliable = boost::make_shared<UnreliableEventMgr>(eventMgr);
    // A new distributor is needed, because the subscriptions are made along with its first
    // requests.
    distributor =
        CmdDistributor::create(freshContext(), ownExchange(), instanceOf(context), unreliable);
    int queued = 0;
    RunOptions options;
    options.eventCallbacks[u"iipQueued"] = [&](const auto&) { ++queued; };
    // Refusing one tag after the other makes the set-up fail at three different points. Whatever
    // had been subscribed before a failure may be kept or undone, but must not be made twice.
    for (const auto* tag : {u"kxutil::io::TextBaseEvent", u"iipDiscarded", u"iipQueued"}) {
        unreliable->refusedTag = tag;
        EXPECT_THROW(distributor->enqueue(request(), options), std::runtime_error);
    }

    unreliable->refusedTag.clear();
    Sent sent = send(options);
    // A subscription doubled by the failed attempts would count this event twice or write the text
    // twice.
    sent.publish<IIPQueuedEvent>();
    sent.print(u"once");
    sent.finish();
    EXPECT_EQ(queued, 1);
    EXPECT_EQ(out->text(), u"once");
    EXPECT_EQ(outcomeOf(sent.future), "value");
}

}  // namespace
}  // namespace cmddistributor::test
