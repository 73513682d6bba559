// What the workspace messages do when they arrive.

#include <stdexcept>
#include <utility>

#include <boost/make_shared.hpp>

#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "kxutil/workspace/WorkspaceHolder.hpp"
#include "kxutil/workspace/WorkspaceMessages.hpp"
#include "workspace/HolderRegistry.hpp"
#include "workspace/SessionMessages.hpp"

namespace kxutil::workspace {

using foundation::msg_svc::exchange::ExchangeApi;
using foundation::msg_svc::exchange::Reply;
using foundation::msg_svc::exchange::ReplyPtr;

// Turns a workspace id and a sender into the holder and the sender's reader id. An unknown
// workspace and a sender that is not listed both give nullopt, so callers cannot tell them apart.
auto WorkspaceHolder::admit(const IDType& wsId, const Routing& routing)
    -> std::optional<Admission> {
    const auto holder = getWorkspaceHolder(wsId);
    if (!holder) {
        return std::nullopt;
    }
    const std::string& sender = routing.getSenderExchangeName();
    // This process is admitted to its own workspaces even if serverExchangeNames does not list it.
    const bool isOwn = sender == ExchangeApi::instance()->getExchangeName();

    // Covers both the check and the readers map, which the lookup below may extend. It ends with
    // this call, so ForgetValuesMessage can take the same mutex again afterwards.
    const std::lock_guard lock(holder->mutex_);
    if (!isOwn && !holder->state_.serverExchangeNames.contains(sender)) {
        return std::nullopt;
    }
    return Admission{holder, holder->state_.readers[sender]};  // a new name draws a fresh id
}

ReplyPtr OneVariableGetMessage::deliver(const Routing& routing) const {
    const auto admitted = WorkspaceHolder::admit(getWorkspaceId(), routing);
    if (!admitted) {
        return Reply::defaultReply();
    }
    std::vector<VariableEntry> entries;
    entries.emplace_back(varName_, admitted->holder->getVariable(varName_, admitted->reader));
    return boost::make_shared<VariablesGetReply>(std::move(entries));
}

ReplyPtr VariablesGetMessage::deliver(const Routing& routing) const {
    const auto admitted = WorkspaceHolder::admit(getWorkspaceId(), routing);
    // The empty reply has fewer entries than the names asked for, which
    // LocalVariableProvider::getVariables reports as an error.
    if (!admitted) {
        return boost::make_shared<VariablesGetReply>();
    }
    return boost::make_shared<VariablesGetReply>(
        admitted->holder->getVariables(varNames_, admitted->reader));
}

ReplyPtr VariablesSetMessage::deliver(const Routing& routing) const {
    // Checked before admit, so an unknown operation neither draws a reader id nor empties the
    // message.
    if (opCode_ != VAR_SET && opCode_ != VAR_CLEAR) {
        return Reply::defaultReply();
    }
    const auto admitted = WorkspaceHolder::admit(getWorkspaceId(), routing);
    if (!admitted) {
        // The default reply would say that it was done.
        throw std::runtime_error("the workspace no longer exists");
    }
    // Names and values are moved out of the message, so one message can make its change only once.
    const std::vector<std::string> names = std::exchange(varNames_, {});
    if (opCode_ == VAR_SET) {
        admitted->holder->setVariables(names, std::exchange(data_, {}), admitted->reader);
    } else {
        for (const std::string& name : names) {
            admitted->holder->clearVariable(name);
        }
    }
    return Reply::defaultReply();
}

ReplyPtr WorkspaceDeletedMessage::deliver(const Routing& routing) const {
    const auto holder = WorkspaceHolder::getWorkspaceHolder(getWorkspaceId());
    if (holder && holder->isClient(routing.getSenderExchangeName())) {
        WorkspaceHolder::workspaceDeleted(getWorkspaceId());
    }
    return Reply::defaultReply();
}

// Without its entry the sender gets a new reader id at its next admit, so nothing recorded under
// the old id counts for it any more. A sender that had no entry gets one from admit and loses it
// here.
ReplyPtr ForgetValuesMessage::deliver(const Routing& routing) const {
    if (const auto admitted = WorkspaceHolder::admit(getWorkspaceId(), routing)) {
        const std::lock_guard lock(admitted->holder->mutex_);
        admitted->holder->state_.readers.erase(routing.getSenderExchangeName());
    }
    return Reply::defaultReply();
}

// A null reply leaves the request open: the registry keeps the routing, and dropping it later
// gives the answer. If the holder goes away between admit and addWatcher, addWatcher returns false
// and the sender is answered at once.
ReplyPtr WatchWorkspaceMessage::deliver(const Routing& routing) const {
    const bool isKept = WorkspaceHolder::admit(getWorkspaceId(), routing) &&
                        WorkspaceHolder::Registry::instance().addWatcher(getWorkspaceId(), routing);
    return isKept ? nullptr : Reply::defaultReply();
}

}  // namespace kxutil::workspace
