/*
 * Exercises a WorkspaceHolder through direct calls, through messages that address it by workspace
 * id, and through the archives. The fixture registers a holder for a workspace with x = 1 and
 * keeps the id that the messages need. The holder remembers what a reader has already been given,
 * so a second read of the same value answers "not changed". Direct calls and the senders of
 * messages count as separate readers. The registry of holders is static and outlives a test, so
 * each test has to take its workspace out again.
 */
#include "kxutil/workspace/WorkspaceHolder.hpp"

#include <sstream>
#include <thread>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <gmock/gmock.h>

#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "kxutil/workspace/WorkspaceMessages.hpp"
#include "support/Archives.hpp"
#include "support/LogCapture.hpp"
#include "support/MapWorkspace.hpp"

namespace kxutil::workspace {
namespace {

using namespace foundation::msg_svc::exchange;
using foundation::korvandata::Array;
using support::Family;
using testing::ElementsAre;
using HolderPtr = boost::shared_ptr<WorkspaceHolder>;

const StatusAndValue kUnchanged(VARIABLE_NOT_CHANGED, {});
const StatusAndValue kMissing(NOT_A_VARIABLE, {});

StatusAndValue withValue(Array value) {
    return {VARIABLE_WITH_VALUE, std::move(value)};
}

// The reply callback does nothing, because the tests take the reply from the return value of
// deliver.
Routing from(const std::string& sender) {
    return {sender, [](const ReplyPtr&, const std::exception_ptr&) {}};
}

// The cast is to a reference, so a reply of another class throws std::bad_cast instead of passing
// for an empty list.
std::vector<VariableEntry> entriesOf(const ReplyPtr& reply) {
    return dynamic_cast<const VariablesGetReply&>(*reply).getVarInfo();
}

std::string textOf(const WorkspaceHolder& holder) {
    std::ostringstream out;
    holder.write(out);
    return out.str();
}

// A workspace that can be made to refuse changes. The check runs before the base class is called,
// so a refused call leaves the stored variables as they were.
struct FreezableWorkspace : support::MapWorkspace {
    bool isFrozen = false;

    void setVariables(std::vector<const char*> names, std::vector<Array> values) override {
        refuseIfFrozen();
        MapWorkspace::setVariables(std::move(names), std::move(values));
    }
    void clearVariable(const char* name) override {
        refuseIfFrozen();
        MapWorkspace::clearVariable(name);
    }
    void refuseIfFrozen() const {
        if (isFrozen) {
            throw std::domain_error("frozen");
        }
    }
};

/// A workspace with x = 1, whose holder has been prepared for the exchange "server".
class Holder : public testing::Test {
protected:
    // preSerialize gives the holder its id and registers it, so the id can be read only after that
    // call.
    Holder() {
        workspace->set("x", 1.0);
        holder->setExchangeNames("server", "client");
        holder->preSerialize();
        id = holder->getWorkspaceId();
    }
    // Takes the workspace out of the static registry, which would otherwise carry its holders into
    // the next test. One test resets the workspace pointer itself, so this call also runs with a
    // null pointer.
    ~Holder() override { WorkspaceHolder::workspaceDeleted(workspace); }

    // Reads x by message, as the given sender. If that sender is not known to the holder, the
    // reply has another class and entriesOf throws.
    StatusAndValue readX(const std::string& sender) const {
        return entriesOf(OneVariableGetMessage("x", id).deliver(from(sender))).at(0).second;
    }

    // Has to be declared before holder, whose initializer uses it: members are initialized in the
    // order of their declaration.
    boost::shared_ptr<FreezableWorkspace> workspace = boost::make_shared<FreezableWorkspace>();
    HolderPtr holder = boost::make_shared<WorkspaceHolder>(workspace);
    IDType id;
};

TEST_F(Holder, ReportsAValueOnlyWhenItHasChanged) {
    EXPECT_EQ(holder->getVariable("x"), withValue(1.0));
    EXPECT_EQ(holder->getVariable("x"), kUnchanged);
    workspace->set("x", 2.0);
    EXPECT_EQ(holder->getVariable("x"), withValue(2.0));

    // A value set through the holder counts as seen by the direct reader, so y is reported as
    // unchanged although it was not read before.
    holder->setVariables({"y"}, {3.0});
    // The entries follow the order of the request, and a name asked for twice gets two entries.
    EXPECT_THAT(holder->getVariables({"y", "nothing", "x", "nothing"}),
                ElementsAre(VariableEntry("y", kUnchanged), VariableEntry("nothing", kMissing),
                            VariableEntry("x", kUnchanged), VariableEntry("nothing", kMissing)));
    EXPECT_EQ(holder->getVariable("nothing"), kMissing);

    // Clearing also makes the holder forget y. The same 3.0, put back behind its back, is
    // therefore reported in full and not as unchanged.
    holder->clearVariable("y");
    EXPECT_THAT(workspace->getVariableNames(), ElementsAre("x"));
    workspace->set("y", 3.0);
    EXPECT_EQ(holder->getVariable("y"), withValue(3.0));

    // After a change of the server name the holder reports x in full again, though it is still
    // 2.0.
    holder->setExchangeNames("second server", "client");
    EXPECT_EQ(holder->getVariable("x"), withValue(2.0));
}

TEST_F(Holder, WhatOneReaderSawIsStillNewsToAnother) {
    EXPECT_EQ(readX("server"), withValue(1.0));
    EXPECT_EQ(readX("server"), kUnchanged);
    workspace->set("x", 2.0);
    // The direct reader takes the new value first. If both readers shared one memory, the server
    // would now be told that x is unchanged.
    holder->getVariable("x");
    EXPECT_EQ(readX("server"), withValue(2.0));
}

TEST_F(Holder, AFailedChangeLeavesTheCacheAlone) {
    // Makes 1.0 the value last seen, so the last line of the test can tell whether a failed call
    // touched the cache.
    holder->getVariable("x");
    // Two names with one value are refused as a whole, so x does not become 2.0 either.
    EXPECT_THROW(holder->setVariables({"x", "y"}, {2.0}), std::invalid_argument);
    workspace->isFrozen = true;
    EXPECT_THROW(holder->setVariables({"x"}, {2.0}), std::domain_error);
    EXPECT_THROW(holder->clearVariable("x"), std::domain_error);
    // Had 2.0 been remembered before the workspace refused it, or x been forgotten before the
    // failed clear, this read would give 1.0 as a new value.
    EXPECT_EQ(holder->getVariable("x"), kUnchanged);
}

TEST_F(Holder, SetMessagesActOnTheWorkspace) {
    const Routing server = from("server");
    VariablesSetMessage set({"y", "z"}, {2.0, 3.0}, VariablesSetMessage::VAR_SET, id);
    EXPECT_EQ(set.deliver(server), Reply::defaultReply());
    // Delivery hands the names and values over to the workspace, so the message is empty
    // afterwards and cannot be delivered twice to the same effect.
    EXPECT_TRUE(set.getVarNames().empty() && set.getVarData().empty());

    VariablesSetMessage({"x", "y"}, {}, VariablesSetMessage::VAR_CLEAR, id).deliver(server);
    // An op code that is neither set nor clear is ignored without an exception: z keeps 3.0 and
    // does not become 9.0.
    VariablesSetMessage({"z"}, {9.0}, VariablesSetMessage::OpCode{7}, id).deliver(server);
    EXPECT_THAT(workspace->getVariableNames(), ElementsAre("z"));
    EXPECT_EQ(workspace->getVariable("z"), Array(3.0));
}

TEST_F(Holder, ToAStrangerItDoesNotExist) {
    // The three pairs are an unknown sender, an empty sender name, and a known sender with a null
    // id. All of them are answered as if there were no such workspace: a single read gets the
    // default reply, a list read gets no entries, and a change throws.
    for (const auto& [sender, wsId] : {std::pair("stranger", id), {"", id}, {"server", IDType()}}) {
        SCOPED_TRACE(sender);
        const Routing routing = from(sender);
        EXPECT_EQ(OneVariableGetMessage("x", wsId).deliver(routing), Reply::defaultReply());
        EXPECT_TRUE(entriesOf(VariablesGetMessage({"x"}, wsId).deliver(routing)).empty());
        for (const auto change : {VariablesSetMessage::VAR_SET, VariablesSetMessage::VAR_CLEAR}) {
            EXPECT_THROW(VariablesSetMessage({"x"}, {2.0}, change, wsId).deliver(routing),
                         std::runtime_error);
        }
    }
    // The process's own exchange is let in, although it was named neither as server nor as client.
    EXPECT_EQ(readX(ExchangeApi::instance()->getExchangeName()), withValue(1.0));
}

TEST_F(Holder, ADeletionNoticeCountsOnlyFromTheClient) {
    // The server may read and change variables, but its deletion notice has no effect.
    WorkspaceDeletedMessage(id).deliver(from("server"));
    EXPECT_EQ(WorkspaceHolder::getWorkspaceHolder(id), holder);
    WorkspaceDeletedMessage(id).deliver(from("client"));
    EXPECT_EQ(WorkspaceHolder::getWorkspaceHolder(id), nullptr);
    EXPECT_EQ(WorkspaceHolder::lookupHolder(workspace), nullptr);
    EXPECT_TRUE(holder->getWorkspaceId().isNull());

    // Saving the workspace registers the same holder again under a new id, so messages with the
    // old id still find nothing.
    holder->saveClientWorkspace();
    EXPECT_NE(holder->getWorkspaceId(), id);
    EXPECT_EQ(WorkspaceHolder::lookupHolder(workspace), holder);
}

TEST_F(Holder, DeletionReleasesEveryHolderOfTheWorkspace) {
    // Two holders of one workspace are registered under ids of their own, and a repeated
    // preSerialize keeps the id a holder already has.
    auto second = boost::make_shared<WorkspaceHolder>(workspace);
    second->preSerialize();
    holder->preSerialize();
    EXPECT_EQ(holder->getWorkspaceId(), id);
    EXPECT_EQ(WorkspaceHolder::getWorkspaceHolder(second->getWorkspaceId()), second);
    EXPECT_EQ(WorkspaceHolder::lookupHolder(workspace), holder);

    const support::LogCapture log("kxutil::workspace::WorkspaceHolder",
                                  unsigned(foundation::log::Severity::Detail));
    const std::string secondId = toString(second->getWorkspaceId());
    // Adds a second server name to the first holder. The deletion then logs its id with both
    // names, while the second holder, which was given no names, logs just its id.
    holder->setExchangeNames("another", "client");
    WorkspaceHolder::workspaceDeleted(workspace);
    EXPECT_THAT(log.texts(), ElementsAre(" wsId=" + toString(id), " name=another", " name=server",
                                         " wsId=" + secondId));

    // Once the three local pointers are gone, the workspace can expire only if the registry has
    // let go of both holders.
    const boost::weak_ptr<FreezableWorkspace> observed = workspace;
    workspace.reset();
    holder.reset();
    second.reset();
    EXPECT_TRUE(observed.expired());
}

TEST_F(Holder, WithoutAWorkspaceOrAnOwnerItIsNotRegistered) {
    // Without a workspace, preSerialize assigns no id, and setting or clearing does nothing.
    // Reading throws, since there is no answer to give.
    const auto empty = boost::make_shared<WorkspaceHolder>(nullptr);
    empty->preSerialize();
    empty->setVariables({"x"}, {1.0});
    empty->clearVariable("x");
    EXPECT_THROW(empty->getVariable("x"), std::logic_error);
    EXPECT_EQ(textOf(*empty), "wsId : 00\nclientExchangeName\n");

    // This holder lives on the stack, so no shared_ptr owns it. Registration needs such a pointer
    // and throws, and the id stays null.
    WorkspaceHolder unowned(workspace);
    EXPECT_THROW(unowned.saveClientWorkspace(), boost::bad_weak_ptr);
    EXPECT_TRUE(unowned.getWorkspaceId().isNull());
}

TEST_F(Holder, TravelsWithoutItsWorkspace) {
    holder->getVariable("x");
    holder->preSerialize();
    for (const Family family : support::kFamilies) {
        const HolderPtr loaded = support::roundTrip(family, holder);
        // The archive carries the id, the variable names and the exchange names, but the workspace
        // itself stays behind.
        EXPECT_EQ(loaded->getClientWorkspace(), nullptr);
        EXPECT_EQ(textOf(*loaded), "wsId : " + toString(id) +
                                       "\nVarNames\nx\n\nclientExchangeNameclient\n"
                                       "exchangeNames\nserver\n\n");
    }
    EXPECT_THAT(support::save(Family::Xml, holder),
                testing::ContainsRegex("<wsId.*<clientExchange>client.*<serverExchangeNames.*"
                                       "<variableEntries.*<Name>x.*<status>2.*<varNames"));

    // The root element is empty, so an attempt to read any field would fail. With version 2 the
    // load must leave the holder as it is.
    WorkspaceHolder ofAnotherVersion(nullptr);
    support::loadInto(Family::Xml, R"(<root class_id="0" tracking_level="0" version="2"></root>)",
                      ofAnotherVersion);
    EXPECT_TRUE(ofAnotherVersion.getWorkspaceId().isNull());
}

TEST_F(Holder, AReceivedHolderGivesWayToTheRegisteredOne) {
    // An empty optional and an optional with a null pointer both give null.
    boost::optional<HolderPtr> received;
    EXPECT_EQ(WorkspaceHolder::postSerialize(received), nullptr);
    received = HolderPtr();
    EXPECT_EQ(WorkspaceHolder::postSerialize(received), nullptr);
    received = support::roundTrip(Family::Binary, holder);
    // The received copy has the id of a registered holder, so that holder is returned, with its
    // workspace.
    EXPECT_EQ(WorkspaceHolder::postSerialize(received), holder);

    // This process is not among the servers, so it gets no proxy.
    WorkspaceHolder::workspaceDeleted(id);
    EXPECT_EQ(WorkspaceHolder::postSerialize(received), *received);
    EXPECT_EQ((*received)->getClientWorkspace(), nullptr);
    EXPECT_EQ(WorkspaceHolder::getWorkspaceHolder(id), nullptr);
}

TEST_F(Holder, ServesManyThreadsWhileRequestsArePrepared) {
    // The threads are joined when this vector is destroyed at the end of the test body, before the
    // fixture's members go away.
    std::vector<std::jthread> threads;
    for (const std::string server : {"a", "b", "c", "d"}) {
        // The name is captured by copy because the loop variable ends before its thread does. Each
        // thread uses its name both as sender and as variable, so the threads do not overwrite
        // each other's values.
        threads.emplace_back([this, server] {
            for (int round = 0; round < 100; ++round) {
                holder->setExchangeNames(server, "client");
                holder->preSerialize();
                support::save(Family::Binary, holder);
                VariablesSetMessage({server}, {round}, VariablesSetMessage::VAR_SET, id)
                    .deliver(from(server));
                // Preparing the holder at the top of each round makes x news to this server again,
                // so 1.0 is expected in all 100 rounds. The server also gets back in full the
                // value it has just set.
                EXPECT_THAT(entriesOf(VariablesGetMessage({"x", server}, id).deliver(from(server))),
                            ElementsAre(VariableEntry("x", withValue(1.0)),
                                        VariableEntry(server, withValue(round))));
                holder->clearVariable(server);
            }
        });
    }
}

}  // namespace
}  // namespace kxutil::workspace
