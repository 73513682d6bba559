#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <string>

#include <boost/serialization/level.hpp>
#include <boost/serialization/tracking.hpp>

#include "foundation/Export.hpp"
#include "foundation/serialization/ArchiveForm.hpp"

namespace foundation::msg_svc::exchange {

/// Names a request, a workspace or a receiver, uniquely across processes. Ids are ordered by their
/// first word, then their second; those drawn by one process ascend.
class KXUTIL_EXPORT IDType {
public:
    /// Draws a fresh id, never the null id. Any thread may.
    IDType() noexcept;
    constexpr IDType(std::int64_t first, std::int64_t second) noexcept
        : first_(first), second_(second) {}

    static constexpr IDType null() noexcept { return {0, 0}; }
    constexpr bool isNull() const noexcept { return first_ == 0 && second_ == 0; }

    constexpr std::int64_t first() const noexcept { return first_; }
    constexpr std::int64_t second() const noexcept { return second_; }

    friend constexpr auto operator<=>(const IDType&, const IDType&) = default;

private:
    KXUTIL_ARCHIVE_FORM()

    std::int64_t first_;
    std::int64_t second_;
};

/// Both words in hexadecimal, back to back: "0x10xff". A word of zero is a single "0".
KXUTIL_EXPORT std::string toString(const IDType& id);
KXUTIL_EXPORT std::ostream& operator<<(std::ostream& out, const IDType& id);

constexpr std::size_t hash_value(const IDType& id) noexcept {
    return static_cast<std::size_t>(id.first()) * 31 + static_cast<std::size_t>(id.second());
}

}  // namespace foundation::msg_svc::exchange

template <>
struct std::hash<foundation::msg_svc::exchange::IDType> {
    std::size_t operator()(const foundation::msg_svc::exchange::IDType& id) const noexcept {
        return hash_value(id);
    }
};

// Nearly everything that travels holds an id, so it is written as its two words and nothing else.
BOOST_CLASS_IMPLEMENTATION(foundation::msg_svc::exchange::IDType,
                           boost::serialization::object_serializable)
BOOST_CLASS_TRACKING(foundation::msg_svc::exchange::IDType, boost::serialization::track_never)
