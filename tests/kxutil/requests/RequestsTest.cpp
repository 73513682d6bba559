#include <atomic>
#include <functional>
#include <stdexcept>
#include <thread>

#include <boost/make_shared.hpp>
#include <boost/thread/future.hpp>
#include <gmock/gmock.h>

#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "kxutil/io/ActiveCmdWinSinkProxy.hpp"
#include "kxutil/requests/EvalCmdRequest.hpp"
#include "kxutil/requests/EvalIIP.hpp"
#include "kxutil/requests/FcnCmdRequest.hpp"
#include "kxutil/requests/PackagedTaskIIP.hpp"
#include "kxutil/workspace/WorkspaceHolder.hpp"
#include "support/MapWorkspace.hpp"
#include "support/RecordingSink.hpp"
#include "support/XmlForm.hpp"

namespace cmddistributor {
namespace {

using foundation::msg_svc::exchange::IDType;
using foundation::msg_svc::exchange::Routing;
using kxutil::io::SinkTraits;
using kxutil::workspace::WorkspaceHolder;
using support::Family;
using support::formOf;
using support::xmlOf;
using testing::EndsWith;
using testing::HasSubstr;
using UnitPtr = boost::shared_ptr<IIP>;

constexpr IqmStreamID kStream{17};

UnitPtr plainUnit(const std::string& source = "editor") {
    return boost::make_shared<IIP>(
        "kind", kStream, support::recordingSink({SinkTraits::SUPPORTS_HOTLINKS}), nullptr, source);
}

boost::shared_ptr<EvalIIP> evalUnit(const EvalIIP::WorkspacePtr& workspace,
                                    CodeType codeType = CodeType::ScriptType) {
    const EvalCmdRequest request(true, kStream, workspace, support::recordingSink(),
                                 support::recordingSink(), u"\U0001F600!", codeType, "editor");
    return boost::dynamic_pointer_cast<EvalIIP>(request.getIIP());
}

TEST(IIP, TextShowsTraitsOnlyOnceTheyWereAskedFor) {
    const UnitPtr unit = plainUnit();
    std::ostringstream text;
    unit->write(text << std::hex);
    const std::string head = "PLUGINTYPE kind\nSource: editor\nSTREAM 17\nOutput Traits:\n";
    EXPECT_EQ(text.str(), head + "--\nError Traits:\n--\n");

    unit->getOutTraits();
    EXPECT_EQ(unit->toString(), head +
                                    " more: false\nlinks: true\ndisplayformatting: false\n"
                                    "diary: false\necho: false\nlogging: false\n\n"
                                    "Error Traits:\n--\n");
}

TEST(IIP, EqualityIsThatOfClassStreamKindAndTraits) {
    const SinkTraits links{SinkTraits::SUPPORTS_HOTLINKS};
    const SinkTraits none;
    const UnitPtr unit = plainUnit();
    EXPECT_TRUE(*unit == IIP("kind", kStream, links, none, "another source"));
    EXPECT_FALSE(*unit == IIP("other", kStream, links, none, ""));
    EXPECT_FALSE(*unit == IIP("kind", DEFAULT_STREAM, links, none, ""));
    EXPECT_FALSE(*unit == IIP("kind", kStream, none, none, ""));
    EXPECT_FALSE(*unit == IIP("kind", kStream, links, links, ""));
    const EvalIIP derived("kind", kStream, nullptr, links, none, u"", CodeType::ScriptType, "");
    EXPECT_FALSE(*unit == static_cast<const IIP&>(derived));
}

TEST(IIP, KeepsItsFirstBypassAndLeavesItBehindWhenItTravels) {
    struct Bypass : IIP::EventMgrBypass {
        void deliverResult(std::unique_ptr<IIPResult>&&, const Routing&, bool) override {}
        void deliverDiscarded(const IIPStateEvent&, const Routing&) override {}
        bool hasOwner(const IDType&) override { return false; }
        bool addOwner(const IDType&, boost::weak_ptr<CmdDistributor>) override { return false; }
    };
    const UnitPtr unit = plainUnit();
    const auto first = boost::make_shared<Bypass>();
    EXPECT_EQ(unit->setEventMgrBypass(first), first);
    EXPECT_EQ(unit->setEventMgrBypass(boost::make_shared<Bypass>()), first);
    EXPECT_EQ(unit->getEventMgrBypass(), first);
    unit->setBypassMustFlush(true);

    EXPECT_EQ(formOf(xmlOf(unit)),
              " 1: streamid=17 plugintype=kind outtraits errtraits iipsource=editor");
    for (const Family family : support::kFamilies) {
        SCOPED_TRACE(family);
        const UnitPtr loaded = support::roundTrip(family, unit);
        EXPECT_EQ(loaded->toString(), unit->toString());
        EXPECT_TRUE(loaded->getOutTraits().supportsHotlinks());
        EXPECT_FALSE(loaded->getOutSink() || loaded->getEventMgrBypass() ||
                     loaded->getBypassMustFlush());
    }
}

TEST(EvalIIP, PrintsAndTravelsWithItsCommand) {
    const UnitPtr unit = evalUnit(nullptr);
    EXPECT_EQ(unit->getPluginType(), "user eval");
    EXPECT_EQ(unit->toCustomerFriendlyString(), u"\U0001F600!");
    EXPECT_THAT(unit->toString(), EndsWith("\nCMDLEN 3\nCMD \U0001F600!\ncodeType ScriptType\n"));
    EXPECT_THAT(evalUnit(nullptr, CodeType{9})->toString(), EndsWith("\ncodeType \n"));
    EXPECT_THAT(EvalCmdRequest(false, kStream, nullptr, nullptr, u"", "").getIIP()->toString(),
                testing::AllOf(HasSubstr("PLUGINTYPE internal eval\n"),
                               EndsWith("codeType ConventionalType\n")));

    EXPECT_EQ(formOf(xmlOf(unit)),
              "cmddistributor::EvalIIP 1: EvalIIP evalstring codeType=1 wsHolder");
    for (const Family family : support::kFamilies) {
        EXPECT_EQ(support::roundTrip(family, unit)->toString(), unit->toString()) << family;
    }
}

TEST(EvalIIP, PartOfAnUnknownVersionIsNotRead) {
    std::string xml = support::save(Family::Xml, UnitPtr(evalUnit(nullptr)));
    const std::size_t own = xml.find("<evalstring");
    xml.erase(own, xml.find("</px>") - own);
    const auto loaded = support::load<UnitPtr>(Family::Xml, support::withVersion(xml, "px", 2));
    EXPECT_EQ(loaded->getIIPSource(), "editor");
    EXPECT_THAT(loaded->toString(), EndsWith("\nCMDLEN 0\nCMD \ncodeType Undefined\n"));
}

TEST(EvalIIP, WorkspaceIsSharedOnceSentAndFoundAgainOnArrival) {
    const auto workspace = boost::make_shared<support::MapWorkspace>();
    workspace->set("x", 2.5);
    const auto unit = evalUnit(workspace);
    EXPECT_EQ(unit->getExternalWorkspace(), workspace);
    EXPECT_FALSE(WorkspaceHolder::lookupHolder(workspace));

    unit->preProcess("server",
                     foundation::msg_svc::exchange::ExchangeApi::instance()->getExchangeName());
    const auto holder = WorkspaceHolder::lookupHolder(workspace);
    ASSERT_TRUE(holder);
    EXPECT_THAT(holder->getDestNames(), testing::ElementsAre("server"));
    EXPECT_THAT(evalUnit(workspace)->toString(), HasSubstr(toString(holder->getWorkspaceId())));

    const auto loaded = support::roundTrip(Family::Binary, unit);
    EXPECT_FALSE(loaded->getExternalWorkspace());
    loaded->postProcess();
    EXPECT_EQ(loaded->getExternalWorkspace(), workspace);
    WorkspaceHolder::workspaceDeleted(holder->getWorkspaceId());

    const auto without = evalUnit(nullptr);
    without->preProcess("server", "client");
    without->postProcess();
    EXPECT_FALSE(without->getExternalWorkspace());
}

TEST(PackagedTask, RunsWithEachCallAndPassesOnItsException) {
    int runs = 0;
    const FcnCmdRequest<void> request(
        [&] {
            if (++runs == 3) {
                throw std::range_error("third");
            }
        },
        nullptr, nullptr, "test");
    const auto& run = dynamic_cast<PackagedTaskIIP&>(*request.getIIP()).getFunction();
    using Done = boost::shared_ptr<boost::future<void>>;
    const auto first = boost::any_cast<Done>(run());
    const auto second = boost::any_cast<Done>(run());
    EXPECT_TRUE(first != second && first->is_ready() && second->is_ready());
    EXPECT_THROW(run(), std::range_error);

    const FcnCmdRequest<void> empty({}, nullptr, nullptr, "test");
    EXPECT_NO_THROW(dynamic_cast<PackagedTaskIIP&>(*empty.getIIP()).getFunction()());
    EXPECT_THAT([] { PackagedTaskIIP({}, nullptr, nullptr, "kind", "test"); },
                testing::ThrowsMessage<std::invalid_argument>("func cannot be empty."));
}

TEST(PackagedTask, IsWrittenButNeverReadBack) {
    const FcnCmdRequest<void> request([] {}, nullptr, nullptr, "test");
    const UnitPtr& unit = request.getIIP();
    EXPECT_EQ(unit->toCustomerFriendlyString(), u"PackagedTask");
    EXPECT_EQ(unit->toString(),
              "PLUGINTYPE packaged_task\nSource: test\nSTREAM -2\nOutput Traits:\n--\n"
              "Error Traits:\n--\nstd::function<void ()> cannot be serialized.\n");
    EXPECT_EQ(formOf(xmlOf(unit)),
              "cmddistributor::PackagedTaskIIP 1: iip taskType=std::function<void ()>");

    using boost::archive::archive_exception;
    auto& task = dynamic_cast<PackagedTaskIIP&>(*unit);
    for (const Family family : support::kFamilies) {
        EXPECT_THAT([&] { support::loadInto(family, support::save(family, task), task); },
                    testing::Throws<archive_exception>(testing::Field(
                        &archive_exception::code, archive_exception::unregistered_cast)));
    }
}

class ScriptedRequest : public CmdRequest {
public:
    explicit ScriptedRequest(std::function<UnitPtr()> create)
        : CmdRequest(kStream, nullptr, nullptr), create_(std::move(create)) {}

private:
    UnitPtr createIIP() const override { return create_(); }

    std::function<UnitPtr()> create_;
};

TEST(CmdRequest, NullSinksAreTheStreamsOfTheCommandWindow) {
    using kxutil::io::ActiveCmdWinSinkProxy;
    const ScriptedRequest request({});
    EXPECT_EQ(dynamic_cast<ActiveCmdWinSinkProxy&>(*request.getOutputSink()).getStreamType(),
              kxutil::io::OUTPUT);
    EXPECT_EQ(dynamic_cast<ActiveCmdWinSinkProxy&>(*request.getErrorSink()).getStreamType(),
              kxutil::io::ERROR);
}

TEST(CmdRequest, CreationIsRetriedAfterAnExceptionButNotAfterNull) {
    int calls = 0;
    const ScriptedRequest request([&]() -> UnitPtr {
        if (++calls == 1) {
            throw std::range_error("first");
        }
        return nullptr;
    });
    EXPECT_THROW(request.getIIP(), std::range_error);
    EXPECT_FALSE(request.getIIP());
    EXPECT_FALSE(request.getIIP());
    EXPECT_EQ(calls, 2);
}

TEST(CmdRequest, CallersDuringTheCreationGetTheSameUnit) {
    constexpr int kThreads = 4;
    support::Latch allStarted(kThreads);
    std::atomic<int> calls = 0;
    const ScriptedRequest request([&] {
        ++calls;
        allStarted.wait();
        return plainUnit();
    });
    std::vector<UnitPtr> units(kThreads);
    {
        std::vector<std::jthread> threads;
        for (UnitPtr& unit : units) {
            threads.emplace_back([&] {
                allStarted.countDown();
                unit = request.getIIP();
            });
        }
    }
    EXPECT_EQ(calls, 1);
    EXPECT_THAT(units, testing::Each(request.getIIP()));
}

}  // namespace
}  // namespace cmddistributor
