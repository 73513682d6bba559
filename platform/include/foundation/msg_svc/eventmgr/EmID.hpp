#pragma once

#include <compare>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "foundation/Export.hpp"

namespace foundation::msg_svc::eventmgr {

/// Names an event manager within its process.
class KXUTIL_EXPORT EmID {
public:
    constexpr explicit EmID(std::uint64_t value) noexcept : value_(value) {}

    constexpr std::uint64_t value() const noexcept { return value_; }

    friend constexpr auto operator<=>(const EmID&, const EmID&) = default;

private:
    std::uint64_t value_;
};

/// The manager of the process as a whole.
inline constexpr EmID SessionEmId{0};

/// The id's number, in decimal.
KXUTIL_EXPORT std::string toString(const EmID& id);
KXUTIL_EXPORT std::ostream& operator<<(std::ostream& out, const EmID& id);

}  // namespace foundation::msg_svc::eventmgr
