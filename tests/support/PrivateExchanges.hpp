#pragma once

/// Including this gives the test program and its children a socket directory of their own, so that
/// they meet no other test's exchanges, and the files of killed children are removed at the end.

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TemporaryDirectory.hpp"

namespace support {

class PrivateExchanges {
public:
    PrivateExchanges() { ::setenv("XDG_RUNTIME_DIR", runtime_.path().c_str(), 1); }

    std::filesystem::path socketOf(const std::string& exchangeName) const {
        return runtime_.path() / "kxutil" / exchangeName;
    }

    /// An exchange name that no test of this program has had.
    std::string newName() const { return "peer-" + std::to_string(++lastNumber_); }

private:
    TemporaryDirectory runtime_;
    mutable std::atomic<int> lastNumber_ = 0;
};

inline const PrivateExchanges privateExchanges;

}  // namespace support
