#pragma once

#include <iosfwd>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/optional/optional.hpp>
#include <boost/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/korvandata/Workspace.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "foundation/msg_svc/exchange/Routing.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/workspace/VariableStatus.hpp"

namespace kxutil::workspace {

/// Lends a caller's workspace to interpreters in other processes.
///
/// The caller's side, the client, calls `setExchangeNames` and `preSerialize` and sends the holder
/// in a request. The interpreter's side, the server, hands what arrived to `postSerialize` and uses
/// the result's `getClientWorkspace`. That is a proxy: each get, set and clear waits for the client
/// to answer, and throws if the workspace threw, was deleted or died with its process, or if an
/// `Interruption` ended the wait. The client remembers what the server has, and does not send an
/// unchanged value again.
///
/// Both sides keep the holder and its workspace in a process-wide registry until the workspace's
/// owner calls `workspaceDeleted`. A server also lets go when the client's process ends.
///
/// Any thread may call anything. The workspace is called under no lock, on the message service's
/// threads and on several at once. What it throws passes through, and changes nothing here.
class KXUTIL_EXPORT WorkspaceHolder : public boost::enable_shared_from_this<WorkspaceHolder> {
public:
    using Array = foundation::korvandata::Array;
    using IDType = foundation::msg_svc::exchange::IDType;
    using WorkspacePtr = boost::shared_ptr<foundation::korvandata::ICustomWorkspace>;

    /// A variable as the holder last saw it.
    using CachedVariable =
        std::pair<std::string,
                  std::pair<foundation::korvandata::IVariableInfo::VariableStatus, Array>>;

    explicit WorkspaceHolder(const WorkspacePtr& workspace);
    WorkspaceHolder(const WorkspaceHolder& other);
    WorkspaceHolder& operator=(const WorkspaceHolder& other);
    ~WorkspaceHolder();

    /// The registered holder, or null. Of several for one workspace, the first.
    static boost::shared_ptr<WorkspaceHolder> lookupHolder(const WorkspacePtr& workspace);
    static boost::shared_ptr<WorkspaceHolder> getWorkspaceHolder(const IDType& wsId);

    /// Admits the exchange `server`, and names the one that owns the workspace.
    void setExchangeNames(const std::string& server, const std::string& client);

    /// Notes the variables for the archive, and registers. Does nothing without a workspace.
    void preSerialize();

    /// Registers the holder, under a fresh id if it has none, unless its id is registered already.
    /// Throws `boost::bad_weak_ptr` unless a `boost::shared_ptr` owns it.
    void saveClientWorkspace();

    /// The holder to use in place of the one `received`: that which is registered under its id, or
    /// else itself, registered and with a proxy if this process is among its servers.
    static boost::shared_ptr<WorkspaceHolder> postSerialize(
        boost::optional<boost::shared_ptr<WorkspaceHolder>>& received);

    /// For the owner: unregisters every holder of `workspace` and tells their servers, without
    /// waiting. Call it when the last request that names the workspace has ended.
    static void workspaceDeleted(WorkspacePtr workspace);

    /// Unregisters one holder, and sends no deletion notice.
    static void workspaceDeleted(const IDType& wsId);

    /// Reads the workspace. A value that was already reported or set is `VARIABLE_NOT_CHANGED`, as
    /// long as there is at most one server. Both throw `std::logic_error` without a workspace.
    StatusAndValue getVariable(const std::string& name);
    std::vector<VariableEntry> getVariables(const std::vector<std::string>& names);

    /// Both do nothing without a workspace. Throws `std::invalid_argument` unless there is one
    /// value for each name.
    void setVariables(const std::vector<std::string>& names, std::vector<Array> values);
    void clearVariable(const std::string& name);

    /// Null in a holder that has only been read from an archive.
    WorkspacePtr getClientWorkspace() const;

    /// The null id before registration and after `workspaceDeleted`.
    IDType getWorkspaceId() const;

    /// The servers. The set is not guarded: use it only while no other thread uses the holder.
    std::set<std::string>& getDestNames() { return state_.serverExchangeNames; }

    std::ostream& write(std::ostream& out) const;

protected:
    WorkspaceHolder() = default;

private:
    friend class OneVariableGetMessage;
    friend class VariablesGetMessage;
    friend class VariablesSetMessage;
    friend class WorkspaceDeletedMessage;
    friend class ForgetValuesMessage;
    friend class WatchWorkspaceMessage;

    using Routing = foundation::msg_svc::exchange::Routing;

    /// Stands for the memory of whoever asks. An exchange's name will not do, since a server that
    /// is restarted has the same name and none of the values. Direct callers are the null id.
    using Reader = IDType;

    struct CacheEntry {
        VariableStatus status = NOT_A_VARIABLE;
        Array value;
        Reader reader = Reader::null();  ///< the one who is known to have `value`
    };

    struct State {
        IDType wsId = IDType::null();
        WorkspacePtr workspace;
        std::unordered_map<std::string, CacheEntry> cache;
        std::map<std::string, Reader> readers;  ///< by exchange name
        std::vector<std::string> varNames;
        std::vector<CachedVariable> variableEntries;
        std::set<std::string> serverExchangeNames;
        std::string clientExchange;
    };

    /// A holder, and who it is that asks.
    struct Admission {
        boost::shared_ptr<WorkspaceHolder> holder;
        Reader reader;
    };

    class Registry;

    /// Nothing unless a holder is registered under `wsId` and the sender may use it.
    static std::optional<Admission> admit(const IDType& wsId, const Routing& routing);

    StatusAndValue getVariable(const std::string& name, const Reader& reader);
    std::vector<VariableEntry> getVariables(const std::vector<std::string>& names,
                                            const Reader& reader);
    void setVariables(const std::vector<std::string>& names, std::vector<Array> values,
                      const Reader& reader);

    /// Records what `reader` is about to have, and returns what it must be told.
    StatusAndValue updateCache(const std::string& name, VariableStatus status, Array value,
                               const Reader& reader);

    WorkspacePtr requireWorkspace() const;
    State copyState() const;
    void takeSnapshot(std::vector<std::string> varNames);
    bool isOnServer() const;
    bool isClient(const std::string& exchangeName) const;
    void createLocalProvider();

    /// Unregisters this holder when the client's is gone, for whatever reason.
    void watchClient();
    void noteVariableNames(const WorkspaceHolder& received) const;

    KXUTIL_ARCHIVE_FORM()

    mutable std::mutex mutex_;  // taken after the registry's, never before
    State state_;
};

}  // namespace kxutil::workspace

KXUTIL_ARCHIVE_VERSION(kxutil::workspace::WorkspaceHolder, 1)
KXUTIL_ARCHIVE_KEY(kxutil::workspace::WorkspaceHolder)
