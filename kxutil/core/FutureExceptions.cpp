/*
 * Gives each exception a fixed text naming its type. The texts are string literals, so `what()`
 * allocates nothing and its pointer stays valid after the exception is gone.
 */
#include "kxutil/core/FutureExceptions.hpp"

namespace cmddistributor {

const char* FutureException::what() const noexcept {
    return "cmddistributor::FutureException";
}

const char* AlreadyCancelledException::what() const noexcept {
    return "cmddistributor::AlreadyCancelledException";
}

const char* WrongThreadException::what() const noexcept {
    return "cmddistributor::WrongThreadException";
}

const char* NotReadyToExecuteException::what() const noexcept {
    return "cmddistributor::NotReadyToExecuteException";
}

}  // namespace cmddistributor
