#pragma once

#include <string>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"

namespace kxutil::utils {

/// Tells where a connector can be reached. Immutable.
///
/// The API key is a secret, so the text form holds none of the strings. They take no part in
/// equality either.
class KXUTIL_EXPORT ConnectorPortEvent : public foundation::msg_svc::eventmgr::BaseEvent,
                                         public foundation::msg_svc::eventmgr::LatchingEvent,
                                         public foundation::msg_svc::eventmgr::NoUserEventTags {
public:
    using Traits = EventTraits<ConnectorPortEvent, BaseEvent, "kxutil::utils::ConnectorPortEvent">;

    ConnectorPortEvent();
    ConnectorPortEvent(std::string port, std::string apiKey, std::string baseUrl);

    const std::string& getPort() const { return port_; }
    const std::string& getApiKey() const { return apiKey_; }
    const std::string& getBaseUrl() const { return baseUrl_; }

    BaseEvent* clone() const override;

protected:
    ConnectorPortEvent(const ConnectorPortEvent&) = default;

private:
    KXUTIL_ARCHIVE_FORM()

    std::string port_;
    std::string apiKey_;
    std::string baseUrl_;
};

}  // namespace kxutil::utils

KXUTIL_ARCHIVE_VERSION(kxutil::utils::ConnectorPortEvent, 1)
KXUTIL_ARCHIVE_KEY(kxutil::utils::ConnectorPortEvent)
