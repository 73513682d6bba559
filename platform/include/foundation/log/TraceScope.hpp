#pragma once

#include "foundation/Export.hpp"
#include "foundation/log/DiagnosticLogger.hpp"

namespace foundation::log {

/// Traces a function, if the logger has `Severity::ScopeEntry` on at that moment:
/// its signature on entry and on exit, there followed by " [throw]" when an exception leaves it.
/// The thread's records in between are indented.
class KXUTIL_EXPORT TraceScope {
public:
    TraceScope(const DiagnosticLogger& logger, const char* signature) noexcept : logger_(logger) {
        if (logger.isEnabled(Severity::ScopeEntry)) {
            enter(signature);
        }
    }

    ~TraceScope() {
        if (signature_ != nullptr) {
            leave();
        }
    }

    TraceScope(const TraceScope&) = delete;
    TraceScope& operator=(const TraceScope&) = delete;

private:
    void enter(const char* signature) noexcept;
    void leave() noexcept;

    DiagnosticLogger logger_;
    const char* signature_ = nullptr;  // null when not tracing
    int exceptionsAtEntry_ = 0;
};

}  // namespace foundation::log

/// Traces the enclosing function under its own signature.
#define KXUTIL_TRACE_SCOPE(logger) \
    const ::foundation::log::TraceScope kxutilTraceScope(logger, __PRETTY_FUNCTION__)
