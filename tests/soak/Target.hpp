#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/korvandata/Workspace.hpp"
#include "kxutil/cmddistributor/CmdDistributor.hpp"

namespace soak {

class Ticket;

/// An interpreter that takes requests: a local context, or one life of a `kxhost`. Any thread may
/// call anything.
class Target {
public:
    using QvmID = kxutil::contextmgr::QvmID;
    using WorkspacePtr = boost::shared_ptr<foundation::korvandata::ICustomWorkspace>;

    /// Teaches the interpreter the functions that the requests call.
    Target(boost::shared_ptr<cmddistributor::CmdDistributor> distributor, QvmID server);
    ~Target();

    cmddistributor::CmdDistributor& distributor() const { return *distributor_; }

    /// Who holds, and who owns, the references that its calls return.
    QvmID client() const { return client_; }
    QvmID server() const { return server_; }

    /// Waits, and returns the output. Throws what the future throws.
    std::string evaluate(const std::string& code, const WorkspacePtr& workspace = nullptr) const;

    /// Announces that the host is about to be killed, which excuses its requests from succeeding.
    void doom() { doomed_ = true; }
    bool isDoomed() const { return doomed_; }

    void add(const std::shared_ptr<Ticket>& ticket);
    std::vector<std::shared_ptr<Ticket>> unsettledTickets() const;

private:
    boost::shared_ptr<cmddistributor::CmdDistributor> distributor_;
    QvmID client_;
    QvmID server_;
    std::atomic<bool> doomed_ = false;

    mutable std::mutex mutex_;
    std::vector<std::weak_ptr<Ticket>> tickets_;
};

/// The current targets: first the local contexts, then the hosts. Any thread may call anything.
class Targets {
public:
    static constexpr std::size_t kContexts = 2;
    static constexpr std::size_t kHosts = 2;
    static constexpr std::size_t kCount = kContexts + kHosts;

    std::shared_ptr<Target> at(std::size_t place) const;
    void replace(std::size_t place, std::shared_ptr<Target> target);

private:
    mutable std::mutex mutex_;
    std::array<std::shared_ptr<Target>, kCount> targets_;
};

}  // namespace soak
