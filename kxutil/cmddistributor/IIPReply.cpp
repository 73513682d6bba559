#include "kxutil/cmddistributor/IIPReply.hpp"

#include <stdexcept>

#include <boost/serialization/unique_ptr.hpp>

#include "foundation/json/Value.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"
#include "foundation/serialization/PartlyRead.hpp"

namespace kxutil::cmddistributor {

using namespace foundation::serialization;

IIPReply::IIPReply(ResultPtr&& result)
    : id_(result ? result->getID() : IDType::null()), result_(std::move(result)) {
    if (id_.isNull()) {
        throw std::invalid_argument("null event passed to IIPReply");
    }
}

IIPReply::IIPReply(const ::cmddistributor::IIPDiscardedEvent& event)
    : id_(event.getIdOfChangedIIP()) {}

IIPReply::IIPReply(IDType id, ResultPtr&& result) : id_(id), result_(std::move(result)) {}

std::ostream& IIPReply::toString(std::ostream& out, int indent) const {
    Reply::toString(out, indent);
    if (result_) {
        return result_->fillStream(out);
    }
    return out << "RESULT IS EMPTY, CHECK IF ALREADY MOVED OUT" << std::endl;
}

void IIPReply::addToTraceLogs(std::map<std::string, foundation::json::Value>& logs) const {
    Reply::addToTraceLogs(logs);
    if (result_) {
        logs.try_emplace("requestIIPid", foundation::msg_svc::exchange::toString(result_->getID()));
    }
}

bool IIPReply::protectedEquals(const Reply& other) const {
    if (!Reply::protectedEquals(other) || !sameFields(*this, other, &IIPReply::id_)) {
        return false;
    }
    const ResultPtr& otherResult = static_cast<const IIPReply&>(other).result_;
    return result_ && otherResult ? *result_ == *otherResult : result_ == otherResult;
}

template <class Archive>
void IIPReply::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "Reply", base_object<Reply>(*this));
    owningField<::cmddistributor::IIPResult>(archive, "IIPResult", result_,
                                             [&] { return result_ != nullptr; });
    field(archive, "Id", id_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(IIPReply)

}  // namespace kxutil::cmddistributor

KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::cmddistributor::IIPReply)
