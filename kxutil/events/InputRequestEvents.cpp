#include "kxutil/events/InputRequestEvent.hpp"

#include <typeinfo>

#include "foundation/serialization/DefineArchiveForm.hpp"
#include "kxutil/events/IqmInputRequestEvent.hpp"
#include "kxutil/events/ReturnedFromNestedPromptEvent.hpp"
#include "kxutil/events/ScopedInputRequestEvent.hpp"

namespace kxutil::utils {

using namespace foundation::serialization;
using prompt::InputRequester;

namespace {

/// The class versions of `IqmInputRequestEvent` that added its parts. Version 0 holds nothing.
constexpr unsigned kInputRequestSince = 1;
constexpr unsigned kRequestIdSince = 2;
constexpr unsigned kDepthAndCountSince = 3;

}  // namespace

InputRequestEvent::InputRequestEvent() : InputRequestEvent(prompt::NO_PROMPT) {}

InputRequestEvent::InputRequestEvent(InputRequester requester)
    : InputRequestEvent(makeTypeInformation<InputRequestEvent>(), requester) {}

InputRequestEvent::InputRequestEvent(const TypeInformationPtr& typeInformation,
                                     InputRequester requester)
    : BaseEvent(typeInformation), requester_(requester) {}

bool InputRequestEvent::operator==(const InputRequestEvent& other) const {
    return BaseEvent::operator==(other) && requester_ == other.requester_;
}

InputRequestEvent* InputRequestEvent::clone() const {
    return new InputRequestEvent(*this);
}

template <class Archive>
void InputRequestEvent::serializeFields(Archive& archive, unsigned version) {
    field(archive, "InputRequestEvent", base_object<BaseEvent>(*this));
    if (version == 1) {
        field(archive, "requester", requester_);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(InputRequestEvent)

IqmInputRequestEvent::IqmInputRequestEvent() : IqmInputRequestEvent(prompt::NO_PROMPT) {}

IqmInputRequestEvent::IqmInputRequestEvent(InputRequester requester)
    : IqmInputRequestEvent(requester, IDType::null(), 0) {}

IqmInputRequestEvent::IqmInputRequestEvent(InputRequester requester, const IDType& eventCount,
                                           unsigned executionStackDepth)
    : InputRequestEvent(makeTypeInformation<IqmInputRequestEvent>(), requester),
      eventCount_(eventCount),
      executionStackDepth_(executionStackDepth) {}

bool IqmInputRequestEvent::operator==(const IqmInputRequestEvent& other) const {
    return typeid(*this) == typeid(other) && InputRequestEvent::operator==(other);
}

IqmInputRequestEvent* IqmInputRequestEvent::clone() const {
    return new IqmInputRequestEvent(*this);
}

template <class Archive>
void IqmInputRequestEvent::serializeFields(Archive& archive, unsigned version) {
    if (version >= kInputRequestSince) {
        field(archive, "IqmInputRequestEvent", base_object<InputRequestEvent>(*this));
    }
    if (version >= kRequestIdSince) {
        field(archive, "IqmInputRequestEvent", static_cast<RequestIdAdapter&>(*this));
    }
    if (version >= kDepthAndCountSince) {
        field(archive, "executionStackDepth", executionStackDepth_);
        field(archive, "eventCount", eventCount_);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(IqmInputRequestEvent)

std::string ScopedInputRequestEvent::convertModeString(Mode mode) {
    switch (mode) {
        case CHANGE: return "CHANGE";
        case RESTORE: return "RESTORE";
    }
    return {};
}

ScopedInputRequestEvent::ScopedInputRequestEvent()
    : ScopedInputRequestEvent(CHANGE, IDType::null(), prompt::NO_PROMPT) {}

ScopedInputRequestEvent::ScopedInputRequestEvent(Mode mode, IDType scopeId,
                                                 InputRequester requester)
    : ScopedInputRequestEvent(makeTypeInformation<ScopedInputRequestEvent>(), mode, scopeId,
                              requester) {}

ScopedInputRequestEvent::ScopedInputRequestEvent(const TypeInformationPtr& typeInformation,
                                                 Mode mode, IDType scopeId,
                                                 InputRequester requester)
    : InputRequestEvent(typeInformation, requester), mode_(mode), scopeId_(scopeId) {}

bool ScopedInputRequestEvent::operator==(const ScopedInputRequestEvent& other) const {
    return InputRequestEvent::operator==(other) && mode_ == other.mode_;
}

ScopedInputRequestEvent* ScopedInputRequestEvent::clone() const {
    return new ScopedInputRequestEvent(*this);
}

template <class Archive>
void ScopedInputRequestEvent::serializeFields(Archive& archive, unsigned version) {
    field(archive, "InputRequestEvent", base_object<InputRequestEvent>(*this));
    if (version == 1) {
        field(archive, "mode", mode_);
        field(archive, "scopeId", scopeId_);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(ScopedInputRequestEvent)

ReturnedFromNestedPromptEvent::ReturnedFromNestedPromptEvent()
    : BaseEvent(makeTypeInformation<ReturnedFromNestedPromptEvent>()) {}

ReturnedFromNestedPromptEvent* ReturnedFromNestedPromptEvent::clone() const {
    return new ReturnedFromNestedPromptEvent(*this);
}

}  // namespace kxutil::utils

KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::utils::InputRequestEvent)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::utils::IqmInputRequestEvent)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::utils::ScopedInputRequestEvent)
