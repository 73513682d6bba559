#pragma once

#include <map>
#include <string>

#include "foundation/Export.hpp"

namespace cppmicroservices {

/// What a service says of itself, and what filters test.
using ServiceProperties = std::map<std::string, std::string>;

/// Selects services by their properties. Of the filter language there is only "(name=value)", in
/// which a backslash makes the next character literal, and the empty text, which selects all.
class KXUTIL_EXPORT LDAPFilter {
public:
    LDAPFilter() = default;

    /// Throws `std::invalid_argument` for any other expression.
    LDAPFilter(std::string text);

    bool Match(const ServiceProperties& properties) const;
    std::string ToString() const { return text_; }

private:
    std::string text_;
    std::string name_;
    std::string value_;
};

/// Writes the text of a filter: `LDAPProp("colour") == value`. The value matches literally,
/// whatever characters it holds.
class KXUTIL_EXPORT LDAPProp {
public:
    explicit LDAPProp(std::string name) : name_(std::move(name)) {}

    std::string operator==(const std::string& value) const;

private:
    std::string name_;
};

}  // namespace cppmicroservices
