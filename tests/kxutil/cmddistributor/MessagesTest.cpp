/// Results, replies, the cancel and run-now messages, and the events of a request.

#include <boost/make_shared.hpp>
#include <boost/thread/future.hpp>
#include <gmock/gmock.h>

#include "fl/i18n/Text.hpp"
#include "foundation/usm/Context.hpp"
#include "kxutil/cmddistributor/DebugLoopEvent.hpp"
#include "kxutil/cmddistributor/IIPCancelMessage.hpp"
#include "kxutil/cmddistributor/IIPReply.hpp"
#include "kxutil/cmddistributor/IIPRunNowMessage.hpp"
#include "kxutil/cmddistributor/PackagedTaskResult.hpp"
#include "support/XmlForm.hpp"

namespace cmddistributor {
namespace {

using namespace foundation::msg_svc::exchange;
using namespace kxutil::cmddistributor::WhenToDequeue;
using foundation::msg_svc::eventmgr::EventPtr;
using kxutil::cmddistributor::EXECUTION_FAILED;
using kxutil::cmddistributor::EXECUTION_INTERRUPTED;
using kxutil::cmddistributor::EXECUTION_SUCCEEDED;
using kxutil::cmddistributor::IIPReply;
using kxutil::prompt::DEBUG_PROMPT;
using support::Family;
using support::formOf;
using support::xmlOf;
using testing::PrintToString;

constexpr IDType kId(1, 255);
constexpr IDType kOtherId(0, 2);

template <class Outcome>
boost::shared_ptr<IIPReply> replyWith(Outcome outcome, const IDType& id = kId) {
    return boost::make_shared<IIPReply>(std::make_unique<IIPResult>(id, outcome));
}

template <class Result>
std::string textOf(const Result& result) {
    std::ostringstream text;
    result.fillStream(text);
    return text.str();
}

template <class Pointer>
struct Case {
    Pointer object;
    std::string text;  // after the line with the name
    std::string form;
};

/// The objects must all differ from each other.
template <class Pointer>
void expectTextsAndForms(const std::vector<Case<Pointer>>& cases) {
    for (const auto& [object, text, form] : cases) {
        SCOPED_TRACE(form);
        EXPECT_EQ(formOf(xmlOf(object)), form);
        for (const Family family : support::kFamilies) {
            const Pointer loaded = support::roundTrip(family, object);
            const std::string printed = PrintToString(*loaded);
            EXPECT_EQ(printed.substr(printed.find('\n') + 1), text) << family;
            for (const auto& other : cases) {
                EXPECT_EQ(*loaded == *other.object, other.object == object) << other.form;
            }
        }
    }
}

TEST(RequestMessages, PrintCompareAndTravel) {
    const std::string cancel = "cmddistributor::IIPCancelMessage 1: message id interrupt=";
    const std::string runNow = "cmddistributor::IIPRunNowMessage 1: message id";
    expectTextsAndForms<MessagePtr>({
        {boost::make_shared<IIPCancelMessage>(kId, true), "  IIPID: 0x10xff\n  INTERRUPT: 1\n",
         cancel + "1"},
        {boost::make_shared<IIPCancelMessage>(kId, false), "  IIPID: 0x10xff\n  INTERRUPT: 0\n",
         cancel + "0"},
        {boost::make_shared<IIPCancelMessage>(kOtherId, true), "  IIPID: 00x2\n  INTERRUPT: 1\n",
         cancel + "1"},
        {boost::make_shared<IIPRunNowMessage>(kId), "  IIPID: 0x10xff\n", runNow},
        {boost::make_shared<IIPRunNowMessage>(kOtherId), "  IIPID: 00x2\n", runNow},
    });
}

TEST(RequestReplies, PrintCompareAndTravel) {
    const std::string cancel = "cmddistributor::IIPCancelReply 1: reply status=";
    const std::string reply = "kxutil::cmddistributor::IIPReply 1: Reply IIPResult Id";
    expectTextsAndForms<ReplyPtr>({
        {boost::make_shared<IIPCancelReply>(IIPCancelReply::CANCELLED), "  status: 2\n",
         cancel + "2"},
        {boost::make_shared<IIPCancelReply>(IIPCancelReply::CancelStatus{9}), "  status: 9\n",
         cancel + "9"},
        {replyWith(EXECUTION_SUCCEEDED), "EXECUTION_STATUS 0\n", reply},
        {replyWith(EXECUTION_SUCCEEDED, kOtherId), "EXECUTION_STATUS 0\n", reply},
        {replyWith(EXECUTION_INTERRUPTED), "EXECUTION_STATUS 4\n", reply},
        {boost::make_shared<IIPReply>(IIPDiscardedEvent(kId)),
         "RESULT IS EMPTY, CHECK IF ALREADY MOVED OUT\n", reply},
    });

    std::ostringstream indented;
    IIPCancelReply(IIPCancelReply::CANCELLED).toString(indented, 4);
    EXPECT_EQ(indented.str(), "cmddistributor::IIPCancelReply\n      status: 2\n");
}

TEST(IIPReply, HandsOverItsResultWithTheWholeException) {
    const RuntimeException error(EXECUTION_FAILED, "no such variable", "lua:error");
    const auto sent = replyWith(error);
    EXPECT_EQ(formOf(xmlOf(sent).get_child("IIPResult.tx")), " 1: exception requestID");

    const auto reply = support::roundTrip(Family::Binary, sent);
    EXPECT_FALSE(reply->wasDiscarded());
    const auto result = reply->getResult();
    EXPECT_EQ(result->getID(), kId);
    EXPECT_EQ(result->getException().value(), error);
    EXPECT_TRUE(reply->wasDiscarded());

    EXPECT_FALSE(IIPResult(kId, EXECUTION_SUCCEEDED).getException());
    EXPECT_FALSE(IIPReply(IDType::null(), nullptr).wasDiscarded());
}

TEST(IIPReply, RefusesAResultThatNamesNoRequest) {
    const auto refused =
        testing::ThrowsMessage<std::invalid_argument>("null event passed to IIPReply");
    EXPECT_THAT([] { IIPReply(IIPReply::ResultPtr{}); }, refused);
    EXPECT_THAT([] { replyWith(EXECUTION_SUCCEEDED, IDType::null()); }, refused);
}

TEST(IIPReply, TracesTheIdOfItsResultWithoutOverwriting) {
    struct Traced : IIPReply {
        using IIPReply::addToTraceLogs;
        using IIPReply::IIPReply;
    };
    foundation::json::Object logs;
    Traced(kId, nullptr).addToTraceLogs(logs);
    EXPECT_TRUE(logs.empty());
    for (const IDType& id : {kOtherId, kId}) {
        Traced(kId, std::make_unique<IIPResult>(id, EXECUTION_SUCCEEDED)).addToTraceLogs(logs);
    }
    EXPECT_EQ(logs, (foundation::json::Object{{"requestIIPid", "00x2"}}));
}

TEST(PackagedTaskResult, HoldsAValueOfWhichOnlyTheTypeIsWritten) {
    boost::any value = 7;
    const PackagedTaskResult result(kId, boost::ref(value));
    EXPECT_TRUE(value.empty());
    EXPECT_EQ(textOf(result), "EXECUTION_STATUS 0\ncontains int");
    EXPECT_EQ(textOf(PackagedTaskResult(kId, RuntimeException())),
              "EXECUTION_STATUS 2\ncontains void");

    const auto reply = boost::make_shared<IIPReply>(std::make_unique<PackagedTaskResult>(result));
    EXPECT_EQ(formOf(xmlOf(reply).get_child("IIPResult.tx")),
              "cmddistributor::PackagedTaskResult 2: IIPResult result_type=int");
    for (const Family family : support::kFamilies) {
        IIPReply target(kId, nullptr);
        EXPECT_THAT([&] { support::loadInto(family, support::save(family, *reply), target); },
                    testing::ThrowsMessage<std::logic_error>(
                        "cannot deserialize cmddistributor::PackagedTaskResult"));
    }
}

TEST(CancelMessage, IsAnsweredByTheFirstFunctionInstalled) {
    const IIPCancelMessage message(kId, true);
    setCancelFuncPtr(nullptr);
    EXPECT_EQ(*message.deliver({}), IIPCancelReply(IIPCancelReply::NOT_FOUND));

    setCancelFuncPtr([](const IDType& id, bool evenIfRunning) -> ReplyPtr {
        return boost::make_shared<IIPCancelReply>(
            id == kId && evenIfRunning ? IIPCancelReply::INTERRUPTED : IIPCancelReply::CANCELLED);
    });
    setCancelFuncPtr([](const IDType&, bool) { return Reply::defaultReply(); });
    setCancelFuncPtr(nullptr);
    EXPECT_EQ(*message.deliver({}), IIPCancelReply(IIPCancelReply::INTERRUPTED));
}

TEST(CancelReply, GivesItsPromiseTheReplyOrABadCast) {
    const auto assigned = [](const ReplyPtr& reply) {
        const auto promise =
            boost::make_shared<boost::promise<boost::shared_ptr<const IIPCancelReply>>>();
        IIPCancelReply::assignToPromise(promise, reply);
        return promise->get_future();
    };
    const auto reply = boost::make_shared<IIPCancelReply>(IIPCancelReply::CANCELLED);
    EXPECT_EQ(assigned(reply).get(), reply);
    EXPECT_FALSE(assigned(nullptr).get());
    auto ofAnotherClass = assigned(Reply::defaultReply());
    EXPECT_THROW(ofAnotherClass.get(), std::bad_cast);
}

TEST(RunNowMessage, RunsTheFirstFunctionInstalled) {
    static std::vector<IDType> ran;
    const IIPRunNowMessage message(kId);
    EXPECT_EQ(message.deliver({}), Reply::defaultReply());

    setRunNowFuncPtr([](const IDType& id) { ran.push_back(id); });
    setRunNowFuncPtr([](const IDType&) {});
    setRunNowFuncPtr(nullptr);
    EXPECT_EQ(message.deliver({}), Reply::defaultReply());
    EXPECT_THAT(ran, testing::ElementsAre(kId));
}

std::string tagsOf(const EventPtr& event) {
    std::string tags;
    for (const std::u16string& tag : event->getStaticTags()) {
        tags += fl::i18n::to_string(tag) + ' ';
    }
    return tags;
}

const std::string kBaseTag = "foundation::msg_svc::eventmgr::BaseEvent ";
const std::string kStateTags = "::cmddistributor::IIPStateEvent " + kBaseTag;

TEST(RequestEvents, HaveTheirNamesTextsAndForms) {
    struct EventCase {
        EventPtr event;
        std::string tags, text, form;
    };
    const std::string id = "IIP_ID 0x10xff\n";
    const auto plain = [&](EventPtr event, const std::string& state) {
        return EventCase{std::move(event), "iip" + state + ' ' + kStateTags, id,
                         "cmddistributor::IIP" + state + "Event 1: IIPEvent"};
    };
    const EventCase cases[] = {
        plain(boost::make_shared<IIPDiscardedEvent>(kId), "Discarded"),
        plain(boost::make_shared<IIPQueuedEvent>(kId), "Queued"),
        plain(boost::make_shared<IIPReactivatedEvent>(kId), "Reactivated"),
        plain(boost::make_shared<IIPRequeuedEvent>(kId), "Requeued"),
        plain(boost::make_shared<IIPResumedEvent>(kId), "Resumed"),
        plain(boost::make_shared<IIPStartedEvent>(kId), "Started"),
        plain(boost::make_shared<IIPSuspendedEvent>(kId), "Suspended"),
        {boost::make_shared<IIPCompletedEvent>(kId, DEQUEUE_AT_PROMPT),
         "iipCompleted " + kStateTags, id + " dequeueingForMode 3\n",
         "cmddistributor::BaseCompletedEventType 1: IIPCompletedEvent dequeueingForMode=3"},
        {boost::make_shared<detail::LastIIPEvent>(kId, DEQUEUE_AT_PPE),
         "iipLastEvent " + kStateTags, id,
         "cmddistributor::detail::LastIIPEvent 1: LastIIPEvent dequeueingForMode=1"},
        {boost::make_shared<DebugLoopEvent>(kId, DebugLoopEvent::ENTERED, DEBUG_PROMPT),
         "cmddistributor::DebugLoopEvent " + kBaseTag, "state 2\nrequestId: 0x10xff\nloop 1\n",
         "cmddistributor::DebugLoopEvent 1: DebugLoopEvent DebugLoopEvent_RequestIdAdapter "
         "state=2 loop=1"},
    };
    for (const auto& [event, tags, text, form] : cases) {
        for (const Family family : support::kFamilies) {
            SCOPED_TRACE(testing::Message() << form << ", " << family);
            const EventPtr copy = support::roundTrip(family, EventPtr(event->clone()));
            EXPECT_EQ(tagsOf(copy), tags);
            EXPECT_EQ(textOf(*copy), tags.substr(0, tags.find(' ')) + '\n' + text);
            EXPECT_EQ(formOf(xmlOf(copy)), form);
            EXPECT_TRUE(event->getTypeInformation().eventsEqual(*event, *copy));
        }
    }
    EXPECT_EQ(formOf(xmlOf(cases[0].event).get_child("IIPEvent")), " 1: BaseEvent IIP");
}

TEST(StateEvents, AreEqualByClassAndRequestAlone) {
    const IIPCompletedEvent event(kId, DEQUEUE_AT_PROMPT);
    const IIPStateEvent& base = event;
    EXPECT_TRUE(base == IIPCompletedEvent(kId, DEQUEUE_AT_PPE));
    EXPECT_FALSE(base == IIPCompletedEvent(kOtherId, DEQUEUE_AT_PROMPT));
    EXPECT_FALSE(base == detail::LastIIPEvent(kId, DEQUEUE_AT_PROMPT));
}

TEST(StateEvents, OtherVersionsLeaveTheNullId) {
    const auto idWithout = [](const EventPtr& event, const std::string& from,
                              const std::string& upTo, const std::string& versioned,
                              unsigned version) {
        std::string xml = support::save(Family::Xml, event);
        xml.erase(xml.find(from), xml.find(upTo) - xml.find(from));
        const auto loaded =
            support::load<EventPtr>(Family::Xml, support::withVersion(xml, versioned, version));
        return dynamic_cast<const IIPStateEvent&>(*loaded).getIdOfChangedIIP();
    };
    EXPECT_TRUE(
        idWithout(boost::make_shared<IIPStartedEvent>(kId), "<IIP>", "</IIPEvent>", "IIPEvent", 0)
            .isNull());
    EXPECT_TRUE(idWithout(boost::make_shared<detail::LastIIPEvent>(kId, DEQUEUE_AT_PPE),
                          "<LastIIPEvent", "</px>", "px", 2)
                    .isNull());
}

TEST(StateEvents, NamedQueuedEventIsAQueuedEventWithACountOfItsOwn) {
    const detail::NamedIIPQueuedEvent event(kId, {"a", "b"});
    const EventPtr clone(event.clone());
    EXPECT_EQ(tagsOf(clone), "namediipQueuedEvent iipQueued " + kStateTags);
    EXPECT_EQ(textOf(*clone), "namediipQueuedEvent\nIIP_ID 0x10xff\n tags a  b  \n");
    EXPECT_NE(dynamic_cast<const detail::NamedIIPQueuedEvent&>(*clone).getEventCount(),
              event.getEventCount());
}

TEST(DebugLoopEvent, BelongsToTheRunningRequest) {
    foundation::usm::Context context;
    const foundation::usm::ScopedActivation active(context);
    RequestIdAdapter::setRequestId(kId);

    const DebugLoopEvent event(DebugLoopEvent::EXITED, DEBUG_PROMPT);
    EXPECT_TRUE(event == DebugLoopEvent(kId, DebugLoopEvent::EXITED, DEBUG_PROMPT));
    EXPECT_FALSE(event == DebugLoopEvent(kOtherId, DebugLoopEvent::EXITED, DEBUG_PROMPT));
    EXPECT_FALSE(event == DebugLoopEvent(DebugLoopEvent::ENTERED, DEBUG_PROMPT));
    EXPECT_FALSE(event == DebugLoopEvent(DebugLoopEvent::EXITED, kxutil::prompt::KEYBOARD_PROMPT));

    std::string names;
    for (const int state : {0, 1, 2, 3}) {
        names += DebugLoopEvent::getLoopStateString(DebugLoopEvent::State{state}) + ',';
    }
    EXPECT_EQ(names, ",EXITED,ENTERED,,");
}

}  // namespace
}  // namespace cmddistributor
