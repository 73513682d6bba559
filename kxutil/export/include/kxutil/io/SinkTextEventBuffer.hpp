#pragma once

#include <cstddef>
#include <streambuf>
#include <vector>

#include "foundation/Export.hpp"
#include "kxutil/io/StreamType.hpp"

namespace kxutil::io {

/// Collects command-window text and publishes it as `SinkTextEvent`s on the session's local event
/// manager: when the buffer is synchronised, or when a run of units has grown its storage beyond
/// `kMaxCapacity`. The text stays collected when publishing throws, and is dropped with the buffer.
///
/// One writer at a time. Events are published on the writer's thread.
class KXUTIL_EXPORT SinkTextEventBuffer : public std::basic_streambuf<char16_t> {
public:
    /// Larger storage is released once its text is published.
    static constexpr std::size_t kMaxCapacity = 4096;

    explicit SinkTextEventBuffer(StreamTypeEnum type) : type_(type) {}

protected:
    std::streamsize xsputn(const char16_t* text, std::streamsize count) override;
    int_type overflow(int_type unit) override;
    int sync() override;

private:
    void append(const char16_t* text, std::size_t count);

    StreamTypeEnum type_;
    std::vector<char16_t> pending_;
};

}  // namespace kxutil::io
