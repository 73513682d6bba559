#pragma once

/// Named diagnostic loggers. Each channel has a level mask, in which every severity is one bit; it
/// starts at zero, so loggers are silent and cost one atomic load.
///
///     const DiagnosticLogger logger("demo::Queue");
///     KXUTIL_LOG(logger, Severity::Arguments) << " name=" << name;
///
/// Records go to the Boost.Log core with the attributes "Channel" (`std::string`), "Severity" and
/// "Indentation" (both `unsigned`). The environment variable `KORVAN_LOG` switches channels on and
/// sends their records to standard error. It holds entries `channel` or `channel=mask` with commas
/// between them, where "*" is every channel: `KORVAN_LOG='cmddistributor::DefaultDistributor=24'`.

#include <atomic>
#include <concepts>
#include <ostream>
#include <sstream>
#include <string_view>

#include "foundation/Export.hpp"

namespace foundation::log {

enum class Severity : unsigned {
    Detail = 1,
    Arguments = 2,
    Notice = 4,
    Traffic = 8,      ///< what is sent or discarded
    Caught = 16,      ///< an exception that is passed on by another road
    ScopeEntry = 32,  ///< this bit of the mask enables the exit records too
    ScopeExit = 64,
    Unhandled = 512,  ///< an exception that has nowhere to go
};

using LevelMask = unsigned;
inline constexpr LevelMask kAllSeverities = ~LevelMask{0};

/// Sets the mask of all the loggers of `channel`, present and future. Any thread.
KXUTIL_EXPORT void setLevelMask(std::string_view channel, LevelMask mask);

namespace detail {

/// What the loggers of one name share. It lasts as long as the process.
struct Channel {
    std::string_view name;
    std::atomic<LevelMask> mask{0};
};

KXUTIL_EXPORT Channel& channelNamed(std::string_view name);
KXUTIL_EXPORT void write(const Channel& channel, Severity severity, std::string_view text) noexcept;

/// Changes the indentation of the calling thread's records.
KXUTIL_EXPORT void indentBy(int steps) noexcept;

}  // namespace detail

/// A handle to a channel, for any thread. It has nothing to destroy, so a static one stays usable
/// while the process exits.
template <std::same_as<char> Char>
class basic_diagnostic_logger {
public:
    explicit basic_diagnostic_logger(std::basic_string_view<Char> channel)
        : channel_(&detail::channelNamed(channel)) {}

    bool isEnabled(Severity severity) const noexcept {
        return (channel_->mask.load(std::memory_order_relaxed) & LevelMask(severity)) != 0;
    }

    /// Writes a record, whatever the mask.
    void write(Severity severity, std::basic_string_view<Char> text) const noexcept {
        detail::write(*channel_, severity, text);
    }

private:
    const detail::Channel* channel_;
};

using DiagnosticLogger = basic_diagnostic_logger<char>;

/// Collects the text of one record and writes it at its end.
class Record {
public:
    Record(const DiagnosticLogger& logger, Severity severity)
        : logger_(logger), severity_(severity) {}
    ~Record() { logger_.write(severity_, text_.view()); }

    std::ostream& stream() { return text_; }

private:
    DiagnosticLogger logger_;
    Severity severity_;
    std::ostringstream text_;
};

}  // namespace foundation::log

/// A stream for one record. What follows it is not evaluated when the severity is off.
#define KXUTIL_LOG(logger, severity)                                             \
    for (bool kxutilLogPending = (logger).isEnabled(severity); kxutilLogPending; \
         kxutilLogPending = false)                                               \
    ::foundation::log::Record(logger, severity).stream()
