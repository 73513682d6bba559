#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "fl/i18n/Text.hpp"
#include "foundation/Export.hpp"
#include "kxutil/core/MessageArgument.hpp"

namespace korvan::lang::diagnostic {

using cmddistributor::MessageArgument;

/// Shows a component's own diagnostic message as an id, a text and typed arguments. Other
/// components implement it; the library only defines it.
class KXUTIL_EXPORT MessageAdapter {
public:
    using StoredArgument = std::variant<std::int64_t, std::string, std::u16string>;

    MessageAdapter() = default;
    MessageAdapter(const MessageAdapter&) = default;
    MessageAdapter& operator=(const MessageAdapter&) = default;
    virtual ~MessageAdapter() = 0;

    std::string getMessageId() const { return getMessageIdImpl(); }

    std::u16string getFormattedMessage(const fl::i18n::DqLocale& locale) const {
        return getFormattedMessageImpl(locale);
    }

    const std::vector<MessageArgument>& getMessageArguments() const {
        return getMessageArgumentsImpl();
    }

    /// The same values in order, with UTF-8 texts converted to UTF-16. An entry that holds no value
    /// throws `std::bad_variant_access`.
    static std::vector<MessageArgument> MessageArgumentsFromStore(
        const std::vector<StoredArgument>& store);

private:
    virtual std::string getMessageIdImpl() const = 0;
    virtual std::u16string getFormattedMessageImpl(const fl::i18n::DqLocale& locale) const = 0;
    virtual const std::vector<MessageArgument>& getMessageArgumentsImpl() const = 0;
};

}  // namespace korvan::lang::diagnostic
