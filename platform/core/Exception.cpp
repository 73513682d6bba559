#include "foundation/core/except/Exception.hpp"

#include <memory>

#include <boost/exception_ptr.hpp>

#include "fl/i18n/Text.hpp"

namespace foundation::core::except {

IException::IException(const IException& other) noexcept
    : clone_base(other), boost::exception(other) {}

IException& IException::operator=(const IException& other) noexcept {
    if (this != &other) {
        boost::exception::operator=(other);
        forgetText();
    }
    return *this;
}

IException::~IException() noexcept {
    forgetText();
}

void IException::forgetText() noexcept {
    delete what_.exchange(nullptr);
}

const char* IException::what() const noexcept try {
    const std::string* known = what_.load();
    if (known == nullptr) {
        auto made = std::make_unique<const std::string>(convert_str(ToUstringImpl()));
        if (what_.compare_exchange_strong(known, made.get())) {
            known = made.release();
        }
    }
    return known->c_str();
} catch (...) {
    return "the text of this exception is not available";
}

std::string IUserException::GetMessageTxt() const {
    return convert_str(GetUnicodeMessageTxt());
}

std::u16string IUserException::convert_str(const std::string& text) const {
    return fl::i18n::utf8_to_ustring(text);
}

std::string IUserException::convert_str(const std::u16string& text) const {
    return fl::i18n::ustring_to_utf8(text);
}

std::u16string IUserException::ToUstringImpl() const {
    std::u16string message = GetUnicodeMessageTxt();
    return message.empty() ? convert_str(GetID()) : message;
}

boost::exception_ptr currentException() {
    try {
        throw;
    } catch (const IException&) {
        return boost::current_exception();
    } catch (...) {
        return boost::copy_exception(
            boost::exception_detail::std_exception_ptr_wrapper(std::current_exception()));
    }
}

}  // namespace foundation::core::except
