#pragma once

/// Exceptions whose text comes from the message catalogue.
///
///     struct DiskFull : MessageTag {};
///     throw Exception<DiskFull, std::runtime_error>({"demo:files", "DiskFull"}, base);

#include <concepts>
#include <string>
#include <utility>

#include "foundation/Export.hpp"
#include "foundation/core/except/Exception.hpp"
#include "resource_core/BaseMsgID.hpp"

namespace foundation::core::except {

class KXUTIL_EXPORT IMsgIDException : public IUserException {
public:
    virtual const resource_core::BaseMsgID& GetMsgID() const = 0;

    /// The catalogue's text for the message.
    std::u16string GetUnicodeMessageTxt() const override;

protected:
    /// The identifier of an exception that was given none.
    static std::string get_error_id(const resource_core::BaseMsgID& message);
};

/// The base of a class that is only a name: it gives one message an exception type of its own.
struct KXUTIL_EXPORT MessageTag {};

/// Joins a message with `StandardBase`, a standard exception that may carry further data.
template <std::derived_from<MessageTag> Tag, class StandardBase>
class Exception<Tag, StandardBase, void> : public IMsgIDException, public StandardBase {
public:
    Exception(std::string errorId, resource_core::BaseMsgID message, const StandardBase& base)
        : StandardBase(base), message_(std::move(message)), errorId_(std::move(errorId)) {}

    Exception(const resource_core::BaseMsgID& message, const StandardBase& base)
        : Exception(get_error_id(message), message, base) {}

    const Exception* clone() const override { return new Exception(*this); }
    [[noreturn]] void rethrow() const override { throw *this; }

    const char* what() const noexcept override { return IException::what(); }
    std::string GetID() const override { return errorId_; }
    const resource_core::BaseMsgID& GetMsgID() const override { return message_; }

private:
    resource_core::BaseMsgID message_;
    std::string errorId_;
};

}  // namespace foundation::core::except
