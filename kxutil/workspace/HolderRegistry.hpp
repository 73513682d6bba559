#pragma once

#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "kxutil/workspace/WorkspaceHolder.hpp"

namespace kxutil::workspace {

/// The process's registered holders. A holder has an id exactly while it is here, unless it was
/// copied or read from an archive.
///
/// Whatever is removed is released outside the lock: a workspace's destructor and the answer to a
/// watcher may both call back.
///
/// The registry itself is never destroyed. When the process exits, it is emptied once the message
/// service's threads, which deliver the workspace messages, have ended; whoever comes later finds
/// no holder.
class __attribute__((visibility("hidden"))) WorkspaceHolder::Registry {
public:
    using HolderPtr = boost::shared_ptr<WorkspaceHolder>;

    struct Entry {
        IDType wsId = IDType::null();
        HolderPtr holder;
        WorkspacePtr workspace;
        std::map<std::string, Routing> watchers;  ///< by exchange name; dropping one answers it
    };

    static Registry& instance();

    /// Returns the holder that is now registered under the id: this one, or one that came first.
    HolderPtr add(const HolderPtr& holder);

    HolderPtr find(const IDType& wsId) const;
    HolderPtr find(const WorkspacePtr& workspace) const;

    /// Keeps `routing` until the holder is removed or the same exchange watches anew. False if
    /// there is no such holder.
    bool addWatcher(const IDType& wsId, const Routing& routing);

    /// Does nothing unless `holder` is the one registered under its id.
    void remove(const HolderPtr& holder);

    /// Removes every holder of `workspace`.
    std::vector<Entry> remove(const WorkspacePtr& workspace);

    /// Removes every holder, and so lets workspaces that nobody else holds run their destructors.
    void removeAll();

private:
    Entry extract(const IDType& wsId);

    mutable std::mutex mutex_;
    std::unordered_map<IDType, Entry> byId_;
    std::multimap<const void*, IDType> byWorkspace_;  // equal keys stay in the order of insertion
};

}  // namespace kxutil::workspace
