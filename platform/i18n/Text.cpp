#include "fl/i18n/Text.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <stdexcept>

#include <unicode/ustring.h>

namespace fl::i18n {
namespace {

constexpr char16_t kReplacement = u'\uFFFD';

std::int32_t icuLength(std::size_t length) {
    if (length > std::numeric_limits<std::int32_t>::max()) {
        throw std::length_error("text is too long to convert");
    }
    return static_cast<std::int32_t>(length);
}

/// Runs one of ICU's substituting conversions. Most text needs one output unit for each input
/// unit, or fewer; the rest takes a second pass.
template <class Result, class Unit, class Conversion>
Result convert(const Unit* text, std::size_t size, Conversion conversion) {
    Result result(size, {});
    for (bool fits = size == 0; !fits;) {
        std::int32_t length = 0;
        UErrorCode status = U_ZERO_ERROR;
        conversion(result.data(), icuLength(result.size()), &length, text, icuLength(size),
                   kReplacement, nullptr, &status);
        fits = U_SUCCESS(status) != 0;
        if (!fits && (status != U_BUFFER_OVERFLOW_ERROR || length <= std::ssize(result))) {
            throw std::length_error("text is too long to convert");
        }
        result.resize(length);
    }
    return result;
}

}  // namespace

std::u16string utf8_to_ustring(std::string_view text) {
    return convert<std::u16string>(text.data(), text.size(), u_strFromUTF8WithSub);
}

std::string ustring_to_utf8(std::u16string_view text) {
    return convert<std::string>(text.data(), text.size(), u_strToUTF8WithSub);
}

std::u16string to_ustring(std::wstring_view text) {
    static_assert(sizeof(wchar_t) == sizeof(UChar32));
    return convert<std::u16string>(reinterpret_cast<const UChar32*>(text.data()), text.size(),
                                   u_strFromUTF32WithSub);
}

std::u16string ascii_to_ustring(std::string_view text) {
    std::u16string units(text.size(), kReplacement);
    std::ranges::transform(text, units.begin(), [](unsigned char byte) {
        return byte < 0x80 ? char16_t{byte} : kReplacement;
    });
    return units;
}

std::u16string getenv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? to_ustring(value) : std::u16string();
}

}  // namespace fl::i18n
