#pragma once

/// The product's exception interfaces. An exception built on them has a UTF-16 text, is also a
/// standard exception, and keeps its own type when it crosses threads in a Boost future.

#include <atomic>
#include <exception>
#include <string>

#include <boost/exception/exception.hpp>

#include "foundation/Export.hpp"

namespace boost {
class exception_ptr;
}

namespace foundation::core::except {

class KXUTIL_EXPORT IException : public boost::exception_detail::clone_base,
                                 public boost::exception {
public:
    ~IException() noexcept override;

    /// The text in UTF-8, valid until the exception is assigned to or destroyed. Any thread.
    virtual const char* what() const noexcept;

protected:
    IException() = default;
    IException(const IException& other) noexcept;
    IException& operator=(const IException& other) noexcept;

    virtual std::u16string convert_str(const std::string& text) const = 0;
    virtual std::string convert_str(const std::u16string& text) const = 0;
    virtual std::u16string ToUstringImpl() const = 0;

    /// For a class whose text has changed: the next `what` asks for it again.
    void forgetText() noexcept;

private:
    mutable std::atomic<const std::string*> what_{nullptr};  // owned; made by the first what()
};

/// An error meant for the user's eyes: an identifier and a message.
class KXUTIL_EXPORT IUserException : public IException {
public:
    virtual std::string GetID() const = 0;
    virtual std::u16string GetUnicodeMessageTxt() const = 0;

    /// The message in UTF-8.
    std::string GetMessageTxt() const;

protected:
    std::u16string convert_str(const std::string& text) const override;
    std::string convert_str(const std::u16string& text) const override;

    /// The message or, if that is empty, the identifier.
    std::u16string ToUstringImpl() const override;
};

/// Joins an exception interface with a standard exception, so that both give the same `what`.
template <class Interface, class StandardBase, class = void>
class Exception : public Interface, public StandardBase {
public:
    Exception() = default;
    explicit Exception(const StandardBase& base) : StandardBase(base) {}

    const char* what() const noexcept override { return IException::what(); }
};

/// The exception being handled, for a Boost promise. Unlike `boost::current_exception` it never
/// slices: whatever was thrown comes out of the future with its own type.
KXUTIL_EXPORT boost::exception_ptr currentException();

}  // namespace foundation::core::except
