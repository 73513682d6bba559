#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>

#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "kxutil/io/KXSink.hpp"
#include "kxutil/io/StreamType.hpp"

namespace kxutil::io {

/// The current sinks of a command window, either of which may be null, and a queue of changes to
/// them that the window's writer carries out before it next uses a sink.
///
/// Any thread may call anything. Changes run, and replaced sinks are released, outside the lock.
class KXUTIL_EXPORT CmdWinSinkHolder {
public:
    using IDType = foundation::msg_svc::exchange::IDType;

    CmdWinSinkHolder(boost::shared_ptr<KXSink> outputSink, boost::shared_ptr<KXSink> errorSink);

    /// Changes that are still queued never run.
    ~CmdWinSinkHolder();

    boost::shared_ptr<KXSink> getSink(StreamTypeEnum type) const;
    void setSink(StreamTypeEnum type, boost::shared_ptr<KXSink> sink);

    /// An empty function is ignored.
    void addDeferredSinkUpdate(std::function<void()> update);

    /// Runs the queued changes in order, with those that they queue. What one throws reaches the
    /// caller, and the rest wait for the next call. One atomic read when nothing is queued.
    void runSinkUpdates();

    /// Two receivers of structured output, kept for the components that route it. Each starts as a
    /// fresh id.
    IDType getDefaultStructuredId() const;
    IDType getCmdwinStructuredId() const;
    void setDefaultStructuredId(const IDType& id);
    void setCmdwinStructuredId(const IDType& id);

private:
    /// Empty when nothing is queued.
    std::function<void()> takeNextUpdate();

    mutable std::mutex mutex_;
    boost::shared_ptr<KXSink> outputSink_;
    boost::shared_ptr<KXSink> errorSink_;
    std::deque<std::function<void()>> updates_;
    std::atomic<bool> updatesPending_{false};  // written under the mutex, read without it
    IDType defaultStructuredId_;
    IDType cmdwinStructuredId_;
};

}  // namespace kxutil::io
