/*
 * Keeps holders reachable by id and by workspace, in two maps that change together under one
 * mutex. add enters a holder in both; the removals take entries out through extract, or all at
 * once in removeAll, and set the holder's id to null. Where both locks are needed, the registry's
 * is taken before the holder's.
 */
#include "workspace/HolderRegistry.hpp"

#include <utility>

#include "foundation/core/util/Immortal.hpp"
#include "foundation/msg_svc/Shutdown.hpp"

namespace kxutil::workspace {

WorkspaceHolder::Registry& WorkspaceHolder::Registry::instance() {
    static foundation::core::util::Immortal<Registry> registry;
    // The static's initializer runs once, so the exit handler is registered a single time, however
    // many threads call this first.
    [[maybe_unused]] static const bool emptiedAtExit = [] {
        foundation::msg_svc::shutdown::releaseAtExit([] { registry->removeAll(); });
        return true;
    }();
    return *registry;
}

auto WorkspaceHolder::Registry::add(const HolderPtr& holder) -> HolderPtr {
    const std::lock_guard lock(mutex_);
    const std::lock_guard holderLock(holder->mutex_);
    State& state = holder->state_;
    if (state.wsId.isNull()) {
        state.wsId = IDType();
    }
    // If the id is taken, try_emplace leaves the first entry alone, and the caller gets that
    // holder while its own stays unregistered.
    const auto [found, isNew] = byId_.try_emplace(state.wsId);
    if (isNew) {
        found->second = {state.wsId, holder, state.workspace, {}};
        byWorkspace_.emplace(state.workspace.get(), state.wsId);
    }
    return found->second.holder;
}

auto WorkspaceHolder::Registry::find(const IDType& wsId) const -> HolderPtr {
    const std::lock_guard lock(mutex_);
    const auto found = byId_.find(wsId);
    return found == byId_.end() ? nullptr : found->second.holder;
}

auto WorkspaceHolder::Registry::find(const WorkspacePtr& workspace) const -> HolderPtr {
    const std::lock_guard lock(mutex_);
    // Several holders may share a workspace; the one registered earliest is returned. at cannot
    // throw, as each link has its entry in byId_.
    const auto [first, end] = byWorkspace_.equal_range(workspace.get());
    return first == end ? nullptr : byId_.at(first->second).holder;
}

bool WorkspaceHolder::Registry::addWatcher(const IDType& wsId, const Routing& routing) {
    // Declared before the lock and so destroyed after it: the old routing answers its watcher once
    // the mutex is free.
    Routing replaced;
    const std::lock_guard lock(mutex_);
    const auto found = byId_.find(wsId);
    if (found == byId_.end()) {
        return false;
    }
    replaced = std::exchange(found->second.watchers[routing.getSenderExchangeName()], routing);
    return true;
}

void WorkspaceHolder::Registry::remove(const HolderPtr& holder) {
    Entry removed;
    const std::lock_guard lock(mutex_);
    // A copy, because extract nulls the holder's id while the search below still needs it.
    const IDType wsId = holder->getWorkspaceId();
    const auto found = byId_.find(wsId);
    if (found == byId_.end() || found->second.holder != holder) {
        return;
    }
    removed = extract(wsId);
    auto link = byWorkspace_.lower_bound(removed.workspace.get());
    // Needs no end check: the entry just extracted has a link under this workspace, and the loop
    // passes those of other holders until it meets this id.
    while (link->second != wsId) {
        ++link;
    }
    byWorkspace_.erase(link);
}

auto WorkspaceHolder::Registry::remove(const WorkspacePtr& workspace) -> std::vector<Entry> {
    std::vector<Entry> removed;
    const std::lock_guard lock(mutex_);
    const auto [first, end] = byWorkspace_.equal_range(workspace.get());
    for (auto link = first; link != end; ++link) {
        removed.push_back(extract(link->second));
    }
    byWorkspace_.erase(first, end);
    return removed;
}

void WorkspaceHolder::Registry::removeAll() {
    std::unordered_map<IDType, Entry> removed;
    const std::lock_guard lock(mutex_);
    removed.swap(byId_);
    byWorkspace_.clear();
    for (auto& [wsId, entry] : removed) {
        const std::lock_guard holderLock(entry.holder->mutex_);
        entry.holder->state_.wsId = IDType::null();
    }
}

// The caller must hold mutex_ and pass a registered id, since an empty node has no mapped value.
// The link in byWorkspace_ is left for the caller to erase.
auto WorkspaceHolder::Registry::extract(const IDType& wsId) -> Entry {
    Entry entry = std::move(byId_.extract(wsId).mapped());
    const std::lock_guard holderLock(entry.holder->mutex_);
    entry.holder->state_.wsId = IDType::null();
    return entry;
}

}  // namespace kxutil::workspace
