#pragma once

#include <atomic>
#include <ios>
#include <mutex>

#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/core/io/Streams.hpp"

namespace kxutil::io {

/// A stream of the process that gets a copy of command-window text. Every execution instance writes
/// to it, so each call takes a lock; while no stream is set, a call is one atomic read.
class Transcript {
public:
    using StreamPtr = boost::shared_ptr<foundation::core::io::uostream>;

    static Transcript& diary();
    static Transcript& log();

    void setStream(StreamPtr stream);
    bool hasStream() const { return hasStream_; }

    void write(const char16_t* text, std::streamsize count);
    void flush();

private:
    /// One for both transcripts, which may be the same stream.
    static std::recursive_mutex& mutex();

    template <class Use>
    void withStream(Use use);

    StreamPtr stream_;
    std::atomic<bool> hasStream_{false};
};

}  // namespace kxutil::io
