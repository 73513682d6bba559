#pragma once

/// Every test program and its children have a socket directory of their own, so that they meet no
/// other test's exchanges and leave nothing in the shared one. It is removed, with the files of
/// children that were killed, when the test program ends.

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "support/TemporaryDirectory.hpp"

namespace support {

class PrivateExchanges {
public:
    /// A test program started by another, as a death test is, uses the directory of the first,
    /// since it may end without removing one of its own.
    PrivateExchanges() {
        if (const char* const inherited = std::getenv(kOwnerVariable)) {
            runtime_ = inherited;
        } else {
            runtime_ = owned_.emplace().path();
            ::setenv(kOwnerVariable, runtime_.c_str(), 1);
        }
        ::setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }

    std::filesystem::path socketOf(const std::string& exchangeName) const {
        return runtime_ / "kxutil" / exchangeName;
    }

    /// An exchange name that no test of this program has had.
    std::string newName() const { return "peer-" + std::to_string(++lastNumber_); }

private:
    static constexpr const char* kOwnerVariable = "KXUTIL_TEST_RUNTIME_DIR";

    std::optional<TemporaryDirectory> owned_;
    std::filesystem::path runtime_;
    mutable std::atomic<int> lastNumber_ = 0;
};

/// Made before `main`, in the library `private_exchanges`, which each test program links.
extern const PrivateExchanges privateExchanges;

}  // namespace support
