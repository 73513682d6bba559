#include "kxutil/io/ActiveCmdWinSinkProxy.hpp"

#include <utility>

#include <boost/smart_ptr/make_shared_object.hpp>

#include "foundation/core/io/Streams.hpp"
#include "foundation/core/util/Immortal.hpp"
#include "foundation/usm/Slot.hpp"
#include "kxutil/io/ActiveCmdWinSinkBufferProxy.hpp"

namespace kxutil::io {
namespace {

using foundation::usm::isContextActive;

/// Guards the process's command window: both streams, since they may share a sink. It is taken
/// before the locks of the holder and the transcripts. Recursive, because a sink or a subscriber
/// may write to the window again.
std::recursive_mutex& processWindowMutex() {
    static foundation::core::util::Immortal<std::recursive_mutex> mutex;
    return *mutex;
}

/// Lets the writers of the process's command window take turns at one of its buffers.
template <class Char>
class SharedBuffer final : public std::basic_streambuf<Char> {
public:
    using Buffer = std::basic_streambuf<Char>;

    explicit SharedBuffer(boost::shared_ptr<Buffer> target) : target_(std::move(target)) {}

private:
    using Traits = typename Buffer::traits_type;

    std::streamsize xsputn(const Char* text, std::streamsize count) override {
        const std::lock_guard lock(processWindowMutex());
        return target_->sputn(text, count);
    }

    typename Traits::int_type overflow(typename Traits::int_type unit) override {
        if (unit == Traits::eof()) {
            return Traits::not_eof(unit);
        }
        const std::lock_guard lock(processWindowMutex());
        return target_->sputc(Traits::to_char_type(unit));
    }

    int sync() override {
        const std::lock_guard lock(processWindowMutex());
        return target_->pubsync();
    }

    boost::shared_ptr<Buffer> target_;
};

/// One stream of a command window, with the buffers that its proxies hand out.
struct WindowStream {
    WindowStream(StreamTypeEnum type, const boost::shared_ptr<CmdWinSinkHolder>& holder)
        : buffer(boost::make_shared<ActiveCmdWinSinkBufferProxy>(type, holder)),
          unicode(buffer),
          narrow(foundation::core::io::make_streambuf_adaptor(buffer, "UTF-8")) {
        if (!isContextActive()) {
            unicode = boost::make_shared<SharedBuffer<char16_t>>(unicode);
            narrow = boost::make_shared<SharedBuffer<char>>(narrow);
        }
    }

    boost::shared_ptr<ActiveCmdWinSinkBufferProxy> buffer;
    KXSink::UnicodeBufferPtr unicode;
    KXSink::NarrowBufferPtr narrow;
};

/// Names the slot of one stream.
template <StreamTypeEnum Type>
struct TypedUsmBufHolder {
    using Slot = foundation::usm::Slot<WindowStream, TypedUsmBufHolder>;
};

/// The calling thread's, made with `holder` on first use.
const WindowStream& windowStream(StreamTypeEnum type,
                                 const boost::shared_ptr<CmdWinSinkHolder>& holder = nullptr) {
    return type == OUTPUT ? TypedUsmBufHolder<OUTPUT>::Slot::findOrCreate(OUTPUT, holder)
                          : TypedUsmBufHolder<ERROR>::Slot::findOrCreate(ERROR, holder);
}

/// Keeps other writers out of the calling thread's command window, if it has any.
std::unique_lock<std::recursive_mutex> lockWindow() {
    return isContextActive() ? std::unique_lock<std::recursive_mutex>()
                             : std::unique_lock(processWindowMutex());
}

}  // namespace

boost::shared_ptr<ActiveCmdWinSinkProxy> ActiveCmdWinSinkProxy::getInstance(
    StreamTypeEnum type, boost::shared_ptr<CmdWinSinkHolder> holder) {
    return boost::make_shared<ActiveCmdWinSinkProxy>(type, std::move(holder));
}

ActiveCmdWinSinkProxy::ActiveCmdWinSinkProxy(StreamTypeEnum type,
                                             boost::shared_ptr<CmdWinSinkHolder> holder)
    : type_(type), holder_(std::move(holder)) {}

boost::shared_ptr<KXSink> ActiveCmdWinSinkProxy::getCmdWinSink(StreamTypeEnum type) {
    return isContextActive() ? windowStream(type).buffer->getCurrentSink() : nullptr;
}

void ActiveCmdWinSinkProxy::setCmdWinSink(StreamTypeEnum type,
                                          const boost::shared_ptr<KXSink>& sink) {
    const auto lock = lockWindow();
    windowStream(type).buffer->setCurrentSink(sink);
}

void ActiveCmdWinSinkProxy::ensureBufferCreation() const {
    if (attached_) {
        return;
    }
    const std::lock_guard lock(attaching_);
    if (!attached_) {
        const WindowStream& stream = windowStream(type_, holder_);
        current_ = initial_ = {stream.narrow, stream.unicode};
        attached_ = true;
    }
}

const KXSink::NarrowBufferPtr& ActiveCmdWinSinkProxy::getOutStreamBuffer() const {
    ensureBufferCreation();
    return KXSink::getOutStreamBuffer();
}

const KXSink::UnicodeBufferPtr& ActiveCmdWinSinkProxy::getUnicodeOutStreamBuffer() const {
    ensureBufferCreation();
    return KXSink::getUnicodeOutStreamBuffer();
}

void ActiveCmdWinSinkProxy::activate() {
    getUnicodeOutStreamBuffer()->pubsync();
}

void ActiveCmdWinSinkProxy::deactivate() {
    if (attached_) {
        KXSink::deactivate();
    }
}

bool ActiveCmdWinSinkProxy::ask(bool (KXSink::*question)() const, bool withoutSink) const {
    const boost::shared_ptr<KXSink> sink = getCmdWinSink(type_);
    return sink ? (*sink.*question)() : withoutSink;
}

bool ActiveCmdWinSinkProxy::isDirty() const {
    return ask(&KXSink::isDirty, false);
}

void ActiveCmdWinSinkProxy::setDirty(bool dirty) {
    if (const boost::shared_ptr<KXSink> sink = getCmdWinSink(type_)) {
        sink->setDirty(dirty);
    }
}

bool ActiveCmdWinSinkProxy::supportsMore() const {
    return ask(&KXSink::supportsMore, false);
}

bool ActiveCmdWinSinkProxy::supportsHotlinks() const {
    return ask(&KXSink::supportsHotlinks, false);
}

bool ActiveCmdWinSinkProxy::needsFormattingForDisplay() const {
    return ask(&KXSink::needsFormattingForDisplay, true);
}

bool ActiveCmdWinSinkProxy::useDiary() const {
    return ask(&KXSink::useDiary, true);
}

bool ActiveCmdWinSinkProxy::useEcho() const {
    return ask(&KXSink::useEcho, true);
}

bool ActiveCmdWinSinkProxy::useLogging() const {
    return ask(&KXSink::useLogging, true);
}

ScopedCmdWinSink::ScopedCmdWinSink(StreamTypeEnum type, const boost::shared_ptr<KXSink>& sink)
    : type_(type), previous_(currentSink(type)) {
    // As the window's sink, a proxy would send the text round in a circle.
    const auto* proxy = dynamic_cast<const ActiveCmdWinSinkProxy*>(sink.get());
    ActiveCmdWinSinkProxy::setCmdWinSink(
        type, proxy != nullptr ? currentSink(proxy->getStreamType()) : sink);
}

ScopedCmdWinSink::~ScopedCmdWinSink() {
    ActiveCmdWinSinkProxy::setCmdWinSink(type_, previous_);
}

boost::shared_ptr<KXSink> ScopedCmdWinSink::currentSink(StreamTypeEnum type) {
    const auto lock = lockWindow();
    return windowStream(type).buffer->getCurrentSink();
}

}  // namespace kxutil::io
