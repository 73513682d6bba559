#pragma once

#include "foundation/Export.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "kxutil/core/RequestIdAdapter.hpp"
#include "kxutil/events/InputRequestEvent.hpp"

namespace kxutil::utils {

/// A request asks for input: the one that is current where the event is made. Immutable.
class KXUTIL_EXPORT IqmInputRequestEvent : public InputRequestEvent,
                                           public ::cmddistributor::RequestIdAdapter {
public:
    using Traits =
        EventTraits<IqmInputRequestEvent, InputRequestEvent, "iqm::IqmInputRequestEvent">;
    using IDType = foundation::msg_svc::exchange::IDType;

    IqmInputRequestEvent(prompt::InputRequester requester, const IDType& eventCount,
                         unsigned executionStackDepth);
    explicit IqmInputRequestEvent(prompt::InputRequester requester);

    IDType getEventCount() const { return eventCount_; }
    unsigned getExecutionStackDepth() const { return executionStackDepth_; }

    /// The request id, the event count and the depth take no part.
    bool operator==(const IqmInputRequestEvent& other) const;
    IqmInputRequestEvent* clone() const override;

protected:
    IqmInputRequestEvent(const IqmInputRequestEvent&) = default;

private:
    IqmInputRequestEvent();
    KXUTIL_ARCHIVE_FORM()

    IDType eventCount_;
    unsigned executionStackDepth_;
};

}  // namespace kxutil::utils

KXUTIL_ARCHIVE_VERSION(kxutil::utils::IqmInputRequestEvent, 3)
KXUTIL_ARCHIVE_KEY(kxutil::utils::IqmInputRequestEvent)
