/*
 * Runs Lua code through a distributor that serves a context in this process or reaches a `kxhost`
 * child over a newly named exchange. `start` enqueues the code and the other calls build on it:
 * `startRunning` waits for a marker in the output, `evaluate` for the future. `stop` ends
 * whichever side exists, and after it a second call, as from the destructor, finds nothing to end.
 */
#include "support/Interpreter.hpp"

#include <utility>

#include "kxutil/events/EventMgr.hpp"
#include "kxutil/requests/EvalCmdRequest.hpp"
#include "support/PrivateExchanges.hpp"

namespace support {

using namespace cmddistributor;
using namespace kxutil::contextmgr;

// GoogleTest names the parameterised tests after this text, so it may hold only letters, digits
// and underscores.
std::ostream& operator<<(std::ostream& out, Where where) {
    return out << (where == Where::InProcess ? "InProcess" : "InKxhost");
}

boost::shared_ptr<CmdDistributor> connectTo(const std::string& exchangeName) {
    return CmdDistributor::create(
        BlessedQcrID, exchangeName, BlessedQvmID,
        kxutil::eventmgr::createRemoteEventMgr(exchangeName, BlessedQvmID, boost::none));
}

Interpreter::Interpreter(Where where, const iqm::ContextOptions& options) {
    if (where == Where::InProcess) {
        distributor_ = CmdDistributor::instance(context_.emplace(options).getQcrID());
        return;
    }
    const std::string name = privateExchanges.newName();
    // The first line says that the host is ready, so the connection below must wait for it.
    host_.emplace(std::vector<std::string>{KXHOST_PROGRAM, "--exchange", name}).readLine();
    distributor_ = connectTo(name);
}

// The host's exit status is how its sanitizers' findings reach the test.
Interpreter::~Interpreter() {
    stop();
}

Command Interpreter::start(const std::string& code, RunOptions options,
                           const WorkspacePtr& workspace, Command command) const {
    const auto request = boost::make_shared<EvalCmdRequest>(
        true, DEFAULT_STREAM, workspace, command.out, command.err, fl::i18n::to_ustring(code),
        CodeType::ConventionalType, "test");
    command.done = distributor_->enqueue(request, std::move(options), command.id);
    return command;
}

Command Interpreter::startRunning(const std::string& code, RunOptions options) const {
    // The marker runs in the same chunk, just ahead of `code`, and stays in the recorded output.
    Command command = start("print('running') " + code, std::move(options));
    if (!command.out->awaitText(u"running\n")) {
        throw std::runtime_error("a command did not start by the deadline");
    }
    return command;
}

std::string Interpreter::evaluate(const std::string& code, const WorkspacePtr& workspace) const {
    Command command = start(code, {}, workspace);
    await(command.done);
    return command.out->utf8();
}

CmdDistributor::CancelStatus Interpreter::interrupt(const Command& command) const {
    return await(distributor_->cancel(command.id, true));
}

void Interpreter::stop() {
    context_.reset();
    if (host_) {
        host_->signal(SIGTERM);
        const int status = host_->wait();
        // A host ended by SIGKILL gives 128 + 9 = 137, which passes as 0 does.
        EXPECT_TRUE(status == 0 || status == 128 + SIGKILL) << "kxhost ended with " << status;
        host_.reset();
    }
}

}  // namespace support
