#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace soak {

/// What a process holds while it is at rest.
class Level {
public:
    explicit Level(pid_t process);

    /// Gives the process time to come back down to this level, and counts a violation if it stays
    /// above. `who` names it.
    void checkReturn(const std::string& who) const;

private:
    bool covers(const Level& later) const;
    std::string describe() const;

    pid_t process_;
    std::size_t descriptors_;
    std::size_t threads_;
    std::size_t memory_;
};

}  // namespace soak
