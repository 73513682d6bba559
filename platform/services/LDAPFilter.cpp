#include "cppmicroservices/LDAPFilter.hpp"

#include <stdexcept>
#include <string_view>

namespace cppmicroservices {
namespace {

constexpr char kEscape = '\\';

bool isSpecial(char character) {
    return character == '(' || character == ')' || character == '*' || character == kEscape;
}

[[noreturn]] void refuse(const std::string& filter) {
    throw std::invalid_argument("a service filter must have the form (name=value): " + filter);
}

std::string unescape(std::string_view piece, const std::string& filter) {
    std::string plain;
    for (auto next = piece.begin(); next != piece.end(); ++next) {
        if (isSpecial(*next) && (*next != kEscape || ++next == piece.end())) {
            refuse(filter);
        }
        plain += *next;
    }
    return plain;
}

}  // namespace

LDAPFilter::LDAPFilter(std::string text) : text_(std::move(text)) {
    if (text_.empty()) {
        return;
    }
    if (!text_.starts_with('(') || !text_.ends_with(')')) {
        refuse(text_);
    }
    const std::string_view comparison = std::string_view(text_).substr(1, text_.size() - 2);
    const std::size_t equals = comparison.find('=');
    if (equals == 0 || equals == std::string_view::npos) {
        refuse(text_);
    }
    name_ = unescape(comparison.substr(0, equals), text_);
    value_ = unescape(comparison.substr(equals + 1), text_);
}

bool LDAPFilter::Match(const ServiceProperties& properties) const {
    if (text_.empty()) {
        return true;
    }
    const auto property = properties.find(name_);
    return property != properties.end() && property->second == value_;
}

std::string LDAPProp::operator==(const std::string& value) const {
    std::string filter = '(' + name_ + '=';
    for (const char character : value) {
        if (isSpecial(character)) {
            filter += kEscape;
        }
        filter += character;
    }
    return filter + ')';
}

}  // namespace cppmicroservices
