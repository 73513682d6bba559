/*
 * Implements the base of structured output events: a fallback stream, an id that may change later,
 * and a text form made on demand. The id and the text have separate mutexes, so reading the id
 * does not wait for a slow rendering.
 */
#include "kxutil/io/StructuredOutput.hpp"

#include "foundation/serialization/DefineArchiveForm.hpp"

namespace kxutil::io {

using foundation::serialization::base_object;
using foundation::serialization::field;

StructuredOutputEvent::StructuredOutputEvent() : StructuredOutputEvent(FallbackStreamType::NONE) {}

StructuredOutputEvent::StructuredOutputEvent(FallbackStreamType fallback)
    : StructuredOutputEvent(fallback, makeTypeInformation<StructuredOutputEvent>()) {}

StructuredOutputEvent::StructuredOutputEvent(FallbackStreamType fallback,
                                             const TypeInformationPtr& typeInformation)
    : BaseEvent(typeInformation), fallback_(fallback) {}

// The id is read under the other event's lock. The rendered text is not copied, so the copy
// renders its own when asked.
StructuredOutputEvent::StructuredOutputEvent(const StructuredOutputEvent& other)
    : BaseEvent(other), fallback_(other.fallback_), id_(other.getId()) {}

StructuredOutputEvent::~StructuredOutputEvent() = default;

StructuredOutputEvent::IDType StructuredOutputEvent::getId() const {
    const std::lock_guard lock(idMutex_);
    return id_;
}

void StructuredOutputEvent::setId(const IDType& id) {
    const std::lock_guard lock(idMutex_);
    id_ = id;
}

const std::u16string& StructuredOutputEvent::toString() const {
    const std::lock_guard lock(textMutex_);
    if (!text_) {
        // Rendered at the first call and then kept, so a later setId does not alter the text.
        // renderText runs with textMutex_ held and must not call toString on this event.
        text_ = renderText();
    }
    return *text_;
}

template <class Archive>
void StructuredOutputEvent::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "StructuredOutputEvent", base_object<BaseEvent>(*this));
    field(archive, "streamType", fallback_);
    // Guards the id in both directions, as loading writes it and saving reads it.
    const std::lock_guard lock(idMutex_);
    field(archive, "id", id_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(StructuredOutputEvent)

}  // namespace kxutil::io
