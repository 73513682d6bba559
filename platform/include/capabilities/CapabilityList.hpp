#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Export.hpp"

namespace capabilities {

/// Something that an execution instance or its client can do, and that a request may need.
enum class Capability : std::uint32_t {
    InteractiveCommandLine,
    Swing,
    ComplexSwing,
    LocalClient,
    WebWindow,
    ModalDialogs,
    Debugging,
};

inline constexpr std::uint32_t kCapabilityCount = 7;

/// The enumerator's own name, or "Unknown" for a value that has none.
KXUTIL_EXPORT std::string toString(Capability capability);

/// The inverse of `toString`. An unknown name gives the value `kCapabilityCount`, which no
/// `CapabilityList` accepts.
KXUTIL_EXPORT Capability fromString(std::string_view name);

/// A set of capabilities: one word, to be passed by value. `~CapabilityList()` is the full set.
///
/// Adding a value that is no capability throws `std::out_of_range` ("invalid bitset position").
class KXUTIL_EXPORT CapabilityList {
public:
    constexpr CapabilityList() noexcept = default;
    CapabilityList(std::initializer_list<Capability> capabilities);

    static CapabilityList fromStringVector(const std::vector<std::string>& names);

    constexpr bool empty() const noexcept { return bits_ == 0; }

    /// The members in ascending order of value, and their names in that order.
    std::vector<Capability> getEnabledCapabilitySequence() const;
    std::vector<std::string> toStringVector() const;

    /// For example "{Swing, Debugging}".
    std::string toString() const;

    constexpr CapabilityList operator~() const noexcept { return fromBits(~bits_ & kAllBits); }
    constexpr bool operator==(const CapabilityList&) const noexcept = default;

    friend constexpr CapabilityList operator&(CapabilityList a, const CapabilityList& b) noexcept {
        return fromBits(a.bits_ & b.bits_);
    }
    friend constexpr CapabilityList operator^(CapabilityList a, const CapabilityList& b) noexcept {
        return fromBits(a.bits_ ^ b.bits_);
    }

private:
    static constexpr std::uint32_t kAllBits = (1U << kCapabilityCount) - 1;

    static constexpr CapabilityList fromBits(std::uint32_t bits) noexcept {
        CapabilityList list;
        list.bits_ = bits;
        return list;
    }

    void add(Capability capability);

    std::uint32_t bits_ = 0;  // bit n stands for the capability of value n
};

}  // namespace capabilities
