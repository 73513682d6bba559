/*
 * Treats the workspace messages and their reply as plain data: how they print, how they pass
 * through each archive family, when they are equal, and how a reply ends up in a promise. Nothing
 * is delivered and no workspace is registered. Most messages are handled as pointers to their base
 * class, so printing, comparing and loading have to find the real class by themselves.
 */
#include "kxutil/workspace/WorkspaceMessages.hpp"

#include <boost/make_shared.hpp>
#include <boost/thread/future.hpp>
#include <gmock/gmock.h>

#include "support/Archives.hpp"
#include "support/Waiting.hpp"

namespace kxutil::workspace {
namespace {

using foundation::korvandata::Array;
using foundation::msg_svc::exchange::IDType;
using foundation::msg_svc::exchange::Message;
using foundation::msg_svc::exchange::Reply;
using support::Family;
using testing::ElementsAre;
using testing::EndsWith;
using testing::IsEmpty;
using Names = std::vector<std::string>;
using Values = std::vector<Array>;

// Prints as 0x10xff: the two parts, 1 and 255, in hexadecimal with a prefix each and nothing
// between them.
constexpr IDType kId(1, 255);
constexpr auto kSet = VariablesSetMessage::VAR_SET;

// Returns the base pointer, so that messages of different classes fit into one table. A braced
// list cannot be deduced here, which is why the callers spell out Names and Values.
template <class Class, class... Arguments>
boost::shared_ptr<Message> make(Arguments... arguments) {
    return boost::make_shared<Class>(std::move(arguments)...);
}

TEST(WorkspaceMessages, PrintAndTravelWithTheirFields) {
    // The text is just the end of the printed form, and the xml is a pattern whose parts have to
    // occur in the given order.
    const struct {
        boost::shared_ptr<Message> message;
        const char* text;
        const char* xml;
    } cases[] = {
        {make<OneVariableGetMessage>("x", kId), "\nwsID: 0x10xff\nvarName: x\n",
         "\"kxutil::workspace::OneVariableGetMessage\".*<OneVariableGetMessage.*<wsId.*<varName>x"},
        {make<VariablesGetMessage>(Names{"x", "y"}, kId), "\nwsID: 0x10xff\nvarNames: \nx\ny\n",
         "\"kxutil::workspace::VariablesGetMessage\".*<VariablesGetMessage.*<wsId.*<varNames"},
        {make<VariablesSetMessage>(Names{"x"}, Values{}, VariablesSetMessage::VAR_CLEAR, kId),
         "\nwsID: 0x10xff\nOpCode: VAR_CLEAR\nvarNames: \nx\n",
         "<VariablesSetMessage.*<wsId.*<varNames.*<OpCode>2</OpCode>.*<Data"},
        {make<VariablesSetMessage>(Names{}, Values{}, VariablesSetMessage::OpCode{7}, kId),
         "\nOpCode: INVALID\nvarNames: \n", "\"kxutil::workspace::VariablesSetMessage\""},
        {make<WorkspaceDeletedMessage>(kId), "\nwsID: 0x10xff\n",
         "\"kxutil::workspace::WorkspaceDeletedMessage\".*<WorkspaceDeletedMessage.*<wsId"},
    };
    for (const auto& [message, text, xml] : cases) {
        SCOPED_TRACE(message->tag());
        EXPECT_THAT(support::save(Family::Xml, message), testing::ContainsRegex(xml));
        for (const Family family : support::kFamilies) {
            const auto loaded = support::roundTrip(family, message);
            EXPECT_EQ(*loaded, *message) << family;
            // Equality leaves out the op code, so it is the printed text that shows whether
            // VAR_CLEAR came through the archive.
            EXPECT_THAT(testing::PrintToString(*loaded), EndsWith(text)) << family;
        }
    }
}

TEST(WorkspaceMessages, ValuesTravelAndAreMovedOutOnce) {
    // Message equality ignores values, so this test takes them out and compares them directly.
    const Values values{2.5, "text"};
    const std::vector<VariableEntry> entries{{"x", {VARIABLE_WITH_VALUE, 2.5}},
                                             {"y", {VARIABLE_NOT_CHANGED, {}}}};
    const boost::shared_ptr<Reply> reply = boost::make_shared<VariablesGetReply>(entries);
    for (const Family family : support::kFamilies) {
        SCOPED_TRACE(family);
        const auto set = boost::dynamic_pointer_cast<VariablesSetMessage>(support::roundTrip(
            family, make<VariablesSetMessage>(Names{"x", "y"}, values, kSet, kId)));
        EXPECT_THAT(set->getVarNames(), ElementsAre("x", "y"));
        EXPECT_EQ(set->getVarData(), values);
        // The getters move their contents out. The first calls return the names and values, and
        // these second calls find nothing left.
        EXPECT_THAT(set->getVarNames(), IsEmpty());
        EXPECT_THAT(set->getVarData(), IsEmpty());

        EXPECT_EQ(dynamic_cast<VariablesGetReply&>(*support::roundTrip(family, reply)).getVarInfo(),
                  entries);
    }
    // VARIABLE_WITH_VALUE is written as 2 and VARIABLE_NOT_CHANGED as 3. The printed form gives
    // names and statuses but leaves the values out.
    EXPECT_THAT(support::save(Family::Xml, reply),
                testing::ContainsRegex("<VariablesGetReply.*<VarInfo.*<Name>x.*<Info.*<status>2"));
    EXPECT_THAT(testing::PrintToString(*reply),
                EndsWith("\nvarInfo: \nvarName : x\nstatus : 2\nvarName : y\nstatus : 3\n"));
}

TEST(WorkspaceMessages, EqualityLooksAtNamesAndIdsButNotAtValues) {
    // Differs from kId in the second part alone.
    const IDType other(1, 256);
    // Each message differs from the others in class, names or id. Messages of different classes
    // with the same name and id are included, such as the first and the fourth.
    const std::vector<boost::shared_ptr<Message>> distinct{
        make<OneVariableGetMessage>("x", kId),
        make<OneVariableGetMessage>("y", kId),
        make<OneVariableGetMessage>("x", other),
        make<VariablesGetMessage>(Names{"x"}, kId),
        make<VariablesGetMessage>(Names{"x", "y"}, kId),
        make<VariablesSetMessage>(Names{"x"}, Values{1.0}, kSet, kId),
        make<VariablesSetMessage>(Names{"y"}, Values{1.0}, kSet, kId),
        make<WorkspaceDeletedMessage>(kId),
        make<WorkspaceDeletedMessage>(other)};
    for (const auto& left : distinct) {
        for (const auto& right : distinct) {
            // The right-hand comparison is between pointers, so a message may equal nothing but
            // itself. The nine messages give 81 pairs, and each pair is tried in both orders.
            EXPECT_EQ(*left == *right, left == right) << *left << *right;
        }
    }
    // Neither the values nor the op code count: a set and a clear of the same name and id are
    // equal.
    EXPECT_EQ(VariablesSetMessage({"x"}, {1.0}, kSet, kId),
              VariablesSetMessage({"x"}, {}, VariablesSetMessage::VAR_CLEAR, kId));

    const auto replyOf = [](const char* name, VariableStatus status, Array value) {
        return VariablesGetReply({VariableEntry(name, {status, std::move(value)})});
    };
    const VariablesGetReply reply = replyOf("x", IS_VARIABLE, 1.0);
    // For a reply, the names, statuses, number of entries and class count, but 1.0 and 2.0 make no
    // difference.
    EXPECT_EQ(reply, replyOf("x", IS_VARIABLE, 2.0));
    EXPECT_NE(reply, replyOf("y", IS_VARIABLE, 1.0));
    EXPECT_NE(reply, replyOf("x", NOT_A_VARIABLE, 1.0));
    EXPECT_NE(reply, VariablesGetReply());
    EXPECT_NE(reply, Reply());
}

TEST(WorkspaceMessages, OnlyAReplyOfAnotherClassFailsThePromise) {
    // Reads the outcome through the future, so that a failed promise shows up as an exception in
    // the caller.
    const auto assigned = [](const boost::shared_ptr<const Reply>& reply) {
        const auto promise = boost::make_shared<VariablesGetReply::Promise>();
        VariablesGetReply::assignToPromise(promise, reply);
        return support::await(promise->get_future());
    };
    const auto reply = boost::make_shared<VariablesGetReply>();
    EXPECT_EQ(assigned(reply), reply);
    // A null reply is passed on as null and is not an error, unlike the default reply, which
    // exists but has the wrong class.
    EXPECT_EQ(assigned(nullptr), nullptr);
    EXPECT_THROW(assigned(Reply::defaultReply()), std::bad_cast);
}

}  // namespace
}  // namespace kxutil::workspace
