#pragma once

/// What waiting for a request, or cancelling one, can end in. Each `what` is the class's name.

#include <exception>

#include "foundation/Export.hpp"

namespace cmddistributor {

class KXUTIL_EXPORT FutureException : public std::exception {
public:
    const char* what() const noexcept override;
};

/// From a request's future: it was cancelled before it ran. From `cancel`: an earlier cancel of
/// the same request is still pending.
class KXUTIL_EXPORT AlreadyCancelledException : public FutureException {
public:
    const char* what() const noexcept override;
};

/// The wait would never end, because the waiting thread is the one that has to run the request.
class KXUTIL_EXPORT WrongThreadException : public FutureException {
public:
    const char* what() const noexcept override;
};

/// The same, where the request is still held back for `readyToExecute`.
class KXUTIL_EXPORT NotReadyToExecuteException : public WrongThreadException {
public:
    const char* what() const noexcept override;
};

}  // namespace cmddistributor
