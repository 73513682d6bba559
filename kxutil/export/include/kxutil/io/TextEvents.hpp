#pragma once

/// Text as events. Like all events they do not change once published, so any thread may read them.
/// A constructor without a request id takes the one that is current in the calling instance.

#include <iosfwd>
#include <string>
#include <utility>

#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/core/RequestIdAdapter.hpp"
#include "kxutil/io/StreamType.hpp"

namespace kxutil::io {

/// A piece of text, with its stream and the request that wrote it.
class KXUTIL_EXPORT TextBase : public ::cmddistributor::RequestIdAdapter {
public:
    virtual ~TextBase();

    StreamTypeEnum getStreamType() const { return type_; }
    const std::u16string& getText() const { return text_; }

    bool operator==(const TextBase& other) const;

protected:
    /// No text, on the error stream.
    TextBase() = default;
    TextBase(StreamTypeEnum type, std::u16string text);
    TextBase(const IDType& requestId, StreamTypeEnum type, std::u16string text);
    TextBase(const TextBase&) = default;

    void setStreamType(StreamTypeEnum type) { type_ = type; }
    void setText(std::u16string text) { text_ = std::move(text); }

private:
    KXUTIL_ARCHIVE_FORM()

    StreamTypeEnum type_ = ERROR;
    std::u16string text_;
};

/// Output of a request on its way to the caller, whose distributor writes it to the request's sink.
class KXUTIL_EXPORT TextBaseEvent : public foundation::msg_svc::eventmgr::BaseEvent,
                                    public TextBase {
public:
    using Traits = EventTraits<TextBaseEvent, BaseEvent, "kxutil::io::TextBaseEvent">;

    TextBaseEvent();
    TextBaseEvent(StreamTypeEnum type, std::u16string text);
    TextBaseEvent(const IDType& requestId, StreamTypeEnum type, std::u16string text);

    TextBaseEvent* clone() const override;

    /// Adds a line each for the stream type, the length, the text and the request id.
    std::ostream& fillStream(std::ostream& out) const override;

    /// Events of different classes are unequal.
    bool operator==(const TextBaseEvent& other) const;

protected:
    TextBaseEvent(const TypeInformationPtr& typeInformation, StreamTypeEnum type,
                  std::u16string text);
    TextBaseEvent(const TypeInformationPtr& typeInformation, const IDType& requestId,
                  StreamTypeEnum type, std::u16string text);

private:
    KXUTIL_ARCHIVE_FORM()
};

/// A copy of command-window text, for observers of the session's local event manager. Its archive
/// form holds neither text, stream nor request id, so only observers in this process see those.
class KXUTIL_EXPORT SinkTextEvent : public foundation::msg_svc::eventmgr::BaseEvent,
                                    public TextBase {
public:
    using Traits = EventTraits<SinkTextEvent, BaseEvent, "kxutil::io::SinkTextEvent">;

    /// The text is copied, and null stands for none.
    using TextPtr = boost::shared_ptr<std::u16string>;

    SinkTextEvent(StreamTypeEnum type, std::u16string text);
    SinkTextEvent(StreamTypeEnum type, const TextPtr& text);
    SinkTextEvent(const IDType& requestId, StreamTypeEnum type, std::u16string text);
    SinkTextEvent(const IDType& requestId, StreamTypeEnum type, const TextPtr& text);

    SinkTextEvent* clone() const override;

    bool operator==(const SinkTextEvent& other) const;

    /// The enumerator's name; empty for a value that has none.
    static std::string getStreamTypeString(StreamTypeEnum type);

protected:
    SinkTextEvent();
    SinkTextEvent(const SinkTextEvent&) = default;
    SinkTextEvent(const TypeInformationPtr& typeInformation, StreamTypeEnum type,
                  std::u16string text);
    SinkTextEvent(const TypeInformationPtr& typeInformation, StreamTypeEnum type,
                  const TextPtr& text);

private:
    KXUTIL_ARCHIVE_FORM()
};

}  // namespace kxutil::io

KXUTIL_ARCHIVE_VERSION(kxutil::io::TextBase, 1)
KXUTIL_ARCHIVE_KEY(kxutil::io::TextBase)
KXUTIL_ARCHIVE_VERSION(kxutil::io::TextBaseEvent, 2)
KXUTIL_ARCHIVE_KEY(kxutil::io::TextBaseEvent)
KXUTIL_ARCHIVE_VERSION(kxutil::io::SinkTextEvent, 2)
KXUTIL_ARCHIVE_KEY(kxutil::io::SinkTextEvent)
