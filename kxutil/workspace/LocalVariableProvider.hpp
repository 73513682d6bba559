#pragma once

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "foundation/korvandata/Workspace.hpp"
#include "foundation/msg_svc/exchange/Address.hpp"
#include "kxutil/workspace/WorkspaceHolder.hpp"
#include "kxutil/workspace/WorkspaceMessages.hpp"

namespace kxutil::workspace {

/// Stands in for a workspace of another process. Every get, set and clear asks the owner and waits
/// for the answer, with whatever locks the caller holds, until the `Interruption` in force on the
/// thread ends the wait. The cache only spares the owner from sending a value twice, and knows the
/// names.
///
/// The contexts of a process share one provider, and take turns. A failure is thrown, and leaves
/// the cache as it was.
class LocalVariableProvider final : public foundation::korvandata::ICustomWorkspace {
public:
    using Array = foundation::korvandata::Array;
    using IDType = foundation::msg_svc::exchange::IDType;

    /// Throws `std::invalid_argument` if `exchangeName` cannot be that of an exchange.
    LocalVariableProvider(const IDType& wsId, const std::vector<std::string>& names,
                          const std::vector<WorkspaceHolder::CachedVariable>& variables,
                          const std::string& exchangeName);

    /// Throws `std::bad_cast` if the workspace has been deleted.
    Array getVariable(const char* name) const override;

    foundation::korvandata::VariableInfo getVariables(
        std::vector<const char*>& names) const override;
    void setVariables(std::vector<const char*> names, std::vector<Array> values) override;

    /// Sends nothing for a name that is not cached.
    void clearVariable(const char* name) override;

    /// Sends nothing.
    std::vector<std::string> getVariableNames() const override;

    /// Notes that the owner has these variables.
    void addVariableNames(const std::vector<std::string>& names);

private:
    using CacheEntry = WorkspaceHolder::CachedVariable::second_type;
    using MessagePtr = foundation::msg_svc::exchange::MessagePtr;

    /// Waits for the turn, and makes sure that the owner assumes no value that is not here.
    std::unique_lock<std::mutex> takeTurn() const;

    boost::shared_ptr<const VariablesGetReply> submitAndWait(MessagePtr get) const;
    void submitChange(const std::vector<std::string>& names, const std::vector<Array>& values,
                      VariablesSetMessage::OpCode opCode) const;

    /// What the owner's `answer` means for `name`, which is cached too.
    CacheEntry accept(const std::string& name, const StatusAndValue& answer) const;
    void updateCache(const std::string& name, CacheEntry entry) const;
    bool isCached(const std::string& name) const;

    const IDType wsId_;
    const foundation::msg_svc::exchange::Address owner_;

    // Held from a submit until its answer is cached, so that both sides record the same order.
    mutable std::mutex turn_;
    // False at first, when the owner may take us for an earlier process of the same name, and
    // after a failed get or an interrupted change, whose values the owner may believe us to have.
    mutable bool isInStep_ = false;

    mutable std::mutex mutex_;  // taken after `turn_`, and never held while waiting
    mutable std::unordered_map<std::string, CacheEntry> cache_;
};

}  // namespace kxutil::workspace
