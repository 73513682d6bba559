#include "foundation/tracelogger/TraceLogger.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <system_error>

#include "foundation/core/util/Immortal.hpp"
#include "foundation/json/Value.hpp"

namespace foundation::tracelogger {
namespace {

constexpr int kNoFile = -1;

/// The descriptor of the trace file. It is changed and written to under `fileMutex`.
std::atomic<int> traceFile = kNoFile;

std::mutex& fileMutex() {
    static core::util::Immortal<std::mutex> mutex;
    return *mutex;
}

void replaceFileLocked(int descriptor) {
    if (const int before = traceFile.exchange(descriptor); before != kNoFile) {
        ::close(before);
    }
}

void reportTracingOff(const std::system_error& error) {
    std::fprintf(stderr, "tracing is off: %s\n", error.what());
}

/// A line goes out in one write to a file in append mode, so those of other processes do not mix
/// with it.
void append(std::string_view line) {
    const std::lock_guard lock(fileMutex());
    while (!line.empty() && traceFile != kNoFile) {
        const ssize_t written = ::write(traceFile, line.data(), line.size());
        if (written >= 0) {
            line.remove_prefix(static_cast<std::size_t>(written));
        } else if (errno != EINTR) {
            reportTracingOff({errno, std::generic_category(), "cannot write the trace file"});
            replaceFileLocked(kNoFile);
        }
    }
}

std::int64_t microsecondsSinceEpoch() {
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

[[gnu::constructor]] void startTracingFromEnvironment() {
    const char* const file = ::secure_getenv("KORVAN_TRACE_FILE");
    if (file == nullptr || *file == '\0') {
        return;
    }
    try {
        startTracing(file);
    } catch (const std::system_error& error) {
        reportTracingOff(error);
    }
}

}  // namespace

void startTracing(const std::string& file) {
    const int descriptor =
        ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (descriptor < 0) {
        const int error = errno;
        throw std::system_error(error, std::generic_category(),
                                "cannot open the trace file " + file);
    }
    const std::lock_guard lock(fileMutex());
    replaceFileLocked(descriptor);
}

void stopTracing() {
    const std::lock_guard lock(fileMutex());
    replaceFileLocked(kNoFile);
}

TraceLogger::TraceLogger(std::string channel, Context context, bool timestamped)
    : channel_(std::move(channel)), context_(std::move(context)), timestamped_(timestamped) {}

TraceLogger::~TraceLogger() = default;

bool TraceLogger::getEnabled() const noexcept {
    return traceFile.load(std::memory_order_relaxed) != kNoFile;
}

void TraceLogger::writeLog(const std::string& type, const json::Value& record) const {
    if (!getEnabled()) {
        return;
    }
    json::Object line{{"channel", channel_},
                      {"context", json::Object(context_.begin(), context_.end())},
                      {"pid", ::getpid()},
                      {"record", record},
                      {"type", type}};
    if (timestamped_) {
        line.emplace("time", microsecondsSinceEpoch());
    }
    append(json::serialize(std::move(line)) + '\n');
}

}  // namespace foundation::tracelogger
