#include "kxutil/debugger/Debugger.hpp"

#include <boost/make_shared.hpp>
#include <gmock/gmock.h>

#include "foundation/cppmicroservices/Framework.hpp"
#include "foundation/msg_svc/eventmgr/EventMgr.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "kxutil/debugger/DebuggerMessages.hpp"
#include "support/Archives.hpp"
#include "support/ScriptedDeliverFunctions.hpp"
#include "support/Waiting.hpp"

namespace kxutil::debugger {
namespace {

using namespace foundation::msg_svc::exchange;
using ::cmddistributor::RuntimeException;
using contextmgr::QcrID;
using contextmgr::QvmID;
using DunMarrow::lxe::GlobalBreakpoint;
using DunMarrow::lxe::LineBreakpoint;
using support::await;
using support::Family;
using support::ScriptedDeliverFunctions;
using testing::ContainsRegex;
using testing::EndsWith;
namespace eventmgr = foundation::msg_svc::eventmgr;

const RuntimeException kRefusal(cmddistributor::EXECUTION_FAILED, "no such line", "Debug:line");

ReplyPtr answer(BreakpointReply::Outcome outcome = boost::none) {
    return boost::make_shared<BreakpointReply>(std::move(outcome));
}

template <class Class, class Breakpoint>
boost::shared_ptr<Message> make(Breakpoint breakpoint, int qcrId = 5,
                                boost::optional<QvmID> qvmId = QvmID(9)) {
    return boost::make_shared<Class>(QcrID(qcrId), qvmId, nullptr, std::move(breakpoint));
}

/// A debugger for context 5 of this process, whose messages reach `script`.
class LocalDebugger : public testing::Test {
protected:
    // Registered before any debugger starts the real bundle, and so the first that is found.
    static void SetUpTestSuite() {
        foundation::cppmicroservices::getFramework()
            ->GetBundleContext()
            .RegisterService<utils::DeliverFunctions>(std::make_shared<ScriptedDeliverFunctions>(
                [](const auto& words, const auto& message) { return script(words, message); }));
    }
    void TearDown() override { script = nullptr; }

    static inline ScriptedDeliverFunctions::Script script;
    const boost::shared_ptr<eventmgr::EventMgr> eventMgr =
        eventmgr::createLocalEventMgr(eventmgr::EmID(3));
    const Debugger debugger{
        QcrID(5),
        {ExchangeApi::instance()->getExchangeName(), Address::SpecializedQueues::noqueue()},
        QvmID(9),
        eventMgr,
        7};
};

TEST_F(LocalDebugger, EachRequestReachesItsOperation) {
    std::vector<std::string> heard;
    script = [&](const std::string& words, const Message& message) {
        heard.push_back(words);
        if (const auto* const set = dynamic_cast<const SetLineBreakpointMsg*>(&message)) {
            EXPECT_EQ(set->getQcrID(), QcrID(5));
            EXPECT_TRUE(set->getQvmID() == QvmID(9));
            EXPECT_EQ(set->getEventMgr(), eventMgr);
        }
        return answer();
    };
    await(debugger.setBreakpoint(LineBreakpoint{"a.lua", 1}));
    await(debugger.clearBreakpoint(LineBreakpoint{"b.lua", 2}));
    await(debugger.setBreakpoint(GlobalBreakpoint{}));
    await(debugger.clearBreakpoint(GlobalBreakpoint{}));
    await(Debugger(debugger).clearAllBreakpoints());
    debugger.breakInDebugger();
    EXPECT_THAT(heard, testing::ElementsAre("set a.lua:1", "clear b.lua:2", "set condition 0",
                                            "clear condition 0", "clear all", "break into 5"));
}

TEST_F(LocalDebugger, EveryFailureBecomesARuntimeException) {
    const auto internal = [](const char* text) {
        return RuntimeException(cmddistributor::EXECUTION_INTERNAL_ERROR, text);
    };
    const std::pair<std::function<ReplyPtr()>, RuntimeException> cases[] = {
        {[] { return answer(kRefusal); }, kRefusal},
        {[]() -> ReplyPtr { throw kRefusal; }, kRefusal},
        {[]() -> ReplyPtr { throw std::runtime_error("out of order"); }, internal("out of order")},
        {[]() -> ReplyPtr { throw 42; }, internal("")},
    };
    for (const auto& [operation, expected] : cases) {
        script = [&run = operation](const auto&, const auto&) { return run(); };
        const auto future = debugger.clearAllBreakpoints();
        EXPECT_THAT([&] { await(future); }, testing::Throws<RuntimeException>(expected));
    }
}

TEST_F(LocalDebugger, MessagesTravelWithTheirBreakpoints) {
    std::string heard;
    script = [&](const std::string& words, const Message& /*message*/) {
        heard = words;
        return answer();
    };
    const GlobalBreakpoint unusual{GlobalBreakpoint::Condition{4}};
    const std::pair<boost::shared_ptr<Message>, std::string> cases[] = {
        {make<SetLineBreakpointMsg>(LineBreakpoint{"my dir/é.lua", 12}), "set my dir/é.lua:12"},
        {make<ClearLineBreakpointMsg>(LineBreakpoint{"a.lua", 3}, -3), "clear a.lua:3"},
        {make<SetGlobalBreakpointMsg>(unusual), "set condition 4"},
        {make<ClearGlobalBreakpointMsg>(unusual), "clear condition 4"},
        {make<ClearAllBreakpointsMsg>(NullDebugInfo(), 5, boost::none), "clear all"},
        {boost::make_shared<BreakInDebuggerMsg>(QcrID(5)), "break into 5"},
    };
    for (const auto& [message, words] : cases) {
        for (const Family family : support::kFamilies) {
            const auto loaded = support::roundTrip(family, message);
            EXPECT_EQ(*loaded, *message) << family;
            loaded->deliver(Routing());
            EXPECT_EQ(std::exchange(heard, ""), words) << family;
        }
    }
}

TEST(DebuggerMessages, ABreakpointOfVersionZeroLeavesTheTargetAsItWas) {
    SetLineBreakpointMsg message(QcrID(1), QvmID(2), nullptr, {"kept.lua", 7});
    const std::string xml = support::save(Family::Xml, message);
    EXPECT_THAT(xml, ContainsRegex(R"(^<root[^>]*>\s*<qcrid>1</qcrid>\s*<qvmid.*</qvmid>\s*)"
                                   R"(<debuginfo[^>]*version="1".*</debuginfo>\s*</root>)"));

    support::loadInto(Family::Xml, R"(
        <root class_id="0" tracking_level="0" version="1">
            <qcrid>5</qcrid>
            <qvmid class_id="1" tracking_level="0" version="1"><initialized>0</initialized></qvmid>
            <debuginfo class_id="2" tracking_level="0" version="0"></debuginfo>
        </root>)",
                      message);
    EXPECT_THAT(testing::PrintToString(message), EndsWith("\n  QCRID: 5\n  QVMID: none\n"));
    EXPECT_EQ(message.getDebugInfo(), (LineBreakpoint{"kept.lua", 7}));

    const std::string cutShort = xml.substr(0, xml.find("<line>"));
    EXPECT_THROW(support::loadInto(Family::Xml, cutShort, message),
                 boost::archive::archive_exception);
    EXPECT_EQ(message.getQcrID(), QcrID(5));
}

TEST(DebuggerMessages, EqualityLooksAtTheIdsAlone) {
    const LineBreakpoint line{"a.lua", 1};
    const auto message = make<SetLineBreakpointMsg>(line);
    EXPECT_THAT(testing::PrintToString(*message), EndsWith("\n  QCRID: 5\n  QVMID: 9\n"));
    EXPECT_EQ(*message, *make<SetLineBreakpointMsg>(LineBreakpoint{"b.lua", 2}));
    EXPECT_NE(*message, *make<SetLineBreakpointMsg>(line, 6));
    EXPECT_NE(*message, *make<SetLineBreakpointMsg>(line, 5, boost::none));
    EXPECT_NE(*message, *make<ClearLineBreakpointMsg>(line));
    EXPECT_NE(BreakInDebuggerMsg(QcrID(1)), BreakInDebuggerMsg(QcrID(2)));
}

TEST(DebuggerMessages, AReplyTravelsWithItsException) {
    const boost::shared_ptr<Reply> done = boost::make_shared<BreakpointReply>(boost::none);
    const boost::shared_ptr<Reply> refused = boost::make_shared<BreakpointReply>(kRefusal);
    for (const Family family : support::kFamilies) {
        EXPECT_EQ(*support::roundTrip(family, done), *done) << family;
        EXPECT_EQ(*support::roundTrip(family, refused), *refused) << family;
    }
    EXPECT_NE(*done, *refused);
    EXPECT_THAT(testing::PrintToString(*done), EndsWith("\nEXCEPTION IS EMPTY\n"));
    EXPECT_THAT(testing::PrintToString(*refused), testing::HasSubstr("no such line"));
}

}  // namespace
}  // namespace kxutil::debugger
