#include "kxutil/io/ActiveCmdWinSinkBufferProxy.hpp"

#include <atomic>
#include <span>
#include <typeinfo>
#include <utility>

#include <boost/smart_ptr/make_shared_object.hpp>

#include "foundation/core/diag/Diagnostics.hpp"
#include "foundation/core/util/Immortal.hpp"
#include "foundation/log/TraceScope.hpp"
#include "io/HandOver.hpp"
#include "io/Transcript.hpp"
#include "kxutil/events/EventMgr.hpp"
#include "kxutil/io/SinkTextEventBuffer.hpp"
#include "kxutil/io/TextEvents.hpp"
#include "util/HotLinks.hpp"

namespace kxutil::io {
namespace {

using foundation::core::util::Immortal;
using foundation::log::Severity;
using foundation::msg_svc::eventmgr::WatchToken;

const foundation::log::DiagnosticLogger logger("kxutil::io::ActiveCmdWinSinkBufferProxy");

constinit std::atomic<SetSendIfMoreAllows::Hook> pagingHook{&sendIfMoreAllowsDefault};

bool wantsLog(const boost::shared_ptr<KXSink>& sink) {
    return !sink || sink->useLogging();
}

bool wantsDiary(const boost::shared_ptr<KXSink>& sink) {
    return !sink || sink->useDiary();
}

bool textEventsHaveSubscribers() {
    static Immortal<std::unique_ptr<WatchToken>> watch(
        eventmgr::createLocalEventMgr()->watchSubscriptions<SinkTextEvent>());
    return (*watch)->hasSubscriptions();
}

std::string classNameOf(const KXSink& sink) {
    return foundation::core::diag::detail::demangle_typeid_name(typeid(sink).name(), true);
}

}  // namespace

ActiveCmdWinSinkBufferProxy::ActiveCmdWinSinkBufferProxy(StreamTypeEnum type,
                                                         boost::shared_ptr<CmdWinSinkHolder> holder)
    : type_(type),
      textEvents_(std::make_unique<SinkTextEventBuffer>(type)),
      holder_(holder ? std::move(holder) : boost::make_shared<CmdWinSinkHolder>(nullptr, nullptr)) {
}

ActiveCmdWinSinkBufferProxy::ActiveCmdWinSinkBufferProxy(
    ActiveCmdWinSinkBufferProxy&& other) noexcept
    : type_(other.type_),
      textEvents_(std::move(other.textEvents_)),
      pending_(std::move(other.pending_)),
      dirty_(other.dirty_),
      hasSubscribers_(other.hasSubscribers_),
      // NOLINTNEXTLINE(performance-move-constructor-init): a buffer is never without a holder
      holder_(other.holder_) {}

ActiveCmdWinSinkBufferProxy::~ActiveCmdWinSinkBufferProxy() = default;

boost::shared_ptr<KXSink> ActiveCmdWinSinkBufferProxy::getCurrentSink() const {
    holder_->runSinkUpdates();
    return holder_->getSink(type_);
}

void ActiveCmdWinSinkBufferProxy::setCurrentSink(const boost::shared_ptr<KXSink>& sink) {
    KXUTIL_TRACE_SCOPE(logger);
    if (sink) {
        KXUTIL_LOG(logger, Severity::Arguments)
            << " foundation::core::diag::demangle(*sinkP)=" << classNameOf(*sink);
    } else {
        KXUTIL_LOG(logger, Severity::Notice) << "sinkP is null";
    }
    utSetHotLinks(sink && sink->supportsHotlinks());
    holder_->setSink(type_, sink);
}

std::streamsize ActiveCmdWinSinkBufferProxy::xsputn(const char16_t* text, std::streamsize count) {
    return send_to_sink(text, count);
}

ActiveCmdWinSinkBufferProxy::int_type ActiveCmdWinSinkBufferProxy::overflow(int_type unit) {
    if (unit == traits_type::eof()) {
        return traits_type::not_eof(unit);
    }
    const char16_t text = traits_type::to_char_type(unit);
    return send_to_sink(&text, 1) == 1 ? unit : traits_type::eof();
}

std::streamsize ActiveCmdWinSinkBufferProxy::send_to_sink(const char16_t* text,
                                                          std::streamsize count) {
    logIt(text, count);

    // Asked anew, because a subscriber or a stream may have changed it.
    const boost::shared_ptr<KXSink> sink = getCurrentSink();
    dirty_ = dirty_ || count > 0;
    if (sink) {
        handOver(pending_, [&sink](std::span<const char16_t> earlier) {
            send_if_more_allows(earlier.data(), std::ssize(earlier), sink);
        });
        return send_if_more_allows(text, count, sink);
    }
    if (!hasSubscribers_ && count > 0) {
        pending_.insert(pending_.end(), text, text + count);
    }
    return count;
}

void ActiveCmdWinSinkBufferProxy::logIt(const char16_t* text, std::streamsize count) {
    const boost::shared_ptr<KXSink> sink = getCurrentSink();
    const bool logging = wantsLog(sink);
    const bool diary = wantsDiary(sink);
    if (logging && hasSubscribers_) {
        textEvents_->sputn(text, count);
    }
    if (logging) {
        logLog(text, count, /*flush=*/false);
    }
    if (diary) {
        logDiary(text, count, /*flush=*/false);
    }
}

int ActiveCmdWinSinkBufferProxy::sync() {
    int result = 0;
    if (dirty_) {
        flush_logs();
        if (const boost::shared_ptr<KXSink> sink = getCurrentSink()) {
            result = flushSink(*sink);
        }
    }
    hasSubscribers_ = textEventsHaveSubscribers();
    return result;
}

void ActiveCmdWinSinkBufferProxy::flush_logs() const {
    const boost::shared_ptr<KXSink> sink = getCurrentSink();
    const bool logging = wantsLog(sink);
    if (logging) {
        Transcript::log().flush();
    }
    if (Transcript::diary().hasStream() && wantsDiary(sink)) {
        Transcript::diary().flush();
    }
    if (logging && hasSubscribers_) {
        textEvents_->pubsync();
    }
}

int ActiveCmdWinSinkBufferProxy::flushSink(KXSink& sink) {
    const KXSink::UnicodeBufferPtr buffer = sink.getUnicodeOutStreamBuffer();
    if (!buffer) {
        return -1;
    }
    handOver(pending_, [&buffer](std::span<const char16_t> earlier) {
        buffer->sputn(earlier.data(), std::ssize(earlier));
    });

    int result = 0;
    dirty_ = false;
    try {
        result = buffer->pubsync();
    } catch (...) {
        dirty_ = true;  // the sink may still hold the text, so the next flush must reach it too
        throw;
    }
    sink.setDirty(true);
    return result;
}

void ActiveCmdWinSinkBufferProxy::logDiary(const char16_t* text, std::streamsize count,
                                           bool flush) {
    if (count > 0) {
        Transcript::diary().write(text, count);
        if (flush) {
            Transcript::diary().flush();
        }
    }
}

void ActiveCmdWinSinkBufferProxy::logLog(const char16_t* text, std::streamsize count, bool flush) {
    Transcript::log().write(text, count);
    if (flush) {
        Transcript::log().flush();
    }
}

std::streamsize ActiveCmdWinSinkBufferProxy::send_if_more_allows(
    const char16_t* text, std::streamsize count, const boost::shared_ptr<KXSink>& sink) {
    return pagingHook.load()(text, count, sink);
}

void SetSendIfMoreAllows::set(Hook hook) {
    pagingHook = hook != nullptr ? hook : &sendIfMoreAllowsDefault;
}

std::streamsize sendIfMoreAllowsDefault(const char16_t* text, std::streamsize count,
                                        const boost::shared_ptr<KXSink>& sink) {
    if (count < 0) {
        return count;
    }
    const KXSink::UnicodeBufferPtr& buffer = sink->getUnicodeOutStreamBuffer();
    return buffer ? buffer->sputn(text, count) : 0;
}

void SetDiaryStreamPtr(const boost::shared_ptr<std::basic_ostream<char16_t>>& stream) {
    Transcript::diary().setStream(stream);
}

void SetLogStreamPtr(const boost::shared_ptr<std::basic_ostream<char16_t>>& stream) {
    Transcript::log().setStream(stream);
}

}  // namespace kxutil::io
