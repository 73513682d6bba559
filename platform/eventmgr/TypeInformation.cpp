/*
 * Answers questions about an event's tags, which are the type names of its class followed by its
 * own user tags, and joins a type name and a tag into one string or takes the type name out again.
 */
#include "foundation/msg_svc/eventmgr/TypeInformation.hpp"

#include <algorithm>
#include <stdexcept>

namespace foundation::msg_svc::eventmgr {
namespace {

/// No type name holds it.
constexpr char16_t kTagSeparator = u'#';

}  // namespace

std::vector<std::u16string> TypeInformation::getAllTags() const {
    std::vector<std::u16string> all(getStaticTags().begin(), getStaticTags().end());
    all.insert(all.end(), userTags_.begin(), userTags_.end());
    return all;
}

std::u16string TypeInformation::getTypeNameAt(std::size_t index) const {
    if (index >= getStaticTags().size()) {
        throw std::out_of_range("eventmgr::BaseEvent has no base types.");
    }
    return getStaticTags()[index];
}

bool TypeInformation::equals(const TypeInformation& other) const {
    // User tags are compared in order, so `a`, `b` is not equal to `b`, `a`.
    return other.isSameType(class_.type) && userTags_ == other.userTags_;
}

void TypeInformation::addUserTag(const std::u16string& tag) {
    // Where user tags are not accepted, a tag that is already one of the type names is ignored and
    // any other one throws.
    if (acceptsUserTags()) {
        userTags_.push_back(tag);
    } else if (std::ranges::count(getStaticTags(), tag) == 0) {
        throw std::logic_error("cannot add user tags.");
    }
}

std::u16string mangleEvent(const std::u16string& typeName, const std::u16string& tag) {
    return typeName + kTagSeparator + tag;
}

// `Type#tag` gives `Type`. Without a separator `find` returns `npos`, and the whole string comes
// back.
std::u16string demangleEventForType(const std::u16string& mangled) {
    return mangled.substr(0, mangled.find(kTagSeparator));
}

}  // namespace foundation::msg_svc::eventmgr
