#include "kxutil/requests/CmdRequest.hpp"

#include "kxutil/io/ActiveCmdWinSinkProxy.hpp"

namespace cmddistributor {

using kxutil::io::KXSink;

namespace {

boost::shared_ptr<KXSink> orCommandWindow(const boost::shared_ptr<KXSink>& sink,
                                          kxutil::io::StreamTypeEnum type) {
    if (sink) {
        return sink;
    }
    return kxutil::io::ActiveCmdWinSinkProxy::getInstance(type, nullptr);
}

}  // namespace

CmdRequest::CmdRequest(IqmStreamID streamID, const boost::shared_ptr<KXSink>& outputSink,
                       const boost::shared_ptr<KXSink>& errorSink)
    : outputSink_(orCommandWindow(outputSink, kxutil::io::OUTPUT)),
      errorSink_(orCommandWindow(errorSink, kxutil::io::ERROR)),
      streamID_(streamID) {}

CmdRequest::~CmdRequest() = default;

// Not std::call_once: where that is built on pthread_once, it may hang after an exception.
const boost::shared_ptr<IIP>& CmdRequest::getIIP() const {
    if (!created_.load(std::memory_order_acquire)) {
        const std::lock_guard lock(creationMutex_);
        if (!created_.load(std::memory_order_relaxed)) {
            iip_ = createIIP();
            created_.store(true, std::memory_order_release);
        }
    }
    return iip_;
}

}  // namespace cmddistributor
