#pragma once

#include <boost/shared_ptr.hpp>

#include "kxutil/io/ActiveCmdWinSinkProxy.hpp"
#include "queue/Request.hpp"

namespace iqm {

/// The command window of the calling thread's execution instance. Whatever a sink throws passes on.
class CommandWindow {
public:
    using SinkPtr = boost::shared_ptr<kxutil::io::KXSink>;

    /// Points the window at the sinks of a request: the caller's own, or for another process those
    /// that forward to them.
    class Redirection {
    public:
        explicit Redirection(const Request& request);

        void activate() const;
        void deactivate() const;

    private:
        SinkPtr out_;
        SinkPtr error_;
        kxutil::io::ScopedCmdWinSink outInForce_;
        kxutil::io::ScopedCmdWinSink errorInForce_;
    };

    /// The sinks for when no request has brought any. Null stands for the process's own stream.
    CommandWindow(const SinkPtr& out, const SinkPtr& error);

    void flush() const;

private:
    kxutil::io::ScopedCmdWinSink defaultOut_;
    kxutil::io::ScopedCmdWinSink defaultError_;
    kxutil::io::KXSink::UnicodeBufferPtr out_;
    kxutil::io::KXSink::UnicodeBufferPtr error_;
};

}  // namespace iqm
