/*
 * Keeps a set of capabilities as bits, one for each enumerator value, and turns it to and from
 * lists of names. Names go through fromString to a value and then to `add`, which sets the bit and
 * rejects values out of range.
 */
#include "capabilities/CapabilityList.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

#include <boost/algorithm/string/join.hpp>

namespace capabilities {
namespace {

// Indexed by enumerator value, so the order must match the enumeration.
constexpr std::array<std::string_view, kCapabilityCount> kNames{
    "InteractiveCommandLine", "Swing",    "ComplexSwing", "LocalClient", "WebWindow",
    "ModalDialogs",           "Debugging"};

}  // namespace

std::string toString(Capability capability) {
    const auto value = static_cast<std::uint32_t>(capability);
    return std::string(value < kCapabilityCount ? kNames[value] : "Unknown");
}

// An unlisted name yields kCapabilityCount, which toString prints as "Unknown" and `add` refuses,
// so fromStringVector throws on it. "Swing" yields 1.
Capability fromString(std::string_view name) {
    return static_cast<Capability>(std::ranges::find(kNames, name) - kNames.begin());
}

CapabilityList::CapabilityList(std::initializer_list<Capability> capabilities) {
    for (const Capability capability : capabilities) {
        add(capability);
    }
}

CapabilityList CapabilityList::fromStringVector(const std::vector<std::string>& names) {
    CapabilityList list;
    for (const std::string& name : names) {
        list.add(fromString(name));
    }
    return list;
}

// Ascending by value, whatever the order of adding; a capability added twice appears once.
std::vector<Capability> CapabilityList::getEnabledCapabilitySequence() const {
    std::vector<Capability> enabled;
    for (std::uint32_t value = 0; value < kCapabilityCount; ++value) {
        if ((bits_ & (1U << value)) != 0) {
            enabled.push_back(static_cast<Capability>(value));
        }
    }
    return enabled;
}

std::vector<std::string> CapabilityList::toStringVector() const {
    const std::vector<Capability> enabled = getEnabledCapabilitySequence();
    std::vector<std::string> names(enabled.size());
    std::ranges::transform(enabled, names.begin(), &capabilities::toString);
    return names;
}

std::string CapabilityList::toString() const {
    return '{' + boost::algorithm::join(toStringVector(), ", ") + '}';
}

// The check keeps the shift within the known bits. Adding value 1 to an empty set makes `bits_` 2.
void CapabilityList::add(Capability capability) {
    const auto value = static_cast<std::uint32_t>(capability);
    if (value >= kCapabilityCount) {
        throw std::out_of_range("invalid bitset position");
    }
    bits_ |= 1U << value;
}

}  // namespace capabilities
