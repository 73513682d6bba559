#pragma once

/// Structured trace records, appended to one file as lines of JSON:
///
///     {"channel":"...","context":{...},"pid":71,"record":{...},"time":1700000000000000,"type":"..."}
///
/// Tracing is off unless the environment variable `KORVAN_TRACE_FILE` names the file, or
/// `startTracing` is called. Several processes may trace to the same file. A file that cannot be
/// written is reported on the standard error stream and switches tracing off: it never fails the
/// work that is being traced. Any thread may call anything here.

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Export.hpp"

namespace foundation::json {
class Value;
}

namespace foundation::tracelogger {

/// Sends all channels to the end of `file`, which is created for the user alone if it is absent.
/// Throws `std::system_error` if it cannot be opened.
KXUTIL_EXPORT void startTracing(const std::string& file);
KXUTIL_EXPORT void stopTracing();

/// One channel of the trace. A derived class gives its records their shape.
class KXUTIL_EXPORT TraceLogger {
public:
    /// Names and values that every record of a logger carries.
    using Context = std::vector<std::pair<std::string, std::string>>;

    ~TraceLogger();

    /// One atomic load. Ask before building a record.
    bool getEnabled() const noexcept;

protected:
    /// The records of a `timestamped` logger carry "time", in microseconds since 1970.
    TraceLogger(std::string channel, Context context, bool timestamped);

    /// Does nothing while tracing is off. `record` is a JSON object.
    void writeLog(const std::string& type, const json::Value& record) const;

private:
    std::string channel_;
    Context context_;
    bool timestamped_;
};

}  // namespace foundation::tracelogger
