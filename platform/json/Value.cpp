#include "foundation/json/Value.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include <boost/json/serialize.hpp>

#include "foundation/core/util/NestingGuard.hpp"

namespace foundation::json {
namespace {

class Writer {
public:
    enum class Layout { Compact, Pretty };

    static std::string textOf(const Value& value, Layout layout) {
        Writer writer(layout);
        writer.write(value);
        return std::move(writer.text_);
    }

private:
    static constexpr std::size_t kIndentWidth = 4;

    explicit Writer(Layout layout) : pretty_(layout == Layout::Pretty) {}

    void write(const Value& value) {
        std::visit([this](const auto& alternative) { write(alternative); }, value.variant());
    }
    void write(Undefined) { write(Null{}); }
    void write(Null) { text_ += "null"; }
    void write(bool value) { text_ += value ? "true" : "false"; }
    void write(const std::string& text) {
        text_ += boost::json::serialize(boost::json::string_view(text));
    }
    void write(const Array& elements) { writeList('[', elements, ']'); }
    void write(const Object& members) { writeList('{', members, '}'); }

    void write(const Object::value_type& member) {
        write(member.first);
        text_ += pretty_ ? ": " : ":";
        write(member.second);
    }

    template <class Number>
    requires std::is_arithmetic_v<Number>
    void write(Number number) {
        if (!std::isfinite(number)) {
            return write(Null{});
        }
        std::array<char, 32> digits{};
        text_.append(digits.begin(), std::to_chars(digits.begin(), digits.end(), number).ptr);
    }

    template <class List>
    void writeList(char open, const List& list, char close) {
        const core::util::NestingGuard guard("JSON values");
        text_ += open;
        ++depth_;
        const char* separator = "";
        for (const auto& item : list) {
            text_ += std::exchange(separator, ",");
            startLine();
            write(item);
        }
        --depth_;
        if (!list.empty()) {
            startLine();
        }
        text_ += close;
    }

    void startLine() {
        if (pretty_) {
            text_ += '\n';
            text_.append(depth_ * kIndentWidth, ' ');
        }
    }

    bool pretty_;
    std::size_t depth_ = 0;
    std::string text_;
};

}  // namespace

bool Value::operator==(const Value& other) const {
    return variant_ == other.variant_;
}

std::string serialize(const Value& value) {
    return Writer::textOf(value, Writer::Layout::Compact);
}

std::string pretty_print(const Value& value) {
    return Writer::textOf(value, Writer::Layout::Pretty);
}

}  // namespace foundation::json
