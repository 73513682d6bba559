#pragma once

#include <iosfwd>
#include <string>

#include <boost/optional/optional.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/requests/CodeType.hpp"
#include "kxutil/requests/IIP.hpp"

namespace foundation::korvandata {
class ICustomWorkspace;
}

namespace kxutil::workspace {
class WorkspaceHolder;
}

namespace cmddistributor {

/// The unit of an `EvalCmdRequest`: a command text and, if the caller gave one, the workspace in
/// which the command's variables live. An interpreter in another process reaches that workspace
/// over the exchange.
///
/// Requests that name one workspace share its `WorkspaceHolder`. Any thread may call anything but
/// `postProcess`.
class KXUTIL_EXPORT EvalIIP : public IIP {
public:
    using WorkspacePtr = boost::shared_ptr<foundation::korvandata::ICustomWorkspace>;

    /// The plugin types of a command that the user typed, and of one that a component issued.
    static constexpr const char* kUserEval = "user eval";
    static constexpr const char* kInternalEval = "internal eval";

    /// `workspace` may be null.
    EvalIIP(const std::string& pluginType, IqmStreamID streamID, const WorkspacePtr& workspace,
            const boost::shared_ptr<kxutil::io::KXSink>& outSink,
            const boost::shared_ptr<kxutil::io::KXSink>& errorSink, const std::u16string& command,
            const CodeType& codeType, std::string source);

    EvalIIP(const std::string& pluginType, IqmStreamID streamID, const WorkspacePtr& workspace,
            const kxutil::io::SinkTraits& outTraits, const kxutil::io::SinkTraits& errTraits,
            const std::u16string& command, const CodeType& codeType, std::string source);

    /// A conventional command without a workspace.
    EvalIIP(const std::string& pluginType, IqmStreamID streamID,
            const boost::shared_ptr<kxutil::io::KXSink>& outSink,
            const boost::shared_ptr<kxutil::io::KXSink>& errorSink, const std::u16string& command,
            std::string source);

    /// For a unit that is about to be read from an archive.
    EvalIIP();

    ~EvalIIP() override;

    const std::u16string& getCommand() const { return command_; }
    const CodeType& getCodeType() const { return codeType_; }

    /// The caller's workspace, or in another process what `postProcess` has put in its place. Null
    /// when the request names none.
    WorkspacePtr getExternalWorkspace() const;

    /// For the sender, before the unit leaves the process: takes a snapshot of the workspace and
    /// opens it to the exchange `serverName`. Passes on what the workspace throws.
    void preProcess(const std::string& serverName, const std::string& clientName) const;

    /// For the side that has read the unit from an archive, before it shares the unit with other
    /// threads: connects the unit to the caller's workspace.
    void postProcess() const;

    /// The command.
    std::u16string toCustomerFriendlyString() const override;
    std::ostream& write(std::ostream& out) const override;

private:
    KXUTIL_ARCHIVE_FORM()

    kxutil::workspace::WorkspaceHolder* holder() const;

    std::u16string command_;
    CodeType codeType_ = CodeType::Undefined;
    mutable boost::optional<boost::shared_ptr<kxutil::workspace::WorkspaceHolder>> holder_;
};

}  // namespace cmddistributor

KXUTIL_ARCHIVE_VERSION(cmddistributor::EvalIIP, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::EvalIIP)
