#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <streambuf>
#include <string>

#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/EventMgr.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "kxutil/io/KXSink.hpp"
#include "kxutil/io/SinkTraits.hpp"
#include "kxutil/io/StreamType.hpp"

namespace kxutil::io {

/// Collects a request's output and publishes it as `TextBaseEvent`s: when the buffer is
/// synchronised, or as soon as more than `kBatchSize` units are waiting. A write is never split,
/// but a surrogate pair written in two halves may be, so receivers join before they convert.
///
/// The text stays collected when publishing throws, and when there is no event manager, in which
/// case synchronising answers -1. What is left when the buffer is destroyed is dropped.
///
/// One writer at a time. Events are published on the writer's thread.
class KXUTIL_EXPORT ForwardingSinkBuffer : public std::basic_streambuf<char16_t> {
public:
    using IDType = foundation::msg_svc::exchange::IDType;
    using EventMgrPtr = boost::shared_ptr<foundation::msg_svc::eventmgr::EventMgr>;

    /// Only kept, never called; it may be empty.
    using EventMgrGetter = std::function<EventMgrPtr()>;

    static constexpr std::size_t kBatchSize = 8192;

    ForwardingSinkBuffer(const IDType& requestId, const StreamTypeEnum& type,
                         const EventMgrPtr& eventMgr, EventMgrGetter getEventMgr, bool copyToDiary,
                         bool copyToLog);
    ForwardingSinkBuffer(const ForwardingSinkBuffer&) = default;

    /// Takes the collected text. `other` stays usable.
    ForwardingSinkBuffer(ForwardingSinkBuffer&& other) noexcept;

    const IDType& getIIPId() const { return requestId_; }
    const StreamTypeEnum& getStreamType() const { return type_; }

    /// The number of units that wait to be published.
    std::size_t getBufferSize() const { return text_.size(); }

protected:
    std::streamsize xsputn(const char16_t* text, std::streamsize count) override;
    int_type overflow(int_type unit) override;
    int sync() override;

private:
    IDType requestId_;
    StreamTypeEnum type_;
    EventMgrPtr eventMgr_;
    EventMgrGetter getEventMgr_;
    bool copyToDiary_;
    bool copyToLog_;
    std::u16string text_;
};

/// Stands in for the sink of a caller in another process or context: it answers with that sink's
/// traits, and its text goes through a `ForwardingSinkBuffer` to the caller's distributor. It is
/// always dirty. One writer at a time.
class KXUTIL_EXPORT ForwardingSinkProxy : public KXSink {
public:
    using IDType = ForwardingSinkBuffer::IDType;
    using EventMgrPtr = ForwardingSinkBuffer::EventMgrPtr;
    using EventMgrGetter = ForwardingSinkBuffer::EventMgrGetter;

    enum Extensions : std::int32_t {
        NO_EXTENSIONS = 0,
        COPY_TO_DIARY_AND_LOG = 1,  ///< those of this process, each if the traits ask for it
    };

    ForwardingSinkProxy(const IDType& requestId, const StreamTypeEnum& type,
                        const SinkTraits& traits, const EventMgrPtr& eventMgr,
                        EventMgrGetter getEventMgr);

    /// Publishes what is left, and drops it if that fails.
    ~ForwardingSinkProxy() override;

    bool isDirty() const override { return true; }
    void setDirty(bool /*dirty*/) override {}

    KXUTIL_SINK_TRAITS_FROM(traits_)

    const IDType& getIIPId() const { return buffer_.getIIPId(); }
    const StreamTypeEnum& getStreamType() const { return buffer_.getStreamType(); }
    std::size_t getBufferSize() const { return buffer_.getBufferSize(); }

protected:
    ForwardingSinkProxy(Extensions extensions, const IDType& requestId, const StreamTypeEnum& type,
                        const SinkTraits& traits, const EventMgrPtr& eventMgr,
                        EventMgrGetter getEventMgr);

private:
    const ForwardingSinkBuffer& buffer_;  // the initial buffer, which the base keeps alive
    SinkTraits traits_;
};

}  // namespace kxutil::io
