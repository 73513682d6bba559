#include "kxutil/events/PromptEvent.hpp"

#include <array>
#include <ostream>
#include <utility>

#include "fl/i18n/Text.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"
#include "kxutil/events/IdleEvent.hpp"

namespace kxutil::prompt {
namespace {

namespace service = foundation::msg_svc::eventmgr;
using namespace foundation::serialization;

bool isIdleAt(InputRequester requester) {
    return requester != NO_PROMPT && requester != BANG_PROMPT;
}

service::TypeInformationPtr typeInformationOfGroup(const std::string& groupName) {
    service::TypeInformationPtr information = service::makeTypeInformation<PromptEvent>();
    if (groupName.empty()) {
        return information;
    }
    const std::array tags{
        service::mangleEvent(PromptEvent::Traits::getTypeName(), fl::i18n::to_ustring(groupName))};
    return information->addUserTags(tags.begin(), tags.end());
}

}  // namespace

IdleEvent::IdleEvent() : IdleEvent(true, {}) {}

IdleEvent::IdleEvent(bool idle, std::string groupName)
    : IdleEvent(makeTypeInformation<IdleEvent>(), idle, std::move(groupName)) {}

IdleEvent::IdleEvent(const TypeInformationPtr& typeInformation, bool idle, std::string groupName)
    : BaseEvent(typeInformation), idle_(idle), groupName_(std::move(groupName)) {}

bool IdleEvent::operator==(const IdleEvent& other) const {
    return idle_ == other.idle_ && groupName_ == other.groupName_ && BaseEvent::operator==(other);
}

IdleEvent* IdleEvent::clone() const {
    return new IdleEvent(*this);
}

std::ostream& IdleEvent::fillStream(std::ostream& out) const {
    return BaseEvent::fillStream(out)
           << "idle=" << (idle_ ? "true" : "false") << " group=" << groupName_;
}

template <class Archive>
void IdleEvent::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "BaseEvent", base_object<BaseEvent>(*this));
    field(archive, "isIdle", idle_);
    field(archive, "groupName", groupName_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(IdleEvent)

PromptEvent::PromptEvent() : PromptEvent(NO_PROMPT, {}) {}

PromptEvent::PromptEvent(InputRequester requester, const std::string& groupName)
    : PromptEvent(typeInformationOfGroup(groupName), requester, groupName) {}

PromptEvent::PromptEvent(const TypeInformationPtr& typeInformation, InputRequester requester,
                         std::string groupName)
    : IdleEvent(typeInformation, isIdleAt(requester), std::move(groupName)),
      requester_(requester) {}

bool PromptEvent::operator==(const PromptEvent& other) const {
    return requester_ == other.requester_ && BaseEvent::operator==(other);
}

PromptEvent* PromptEvent::clone() const {
    return new PromptEvent(*this);
}

std::ostream& PromptEvent::fillStream(std::ostream& out) const {
    return IdleEvent::fillStream(out) << "prompt=" << std::to_string(requester_);
}

// The form passes over the IdleEvent part.
template <class Archive>
void PromptEvent::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "BaseEvent", base_object<BaseEvent>(*this));
    field(archive, "prompt", requester_);
    if constexpr (isLoading<Archive>) {
        setIdle(isIdleAt(requester_));
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(PromptEvent)

}  // namespace kxutil::prompt

KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::prompt::IdleEvent)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::prompt::PromptEvent)
