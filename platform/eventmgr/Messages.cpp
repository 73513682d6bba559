/*
 * Carries out, in the process that owns a manager, what a remote manager has asked for: flushing,
 * starting or ending a stream's subscription, marking a stream, and publishing an event. The
 * `deliver` methods find the local manager by the id in the message. Those that name a stream also
 * look up its outlet, whose feed is attached to the manager on first use. The `serializeFields`
 * templates serve both saving and loading, so the order of their fields is the format that both
 * sides share.
 */
#include "eventmgr/Messages.hpp"

#include <memory>

#include "eventmgr/LocalEventMgr.hpp"
#include "eventmgr/TagsForm.hpp"
#include "exchange/Inbound.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"
#include "foundation/serialization/PartlyRead.hpp"

namespace foundation::msg_svc::eventmgr::detail {
namespace {

using exchange::EventOutlet;
using exchange::Reply;
using exchange::ReplyPtr;
using exchange::Routing;
using serialization::base_object;
using serialization::field;

/// An outlet's feed, served by its manager until the outlet is closed.
struct AttachedFeed {
    AttachedFeed(LocalEventMgr& manager, const EventOutlet& outlet)
        : feed(std::make_shared<Feed>(outlet.channel())), connection(manager.attach(feed)) {}

    // Declared before `connection`, whose initializer attaches it. Members are destroyed in
    // reverse order, so the connection ends while the feed is still held.
    std::shared_ptr<Feed> feed;
    std::unique_ptr<Connection> connection;
};

// Creates the feed on the first request for an outlet and keeps it in `feeder()`. Later calls
// return that same feed and do not look at `manager`. The cast holds only as long as nothing but
// an `AttachedFeed` is stored there.
Feed& feedOf(EventOutlet& outlet, LocalEventMgr& manager) {
    if (!outlet.feeder()) {
        outlet.feeder() = std::make_shared<AttachedFeed>(manager, outlet);
    }
    return *static_cast<AttachedFeed*>(outlet.feeder().get())->feed;
}

}  // namespace

ReplyPtr FlushMessage::deliver(const Routing& /*routing*/) const {
    createLocalEventMgr(id_)->flush();
    return Reply::defaultReply();
}

std::ostream& FlushMessage::toString(std::ostream& out, int indent) const {
    Message::toString(out, indent);
    printField(out, indent, "EmID: ", id_);
    return printField(out, indent, "fromRemoteMgr: ", fromRemoteMgr_);
}

bool FlushMessage::protectedEquals(const BaseMessage& other) const {
    return Message::protectedEquals(other) &&
           sameFields(*this, other, &FlushMessage::id_, &FlushMessage::fromRemoteMgr_);
}

template <class Archive>
void FlushMessage::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "Message", base_object<Message>(*this));
    std::uint64_t id = id_.value();
    field(archive, "EmID", id);
    // The id travels as a plain integer, so `id_` has to be rebuilt after loading. When saving,
    // `id` already holds the value and this step is compiled out.
    if constexpr (serialization::isLoading<Archive>) {
        id_ = EmID(id);
    }
    field(archive, "fromRemoteMgr", fromRemoteMgr_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(FlushMessage)

ReplyPtr SubscriptionMessage::deliver(const Routing& /*routing*/) const {
    if (const auto outlet = EventOutlet::find(streamID_)) {
        const auto manager = LocalEventMgr::withID(EmID(farID_));
        Feed& feed = feedOf(*outlet, *manager);
        // An empty list ends the subscription: number 3 without tags ends 3, number 3 with a tag
        // starts it. If the outlet is not found, neither happens and the default reply is still
        // given.
        if (tags_.empty()) {
            feed.unsubscribe(number_);
        } else {
            manager->subscribeFeed(feed, number_, tags_);
        }
    }
    return Reply::defaultReply();
}

template <class Archive>
void SubscriptionMessage::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "Message", base_object<Message>(*this));
    field(archive, "EmID", farID_);
    field(archive, "stream", streamID_);
    field(archive, "number", number_);
    if constexpr (serialization::isLoading<Archive>) {
        tags_ = loadTags(archive);
    } else {
        saveTags(archive, tags_);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(SubscriptionMessage)

ReplyPtr StreamFlushMessage::deliver(const Routing& routing) const {
    ReplyPtr reply = FlushMessage::deliver(routing);
    // The flush has to return before the mark is sent, or the `Flushed` frame could overtake
    // events that are still on their way into the stream.
    if (const auto outlet = EventOutlet::find(streamID_)) {
        outlet->channel()->writer().send({.id = number_, .kind = transport::FrameKind::Flushed});
    }
    return reply;
}

template <class Archive>
void StreamFlushMessage::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "FlushMessage", base_object<FlushMessage>(*this));
    field(archive, "stream", streamID_);
    field(archive, "number", number_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(StreamFlushMessage)

ReplyPtr PublishMessage::deliver(const Routing& /*routing*/) const {
    LocalEventMgr::withID(EmID(farID_))->publishToAll(event_, mayWait_);
    return Reply::defaultReply();
}

template <class Archive>
void PublishMessage::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "Message", base_object<Message>(*this));
    field(archive, "EmID", farID_);
    field(archive, "mayWait", mayWait_);
    if constexpr (serialization::isLoading<Archive>) {
        BaseEvent* event = nullptr;
        // Loading fills a raw pointer, which `event_` then takes over as its owner.
        serialization::owningField<BaseEvent>(archive, "event", event, [] { return false; });
        event_.reset(event);
    } else {
        const BaseEvent* const event = event_.get();
        field(archive, "event", event);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(PublishMessage)

}  // namespace foundation::msg_svc::eventmgr::detail

KXUTIL_REGISTER_ARCHIVE_CLASS(foundation::msg_svc::eventmgr::detail::FlushMessage)
KXUTIL_REGISTER_ARCHIVE_CLASS(foundation::msg_svc::eventmgr::detail::SubscriptionMessage)
KXUTIL_REGISTER_ARCHIVE_CLASS(foundation::msg_svc::eventmgr::detail::StreamFlushMessage)
KXUTIL_REGISTER_ARCHIVE_CLASS(foundation::msg_svc::eventmgr::detail::PublishMessage)
