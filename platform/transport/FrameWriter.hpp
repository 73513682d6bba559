#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "transport/Socket.hpp"
#include "transport/Wire.hpp"

namespace foundation::msg_svc::transport {

/// The sending half of a connection. Frames leave in the order of the calls, from any threads, and
/// no call but `waitForRoom` depends on the peer for long. They take one of three roads:
///
/// - While the socket is free, a frame is written at once, on the caller's thread.
/// - Otherwise it joins the backlog, which a thread of the writer's own sends in batches. Frames
///   that follow each other closely are put there on purpose, to share one system call, for as long
///   as that delay keeps no sender waiting.
/// - A long frame is written from the caller's memory while the caller waits, and copied to the
///   backlog only if the peer has stopped reading.
/// - Answers and events that a thread sends while it holds them wait in the backlog, until it stops
///   holding or the writer's thread sends them after a short delay.
///
/// Frames for a peer that is gone are dropped: the receiving half finds out and reports it.
class FrameWriter : public std::enable_shared_from_this<FrameWriter> {
public:
    /// From this size on a body is not worth copying.
    static constexpr std::size_t kLongBody = std::size_t{256} << 10;

    explicit FrameWriter(std::shared_ptr<const Socket> socket) : socket_(std::move(socket)) {}

    void send(const Greeting& greeting);

    /// Fills in the length, and sends in pieces what is too long for one frame.
    void send(FrameHeader header, std::string_view body = {});

    /// Waits while the backlog is large and the writer is open.
    void waitForRoom();

    /// Takes no more frames, and ends the stream once the backlog has been sent.
    void finish();

    /// Ends the stream at once, unless it is finishing.
    void close();

    /// Between these, the answers and events that the calling thread sends are held; they nest.
    static void beginHoldingOnThisThread() noexcept;
    static void endHoldingOnThisThread();

private:
    using Clock = std::chrono::steady_clock;
    using Lock = std::unique_lock<std::mutex>;

    enum class State { Open, Finishing, Closed };

    void sendShort(std::string_view head, std::string_view body, bool mayWait = false);
    void sendHeld();
    void sendLong(std::string_view head, std::string_view body);
    bool write(Lock& lock, std::string_view& head, std::string_view& body, Timeout patience);
    bool isFree() const noexcept { return !writing_ && backlog_.empty(); }
    bool shouldBatch();
    void endBatching();
    void append(std::string_view head, std::string_view body);
    void wakeFlusher();
    void flushUntilClosed();
    void collectBatch(Lock& lock);
    void closeNow();

    const std::shared_ptr<const Socket> socket_;

    std::mutex mutex_;
    std::condition_variable workForFlusher_;
    std::condition_variable progress_;
    State state_ = State::Open;
    std::deque<std::string> backlog_;
    std::size_t unsentBytes_ = 0;
    bool writing_ = false;      // a thread is writing without the lock
    bool peerStalled_ = false;  // since a long frame lost patience, until the backlog is sent
    bool hasFlusher_ = false;
    bool batching_ = false;
    bool holding_ = false;  // for a thread that has held frames here, until it stops holding
    Clock::time_point lastSend_;
    int closeFrames_ = 0;  // in a row, since batching last began or ended
    int closeFramesToBatch_ = 0;
};

/// Sends one payload while it is being written: short writes are gathered, and a long one goes from
/// the writer's memory to the socket. Without `finish`, the peer forgets what it got.
class PayloadWriter final : public std::streambuf {
public:
    PayloadWriter(FrameWriter& writer, const FrameHeader& header);
    ~PayloadWriter() override;
    PayloadWriter(const PayloadWriter&) = delete;
    PayloadWriter& operator=(const PayloadWriter&) = delete;

    void finish();

private:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override;
    int_type overflow(int_type byte) override;
    void sendPiece(std::string_view bytes);

    FrameWriter& writer_;
    FrameHeader header_;
    std::string gathered_;
    bool peerHoldsPieces_ = false;
};

}  // namespace foundation::msg_svc::transport
