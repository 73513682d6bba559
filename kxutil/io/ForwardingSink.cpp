/*
 * Collects UTF-16 text written to a stream and publishes it in batches as TextBaseEvent objects
 * that carry the request id and stream type. Writes go through xsputn into text_, and sync turns
 * the pending text into one event, either when the batch grows too large or when the stream is
 * flushed. ForwardingSinkProxy wraps such a buffer as a KXSink, decides whether text is also
 * copied to the diary and log, and flushes what is left when it is destroyed.
 */
#include "kxutil/io/ForwardingSink.hpp"

#include <utility>

#include <boost/smart_ptr/make_shared_object.hpp>

#include "kxutil/io/ActiveCmdWinSinkBufferProxy.hpp"
#include "kxutil/io/TextEvents.hpp"

namespace kxutil::io {

using foundation::msg_svc::eventmgr::PublishMode;

ForwardingSinkBuffer::ForwardingSinkBuffer(const IDType& requestId, const StreamTypeEnum& type,
                                           const EventMgrPtr& eventMgr, EventMgrGetter getEventMgr,
                                           bool copyToDiary, bool copyToLog)
    : requestId_(requestId),
      type_(type),
      eventMgr_(eventMgr),
      getEventMgr_(std::move(getEventMgr)),
      copyToDiary_(copyToDiary),
      copyToLog_(copyToLog) {}

ForwardingSinkBuffer::ForwardingSinkBuffer(ForwardingSinkBuffer&& other) noexcept
    : ForwardingSinkBuffer(other.requestId_, other.type_, other.eventMgr_,
                           std::move(other.getEventMgr_), other.copyToDiary_, other.copyToLog_) {
    // The pending text changes hands, so it is published by the new buffer and not a second time
    // by the old one.
    text_.swap(other.text_);
}

std::streamsize ForwardingSinkBuffer::xsputn(const char16_t* text, std::streamsize count) {
    // A negative count is handed back untouched; passed on to append it would become a huge
    // unsigned length.
    if (count < 0) {
        return count;
    }
    text_.append(text, count);
    // The log and diary get each piece at once, so they can be ahead of the event, which waits for
    // the batch.
    if (copyToLog_) {
        ActiveCmdWinSinkBufferProxy::logLog(text, count, /*flush=*/false);
    }
    if (copyToDiary_) {
        ActiveCmdWinSinkBufferProxy::logDiary(text, count, /*flush=*/false);
    }
    // A batch of exactly kBatchSize units still waits; one more unit sends it. A long write is not
    // split, so an event can be larger than kBatchSize.
    if (text_.size() > kBatchSize) {
        sync();
    }
    return count;
}

ForwardingSinkBuffer::int_type ForwardingSinkBuffer::overflow(int_type unit) {
    if (unit == traits_type::eof()) {
        // End of file means there is nothing to write, and not_eof reports that as success.
        return traits_type::not_eof(unit);
    }
    const char16_t text = traits_type::to_char_type(unit);
    xsputn(&text, 1);
    return unit;
}

int ForwardingSinkBuffer::sync() {
    if (text_.empty()) {
        return 0;
    }
    if (!eventMgr_) {
        // Tells the stream that the flush failed; the text stays pending for a later sync.
        return -1;
    }
    const auto event = boost::make_shared<TextBaseEvent>(requestId_, type_, std::move(text_));
    // A moved-from string has no guaranteed content, so it is emptied before publishing, during
    // which handlers may write here again.
    text_.clear();
    try {
        eventMgr_->publish(event, PublishMode::Ordinary);
    } catch (...) {
        // The failed text goes back in front of anything written meanwhile: with "ab" in the event
        // and "cd" newly pending, the result is "abcd".
        text_.insert(0, event->getText());
        throw;
    }
    return 0;
}

ForwardingSinkProxy::ForwardingSinkProxy(const IDType& requestId, const StreamTypeEnum& type,
                                         const SinkTraits& traits, const EventMgrPtr& eventMgr,
                                         EventMgrGetter getEventMgr)
    : ForwardingSinkProxy(NO_EXTENSIONS, requestId, type, traits, eventMgr,
                          std::move(getEventMgr)) {}

ForwardingSinkProxy::ForwardingSinkProxy(Extensions extensions, const IDType& requestId,
                                         const StreamTypeEnum& type, const SinkTraits& traits,
                                         const EventMgrPtr& eventMgr, EventMgrGetter getEventMgr)
    : KXSink(boost::make_shared<ForwardingSinkBuffer>(
          requestId, type, eventMgr, std::move(getEventMgr),
          extensions == COPY_TO_DIARY_AND_LOG && traits.useDiary(),
          extensions == COPY_TO_DIARY_AND_LOG && traits.useLogging())),
      buffer_(static_cast<const ForwardingSinkBuffer&>(*KXSink::getUnicodeOutStreamBuffer())),
      traits_(traits) {}

// Sends the last, partly filled batch, which no later write would push out.
ForwardingSinkProxy::~ForwardingSinkProxy() {
    try {
        KXSink::deactivate();
    } catch (...) {
        // A destructor has nobody to tell.
    }
}

}  // namespace kxutil::io
