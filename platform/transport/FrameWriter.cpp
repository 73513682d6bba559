#include "transport/FrameWriter.hpp"

#include <algorithm>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "threadutil/ServiceLog.hpp"
#include "threadutil/ServiceThreads.hpp"

namespace foundation::msg_svc::transport {
namespace {

using namespace std::chrono_literals;

/// `waitForRoom` waits above the first, until the backlog is down to the second.
constexpr std::size_t kHighWater = std::size_t{1} << 20;
constexpr std::size_t kLowWater = kHighWater / 2;

/// How long a long frame waits for a peer that reads nothing.
constexpr auto kPatience = 200ms;

/// Frames are close when less than this lies between them. It leaves a busy interpreter time for a
/// short request and for an unbatched write to another connection, or batching would never begin.
constexpr auto kCloseGap = 60us;
constexpr auto kBatchDelay = 2 * kCloseGap;

/// How many close frames in a row start batching. The number doubles whenever batching ends before
/// it has paid off, so a quick dialogue, whose frames are close too, is all but never delayed.
constexpr int kMinCloseFrames = 8;
constexpr int kMaxCloseFrames = 1024;

/// The system calls for this many frames take about as long as a batch is delayed.
constexpr int kFramesWorthADelay = 16;

constexpr std::size_t kTypicalPayloadSize = 512;

std::string_view bytesOf(const FrameHeader& header) noexcept {
    return {reinterpret_cast<const char*>(&header), sizeof header};
}

/// Frames that no sender waits for, unlike messages and the greeting.
bool mayWait(FrameKind kind) noexcept {
    return kind == FrameKind::Reply || kind == FrameKind::Failure || kind == FrameKind::Event ||
           kind == FrameKind::LatchedEvent;
}

/// How deep this thread is in holding its frames, and the writers that hold some.
constinit thread_local int holdingDepth = 0;
thread_local std::vector<std::weak_ptr<FrameWriter>> writersHolding;

}  // namespace

void FrameWriter::beginHoldingOnThisThread() noexcept {
    ++holdingDepth;
}

void FrameWriter::endHoldingOnThisThread() {
    if (--holdingDepth > 0) {
        return;
    }
    // Sending what was held adds no writer, and clearing keeps the vector's memory for the next
    // batch.
    for (const std::weak_ptr<FrameWriter>& weak : writersHolding) {
        if (const std::shared_ptr<FrameWriter> writer = weak.lock()) {
            writer->sendHeld();
        }
    }
    writersHolding.clear();
}

void FrameWriter::send(const Greeting& greeting) {
    sendShort(greeting.encode(), {});
}

void FrameWriter::send(FrameHeader header, std::string_view body) {
    for (; body.size() > FrameHeader::kMaxLength; body.remove_prefix(FrameHeader::kMaxLength)) {
        sendLong(bytesOf({.length = FrameHeader::kMaxLength, .id = header.id}),
                 body.substr(0, FrameHeader::kMaxLength));
    }
    header.length = body.size();
    if (body.size() < kLongBody) {
        sendShort(bytesOf(header), body, mayWait(header.kind));
    } else {
        sendLong(bytesOf(header), body);
    }
}

void FrameWriter::sendShort(std::string_view head, std::string_view body, bool mayWait) {
    const Lock lock(mutex_);
    if (state_ != State::Open) {
        return;
    }
    const bool holds = mayWait && holdingDepth > 0;
    if (holds && !std::exchange(holding_, true)) {
        writersHolding.push_back(weak_from_this());
    }
    if (!holds && !shouldBatch() && isFree() && !socket_->trySend(head, body)) {
        closeNow();
    } else if (!head.empty() || !body.empty()) {
        append(head, body);
    }
    lastSend_ = Clock::now();
}

/// Sends what a thread has held, unless the writer's thread is at it; as much as the socket takes
/// at once, so that the peer cannot keep the caller waiting.
void FrameWriter::sendHeld() {
    const Lock lock(mutex_);
    holding_ = false;
    if (state_ != State::Open || writing_ || batching_ || backlog_.empty()) {
        return;
    }
    std::string& batch = backlog_.front();
    std::string_view head;
    std::string_view body = batch;
    if (!socket_->trySend(head, body)) {
        closeNow();
        return;
    }
    unsentBytes_ -= batch.size() - body.size();
    if (body.empty()) {
        backlog_.pop_front();
    } else {
        batch.erase(0, batch.size() - body.size());
    }
    if (!backlog_.empty()) {
        wakeFlusher();
    }
    progress_.notify_all();
}

void FrameWriter::sendLong(std::string_view head, std::string_view body) {
    Lock lock(mutex_);
    if (!peerStalled_) {
        progress_.wait_for(lock, kPatience, [this] { return isFree() || state_ != State::Open; });
    }
    if (state_ != State::Open) {
        return;
    }
    if (!isFree()) {
        peerStalled_ = true;
        append(head, body);
        return;
    }
    if (write(lock, head, body, kPatience) && !body.empty()) {
        peerStalled_ = true;
        unsentBytes_ += head.size() + body.size();
        backlog_.emplace_front(head).append(body);  // ahead of the frames that came meanwhile
    }
    if (!backlog_.empty() || state_ == State::Finishing) {
        wakeFlusher();
    }
    progress_.notify_all();
}

/// Writes until all is sent or the peer has read nothing for `patience`. False when it is closed.
bool FrameWriter::write(Lock& lock, std::string_view& head, std::string_view& body,
                        Timeout patience) {
    writing_ = true;
    lock.unlock();
    bool alive = socket_->trySend(head, body);
    while (alive && !body.empty() && socket_->waitToSend(patience)) {
        alive = socket_->trySend(head, body);
    }
    lock.lock();
    writing_ = false;
    if (!alive) {
        closeNow();
    }
    return state_ != State::Closed;
}

/// A frame that comes after a pause ends batching. Otherwise a dialogue could fall into step with
/// the flusher, each of its frames arriving just in time to pass for part of a stream.
bool FrameWriter::shouldBatch() {
    const bool isClose = Clock::now() - lastSend_ < kCloseGap;
    if (!isClose) {
        endBatching();
        closeFrames_ = 0;
        return false;
    }
    closeFrames_ = std::min(closeFrames_ + 1, kMaxCloseFrames);
    if (!batching_ && closeFrames_ >= std::max(closeFramesToBatch_, kMinCloseFrames)) {
        batching_ = true;
        closeFrames_ = 0;
    }
    return batching_;
}

void FrameWriter::endBatching() {
    if (std::exchange(batching_, false)) {
        const bool paidOff = std::exchange(closeFrames_, 0) >= kFramesWorthADelay;
        closeFramesToBatch_ =
            paidOff ? 0 : std::clamp(2 * closeFramesToBatch_, kMinCloseFrames, kMaxCloseFrames);
    }
}

void FrameWriter::append(std::string_view head, std::string_view body) {
    const bool wasEmpty = backlog_.empty();
    if (wasEmpty || backlog_.back().size() >= kLongBody) {
        backlog_.emplace_back();
    }
    backlog_.back().append(head).append(body);
    unsentBytes_ += head.size() + body.size();
    if (wasEmpty) {
        wakeFlusher();
    }
}

void FrameWriter::wakeFlusher() {
    if (hasFlusher_) {
        workForFlusher_.notify_one();
        return;
    }
    try {
        threadutil::startServiceThread("kx-writer",
                                       [self = shared_from_this()] { self->flushUntilClosed(); });
        hasFlusher_ = true;
    } catch (const std::system_error&) {
        threadutil::logUnhandled("a connection was closed for want of a thread");
        closeNow();
    }
}

void FrameWriter::flushUntilClosed() {
    Lock lock(mutex_);
    while (state_ != State::Closed) {
        if ((batching_ || (holding_ && !backlog_.empty())) && unsentBytes_ < kLongBody) {
            collectBatch(lock);
        }
        if (!writing_ && !backlog_.empty()) {
            const std::string batch = std::move(backlog_.front());
            backlog_.pop_front();
            std::string_view head;
            std::string_view body = batch;
            if (write(lock, head, body, std::nullopt)) {
                unsentBytes_ -= batch.size();
                peerStalled_ = peerStalled_ && !backlog_.empty();
                progress_.notify_all();
            }
        } else if (!writing_ && state_ == State::Finishing) {
            closeNow();
        } else if (state_ != State::Closed && (writing_ || !batching_)) {
            workForFlusher_.wait(lock);
        }
    }
}

/// Lets frames gather for a moment. If their sender fell silent meanwhile, it is probably waiting
/// for an answer to them, and batching ends.
void FrameWriter::collectBatch(Lock& lock) {
    lock.unlock();
    std::this_thread::sleep_for(kBatchDelay);
    lock.lock();
    if (Clock::now() - lastSend_ >= kCloseGap) {
        endBatching();
    }
}

void FrameWriter::waitForRoom() {
    Lock lock(mutex_);
    if (unsentBytes_ > kHighWater) {
        progress_.wait(lock, [this] { return unsentBytes_ <= kLowWater || state_ != State::Open; });
    }
}

void FrameWriter::finish() {
    const Lock lock(mutex_);
    if (state_ != State::Open) {
        return;
    }
    state_ = State::Finishing;
    progress_.notify_all();
    if (isFree()) {
        closeNow();
    }
}

void FrameWriter::close() {
    const Lock lock(mutex_);
    if (state_ == State::Open) {
        closeNow();
    }
}

void FrameWriter::closeNow() {
    state_ = State::Closed;
    backlog_.clear();
    unsentBytes_ = 0;
    socket_->stopSending();
    workForFlusher_.notify_one();
    progress_.notify_all();
}

PayloadWriter::PayloadWriter(FrameWriter& writer, const FrameHeader& header)
    : writer_(writer), header_(header) {
    gathered_.reserve(kTypicalPayloadSize);
}

PayloadWriter::~PayloadWriter() {
    if (peerHoldsPieces_) {
        writer_.send({.id = header_.id, .kind = FrameKind::Abandoned});
    }
}

void PayloadWriter::finish() {
    writer_.send(header_, gathered_);
    peerHoldsPieces_ = false;
}

std::streamsize PayloadWriter::xsputn(const char* bytes, std::streamsize count) {
    const std::string_view more(bytes, static_cast<std::size_t>(count));
    const bool isLong = more.size() >= FrameWriter::kLongBody;
    if (isLong || gathered_.size() >= FrameWriter::kLongBody) {
        sendPiece(gathered_);
        gathered_.clear();
    }
    if (isLong) {
        sendPiece(more);
    } else {
        gathered_.append(more);
    }
    return count;
}

PayloadWriter::int_type PayloadWriter::overflow(int_type byte) {
    if (!traits_type::eq_int_type(byte, traits_type::eof())) {
        gathered_.push_back(traits_type::to_char_type(byte));
    }
    return traits_type::not_eof(byte);
}

void PayloadWriter::sendPiece(std::string_view bytes) {
    peerHoldsPieces_ = true;
    writer_.send({.id = header_.id, .kind = FrameKind::Piece}, bytes);
}

}  // namespace foundation::msg_svc::transport
