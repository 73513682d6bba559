/*
 * Implements small events about the command line, most of them carrying no data beyond their type.
 * Each constructor gives BaseEvent the type information of its own class, and clone makes a full
 * copy on the heap. The archived ones write their base part first under a fixed name, and
 * RemainingCharsEvent then adds its text and prompt kind.
 */
#include "kxutil/io/CommandLineEvents.hpp"

#include <utility>

#include "foundation/serialization/DefineArchiveForm.hpp"
#include "kxutil/core/U16StringForm.hpp"

namespace kxutil::io {

using foundation::msg_svc::eventmgr::BaseEvent;
using foundation::serialization::base_object;
using foundation::serialization::field;

CLCEvent::CLCEvent() : BaseEvent(makeTypeInformation<CLCEvent>()) {}

// The copy comes from new, so whoever receives the pointer has to take ownership of it.
BaseEvent* CLCEvent::clone() const {
    return new CLCEvent(*this);
}

template <class Archive>
void CLCEvent::serializeFields(Archive& archive, unsigned /*version*/) {
    // The name is part of the archive format; archives already written can be matched only while
    // it stays the same.
    field(archive, "CLCEvent", base_object<BaseEvent>(*this));
}
KXUTIL_DEFINE_ARCHIVE_FORM(CLCEvent)

HomeEvent::HomeEvent() : BaseEvent(makeTypeInformation<HomeEvent>()) {}

BaseEvent* HomeEvent::clone() const {
    return new HomeEvent(*this);
}

template <class Archive>
void HomeEvent::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "HomeEvent", base_object<BaseEvent>(*this));
}
KXUTIL_DEFINE_ARCHIVE_FORM(HomeEvent)

UncaughtInterruptEvent::UncaughtInterruptEvent()
    : BaseEvent(makeTypeInformation<UncaughtInterruptEvent>()) {}

BaseEvent* UncaughtInterruptEvent::clone() const {
    return new UncaughtInterruptEvent(*this);
}

// Stands for no characters left and no prompt, which is also the state that an archive is loaded
// over.
RemainingCharsEvent::RemainingCharsEvent() : RemainingCharsEvent({}, prompt::NO_PROMPT) {}

RemainingCharsEvent::RemainingCharsEvent(std::u16string remainingChars,
                                         prompt::InputRequester promptKind)
    : BaseEvent(makeTypeInformation<RemainingCharsEvent>()),
      str_(std::move(remainingChars)),
      pkind_(promptKind) {}

RemainingCharsEvent* RemainingCharsEvent::clone() const {
    return new RemainingCharsEvent(*this);
}

template <class Archive>
void RemainingCharsEvent::serializeFields(Archive& archive, unsigned version) {
    field(archive, "KeyPressEvent", base_object<BaseEvent>(*this));  // the name that peers expect
    // With any other class version only the base part is transferred, and on loading the text and
    // prompt kind keep the values they had.
    if (version == 1) {
        field(archive, "str_", str_);
        field(archive, "pkind_", pkind_);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(RemainingCharsEvent)

}  // namespace kxutil::io

KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::io::CLCEvent)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::io::HomeEvent)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::io::RemainingCharsEvent)
