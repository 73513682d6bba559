#pragma once

/// Conversions between UTF-16, in which users' text is kept, and the narrow and wide encodings.
/// Whatever is invalid in the input becomes U+FFFD, and the text around it is kept. Any thread.

#include <string>
#include <string_view>

#include "foundation/Export.hpp"

namespace fl::i18n {

/// These two throw `std::length_error` for a text of 2 Gi units or more.
KXUTIL_EXPORT std::u16string utf8_to_ustring(std::string_view text);
KXUTIL_EXPORT std::string ustring_to_utf8(std::u16string_view text);

/// From and to the system's narrow encoding, which here is always UTF-8.
inline std::u16string to_ustring(std::string_view text) {
    return utf8_to_ustring(text);
}
inline std::string to_string(std::u16string_view text) {
    return ustring_to_utf8(text);
}

KXUTIL_EXPORT std::u16string to_ustring(std::wstring_view text);
KXUTIL_EXPORT std::u16string ascii_to_ustring(std::string_view text);

/// The value of an environment variable; empty when it is not set.
KXUTIL_EXPORT std::u16string getenv(const char* name);

/// The language in which a message is wanted, by its name, such as "en_US".
struct DqLocale {
    std::string name;
};

}  // namespace fl::i18n
