#include <string>

#include <boost/algorithm/string/join.hpp>

#include "fl/i18n/Text.hpp"
#include "kxutil/capabilities/Capabilities.hpp"
#include "kxutil/capabilities/UnsupportedCapability.hpp"

namespace kxutil::capabilities_api {
namespace {

using capabilities::Capability;
using capabilities::CapabilityList;
using namespace KORVAN::services;

constexpr const char* kCatalog = "KORVAN:services";
constexpr const char* kErrorId = "KORVAN:services:MissingRequiredCapability";

template <class Tag>
[[noreturn]] void fail(const char* key, const UnsupportedCapability& sets) {
    throw MissingCapability<Tag>(kErrorId, {kCatalog, key}, sets);
}

/// Returns only for a capability that has no message of its own.
void failFor(Capability missing, const UnsupportedCapability& sets) {
#define FAIL_FOR(Name)     \
    case Capability::Name: \
        fail<MissingRequiredCapability_##Name>("MissingRequiredCapability_" #Name, sets)

    switch (missing) {
        FAIL_FOR(InteractiveCommandLine);
        FAIL_FOR(Swing);
        FAIL_FOR(ComplexSwing);
        FAIL_FOR(LocalClient);
        FAIL_FOR(WebWindow);
        FAIL_FOR(ModalDialogs);
        FAIL_FOR(Debugging);
    }
#undef FAIL_FOR
}

}  // namespace

void requireCapabilities(const CapabilityList& required) {
    if (required.empty()) {
        return;
    }
    const CapabilityList available = getCurrentCapabilities();
    const CapabilityList missing = required & ~available;
    if (missing.empty()) {
        return;
    }
    const UnsupportedCapability sets(available, required);
    for (const Capability capability : missing.getEnabledCapabilitySequence()) {
        failFor(capability, sets);
    }
    const std::string names = boost::algorithm::join(missing.toStringVector(), ", ");
    throw MissingCapability<MissingRequiredCapability>(
        {kCatalog, "MissingRequiredCapability", {fl::i18n::to_ustring(names)}}, sets);
}

}  // namespace kxutil::capabilities_api
