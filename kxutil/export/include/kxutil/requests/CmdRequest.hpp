#pragma once

#include <atomic>
#include <mutex>

#include <boost/core/noncopyable.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "kxutil/requests/IqmStreamID.hpp"

namespace kxutil::io {
class KXSink;
}

namespace cmddistributor {

class IIP;
class IIPResult;
class RuntimeException;

/// What a caller enqueues on a `CmdDistributor`: it makes the request unit, and names the sinks
/// for the request's text. The distributor shares it for as long as it is in flight.
///
/// Any thread may call anything.
class KXUTIL_EXPORT CmdRequest : private boost::noncopyable {
public:
    /// A null sink stands for that stream of the active command window.
    CmdRequest(IqmStreamID streamID, const boost::shared_ptr<kxutil::io::KXSink>& outputSink,
               const boost::shared_ptr<kxutil::io::KXSink>& errorSink);
    virtual ~CmdRequest();

    /// The unit, which the first call makes while any others wait. If making it throws, the next
    /// call tries again.
    const boost::shared_ptr<IIP>& getIIP() const;

    /// Never null.
    const boost::shared_ptr<kxutil::io::KXSink>& getOutputSink() const { return outputSink_; }
    const boost::shared_ptr<kxutil::io::KXSink>& getErrorSink() const { return errorSink_; }

    IqmStreamID getStreamID() const { return streamID_; }

protected:
    /// Runs under a lock, so it must not call `getIIP`. A distributor refuses a request that has
    /// answered null.
    virtual boost::shared_ptr<IIP> createIIP() const = 0;

private:
    mutable std::mutex creationMutex_;
    mutable std::atomic<bool> created_ = false;
    mutable boost::shared_ptr<IIP> iip_;  // never changes once created_ is set

    boost::shared_ptr<kxutil::io::KXSink> outputSink_;
    boost::shared_ptr<kxutil::io::KXSink> errorSink_;
    IqmStreamID streamID_;
};

/// How the result of a `Request` becomes the value of the caller's future. A kind of request whose
/// future carries something specialises it.
template <class Request>
struct CmdRequestTraits {
    using ResultType = void;

    /// Called once, for a result without an exception, on the thread that completes the request.
    /// That may be the thread that reads replies, so it must not wait for the big lock. It may take
    /// the result apart. What it throws becomes the future's exception.
    static ResultType extractResult(IIPResult& /*result*/) {}
};

/// An error of another component that can be reported as the error of a request.
class KXUTIL_EXPORT ConvertibleToRuntimeException {
public:
    virtual ~ConvertibleToRuntimeException() = default;
    virtual RuntimeException toRuntimeException() const = 0;
};

}  // namespace cmddistributor
