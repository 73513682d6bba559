#include "foundation/log/TraceScope.hpp"

#include <exception>

namespace foundation::log {

void TraceScope::enter(const char* signature) noexcept {
    signature_ = signature;
    exceptionsAtEntry_ = std::uncaught_exceptions();
    logger_.write(Severity::ScopeEntry, signature_);
    detail::indentBy(1);
}

void TraceScope::leave() noexcept {
    detail::indentBy(-1);
    const bool throwing = std::uncaught_exceptions() > exceptionsAtEntry_;
    Record(logger_, Severity::ScopeExit).stream() << signature_ << (throwing ? " [throw]" : "");
}

}  // namespace foundation::log
