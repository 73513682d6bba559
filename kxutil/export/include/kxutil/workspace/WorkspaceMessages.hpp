#pragma once

/// The messages through which an interpreter reads and changes a workspace in another process.
/// Each goes to an `unordered` queue and names the workspace by the id of its `WorkspaceHolder`.
///
/// Only the exchanges that the holder was sent to, and the owner's own, may get and set. To any
/// other, the holder does not exist. What the workspace throws is the message's failure.
///
/// The owner's process delivers them on the message service's threads, several at once. A message
/// is used by one thread at a time.

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/korvandata/Array.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "foundation/msg_svc/exchange/Message.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/workspace/VariableStatus.hpp"

namespace boost {
template <class R>
class promise;
}

namespace kxutil::workspace {

/// What the messages have in common. It has no archive form of its own.
class KXUTIL_EXPORT WorkspaceMessage : public foundation::msg_svc::exchange::Message {
public:
    using IDType = foundation::msg_svc::exchange::IDType;
    using ReplyPtr = foundation::msg_svc::exchange::ReplyPtr;
    using Routing = foundation::msg_svc::exchange::Routing;

    IDType getWorkspaceId() const { return wsId_; }

    std::ostream& toString(std::ostream& out, int indent) const override;

protected:
    WorkspaceMessage() = default;
    explicit WorkspaceMessage(const IDType& wsId) : wsId_(wsId) {}

    bool protectedEquals(const BaseMessage& other) const override;

    /// The first two items of `self`'s archive form: its `Message` part under `name`, and the id.
    template <class Archive, class Derived>
    static void serializeHead(Archive& archive, const char* name, Derived& self);

private:
    IDType wsId_ = IDType::null();
};

/// Answered by a `VariablesGetReply` with one entry or, without a holder, by the default reply.
class KXUTIL_EXPORT OneVariableGetMessage : public WorkspaceMessage {
public:
    OneVariableGetMessage(std::string varName, IDType wsId);

    const std::string& getVarName() const { return varName_; }

    ReplyPtr deliver(const Routing& routing) const override;
    std::ostream& toString(std::ostream& out, int indent) const override;

protected:
    bool protectedEquals(const BaseMessage& other) const override;

private:
    OneVariableGetMessage() = default;
    KXUTIL_ARCHIVE_FORM()

    std::string varName_;
};

/// Answered by a `VariablesGetReply` with an entry for each name, in order, or without a holder by
/// one with no entries.
class KXUTIL_EXPORT VariablesGetMessage : public WorkspaceMessage {
public:
    VariablesGetMessage(std::vector<std::string> varNames, IDType wsId);

    const std::vector<std::string>& getVarNames() const { return varNames_; }

    ReplyPtr deliver(const Routing& routing) const override;
    std::ostream& toString(std::ostream& out, int indent) const override;

protected:
    bool protectedEquals(const BaseMessage& other) const override;

private:
    VariablesGetMessage() = default;
    KXUTIL_ARCHIVE_FORM()

    std::vector<std::string> varNames_;
};

/// The answer to either get. Equality overlooks the values.
class KXUTIL_EXPORT VariablesGetReply : public foundation::msg_svc::exchange::Reply {
public:
    using Promise = boost::promise<boost::shared_ptr<const VariablesGetReply>>;

    VariablesGetReply() = default;
    explicit VariablesGetReply(std::vector<VariableEntry> varInfo);

    std::vector<VariableEntry>& getVarInfo() { return varInfo_; }
    const std::vector<VariableEntry>& getVarInfo() const { return varInfo_; }

    /// The continuation of a get. A reply of another class fails `promise` with `std::bad_cast`; a
    /// null one is passed on.
    static void assignToPromise(const boost::shared_ptr<Promise>& promise,
                                const foundation::msg_svc::exchange::ReplyPtr& reply);

    std::ostream& toString(std::ostream& out, int indent) const override;

protected:
    bool protectedEquals(const Reply& other) const override;

private:
    KXUTIL_ARCHIVE_FORM()

    std::vector<VariableEntry> varInfo_;
};

/// Sets or clears variables, and is answered by the default reply. Without a holder it fails with
/// `std::runtime_error`. Delivery uses up the names and values, so a message serves once. Equality
/// overlooks the op code and the values.
class KXUTIL_EXPORT VariablesSetMessage : public WorkspaceMessage {
public:
    /// Any other number is ignored, like `VAR_NOOP`.
    enum OpCode : std::int32_t { VAR_NOOP = 0, VAR_SET = 1, VAR_CLEAR = 2 };

    VariablesSetMessage(const std::vector<std::string>& varNames,
                        const std::vector<foundation::korvandata::Array>& data, OpCode opCode,
                        IDType wsId);

    const OpCode& getOpCode() const { return opCode_; }

    /// These two move their list out of the message.
    std::vector<std::string> getVarNames();
    std::vector<foundation::korvandata::Array> getVarData();

    ReplyPtr deliver(const Routing& routing) const override;
    std::ostream& toString(std::ostream& out, int indent) const override;

protected:
    bool protectedEquals(const BaseMessage& other) const override;

private:
    VariablesSetMessage() = default;
    KXUTIL_ARCHIVE_FORM()

    mutable std::vector<std::string> varNames_;
    mutable std::vector<foundation::korvandata::Array> data_;
    OpCode opCode_ = VAR_NOOP;
};

/// The enumerator's name, or "INVALID".
KXUTIL_EXPORT std::string toString(VariablesSetMessage::OpCode opCode);

/// From the owner to each exchange that received the holder: drop it. Counts only when it comes
/// from the holder's client exchange.
class KXUTIL_EXPORT WorkspaceDeletedMessage : public WorkspaceMessage {
public:
    explicit WorkspaceDeletedMessage(const IDType& wsId) : WorkspaceMessage(wsId) {}

    ReplyPtr deliver(const Routing& routing) const override;

private:
    WorkspaceDeletedMessage() = default;
    KXUTIL_ARCHIVE_FORM()
};

}  // namespace kxutil::workspace

KXUTIL_ARCHIVE_VERSION(kxutil::workspace::OneVariableGetMessage, 1)
KXUTIL_ARCHIVE_KEY(kxutil::workspace::OneVariableGetMessage)
KXUTIL_ARCHIVE_VERSION(kxutil::workspace::VariablesGetMessage, 1)
KXUTIL_ARCHIVE_KEY(kxutil::workspace::VariablesGetMessage)
KXUTIL_ARCHIVE_VERSION(kxutil::workspace::VariablesGetReply, 1)
KXUTIL_ARCHIVE_KEY(kxutil::workspace::VariablesGetReply)
KXUTIL_ARCHIVE_VERSION(kxutil::workspace::VariablesSetMessage, 1)
KXUTIL_ARCHIVE_KEY(kxutil::workspace::VariablesSetMessage)
KXUTIL_ARCHIVE_VERSION(kxutil::workspace::WorkspaceDeletedMessage, 1)
KXUTIL_ARCHIVE_KEY(kxutil::workspace::WorkspaceDeletedMessage)
