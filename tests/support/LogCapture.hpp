#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "foundation/log/DiagnosticLogger.hpp"

namespace support {

struct LogRecord {
    foundation::log::Severity severity;
    std::string text;
    unsigned indentation = 0;

    bool operator==(const LogRecord&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LogRecord& record);

/// Switches one channel on for its lifetime and collects its records from Boost.Log.
class LogCapture {
public:
    explicit LogCapture(std::string channel,
                        foundation::log::LevelMask mask = foundation::log::kAllSeverities);
    ~LogCapture();

    std::vector<LogRecord> records() const;
    std::vector<std::string> texts() const;

private:
    struct Sink;
    std::unique_ptr<Sink> sink_;
};

}  // namespace support
