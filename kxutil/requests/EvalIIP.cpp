#include "kxutil/requests/EvalIIP.hpp"

#include <ostream>
#include <utility>

#include <boost/serialization/optional.hpp>
#include <boost/serialization/shared_ptr.hpp>
#include <boost/smart_ptr/make_shared_object.hpp>

#include "fl/i18n/Text.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"
#include "foundation/serialization/PartlyRead.hpp"
#include "kxutil/core/U16StringForm.hpp"
#include "kxutil/workspace/WorkspaceHolder.hpp"

namespace cmddistributor {

using namespace foundation::serialization;
using kxutil::io::KXSink;
using kxutil::io::SinkTraits;
using kxutil::workspace::WorkspaceHolder;

namespace {

/// Requests that name one workspace share its holder, once the first of them has been sent.
boost::optional<boost::shared_ptr<WorkspaceHolder>> holderFor(
    const EvalIIP::WorkspacePtr& workspace) {
    if (!workspace) {
        return boost::none;
    }
    if (auto registered = WorkspaceHolder::lookupHolder(workspace)) {
        return registered;
    }
    return boost::make_shared<WorkspaceHolder>(workspace);
}

const char* nameOf(CodeType codeType) {
    switch (codeType) {
        case CodeType::CodeBlockType: return "CodeBlockType";
        case CodeType::ScriptType: return "ScriptType";
        case CodeType::ConventionalType: return "ConventionalType";
        case CodeType::Undefined: return "Undefined";
    }
    return "";
}

}  // namespace

EvalIIP::EvalIIP(const std::string& pluginType, IqmStreamID streamID, const WorkspacePtr& workspace,
                 const boost::shared_ptr<KXSink>& outSink,
                 const boost::shared_ptr<KXSink>& errorSink, const std::u16string& command,
                 const CodeType& codeType, std::string source)
    : IIP(pluginType, streamID, outSink, errorSink, std::move(source)),
      command_(command),
      codeType_(codeType),
      holder_(holderFor(workspace)) {}

EvalIIP::EvalIIP(const std::string& pluginType, IqmStreamID streamID, const WorkspacePtr& workspace,
                 const SinkTraits& outTraits, const SinkTraits& errTraits,
                 const std::u16string& command, const CodeType& codeType, std::string source)
    : IIP(pluginType, streamID, outTraits, errTraits, std::move(source)),
      command_(command),
      codeType_(codeType),
      holder_(holderFor(workspace)) {}

EvalIIP::EvalIIP(const std::string& pluginType, IqmStreamID streamID,
                 const boost::shared_ptr<KXSink>& outSink,
                 const boost::shared_ptr<KXSink>& errorSink, const std::u16string& command,
                 std::string source)
    : EvalIIP(pluginType, streamID, nullptr, outSink, errorSink, command,
              CodeType::ConventionalType, std::move(source)) {}

EvalIIP::EvalIIP() = default;
EvalIIP::~EvalIIP() = default;

WorkspaceHolder* EvalIIP::holder() const {
    return holder_ ? holder_->get() : nullptr;
}

EvalIIP::WorkspacePtr EvalIIP::getExternalWorkspace() const {
    return holder() != nullptr ? holder()->getClientWorkspace() : nullptr;
}

void EvalIIP::preProcess(const std::string& serverName, const std::string& clientName) const {
    if (holder() != nullptr) {
        holder()->setExchangeNames(serverName, clientName);
        holder()->preSerialize();
    }
}

void EvalIIP::postProcess() const {
    holder_ = WorkspaceHolder::postSerialize(holder_);
}

std::u16string EvalIIP::toCustomerFriendlyString() const {
    return command_;
}

std::ostream& EvalIIP::write(std::ostream& out) const {
    IIP::write(out);
    out << "CMDLEN " << command_.size() << std::endl;
    out << "CMD " << fl::i18n::ustring_to_utf8(command_) << std::endl;
    out << "codeType " << nameOf(codeType_) << std::endl;
    return holder() != nullptr ? holder()->write(out) : out;
}

template <class Archive>
void EvalIIP::serializeFields(Archive& archive, unsigned version) {
    field(archive, "EvalIIP", base_object<IIP>(*this));
    if (version == 1) {
        field(archive, "evalstring", command_);
        field(archive, "codeType", codeType_);
        owningField<WorkspaceHolder>(archive, "wsHolder", holder_,
                                     [&] { return holder() != nullptr; });
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(EvalIIP)

}  // namespace cmddistributor

KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::EvalIIP)
