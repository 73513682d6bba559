#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"

#include <ostream>

#include "eventmgr/TagsForm.hpp"
#include "fl/i18n/Text.hpp"
#include "foundation/msg_svc/eventmgr/ShutdownEvent.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"
#include "foundation/serialization/PartlyRead.hpp"

namespace foundation::msg_svc::eventmgr {

bool BaseEvent::canBeSerialized() const {
    return true;
}

bool BaseEvent::isKORVANClientsAllowed() const {
    return false;
}

std::ostream& BaseEvent::fillStream(std::ostream& out) const {
    out << fl::i18n::ustring_to_utf8(getStaticTags().front());
    for (const std::u16string& tag : typeInformation_->getUserTags()) {
        out << ' ' << fl::i18n::ustring_to_utf8(tag);
    }
    return out << '\n';
}

bool BaseEvent::isKindOf(std::u16string_view typeName) const noexcept {
    return std::ranges::any_of(getStaticTags(), [&](const auto& tag) { return tag == typeName; });
}

bool BaseEvent::operator==(const BaseEvent& other) const {
    return typeInformation_->equals(*other.typeInformation_);
}

template <class Archive>
void BaseEvent::serializeFields(Archive& archive, unsigned /*version*/) {
    if constexpr (serialization::isLoading<Archive>) {
        if constexpr (serialization::leavesPartlyRead<Archive>) {
            serialization::PartlyRead<BaseEvent>::note(*this);
        }
        const std::vector<std::u16string> tags = loadTags(archive);
        if (!std::ranges::equal(tags, typeInformation_->getUserTags())) {
            // A new object, since copies of this event share the present one.
            typeInformation_ =
                typeInformation_->withoutUserTags()->addUserTags(tags.begin(), tags.end());
        }
    } else {
        saveTags(archive, typeInformation_->getUserTags());
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(BaseEvent)

ShutdownEvent::ShutdownEvent() : BaseEvent(makeTypeInformation<ShutdownEvent>()) {}

ShutdownEvent::ShutdownEvent(const TypeInformationPtr& typeInformation)
    : BaseEvent(typeInformation) {}

BaseEvent* ShutdownEvent::clone() const {
    return new ShutdownEvent(*this);
}

template <class Archive>
void ShutdownEvent::serializeFields(Archive& archive, unsigned /*version*/) {
    serialization::field(archive, "BaseEvent", serialization::base_object<BaseEvent>(*this));
}
KXUTIL_DEFINE_ARCHIVE_FORM(ShutdownEvent)

}  // namespace foundation::msg_svc::eventmgr

KXUTIL_REGISTER_ARCHIVE_CLASS(foundation::msg_svc::eventmgr::ShutdownEvent)
