#pragma once

/// Two messages by which a server and the owner of a workspace survive each other. Both are brief
/// to deliver, and are admitted like a get.

#include "kxutil/workspace/WorkspaceMessages.hpp"

namespace kxutil::workspace {

/// "Assume that I have none of your values." It goes on `noqueue`, so it is in force for every
/// get that follows it.
class ForgetValuesMessage : public WorkspaceMessage {
public:
    explicit ForgetValuesMessage(const IDType& wsId) : WorkspaceMessage(wsId) {}

    ReplyPtr deliver(const Routing& routing) const override;

private:
    ForgetValuesMessage() = default;
    KXUTIL_ARCHIVE_FORM()
};

/// Stays unanswered for as long as the holder is registered. Since every submit ends, the sender
/// learns what no deletion notice can tell: that the owner has died, or that the workspace was
/// deleted before its holder arrived.
class WatchWorkspaceMessage : public WorkspaceMessage {
public:
    explicit WatchWorkspaceMessage(const IDType& wsId) : WorkspaceMessage(wsId) {}

    ReplyPtr deliver(const Routing& routing) const override;

private:
    WatchWorkspaceMessage() = default;
    KXUTIL_ARCHIVE_FORM()
};

}  // namespace kxutil::workspace

KXUTIL_ARCHIVE_VERSION(kxutil::workspace::ForgetValuesMessage, 1)
KXUTIL_ARCHIVE_KEY(kxutil::workspace::ForgetValuesMessage)
KXUTIL_ARCHIVE_VERSION(kxutil::workspace::WatchWorkspaceMessage, 1)
KXUTIL_ARCHIVE_KEY(kxutil::workspace::WatchWorkspaceMessage)
