#pragma once

/// A Lua interpreter and a distributor for it, in this process or in a `kxhost`. Link to
/// `interpreter_support`.
///
///     support::Interpreter lua(support::Where::InKxhost);
///     EXPECT_EQ(lua.evaluate("print(6 * 7)"), "42\n");

#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "iqm/Context.hpp"
#include "kxutil/cmddistributor/CmdDistributor.hpp"
#include "support/ChildProcess.hpp"
#include "support/RecordingSink.hpp"

namespace support {

enum class Where { InProcess, InKxhost };

std::ostream& operator<<(std::ostream& out, Where where);

/// A user's evaluation that has been enqueued.
struct Command {
    foundation::msg_svc::exchange::IDType id = {};
    boost::shared_ptr<RecordingSink> out = recordingSink();
    boost::shared_ptr<RecordingSink> err = recordingSink();
    boost::future<void> done = {};
};

/// What the future throws. Throws `std::logic_error` if it throws nothing.
template <class Future>
cmddistributor::RuntimeException errorOf(Future&& future) {
    try {
        await(future);
    } catch (const cmddistributor::RuntimeException& error) {
        return error;
    }
    throw std::logic_error("the request did not fail");
}

/// For the context that a `kxhost` serves.
boost::shared_ptr<cmddistributor::CmdDistributor> connectTo(const std::string& exchangeName);

class Interpreter {
public:
    using WorkspacePtr = boost::shared_ptr<foundation::korvandata::ICustomWorkspace>;

    /// `options` count in this process only.
    explicit Interpreter(Where where, const iqm::ContextOptions& options = {});
    ~Interpreter();

    cmddistributor::CmdDistributor& distributor() const { return *distributor_; }

    /// Only for `Where::InKxhost`.
    ChildProcess& host() { return host_.value(); }

    /// `command` gives the id and the sinks.
    Command start(const std::string& code, cmddistributor::RunOptions options = {},
                  const WorkspacePtr& workspace = nullptr, Command command = {}) const;

    /// Returns once `code` is about to run.
    Command startRunning(const std::string& code, cmddistributor::RunOptions options = {}) const;

    /// Waits, and returns the output. Throws what the future throws.
    std::string evaluate(const std::string& code, const WorkspacePtr& workspace = nullptr) const;

    cmddistributor::CmdDistributor::CancelStatus interrupt(const Command& command) const;

    /// Destroys the context, or sends the host SIGTERM and expects it to exit with status 0.
    void stop();

private:
    std::optional<iqm::Context> context_;
    std::optional<ChildProcess> host_;
    boost::shared_ptr<cmddistributor::CmdDistributor> distributor_;
};

/// The base of the scenarios that run both ways.
class Scenario : public testing::TestWithParam<Where> {
protected:
    static bool isRemote() { return GetParam() == Where::InKxhost; }

    Interpreter lua{GetParam()};
};

}  // namespace support

#define KXUTIL_RUN_BOTH_WAYS(Suite)                                                                \
    INSTANTIATE_TEST_SUITE_P(, Suite,                                                              \
                             testing::Values(support::Where::InProcess, support::Where::InKxhost), \
                             testing::PrintToStringParamName())
