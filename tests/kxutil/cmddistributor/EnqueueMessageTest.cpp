#include <chrono>
#include <functional>
#include <limits>

#include <boost/make_shared.hpp>
#include <boost/serialization/utility.hpp>
#include <gmock/gmock.h>

#include "kxutil/cmddistributor/CoalesceableData.hpp"
#include "kxutil/cmddistributor/IIPEnqueueMessage.hpp"
#include "kxutil/cmddistributor/IIPReply.hpp"
#include "kxutil/requests/EvalIIP.hpp"
#include "kxutil/requests/FcnCmdRequest.hpp"
#include "support/LogCapture.hpp"
#include "support/MapWorkspace.hpp"
#include "support/XmlForm.hpp"

namespace cmddistributor {
namespace {

using namespace std::chrono_literals;
using namespace foundation::msg_svc::exchange;
using namespace kxutil::cmddistributor::WhenToDequeue;
using boost::archive::archive_exception;
using capabilities::Capability;
using capabilities::CapabilityList;
using kxutil::contextmgr::QcrID;
using kxutil::contextmgr::QvmID;
using support::Family;
using testing::HasSubstr;
using Names = std::vector<std::string>;
using EnqueuePtr = boost::shared_ptr<IIPEnqueueMessage>;

boost::shared_ptr<const IIP> evalUnit(const EvalIIP::WorkspacePtr& workspace = nullptr) {
    return boost::make_shared<EvalIIP>("user eval", DEFAULT_STREAM, workspace, nullptr, nullptr,
                                       u"x = 1", CodeType::ScriptType, "editor");
}

/// Every field that travels starts out different from what a missing one would be.
struct Fields {
    boost::shared_ptr<const IIP> unit = evalUnit();
    IDType id{1, 255};
    QcrID qcr{4};
    boost::optional<QvmID> qvm = QvmID(5);
    WhenToDequeue mode = DEQUEUE_AT_IDLE;
    std::u16string queue = u"queue";
    CapabilityList capabilities{Capability::Swing, Capability::Debugging};
    bool flushSparingly = true;
    std::u16string coalescer;
    std::shared_ptr<CoalesceableData> coalesceable;
    bool suppressDebugOutput = true;
    boost::optional<std::uint64_t> rows = 24;
    boost::optional<std::uint64_t> columns = 80;
    bool autoCancel = true;
    Names groups{"b", "a"};
    std::chrono::milliseconds maxRunTime = 5s;
    IIPEnqueueMessage::EventTags tags{{u"figure", {2, 3}}};

    EnqueuePtr message() const {
        return boost::make_shared<IIPEnqueueMessage>(
            unit, id, qcr, qvm, nullptr, mode, queue, capabilities, nullptr, flushSparingly,
            coalescer, coalesceable, suppressDebugOutput, rows, columns, autoCancel, groups,
            maxRunTime, tags);
    }
};

/// For each field, the version that brought it and what a record without it gives.
const std::pair<unsigned, std::function<void(Fields&)>> kMissingFields[] = {
    {3, [](Fields& fields) { fields.mode = DEQUEUE_AT_PROMPT; }},
    {5, [](Fields& fields) { fields.id = IDType::null(); }},
    {6, [](Fields& fields) { fields.queue.clear(); }},
    {7, [](Fields& fields) { fields.capabilities = ~CapabilityList(); }},
    {8, [](Fields& fields) { fields.flushSparingly = false; }},
    {9, [](Fields& fields) { fields.suppressDebugOutput = false; }},
    {10, [](Fields& fields) { fields.rows.reset(); }},
    {10, [](Fields& fields) { fields.columns.reset(); }},
    {10, [](Fields& fields) { fields.autoCancel = false; }},
    {11, [](Fields& fields) { fields.groups.clear(); }},
    {12, [](Fields& fields) { fields.maxRunTime = -1ms; }},
};

Fields fieldsOfVersion(unsigned version) {
    Fields fields;
    for (const auto& [firstVersion, leaveOut] : kMissingFields) {
        if (version < firstVersion) {
            leaveOut(fields);
        }
    }
    if (version < 13) {
        fields.tags.clear();
    }
    return fields;
}

void expectFields(const IIPEnqueueMessage& message, const Fields& expected) {
    EXPECT_EQ(message, *expected.message());
    EXPECT_EQ(message.getStructuredOutputEventTags(), expected.tags);
    if (message.getIIP() && expected.unit) {
        EXPECT_EQ(message.getIIP()->toCustomerFriendlyString(), u"x = 1");
    }
}

TEST(EnqueueMessage, TravelsWithAllButTheFieldsOfItsOwnProcess) {
    const boost::shared_ptr<Message> message = Fields().message();
    EXPECT_EQ(support::formOf(support::xmlOf(message)),
              "cmddistributor::IIPEnqueueMessage 13: message qcrid=4 iip iipid qvmid requester=1 "
              "capabilities dequeueMode=6 tag suppressDebugOutputControlOutput=1 cmdWinRowSize "
              "cmdWinColSize allowAutoCancel=1 groupNames maxRunTime=5000 "
              "structuredOutputEventTags");

    Fields bare;
    bare.unit = nullptr;
    bare.qvm.reset();
    bare.capabilities = {};
    for (const Fields& fields : {Fields(), fieldsOfVersion(0), bare}) {
        Fields sent = fields;
        sent.coalescer = u"stays behind";
        sent.coalesceable = std::make_shared<CoalesceableData>();
        for (const Family family : support::kFamilies) {
            SCOPED_TRACE(family);
            const auto loaded =
                support::roundTrip<boost::shared_ptr<Message>>(family, sent.message());
            expectFields(dynamic_cast<IIPEnqueueMessage&>(*loaded), fields);
        }
    }
}

/// The record of `Fields()` in XML, made up of the given elements only.
std::string recordOf(unsigned version, const std::string& elements) {
    const std::string current = support::save(Family::Xml, Fields().message());
    std::string xml = current.substr(0, current.find("<message"));
    std::istringstream names(elements);
    for (std::string name; names >> name;) {
        const std::string end = "</" + name + '>';
        if (const std::size_t last = current.find(end); last == std::string::npos) {
            xml += '<' + name + ">1" + end;
        } else {
            const auto first =
                std::min(current.find('<' + name + ' '), current.find('<' + name + '>'));
            xml += current.substr(first, last - first) + end;
        }
    }
    return support::withVersion(xml + "</px></root>", "px", version);
}

TEST(EnqueueMessage, RecordsOfEveryVersionLoad) {
    const std::string v8 = "iipid qvmid requester capabilities dequeueMode tag";
    const std::string v9 = v8 + " suppressDebugOutputControlOutput";
    const std::string v10 = v9 + " cmdWinRowSize cmdWinColSize allowAutoCancel";
    const std::string v13 = v10 + " groupNames maxRunTime structuredOutputEventTags";
    const Names versions{
        "qvmid",
        "qvmid",
        "qvmid isMtFEval",
        "qvmid isMtFEval dequeueMode",
        "qvmid hasFuture dequeueMode",
        "iipid qvmid hasFuture dequeueMode",
        "iipid qvmid hasFuture dequeueMode tag",
        "iipid qvmid capabilities dequeueMode tag",
        v8,
        v9,
        v10,
        v10 + " groupNames",
        v10 + " groupNames maxRunTime",
        v13,
        v13,  // newer than ours
    };
    for (unsigned version = 0; version < versions.size(); ++version) {
        SCOPED_TRACE(version);
        const std::string record = recordOf(version, "message qcrid iip " + versions[version]);
        expectFields(*support::load<EnqueuePtr>(Family::Xml, record), fieldsOfVersion(version));
    }
}

TEST(EnqueueMessage, UnknownCapabilityIsRefused) {
    const EnqueuePtr message = Fields().message();
    std::string xml = support::save(Family::Xml, *message);
    xml.replace(xml.find("Swing"), 5, "Sling");
    EXPECT_THAT([&] { support::loadInto(Family::Xml, xml, *message); },
                testing::ThrowsMessage<std::out_of_range>("invalid bitset position"));
    EXPECT_EQ(message->getCapabilities(), Fields().capabilities);
}

TEST(EnqueueMessage, TwoInOneArchiveShareTheirUnitAgain) {
    const Fields fields;
    const auto [first, second] =
        support::roundTrip(Family::Binary, std::pair(fields.message(), fields.message()));
    EXPECT_EQ(first->getIIP(), second->getIIP());
    EXPECT_EQ(first->getIIP().use_count(), 2);
}

// The leak checker watches over the unit and the workspace holder that were being read.
TEST(EnqueueMessage, UnitThatCannotBeReadFailsTheLoad) {
    Fields fields;
    fields.unit = evalUnit(boost::make_shared<support::MapWorkspace>());
    const std::string whole = support::save(Family::Binary, *fields.message());
    for (std::size_t length = 0; length < whole.size(); ++length) {
        EXPECT_THROW(
            support::loadInto(Family::Binary, whole.substr(0, length), *Fields().message()),
            archive_exception)
            << length;
    }

    fields.unit = FcnCmdRequest<void>({}, nullptr, nullptr, "test").getIIP();
    const std::string task = support::save(Family::Binary, *fields.message());
    EXPECT_THROW(support::loadInto(Family::Binary, task, *Fields().message()), archive_exception);
}

TEST(EnqueueMessage, RunTimeBeyond32BitsIsClamped) {
    using Limits = std::numeric_limits<std::int32_t>;
    const std::pair<std::int64_t, std::int64_t> cases[] = {{Limits::max(), Limits::max()},
                                                           {1LL << 31, Limits::max()},
                                                           {(1LL << 32) + 5, Limits::max()},
                                                           {-(1LL << 32) + 5, Limits::min()}};
    for (const auto& [given, kept] : cases) {
        Fields fields;
        fields.maxRunTime = std::chrono::milliseconds(given);
        EXPECT_EQ(fields.message()->getMaxRunTime().count(), kept);
    }
}

TEST(EnqueueMessage, EqualityOverlooksTheUnitsContentAndTheTags) {
    const EnqueuePtr original = Fields().message();
    const auto equalAfter = [&](const std::function<void(Fields&)>& change) {
        Fields fields;
        change(fields);
        return *fields.message() == *original;
    };
    for (const auto& [version, change] : kMissingFields) {
        EXPECT_FALSE(equalAfter(change)) << version;
    }
    EXPECT_FALSE(equalAfter([](Fields& fields) { fields.unit = nullptr; }));
    EXPECT_FALSE(equalAfter([](Fields& fields) { fields.qcr = QcrID(0); }));
    EXPECT_FALSE(equalAfter([](Fields& fields) { fields.qvm.reset(); }));
    EXPECT_FALSE(equalAfter([](Fields& fields) { fields.coalescer = u"name"; }));
    EXPECT_FALSE(equalAfter(
        [](Fields& fields) { fields.coalesceable = std::make_shared<CoalesceableData>(); }));
    EXPECT_TRUE(equalAfter([](Fields& fields) {
        fields.unit = boost::make_shared<EvalIIP>();
        fields.tags.clear();
    }));
}

TEST(EnqueueMessage, PrintsALineForEachField) {
    Fields fields;
    EXPECT_THAT(testing::PrintToString(*fields.message()),
                testing::AllOf(HasSubstr("\n  IIP: " + fields.unit->toString() + "\n"),
                               HasSubstr("\n  QVMID: 5\n")));
    fields.unit = nullptr;
    fields.qvm.reset();
    fields.rows.reset();
    fields.coalescer = u"merge";
    EXPECT_EQ(testing::PrintToString(*fields.message()), R"(cmddistributor::IIPEnqueueMessage
  IIP: null
  IIPID: 0x10xff
  WHENTODEQUEUE: 6
  NAMEDDEQUEUE: queue
  CAPABILITIES: Swing Debugging )"
                                                         R"(
  QCRID: 4
  QVMID: none
  okToFlushSparingly: 1
  coalescerName: merge
  coalescerDataNull?: 1
  suppressDebugControlOutput: 1
  commandWindowRowSize : --
  CommandWindowColumnSize :  80
  allowAutoCancel : 1
  groupName : b
  groupName : a
  maxRunTime : 5000

)");
}

TEST(EnqueueMessage, WithoutADeliveryFunctionTheRequestIsDiscarded) {
    const support::LogCapture log("cmddistributor::IIPEnqueueMessage", 8);
    Fields fields;
    const ReplyPtr reply = fields.message()->deliver({});
    const auto& discard = dynamic_cast<const kxutil::cmddistributor::IIPReply&>(*reply);
    EXPECT_TRUE(discard.wasDiscarded());
    EXPECT_EQ(discard.getID(), fields.id);
    const std::string record =
        "Discarding: " + fields.unit->toString() + "\nbecause DeliverFcn is not installed";

    fields.unit = nullptr;
    EXPECT_EQ(fields.message()->deliver({}), Reply::defaultReply());
    EXPECT_THAT(log.texts(), testing::ElementsAre(record));
}

TEST(EnqueueMessage, DeliveryFunctionMustBeRemovedBeforeAnotherIsInstalled) {
    static Names taken;
    const DeliverFuncPtr takesGroups = [](const Routing&, IIPEnqueueMessage&& message) {
        taken = message.getGroupNames();
        return ReplyPtr();
    };
    const DeliverFuncPtr other = [](const Routing&, IIPEnqueueMessage&&) {
        return Reply::defaultReply();
    };
    setDeliverFuncPtr(takesGroups);
    setDeliverFuncPtr(takesGroups);
    EXPECT_THAT(
        [&] { setDeliverFuncPtr(other); },
        testing::ThrowsMessage<std::logic_error>(
            "Attempted to change the IIPEnqueueMessage delivery method twice to different values"));

    const EnqueuePtr message = Fields().message();
    EXPECT_FALSE(message->deliver({}));
    EXPECT_EQ(taken, Fields().groups);
    EXPECT_TRUE(message->getGroupNames().empty());

    setDeliverFuncPtr(nullptr);
    setDeliverFuncPtr(other);
    EXPECT_EQ(message->deliver({}), Reply::defaultReply());
    setDeliverFuncPtr(nullptr);
}

}  // namespace
}  // namespace cmddistributor
