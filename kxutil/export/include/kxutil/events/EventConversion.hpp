#pragma once

/// Events as values of the interpreted language. Any thread may call, and the caller owns the
/// result.

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"
#include "matrix/Array.hpp"

namespace kxutil::eventmgr::detail {

/// A struct with a field for each named item of the event's archive form, or null if there is none.
/// Nested objects become structs. Under one name, numbers of one class become a vector, and other
/// repeated items a cell row.
///
/// An event that cannot be written gives a struct whose one field, "ERROR", says why.
KXUTIL_EXPORT matrix::ArrayPtr convertBaseEventToZtArray(
    const foundation::msg_svc::eventmgr::BaseEvent& event);

/// JSON text if an `EventToJsonConverter` is registered for the event's own type name, and else the
/// result of `convertBaseEventToZtArray`. The first call starts the bundle of shipped converters.
///
/// What the converter throws reaches the caller. So does a failure to start the bundle, which the
/// next call tries again.
KXUTIL_EXPORT matrix::ArrayPtr convertEventtoJson(
    const foundation::msg_svc::eventmgr::BaseEvent& event);

}  // namespace kxutil::eventmgr::detail
