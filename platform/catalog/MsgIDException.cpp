/*
 * Looks up an exception's text in the message catalog by its message id, and reads error ids from
 * message ids.
 */
#include "foundation/core/except/MsgIDException.hpp"

#include "fl/i18n/MessageCatalog.hpp"

namespace foundation::core::except {

std::u16string IMsgIDException::GetUnicodeMessageTxt() const {
    return fl::i18n::MessageCatalog::getMessage(GetMsgID());
}

std::string IMsgIDException::get_error_id(const resource_core::BaseMsgID& message) {
    return message.getID();
}

}  // namespace foundation::core::except
