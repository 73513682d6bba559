#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "foundation/msg_svc/exchange/Message.hpp"
#include "threadutil/Relay.hpp"
#include "transport/Channel.hpp"

namespace foundation::msg_svc::exchange {

/// An `ExchangeError` whose text names the peer.
std::exception_ptr failureAt(const std::string& peerName, const std::string& what);

/// The connection on which this process sends messages to one other and gets their replies. It is
/// live until the stream ends; then it fails what is pending and whatever is sent later.
class Link {
public:
    /// `keepAlive` is held for as long as the link is read. Throws `std::runtime_error`.
    static std::shared_ptr<Link> open(const std::string& ownName, const std::string& peerName,
                                      std::shared_ptr<void> keepAlive);

    Link(std::string peerName, transport::Socket socket);

    /// Calls `answer` exactly once, perhaps before it returns; an empty one makes the message one
    /// way. Returns when the message has been archived.
    void send(const Message& message, const std::string& queue, Routing::Answer answer);

    /// Returns the failure, or null for any reply.
    std::exception_ptr sendAndWait(const Message& message, const std::string& queue);

    bool isLive() const noexcept { return live_; }
    void close() noexcept { channel_.close(); }

    /// Waits, for `limit` at most, until the link has ended and all that was pending has failed.
    void waitUntilFailed(std::chrono::milliseconds limit);

    /// Waits for the answers that are being given right now, which a later one may have overtaken
    /// on another thread. Only briefly, since one of them may be waiting for the caller.
    void waitForRunningAnswers();

private:
    template <class Callback>
    [[nodiscard]] bool giveAnswer(threadutil::Relay& relay, Callback callback);

    void readReplies(threadutil::Relay& relay);
    std::optional<transport::Frame> receiveAnswer();
    void complete(const Routing::Answer& answer, transport::Frame frame) const noexcept;
    void failPending(threadutil::Relay& relay);
    Routing::Answer takePending(std::uint64_t id);

    const std::string peerName_;
    transport::Channel channel_;
    bool greeted_ = false;  // the reader's
    std::atomic<std::uint64_t> lastID_ = 0;
    std::atomic<bool> live_ = true;  // written under mutex_

    std::mutex mutex_;
    std::condition_variable progress_;
    std::map<std::uint64_t, Routing::Answer> pending_;
    std::string whyLost_;
    bool hasFailedAll_ = false;
    int runningAnswers_ = 0;
};

}  // namespace foundation::msg_svc::exchange
