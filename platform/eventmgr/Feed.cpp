#include "eventmgr/Feed.hpp"

#include <sstream>
#include <stdexcept>

#include "eventmgr/Subscribers.hpp"
#include "exchange/WireArchive.hpp"
#include "fl/i18n/Text.hpp"
#include "threadutil/ServiceLog.hpp"

namespace foundation::msg_svc::eventmgr {

const std::string& ArchivedEvent::bytes() {
    if (!bytes_) {
        bytes_.emplace();
        try {
            if (!event_.canBeSerialized()) {
                throw std::runtime_error("it cannot be serialized");
            }
            std::stringbuf out(std::ios::out);
            exchange::writeObject(out, &event_);
            bytes_ = std::move(out).str();
        } catch (...) {
            threadutil::logUnhandled("remote subscribers miss a " +
                                     fl::i18n::ustring_to_utf8(event_.getStaticTags().front()));
        }
    }
    return *bytes_;
}

void Feed::subscribe(std::uint64_t number, std::vector<std::u16string> tags,
                     detail::CountsMap& counts) {
    // The mark goes first, so that whoever sees the subscription counted publishes after it.
    const std::lock_guard lock(mutex_);
    channel_->writer().send({.id = number, .kind = transport::FrameKind::Subscribed});
    subscriptions_.try_emplace(number, std::move(tags), counts);
}

void Feed::unsubscribe(std::uint64_t number) {
    const std::lock_guard lock(mutex_);
    subscriptions_.erase(number);
}

bool Feed::wants(const BaseEvent& event) const {
    const std::lock_guard lock(mutex_);
    return std::ranges::any_of(
        subscriptions_, [&](const auto& entry) { return matches(entry.second.tags, event); });
}

void Feed::send(ArchivedEvent& event, transport::FrameKind kind) {
    if (const std::string& bytes = event.bytes(); !bytes.empty()) {
        channel_->writer().send({.id = ++lastFrameID_, .kind = kind}, bytes);
    }
}

}  // namespace foundation::msg_svc::eventmgr
