/*
 * Implements the events that carry a piece of text with its stream type and request id. TextBase
 * holds these three values, and both event classes combine it with BaseEvent, which supplies the
 * type information and event behaviour. The many constructors differ in whether a request id is
 * given and whether a derived class passes its own type information. Archiving goes by class
 * version, so that older layouts of TextBaseEvent can still be read.
 */
#include "kxutil/io/TextEvents.hpp"

#include <ostream>
#include <typeinfo>

#include "fl/i18n/Text.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"
#include "kxutil/core/U16StringForm.hpp"

namespace kxutil::io {
namespace {

using foundation::serialization::base_object;
using foundation::serialization::field;

/// The class versions of `TextBaseEvent`: older writers put the fields of `TextBase` in directly.
constexpr unsigned kFlatTextBase = 1;
constexpr unsigned kNestedTextBase = 2;

// Turns a null pointer into empty text, so the constructors that take a pointer need no check of
// their own. The text is copied, and the event does not share it with the pointer's other owners.
std::u16string textOf(const SinkTextEvent::TextPtr& text) {
    return text ? *text : std::u16string();
}

}  // namespace

// Leaves the request id at the default of RequestIdAdapter, for text that belongs to no particular
// request.
TextBase::TextBase(StreamTypeEnum type, std::u16string text)
    : type_(type), text_(std::move(text)) {}

TextBase::TextBase(const IDType& requestId, StreamTypeEnum type, std::u16string text)
    : RequestIdAdapter(requestId), type_(type), text_(std::move(text)) {}

TextBase::~TextBase() = default;

bool TextBase::operator==(const TextBase& other) const {
    return type_ == other.type_ && text_ == other.text_ && getRequestId() == other.getRequestId();
}

template <class Archive>
void TextBase::serializeFields(Archive& archive, unsigned version) {
    field(archive, "TextBase-RequestId", base_object<RequestIdAdapter>(*this));
    // The request id is transferred for every version, the other two fields for version 1 alone;
    // otherwise they keep their values.
    if (version == 1) {
        field(archive, "stream", type_);
        field(archive, "text", text_);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(TextBase)

TextBaseEvent::TextBaseEvent() : BaseEvent(makeTypeInformation<TextBaseEvent>()) {}

TextBaseEvent::TextBaseEvent(StreamTypeEnum type, std::u16string text)
    : TextBaseEvent(makeTypeInformation<TextBaseEvent>(), type, std::move(text)) {}

TextBaseEvent::TextBaseEvent(const IDType& requestId, StreamTypeEnum type, std::u16string text)
    : BaseEvent(makeTypeInformation<TextBaseEvent>()), TextBase(requestId, type, std::move(text)) {}

// For derived classes: passing their own type information here keeps the event from being labelled
// as a plain TextBaseEvent.
TextBaseEvent::TextBaseEvent(const TypeInformationPtr& typeInformation, StreamTypeEnum type,
                             std::u16string text)
    : BaseEvent(typeInformation), TextBase(type, std::move(text)) {}

TextBaseEvent::TextBaseEvent(const TypeInformationPtr& typeInformation, const IDType& requestId,
                             StreamTypeEnum type, std::u16string text)
    : BaseEvent(typeInformation), TextBase(requestId, type, std::move(text)) {}

TextBaseEvent* TextBaseEvent::clone() const {
    return new TextBaseEvent(*this);
}

// TEXTLEN counts UTF-16 units, not characters: a letter followed by one emoji outside the basic
// plane gives 3. The text itself is converted to a narrow string for the stream.
std::ostream& TextBaseEvent::fillStream(std::ostream& out) const {
    return BaseEvent::fillStream(out)
           << "STREAMTYPE: " << std::to_string(getStreamType()) << std::endl
           << "TEXTLEN: " << std::to_string(getText().size()) << std::endl
           << "TEXT: " << fl::i18n::to_string(getText()) << std::endl
           << "REQUEST_ID: " << getRequestId() << std::endl;
}

bool TextBaseEvent::operator==(const TextBaseEvent& other) const {
    // The typeid test comes first so that a derived event never equals a plain one with the same
    // text, whichever side the comparison starts from.
    return typeid(*this) == typeid(other) && TextBase::operator==(other) &&
           BaseEvent::operator==(other);
}

template <class Archive>
void TextBaseEvent::serializeFields(Archive& archive, unsigned version) {
    field(archive, "TextBaseEvent", base_object<BaseEvent>(*this));
    if (version == kNestedTextBase) {
        // TextBase goes in as an object with its own class version, so its layout can change
        // without a new version here.
        field(archive, "TextBaseEvent-TextBase", base_object<TextBase>(*this));
    } else if (version == kFlatTextBase) {  // only ever read
        // The old layout is read into locals and set only after all its fields have arrived, so a
        // read that throws leaves the stream type and text as they were. The field order must
        // match what old archives contain.
        StreamTypeEnum type = getStreamType();
        std::u16string text;
        field(archive, "TextBaseEvent-RequestId", base_object<RequestIdAdapter>(*this));
        field(archive, "stream", type);
        field(archive, "text", text);
        setStreamType(type);
        setText(std::move(text));
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(TextBaseEvent)

SinkTextEvent::SinkTextEvent() : BaseEvent(makeTypeInformation<SinkTextEvent>()) {}

SinkTextEvent::SinkTextEvent(StreamTypeEnum type, std::u16string text)
    : SinkTextEvent(makeTypeInformation<SinkTextEvent>(), type, std::move(text)) {}

SinkTextEvent::SinkTextEvent(StreamTypeEnum type, const TextPtr& text)
    : SinkTextEvent(type, textOf(text)) {}

SinkTextEvent::SinkTextEvent(const IDType& requestId, StreamTypeEnum type, std::u16string text)
    : BaseEvent(makeTypeInformation<SinkTextEvent>()), TextBase(requestId, type, std::move(text)) {}

// Like the overload for a plain string, with the text copied out of the pointer first; null gives
// an event with empty text.
SinkTextEvent::SinkTextEvent(const IDType& requestId, StreamTypeEnum type, const TextPtr& text)
    : SinkTextEvent(requestId, type, textOf(text)) {}

SinkTextEvent::SinkTextEvent(const TypeInformationPtr& typeInformation, StreamTypeEnum type,
                             std::u16string text)
    : BaseEvent(typeInformation), TextBase(type, std::move(text)) {}

SinkTextEvent::SinkTextEvent(const TypeInformationPtr& typeInformation, StreamTypeEnum type,
                             const TextPtr& text)
    : SinkTextEvent(typeInformation, type, textOf(text)) {}

SinkTextEvent* SinkTextEvent::clone() const {
    return new SinkTextEvent(*this);
}

// Both bases have to agree: TextBase compares stream type, text and request id, and BaseEvent adds
// its own comparison.
bool SinkTextEvent::operator==(const SinkTextEvent& other) const {
    return TextBase::operator==(other) && BaseEvent::operator==(other);
}

std::string SinkTextEvent::getStreamTypeString(StreamTypeEnum type) {
    switch (type) {
        case OUTPUT: return "OUTPUT";
        case ERROR: return "ERROR";
        case GENERIC_STREAM: return "GENERIC_STREAM";
    }
    // Reached only by a value outside the three enumerators, for example one cast from an integer;
    // the result is then an empty string.
    return {};
}

template <class Archive>
void SinkTextEvent::serializeFields(Archive& archive, unsigned version) {
    // Only version 2 transfers the base part, under the name "BaseEvent", where TextBaseEvent uses
    // its own class name for the same base. Changing either name would break the match with
    // existing archives.
    if (version == 2) {
        field(archive, "BaseEvent", base_object<BaseEvent>(*this));
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(SinkTextEvent)

}  // namespace kxutil::io

KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::io::TextBaseEvent)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::io::SinkTextEvent)
