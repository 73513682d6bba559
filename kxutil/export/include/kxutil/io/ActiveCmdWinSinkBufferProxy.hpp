#pragma once

#include <iosfwd>
#include <memory>
#include <streambuf>
#include <vector>

#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "kxutil/io/CmdWinSinkHolder.hpp"
#include "kxutil/io/KXSink.hpp"
#include "kxutil/io/StreamType.hpp"

namespace kxutil::io {

class SinkTextEventBuffer;

/// One stream of a command window, as a stream buffer. Each write goes, in this order:
///
///     to the subscribers of `SinkTextEvent`, and to the log    if the sink uses logging
///     to the diary                                             if the sink uses the diary
///     through the paging hook to the sink
///
/// Without a sink all the copies are made, and unless there are subscribers the text waits, without
/// limit, for the next sink. Synchronising flushes the copies and the sink, marks the sink dirty,
/// and is the only time that the buffer looks for subscribers; destroying it flushes nothing.
///
/// One writer at a time. What a sink, the hook or a queued sink change throws reaches that writer.
class KXUTIL_EXPORT ActiveCmdWinSinkBufferProxy : public std::basic_streambuf<char16_t> {
public:
    /// A null `holder` stands for a new one without sinks.
    ActiveCmdWinSinkBufferProxy(StreamTypeEnum type, boost::shared_ptr<CmdWinSinkHolder> holder);

    /// `other` may then only be destroyed.
    ActiveCmdWinSinkBufferProxy(ActiveCmdWinSinkBufferProxy&& other) noexcept;
    ~ActiveCmdWinSinkBufferProxy() override;

    /// Write to the process's diary or log, if one is set. Any thread may. For an empty text the
    /// diary is not even flushed.
    static void logDiary(const char16_t* text, std::streamsize count, bool flush);
    static void logLog(const char16_t* text, std::streamsize count, bool flush);

    /// Calls the paging hook.
    static std::streamsize send_if_more_allows(const char16_t* text, std::streamsize count,
                                               const boost::shared_ptr<KXSink>& sink);

protected:
    std::streamsize xsputn(const char16_t* text, std::streamsize count) override;
    int_type overflow(int_type unit) override;
    int sync() override;

private:
    friend class ActiveCmdWinSinkProxy;
    friend class ScopedCmdWinSink;

    /// Runs the holder's queued changes first.
    boost::shared_ptr<KXSink> getCurrentSink() const;
    void setCurrentSink(const boost::shared_ptr<KXSink>& sink);

    std::streamsize send_to_sink(const char16_t* text, std::streamsize count);
    void logIt(const char16_t* text, std::streamsize count);
    void flush_logs() const;
    int flushSink(KXSink& sink);

    StreamTypeEnum type_;
    std::unique_ptr<SinkTextEventBuffer> textEvents_;
    std::vector<char16_t> pending_;
    bool dirty_ = false;  // holds until a synchronisation finds a sink
    bool hasSubscribers_ = false;
    boost::shared_ptr<CmdWinSinkHolder> holder_;
};

/// Replaces the process's paging hook, through which every command window hands text to its sink.
class KXUTIL_EXPORT SetSendIfMoreAllows {
public:
    /// Runs on the writer's thread, with a sink that is never null. Its result is the write's.
    using Hook = std::streamsize (*)(const char16_t* text, std::streamsize count,
                                     const boost::shared_ptr<KXSink>& sink);

    /// Any thread may. Null stands for `sendIfMoreAllowsDefault`.
    static void set(Hook hook);
};

/// The paging hook that never pages: it writes all of the text to the sink's UTF-16 buffer.
KXUTIL_EXPORT std::streamsize sendIfMoreAllowsDefault(const char16_t* text, std::streamsize count,
                                                      const boost::shared_ptr<KXSink>& sink);

/// Set the process's diary and log; null switches one off. Any thread may. All command windows
/// share the two streams, so they are written under a lock, and must not wait for other output.
KXUTIL_EXPORT void SetDiaryStreamPtr(const boost::shared_ptr<std::basic_ostream<char16_t>>& stream);
KXUTIL_EXPORT void SetLogStreamPtr(const boost::shared_ptr<std::basic_ostream<char16_t>>& stream);

}  // namespace kxutil::io
