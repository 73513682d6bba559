#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "foundation/Export.hpp"

namespace foundation::json {

struct Undefined {
    bool operator==(const Undefined&) const = default;
};

struct Null {
    bool operator==(const Null&) const = default;
};

class Value;
using Array = std::vector<Value>;
using Object = std::map<std::string, Value>;

/// A JSON value. Two are equal when they hold the same alternative with equal content.
class KXUTIL_EXPORT Value {
public:
    /// The order of the alternatives is part of the archive form.
    using Variant = std::variant<Undefined, Null, bool, double, std::string, Array, Object, float,
                                 std::int64_t, std::uint64_t>;

    Value() = default;
    Value(Null value) : variant_(value) {}
    Value(bool value) : variant_(value) {}
    Value(double value) : variant_(value) {}
    Value(float value) : variant_(value) {}
    Value(std::signed_integral auto value) : variant_(std::int64_t{value}) {}
    Value(std::unsigned_integral auto value) : variant_(std::uint64_t{value}) {}
    Value(const char* text) : variant_(std::string(text)) {}
    Value(std::string text) : variant_(std::move(text)) {}
    Value(Array elements) : variant_(std::move(elements)) {}
    Value(Object members) : variant_(std::move(members)) {}

    Variant& variant() noexcept { return variant_; }
    const Variant& variant() const noexcept { return variant_; }

    bool operator==(const Value& other) const;

private:
    Variant variant_;
};

/// JSON text on one line. What JSON has no word for (undefined, infinity, NaN) becomes null.
/// Throws `std::runtime_error` for a value that is nested absurdly deep.
KXUTIL_EXPORT std::string serialize(const Value& value);

/// The same with one element or member on each line, indented.
KXUTIL_EXPORT std::string pretty_print(const Value& value);

}  // namespace foundation::json
