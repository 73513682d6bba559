#include "threadutil/ServiceLog.hpp"

#include "foundation/core/except/Exception.hpp"
#include "foundation/log/DiagnosticLogger.hpp"

namespace foundation::msg_svc::threadutil {
namespace {

const log::DiagnosticLogger& logger() {
    static const log::DiagnosticLogger instance("foundation::msg_svc");
    return instance;
}

}  // namespace

std::string describe(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return error.what();
    } catch (const core::except::IException& error) {
        return error.what();
    } catch (...) {
        return "an exception of unknown type";
    }
}

void logUnhandled(std::string_view what, const std::exception_ptr& failure) noexcept {
    KXUTIL_LOG(logger(), log::Severity::Unhandled) << what << ": " << describe(failure);
}

bool logsUnhandled() noexcept {
    return logger().isEnabled(log::Severity::Unhandled);
}

}  // namespace foundation::msg_svc::threadutil
