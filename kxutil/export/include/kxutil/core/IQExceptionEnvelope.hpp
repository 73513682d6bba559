#pragma once

#include <memory>
#include <string>
#include <vector>

#include "foundation/Export.hpp"
#include "foundation/core/except/Exception.hpp"
#include "kxutil/core/MessageArgument.hpp"

namespace kxutil::except {

/// An error that knows the function in which it happened.
class KXUTIL_EXPORT INamedFuncException {
public:
    virtual ~INamedFuncException() = default;
    virtual const std::string& GetFuncName() const = 0;
};

/// What error-handling code can ask of an interpreter's error without knowing its class.
class KXUTIL_EXPORT IQExceptionEnvelope : public foundation::core::except::IUserException,
                                          public INamedFuncException {
public:
    IQExceptionEnvelope() = default;
    explicit IQExceptionEnvelope(const IUserException& other) : IUserException(other) {}

    virtual std::vector<std::shared_ptr<const IQExceptionEnvelope>> GetCauses() const = 0;
    virtual std::vector<::cmddistributor::MessageArgument> GetArguments() const = 0;
};

}  // namespace kxutil::except
