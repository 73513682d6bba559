/*
 * Holds a message text and its id behind the abstract message id interface. Both are fixed at
 * construction, and the getters return copies, so callers cannot change them.
 */
#pragma once

#include <string>
#include <utility>

#include "kxutil/core/RuntimeException.hpp"

namespace cmddistributor {

class MessageIdPairImpl final : public RuntimeException::AbstractMessageID {
public:
    MessageIdPairImpl(std::u16string message, std::string id)
        : message_(std::move(message)), id_(std::move(id)) {}

    std::u16string getMessageText() const override { return message_; }
    std::string getMessageID() const override { return id_; }

private:
    std::u16string message_;
    std::string id_;
};

}  // namespace cmddistributor
