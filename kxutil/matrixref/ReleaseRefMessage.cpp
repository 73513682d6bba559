#include "kxutil/matrixref/ReleaseRefMessage.hpp"

#include "foundation/serialization/DefineArchiveForm.hpp"

namespace kxutil::matrixref {

using namespace foundation::msg_svc::exchange;
using foundation::serialization::base_object;
using foundation::serialization::field;

const std::string MatrixRefServiceAPI::serviceName = "QvmServer";

MatrixRefServiceAPI::~MatrixRefServiceAPI() = default;

ReplyPtr ReleaseRefMessage::deliverToActor(const boost::shared_ptr<MatrixRefServiceAPI>& actor,
                                           const Routing& /*routing*/) const {
    return actor->handleReleaseRef(*this);
}

std::ostream& ReleaseRefMessage::toString(std::ostream& out, int indent) const {
    Message::toString(out, indent);
    return printField(out, indent, "MatrixRef tag: ", tag_);
}

bool ReleaseRefMessage::protectedEquals(const BaseMessage& other) const {
    return Message::protectedEquals(other) && sameFields(*this, other, &ReleaseRefMessage::tag_);
}

template <class Archive>
void ReleaseRefMessage::serializeFields(Archive& archive, unsigned version) {
    if (version == 1) {
        field(archive, "Message", base_object<Message>(*this));
        field(archive, "Tag", tag_);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(ReleaseRefMessage)

}  // namespace kxutil::matrixref

KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::matrixref::ReleaseRefMessage)
