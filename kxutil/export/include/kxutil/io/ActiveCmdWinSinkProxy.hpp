#pragma once

/// The command window is where output goes when a request brings no sink of its own. Each execution
/// instance has one, for one writer at a time. The threads outside any instance share one more, the
/// process's: they may write to it at once, and so its sinks and the paging hook run under a lock.
///
/// An interpreter writes to its command window, and points that at each request's sinks in turn:
///
///     const auto window = ActiveCmdWinSinkProxy::getInstance(OUTPUT, nullptr);
///     const ScopedCmdWinSink redirection(OUTPUT, requestSink);
///     window->activate();
///     window->getOutStreamBuffer()->sputn("42\n", 3);
///     window->deactivate();  // flushes

#include <atomic>
#include <mutex>

#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "kxutil/io/CmdWinSinkHolder.hpp"
#include "kxutil/io/KXSink.hpp"
#include "kxutil/io/StreamType.hpp"

namespace kxutil::io {

/// One stream of the command window, as a sink. Any thread may call it.
///
/// The first call that activates it or asks for a buffer attaches it, for good, to the calling
/// thread's command window (see `ActiveCmdWinSinkBufferProxy`). The traits and the dirty flag are
/// those of the sink that the calling instance's window has at that moment. Without one, and
/// outside any instance, it is clean, and all traits but paging and hot links are true.
class KXUTIL_EXPORT ActiveCmdWinSinkProxy : public KXSink {
public:
    /// A new proxy. `holder`, which may be null, counts only if attaching this proxy is the first
    /// use of that stream of the window.
    static boost::shared_ptr<ActiveCmdWinSinkProxy> getInstance(
        StreamTypeEnum type, boost::shared_ptr<CmdWinSinkHolder> holder);

    ActiveCmdWinSinkProxy(StreamTypeEnum type, boost::shared_ptr<CmdWinSinkHolder> holder);

    StreamTypeEnum getStreamType() const { return type_; }

    /// Both synchronise the window's buffer, but deactivating never attaches.
    void activate() override;
    void deactivate() override;

    bool isDirty() const override;
    void setDirty(bool dirty) override;

    bool supportsMore() const override;
    bool supportsHotlinks() const override;
    bool needsFormattingForDisplay() const override;
    bool useDiary() const override;
    bool useEcho() const override;
    bool useLogging() const override;

    const NarrowBufferPtr& getOutStreamBuffer() const override;
    const UnicodeBufferPtr& getUnicodeOutStreamBuffer() const override;

private:
    friend class ScopedCmdWinSink;

    /// Null outside any execution instance.
    static boost::shared_ptr<KXSink> getCmdWinSink(StreamTypeEnum type);
    static void setCmdWinSink(StreamTypeEnum type, const boost::shared_ptr<KXSink>& sink);

    void ensureBufferCreation() const;

    /// What the window's sink answers to `question`.
    bool ask(bool (KXSink::*question)() const, bool withoutSink) const;

    StreamTypeEnum type_;
    boost::shared_ptr<CmdWinSinkHolder> holder_;

    mutable std::mutex attaching_;
    mutable std::atomic<bool> attached_{false};
};

/// Makes `sink`, which may be null, the sink of one stream of the calling thread's command window,
/// and brings back the one before at its end, which must come in the same execution instance. It
/// flushes nothing. An `ActiveCmdWinSinkProxy`, as in a request that was given no sink, stands for
/// the sink that the window has already.
class KXUTIL_EXPORT ScopedCmdWinSink {
public:
    ScopedCmdWinSink(StreamTypeEnum type, const boost::shared_ptr<KXSink>& sink);
    ~ScopedCmdWinSink();
    ScopedCmdWinSink(const ScopedCmdWinSink&) = delete;
    ScopedCmdWinSink& operator=(const ScopedCmdWinSink&) = delete;

private:
    static boost::shared_ptr<KXSink> currentSink(StreamTypeEnum type);

    StreamTypeEnum type_;
    boost::shared_ptr<KXSink> previous_;
};

}  // namespace kxutil::io
