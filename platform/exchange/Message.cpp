#include "foundation/msg_svc/exchange/Message.hpp"

#include <algorithm>
#include <typeinfo>

#include <boost/smart_ptr/make_shared_object.hpp>

#include "foundation/core/diag/Diagnostics.hpp"
#include "foundation/core/util/Immortal.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"
#include "foundation/serialization/PartlyRead.hpp"

namespace foundation {
namespace {

std::string nameOf(const std::type_info& type) {
    return core::diag::detail::demangle_typeid_name(type.name(), true);
}

std::ostream& printHeading(std::ostream& out, int indent, const std::string& name) {
    return out << std::string(static_cast<std::size_t>(std::max(indent, 0)), ' ') << name << '\n';
}

}  // namespace

namespace vellum::common::serialization {

std::ostream& BaseMessage::toString(std::ostream& out, int indent) const {
    return printHeading(out, indent, tag());
}

std::string BaseMessage::tag() const {
    return nameOf(typeid(*this));
}

bool BaseMessage::protectedEquals(const BaseMessage& other) const {
    return typeid(*this) == typeid(other);
}

}  // namespace vellum::common::serialization

namespace msg_svc::exchange {

void Message::noteBeingRead() const noexcept {
    serialization::PartlyRead<Message>::note(*this);
}

template <class Archive>
void Message::serializeFields(Archive& /*archive*/, unsigned /*version*/) {
    if constexpr (serialization::leavesPartlyRead<Archive>) {
        noteBeingRead();
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(Message)

ReplyPtr Reply::defaultReply() {
    static core::util::Immortal<ReplyPtr> reply(boost::make_shared<Reply>());
    return *reply;
}

std::ostream& Reply::toString(std::ostream& out, int indent) const {
    return printHeading(out, indent, nameOf(typeid(*this)));
}

bool Reply::protectedEquals(const Reply& other) const {
    return typeid(*this) == typeid(other);
}

template <class Archive>
void Reply::serializeFields(Archive& /*archive*/, unsigned /*version*/) {
    if constexpr (serialization::leavesPartlyRead<Archive>) {
        serialization::PartlyRead<Reply>::note(*this);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(Reply)

}  // namespace msg_svc::exchange
}  // namespace foundation

KXUTIL_REGISTER_ARCHIVE_CLASS(foundation::msg_svc::exchange::Reply)
