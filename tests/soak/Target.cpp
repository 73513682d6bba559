/*
 * Prepares an interpreter for the stress requests and keeps track of those sent to it. The
 * constructor registers a client id, defines the Lua functions and runs one request with a
 * workspace, waiting for each, so a Target that others can see is ready for use. Tickets are
 * remembered through weak pointers, which lets the thread that kills a host find the ones still
 * held. Targets hands out shared pointers, so a replaced target lives on until its last user drops
 * it.
 */
#include "soak/Target.hpp"

#include <utility>

#include "kxutil/matrixref/MatrixRef.hpp"
#include "kxutil/requests/EvalCmdRequest.hpp"
#include "kxutil/workspace/WorkspaceHolder.hpp"
#include "support/MapWorkspace.hpp"
#include "support/RecordingSink.hpp"

namespace soak {
namespace {

using namespace cmddistributor;

// Every request begins with `mark`, so the interpreter itself knows which have run, and how often.
constexpr const char* kFunctions = R"(
    runs = {}
    function mark(serial) runs[serial] = (runs[serial] or 0) + 1 end
    function takeRuns(...)
        for _, serial in ipairs({...}) do
            io.write(runs[serial] or 0)
            runs[serial] = nil
        end
    end
    function speak(serial, lines)
        mark(serial)
        for line = 1, lines do
            if line % 8 == 1 then print(serial .. ":" .. line) else io.write(serial, ":", line, "\n") end
        end
        return serial
    end
    function lend(serial) mark(serial) return function() return serial end end
    function callBack(serial, lent) mark(serial) return lent() end)";

// Incremented before use, so the first target is client 101 and no two targets share an id.
std::atomic<std::uint64_t> lastClient = 100;

}  // namespace

Target::Target(boost::shared_ptr<CmdDistributor> distributor, QvmID server)
    : distributor_(std::move(distributor)), client_(++lastClient), server_(server) {
    kxutil::matrixref::detail::refRegisterExchange(client_, distributor_->getExchangeName());
    evaluate(kFunctions);

    // A host connects back for its first workspace read. That must not look like a leak later.
    const auto workspace = boost::make_shared<support::MapWorkspace>();
    workspace->set("x", 1);
    evaluate("x = x + 1", workspace);
    kxutil::workspace::WorkspaceHolder::workspaceDeleted(workspace);
}

Target::~Target() {
    kxutil::matrixref::detail::refReleaseExchange(client_);
}

std::string Target::evaluate(const std::string& code, const WorkspacePtr& workspace) const {
    const auto sink = support::recordingSink();
    // Waiting comes first: the output is complete only then, and a failed request throws here
    // instead of returning part of it.
    support::await(distributor_->enqueue(boost::make_shared<EvalCmdRequest>(
        false, DEFAULT_STREAM, workspace, sink, sink, fl::i18n::to_ustring(code),
        CodeType::ConventionalType, "soak")));
    return sink->utf8();
}

void Target::add(const std::shared_ptr<Ticket>& ticket) {
    const std::lock_guard lock(mutex_);
    // Settled tickets are dropped on each addition, so the list does not grow with the length of
    // the run.
    std::erase_if(tickets_, [](const auto& known) { return known.expired(); });
    tickets_.push_back(ticket);
}

std::vector<std::shared_ptr<Ticket>> Target::unsettledTickets() const {
    std::vector<std::shared_ptr<Ticket>> unsettled;
    const std::lock_guard lock(mutex_);
    for (const auto& known : tickets_) {
        // Being listed means that somebody still holds the ticket, not that its future is open.
        // The returned pointers keep it alive after the lock is gone.
        if (auto ticket = known.lock()) {
            unsettled.push_back(std::move(ticket));
        }
    }
    return unsettled;
}

std::shared_ptr<Target> Targets::at(std::size_t place) const {
    const std::lock_guard lock(mutex_);
    return targets_.at(place);
}

void Targets::replace(std::size_t place, std::shared_ptr<Target> target) {
    const std::lock_guard lock(mutex_);
    // The swap leaves the old target in the parameter, which outlives the lock, so its destructor
    // does not run under the mutex. A place of 4 or more throws.
    targets_.at(place).swap(target);
}

}  // namespace soak
