/*
 * Gives exceptions a text that is made on the first what() and then kept, and captures the
 * exception in flight as a boost::exception_ptr. An IException goes to Boost as it is, while other
 * types travel inside a Carrier.
 */
#include "foundation/core/except/Exception.hpp"

#include <memory>

#include <boost/exception_ptr.hpp>
#include <boost/make_shared.hpp>

#include "fl/i18n/Text.hpp"

namespace foundation::core::except {
namespace {

/// Takes an exception of any type through Boost's `exception_ptr`.
class Carrier final : public boost::exception_detail::clone_base {
public:
    explicit Carrier(const std::exception_ptr& exception)
        : exception_(std::make_shared<const std::exception_ptr>(exception)) {}

    // The copy shares the one std::exception_ptr, so the exception inside is not copied here, and
    // rethrow raises it with its own type.
    const clone_base* clone() const override { return new Carrier(*this); }

    void rethrow() const override {
#ifdef __SANITIZE_THREAD__
        // The sanitizer cannot see libstdc++ count an exception's owners, and would take the end of
        // the promise for a race with the handler. So the handler's thread holds a share that
        // shows.
        thread_local auto* const lastThrown = new std::shared_ptr<const std::exception_ptr>();
        *lastThrown = exception_;
#endif
        std::rethrow_exception(*exception_);
    }

private:
    std::shared_ptr<const std::exception_ptr> exception_;
};

}  // namespace

// `what_` is not copied: the text belongs to one object, which deletes it.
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

// Threads may race to make the text. The one whose exchange succeeds stores it; a loser gets the
// stored pointer in `known`, and its own string is freed. The result is valid until the exception
// is assigned to or destroyed.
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
    // An empty message gives way to the id, so that what() has something to show.
    return message.empty() ? convert_str(GetID()) : message;
}

// Call it inside a handler only: with no exception in flight, the bare `throw` ends in
// std::terminate.
boost::exception_ptr currentException() {
    try {
        throw;
    } catch (const IException&) {
        return boost::current_exception();
    } catch (...) {
        return boost::exception_ptr(boost::make_shared<Carrier>(std::current_exception()));
    }
}

}  // namespace foundation::core::except
