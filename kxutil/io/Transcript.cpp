/*
 * Copies command-window text to two process-wide streams that may be set, swapped or switched off
 * at any time. Writers read an atomic flag first and take the shared lock only if it is set.
 */
#include "io/Transcript.hpp"

#include "foundation/core/util/Immortal.hpp"

namespace kxutil::io {

using foundation::core::io::uostream;
using foundation::core::util::Immortal;

Transcript& Transcript::diary() {
    static Immortal<Transcript> diary;
    return *diary;
}

Transcript& Transcript::log() {
    static Immortal<Transcript> log;
    return *log;
}

std::recursive_mutex& Transcript::mutex() {
    static Immortal<std::recursive_mutex> mutex;
    return *mutex;
}

void Transcript::setStream(StreamPtr stream) {
    const std::lock_guard lock(mutex());
    // The former stream ends up in the parameter, so this share of it is let go after the lock.
    stream_.swap(stream);
    hasStream_ = stream_ != nullptr;
}

template <class Use>
void Transcript::withStream(Use use) {
    if (hasStream_) {
        const std::lock_guard lock(mutex());
        // The flag may have changed before the lock was taken, so the pointer decides.
        if (const StreamPtr stream = stream_) {  // a copy, since the stream may switch itself off
            use(*stream);
        }
    }
}

void Transcript::write(const char16_t* text, std::streamsize count) {
    if (count >= 0) {
        withStream([&](uostream& stream) { stream.write(text, count); });
    }
}

void Transcript::flush() {
    withStream([](uostream& stream) { stream.flush(); });
}

}  // namespace kxutil::io
