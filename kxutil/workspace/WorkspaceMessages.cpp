/*
 * Prints, compares and archives the messages that act on workspace variables, and the reply that
 * carries values back. toString and protectedEquals start with the base class's version and add
 * the fields of their own class. In a message, serializeFields starts with serializeHead, which
 * covers the Message part and the workspace id, so each class lists just what it adds. One
 * template body serves both directions of the archive, so fields are read in the order in which
 * they were written.
 */
#include "kxutil/workspace/WorkspaceMessages.hpp"

#include <algorithm>
#include <ostream>
#include <utility>

#include <boost/serialization/vector.hpp>

#include "core/TypedReply.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"
#include "kxutil/core/DataArrayForm.hpp"
#include "workspace/SessionMessages.hpp"

namespace kxutil::workspace {

using foundation::korvandata::Array;
using foundation::serialization::base_object;
using foundation::serialization::field;

namespace {

std::ostream& printNames(std::ostream& out, const std::vector<std::string>& names) {
    out << "varNames: " << std::endl;
    for (const std::string& name : names) {
        out << name << std::endl;
    }
    return out;
}

}  // namespace

// A status can come from a cast number, as in WorkspaceHolder::getVariables; one that matches no
// enumerator falls through to the empty string.
std::string toString(VariableStatus status) {
    switch (status) {
        case NOT_A_VARIABLE: return "NOT_A_VARIABLE";
        case IS_VARIABLE: return "IS_VARIABLE";
        case VARIABLE_WITH_VALUE: return "VARIABLE_WITH_VALUE";
        case VARIABLE_NOT_CHANGED: return "VARIABLE_NOT_CHANGED";
    }
    return {};
}

// The op code is filled from the archive, so a number that matches no enumerator can reach this
// and is printed as INVALID.
std::string toString(VariablesSetMessage::OpCode opCode) {
    switch (opCode) {
        case VariablesSetMessage::VAR_NOOP: return "VAR_NOOP";
        case VariablesSetMessage::VAR_SET: return "VAR_SET";
        case VariablesSetMessage::VAR_CLEAR: return "VAR_CLEAR";
    }
    return "INVALID";
}

std::ostream& WorkspaceMessage::toString(std::ostream& out, int /*indent*/) const {
    return Message::toString(out, 0) << "wsID: " << wsId_ << std::endl;
}

// Derived classes chain to this one, so the message part and the id are compared before names, and
// a mismatch there ends the comparison.
bool WorkspaceMessage::protectedEquals(const BaseMessage& other) const {
    return Message::protectedEquals(other) && sameFields(*this, other, &WorkspaceMessage::wsId_);
}

// Takes the derived object, because the Message part is archived straight from `self`. That step
// passes over WorkspaceMessage, so its `wsId_` has to be written here. Call it before the other
// fields: changing the order alters the archived form.
template <class Archive, class Derived>
void WorkspaceMessage::serializeHead(Archive& archive, const char* name, Derived& self) {
    field(archive, name, base_object<Message>(self));
    field(archive, "wsId", self.wsId_);
}

OneVariableGetMessage::OneVariableGetMessage(std::string varName, IDType wsId)
    : WorkspaceMessage(wsId), varName_(std::move(varName)) {}

std::ostream& OneVariableGetMessage::toString(std::ostream& out, int indent) const {
    return WorkspaceMessage::toString(out, indent) << "varName: " << varName_ << std::endl;
}

bool OneVariableGetMessage::protectedEquals(const BaseMessage& other) const {
    return WorkspaceMessage::protectedEquals(other) &&
           sameFields(*this, other, &OneVariableGetMessage::varName_);
}

// The version is ignored, so a new field would need a check on it to keep older archives readable.
template <class Archive>
void OneVariableGetMessage::serializeFields(Archive& archive, unsigned /*version*/) {
    serializeHead(archive, "OneVariableGetMessage", *this);
    field(archive, "varName", varName_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(OneVariableGetMessage)

VariablesGetMessage::VariablesGetMessage(std::vector<std::string> varNames, IDType wsId)
    : WorkspaceMessage(wsId), varNames_(std::move(varNames)) {}

std::ostream& VariablesGetMessage::toString(std::ostream& out, int indent) const {
    return printNames(WorkspaceMessage::toString(out, indent), varNames_);
}

bool VariablesGetMessage::protectedEquals(const BaseMessage& other) const {
    return WorkspaceMessage::protectedEquals(other) &&
           sameFields(*this, other, &VariablesGetMessage::varNames_);
}

template <class Archive>
void VariablesGetMessage::serializeFields(Archive& archive, unsigned /*version*/) {
    serializeHead(archive, "VariablesGetMessage", *this);
    field(archive, "varNames", varNames_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(VariablesGetMessage)

VariablesGetReply::VariablesGetReply(std::vector<VariableEntry> varInfo)
    : varInfo_(std::move(varInfo)) {}

void VariablesGetReply::assignToPromise(const boost::shared_ptr<Promise>& promise,
                                        const foundation::msg_svc::exchange::ReplyPtr& reply) {
    core::assignTypedReply(*promise, reply);
}

std::ostream& VariablesGetReply::toString(std::ostream& out, int /*indent*/) const {
    Reply::toString(out, 0) << "varInfo: " << std::endl;
    for (const auto& [name, info] : varInfo_) {
        out << "varName : " << name << std::endl;
        // Printed as a number, so a status that matches no enumerator still shows.
        out << "status : " << std::to_string(info.first) << std::endl;
    }
    return out;
}

// Values take no part: x with VARIABLE_WITH_VALUE and 5 equals x with VARIABLE_WITH_VALUE and 6.
// The order of entries counts, and lists of unequal length differ. The cast is to a reference, so
// a reply of another type that passed the base comparison would raise std::bad_cast.
bool VariablesGetReply::protectedEquals(const Reply& other) const {
    const auto sameNameAndStatus = [](const VariableEntry& left, const VariableEntry& right) {
        return left.first == right.first && left.second.first == right.second.first;
    };
    return Reply::protectedEquals(other) &&
           std::ranges::equal(varInfo_, dynamic_cast<const VariablesGetReply&>(other).varInfo_,
                              sameNameAndStatus);
}

template <class Archive>
void VariablesGetReply::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "VariablesGetReply", base_object<Reply>(*this));
    field(archive, "VarInfo", varInfo_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(VariablesGetReply)

VariablesSetMessage::VariablesSetMessage(const std::vector<std::string>& varNames,
                                         const std::vector<Array>& data, OpCode opCode, IDType wsId)
    : WorkspaceMessage(wsId), varNames_(varNames), data_(data), opCode_(opCode) {}

// Moves the names out, so it works once: a second call returns an empty list, and toString,
// comparison and archiving then see no names either.
std::vector<std::string> VariablesSetMessage::getVarNames() {
    return std::exchange(varNames_, {});
}

// Emptied in the same way, but on its own: taking the names leaves the data in place, and the
// reverse.
std::vector<Array> VariablesSetMessage::getVarData() {
    return std::exchange(data_, {});
}

std::ostream& VariablesSetMessage::toString(std::ostream& out, int indent) const {
    WorkspaceMessage::toString(out, indent)
        << "OpCode: " << workspace::toString(opCode_) << std::endl;
    return printNames(out, varNames_);
}

// Op code and data take no part, so setting x and clearing x in the same workspace can compare
// equal.
bool VariablesSetMessage::protectedEquals(const BaseMessage& other) const {
    return WorkspaceMessage::protectedEquals(other) &&
           sameFields(*this, other, &VariablesSetMessage::varNames_);
}

template <class Archive>
void VariablesSetMessage::serializeFields(Archive& archive, unsigned /*version*/) {
    serializeHead(archive, "VariablesSetMessage", *this);
    field(archive, "varNames", varNames_);
    field(archive, "OpCode", opCode_);
    field(archive, "Data", data_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(VariablesSetMessage)

template <class Archive>
void WorkspaceDeletedMessage::serializeFields(Archive& archive, unsigned /*version*/) {
    // Nothing is archived beyond the head: the type of the message and the id say it all, as with
    // the two session messages below.
    serializeHead(archive, "WorkspaceDeletedMessage", *this);
}
KXUTIL_DEFINE_ARCHIVE_FORM(WorkspaceDeletedMessage)

template <class Archive>
void ForgetValuesMessage::serializeFields(Archive& archive, unsigned /*version*/) {
    serializeHead(archive, "ForgetValuesMessage", *this);
}
KXUTIL_DEFINE_ARCHIVE_FORM(ForgetValuesMessage)

template <class Archive>
void WatchWorkspaceMessage::serializeFields(Archive& archive, unsigned /*version*/) {
    serializeHead(archive, "WatchWorkspaceMessage", *this);
}
KXUTIL_DEFINE_ARCHIVE_FORM(WatchWorkspaceMessage)

}  // namespace kxutil::workspace

// Each class that has an archive form above is also registered here; a new message needs both.
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::workspace::OneVariableGetMessage)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::workspace::VariablesGetMessage)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::workspace::VariablesGetReply)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::workspace::VariablesSetMessage)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::workspace::WorkspaceDeletedMessage)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::workspace::ForgetValuesMessage)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::workspace::WatchWorkspaceMessage)
