#pragma once

#include <map>
#include <string>

#include "foundation/Export.hpp"
#include "foundation/json/Value.hpp"
#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"

namespace event_json_converter {

/// The service property that holds the type name of the events that a converter renders.
inline constexpr const char* kEventTagProperty = "eventTag";

/// A service that renders one type of event for `convertEventtoJson`, on whichever thread asks.
class KXUTIL_EXPORT EventToJsonConverter {
public:
    virtual ~EventToJsonConverter() = default;

    /// The members of the JSON object.
    virtual std::map<std::string, foundation::json::Value> convert(
        const foundation::msg_svc::eventmgr::BaseEvent& event) = 0;
};

}  // namespace event_json_converter
