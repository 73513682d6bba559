/*
 * Converts ASCII text to a UTF-16 string through the i18n helper.
 */
#include "kxutil/core/PnP.hpp"

#include "fl/i18n/Text.hpp"

namespace kxutil::PnP {

std::u16string convertToUString(const std::string& text) {
    return fl::i18n::ascii_to_ustring(text);
}

}  // namespace kxutil::PnP
