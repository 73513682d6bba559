#pragma once

#include <optional>
#include <string>

#include "soak/Soak.hpp"
#include "soak/Target.hpp"
#include "support/ChildProcess.hpp"

namespace soak {

/// A `kxhost` that keeps a place among the targets, and the harm that can be done to it. For the
/// main thread only, since a child process ends with the thread that started it.
class Host {
public:
    Host(Targets& targets, std::size_t place);

    /// Checks that it exits with status 0, which is how its sanitizers' findings arrive.
    ~Host();

    pid_t pid() const { return process_->pid(); }

    /// Sends SIGKILL or SIGTERM, checks that its requests end in time, and starts its successor
    /// under a new exchange name.
    void killAndRestart(Dice& dice);

    /// Kills another caller in the middle of a workspace read or of output, and checks that the
    /// host goes on serving.
    void killACaller(Dice& dice);

private:
    void start();
    void kill(int signal);

    Targets& targets_;
    std::size_t place_;
    std::string exchangeName_;
    std::optional<support::ChildProcess> process_;
};

}  // namespace soak
