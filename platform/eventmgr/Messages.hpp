#pragma once

/// What a remote manager says to its far manager. These travel with the process's other messages,
/// and that is what puts a subscription in force before any message submitted after it.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"
#include "foundation/msg_svc/eventmgr/FlushMessage.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"

namespace foundation::msg_svc::eventmgr::detail {

/// Starts the subscription `number` of a stream or, without tags, ends it. For `noqueue`.
class KXUTIL_EXPORT SubscriptionMessage final : public exchange::Message {
public:
    SubscriptionMessage(EmID farID, const exchange::IDType& streamID, std::uint64_t number,
                        Tags tags)
        : farID_(farID.value()),
          streamID_(streamID),
          number_(number),
          tags_(tags.begin(), tags.end()) {}

    exchange::ReplyPtr deliver(const exchange::Routing& routing) const override;

private:
    SubscriptionMessage() = default;
    KXUTIL_ARCHIVE_FORM()

    std::uint64_t farID_ = 0;
    exchange::IDType streamID_ = exchange::IDType::null();
    std::uint64_t number_ = 0;
    std::vector<std::u16string> tags_;
};

/// Puts the mark `number` into a stream, behind all that has been published. For `noqueue`.
class KXUTIL_EXPORT StreamFlushMessage final : public FlushMessage {
public:
    StreamFlushMessage(EmID farID, const exchange::IDType& streamID, std::uint64_t number)
        : FlushMessage(farID, true), streamID_(streamID), number_(number) {}

    exchange::ReplyPtr deliver(const exchange::Routing& routing) const override;

private:
    StreamFlushMessage() : StreamFlushMessage(SessionEmId, exchange::IDType::null(), 0) {}
    KXUTIL_ARCHIVE_FORM()

    exchange::IDType streamID_;
    std::uint64_t number_;
};

/// Publishes an event on the far manager. For `unordered`, since handlers may block.
class KXUTIL_EXPORT PublishMessage final : public exchange::Message {
public:
    PublishMessage(EmID farID, EventPtr event, bool mayWait)
        : farID_(farID.value()), event_(std::move(event)), mayWait_(mayWait) {}

    exchange::ReplyPtr deliver(const exchange::Routing& routing) const override;

private:
    PublishMessage() = default;
    KXUTIL_ARCHIVE_FORM()

    std::uint64_t farID_ = 0;
    EventPtr event_;
    bool mayWait_ = false;
};

}  // namespace foundation::msg_svc::eventmgr::detail

KXUTIL_ARCHIVE_KEY(foundation::msg_svc::eventmgr::detail::SubscriptionMessage)
KXUTIL_ARCHIVE_KEY(foundation::msg_svc::eventmgr::detail::StreamFlushMessage)
KXUTIL_ARCHIVE_KEY(foundation::msg_svc::eventmgr::detail::PublishMessage)
