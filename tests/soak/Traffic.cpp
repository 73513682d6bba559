/*
 * Several threads each play one round after another until told to stop. A round sends a burst of
 * random requests, each with a `Ticket` that holds the expected output and outcome, and cancels
 * some along the way. It then awaits the tickets in its backlog and asks each target how often its
 * requests ran. Callbacks and continuations may add tickets meanwhile, so the backlog is locked,
 * and is closed before the round ends.
 */
#include "soak/Traffic.hpp"

#include <condition_variable>
#include <cstdlib>
#include <map>
#include <utility>

#include "kxutil/cmddistributor/LockBFLHelper.hpp"
#include "kxutil/feval/FEvalCmdRequest.hpp"
#include "kxutil/requests/EvalCmdRequest.hpp"
#include "kxutil/requests/FcnCmdRequest.hpp"
#include "kxutil/workspace/WorkspaceHolder.hpp"
#include "soak/Ticket.hpp"
#include "support/MapWorkspace.hpp"

namespace soak {
namespace {

using namespace cmddistributor;
using foundation::korvandata::Array;
using std::to_string;
using Outcome = Ticket::Outcome;
using TicketPtr = std::shared_ptr<Ticket>;
using WorkspacePtr = boost::shared_ptr<support::MapWorkspace>;

/// Shows two threads that both think they hold the big lock. A scope for one that does.
class UnderBigLock {
public:
    UnderBigLock() {
        if (++holders_ > 1) {
            tally.violation("two threads hold the big lock");
        }
        std::this_thread::yield();
    }
    ~UnderBigLock() { --holders_; }

private:
    static inline std::atomic<int> holders_ = 0;
};

// The kinds of request that a round sends.

/// Expects what Lua's `speak` prints, and returns the call of it.
std::string speech(Ticket& ticket, std::size_t lines) {
    // Serial 7 with two lines expects `7:1` and `7:2`, each ended by a newline, and gives the code
    // `speak(7, 2) `. The trailing space lets callers append more code.
    for (std::size_t line = 1; line <= lines; ++line) {
        ticket.expectedOutput += to_string(ticket.serial) + ':' + to_string(line) + '\n';
    }
    return "speak(" + to_string(ticket.serial) + ", " + to_string(lines) + ") ";
}

boost::shared_ptr<EvalCmdRequest> evaluation(const Ticket& ticket, const std::string& code,
                                             const WorkspacePtr& workspace = nullptr) {
    return boost::make_shared<EvalCmdRequest>(false, DEFAULT_STREAM, workspace, ticket.sink,
                                              ticket.sink, fl::i18n::to_ustring(code),
                                              CodeType::ConventionalType, "soak");
}

template <class Outputs, class Inputs>
auto call(const Ticket& ticket, const char* function, const Inputs& inputs) {
    return boost::make_shared<FEvalCmdRequest<Outputs, Inputs>>(
        function, 1, inputs, ticket.sink, ticket.sink, ticket.target->client(),
        ticket.target->server());
}

auto returns(std::int64_t serial) {
    return [serial](const DataArrays& outputs) { return outputs == DataArrays{serial}; };
}

void sendEvaluation(Ticket& ticket, std::size_t lines, const std::string& ending = "") {
    ticket.kind = "evaluation";
    // Building the argument also fills in the expected output, which is thus complete before the
    // request is sent.
    ticket.send(evaluation(ticket, speech(ticket, lines) + ending), [] { return true; });
}

void sendCall(Ticket& ticket, std::size_t lines) {
    ticket.kind = "call";
    speech(ticket, lines);
    const DataArrays inputs{ticket.serial, static_cast<std::int64_t>(lines)};
    ticket.send(call<DataArrays>(ticket, "speak", inputs), returns(ticket.serial));
}

void sendTask(Ticket& ticket) {
    ticket.kind = "task";
    // The target's record of runs lacks this task, so it counts its own, and `Round::checkRuns`
    // adds the two.
    const auto task = [runs = ticket.taskRuns] {
        const UnderBigLock inside;
        ++*runs;
    };
    ticket.send(boost::make_shared<FcnCmdRequest<void>>(task, ticket.sink, ticket.sink, "soak"),
                [] { return true; });
}

void sendWorkspaceUse(Ticket& ticket, const WorkspacePtr& workspace) {
    ticket.kind = "evaluation in a workspace";
    // With serial 7, the code `v7 = -v7` starts from 7 and must leave -7, which takes both a read
    // and a write. Naming by serial keeps apart the requests that share the workspace.
    const std::string name = "v" + to_string(ticket.serial);
    workspace->set(name, ticket.serial);
    ticket.send(evaluation(ticket, speech(ticket, 1) + name + " = -" + name, workspace),
                [workspace, name, expected = -ticket.serial] {
                    return workspace->getVariable(name.c_str()) == Array(expected);
                });
}

/// The requests that one thread has yet to settle. Callbacks and continuations add to them.
///
/// A callback may run after its request's future, and a continuation after the future of a request
/// that was lost, so either may come when its round is over. Then it sends nothing, since no one
/// would settle that.
class Backlog {
public:
    void add(TicketPtr ticket) {
        const std::lock_guard lock(mutex_);
        tickets_.push_back(std::move(ticket));
    }

    std::vector<TicketPtr> take() {
        const std::lock_guard lock(mutex_);
        return std::exchange(tickets_, {});
    }

    // The deleter of an `Entry`. It frees nothing and only signs the sender off; a null `Entry`
    // never calls it.
    struct Leaving {
        void operator()(Backlog* backlog) const { backlog->leave(); }
    };
    using Entry = std::unique_ptr<Backlog, Leaving>;

    /// Keeps the round open while it lives. Null once the round is over.
    Entry enter() {
        const std::lock_guard lock(mutex_);
        // Test and count share one hold of the mutex. Otherwise `close` could find no senders in
        // between, and return while one is about to send.
        if (!isOpen_) {
            return nullptr;
        }
        ++senders_;
        return Entry(this);
    }

    /// Waits for those that have entered.
    void close() {
        std::unique_lock lock(mutex_);
        isOpen_ = false;
        // New senders are already turned away, so the count can only fall. Waiting gives up the
        // mutex, which `leave` needs.
        if (!left_.wait_for(lock, support::kDeadline, [this] { return senders_ == 0; })) {
            tally.violation("a callback or continuation never returned from sending");
        }
    }

private:
    void leave() {
        const std::lock_guard lock(mutex_);
        if (--senders_ == 0) {
            left_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable left_;
    std::vector<TicketPtr> tickets_;
    int senders_ = 0;
    bool isOpen_ = true;
};

/// A burst of one thread's requests, which share a workspace and a group.
class Round {
public:
    Round(const Targets& targets, Dice& dice, std::string group)
        : targets_(targets), dice_(dice), group_(std::move(group)) {}

    // The order matters. Deferred requests are released before anything waits for them. The first
    // settling leaves the backlog open, so that reactions to running requests can still send.
    // Closing waits for those under way, and the second settling takes what they added. The
    // workspace goes last, since requests use it until then.
    void play() {
        for (std::size_t left = 1 + dice_.below(kMostRequests); left > 0; --left) {
            sendOne();
            disturb();
        }
        for (const TicketPtr& ticket : heldBack_) {
            ticket->target->distributor().readyToExecute(ticket->id);
        }
        settleBacklog();
        backlog_->close();
        settleBacklog();
        kxutil::workspace::WorkspaceHolder::workspaceDeleted(workspace_);
    }

private:
    static constexpr std::size_t kMostRequests = 24;
    static constexpr std::size_t kLongSpeech = 2000;

    void settleBacklog() {
        // Settling can bring new tickets, such as the call of a lent function, so this repeats
        // until a take finds none.
        for (auto tickets = backlog_->take(); !tickets.empty(); tickets = backlog_->take()) {
            settle(tickets);
        }
    }

    std::shared_ptr<Target> anyTarget() { return targets_.at(dice_.below(Targets::kCount)); }
    // Needs a sent ticket: `reaction` tests for one, and `disturb` runs only after `sendOne`.
    TicketPtr anySent() { return sent_.at(dice_.below(sent_.size())); }

    void sendOne() {
        const auto ticket = std::make_shared<Ticket>(anyTarget());
        // Options must be set before the request is sent. The ticket is not in `sent_` yet, so its
        // own reaction can't pick it as a victim.
        chooseOptions(ticket);
        const std::size_t lines = dice_.below(dice_.oneIn(200) ? kLongSpeech : 4);
        // Each draw is made only if those before it failed. About 1% are endless, then a twentieth
        // of the other 99%, nearly 5% of the total, fail on purpose.
        if (dice_.oneIn(100)) {
            sendEndless(*ticket);
        } else if (dice_.oneIn(20)) {
            ticket->expectedOutcome = Outcome::Failed;
            sendEvaluation(*ticket, lines, "error({id = 'soak:intended', message = 'As asked.'})");
        } else if (dice_.oneIn(12)) {
            sendWorkspaceUse(*ticket, workspace_);
        } else if (dice_.oneIn(12)) {
            borrowFunction(*ticket);
        } else if (dice_.oneIn(4) && ticket->target->distributor().isLocal()) {
            sendTask(*ticket);
        } else if (dice_.oneIn(2)) {
            sendCall(*ticket, lines);
        } else {
            sendEvaluation(*ticket, lines);
        }
        sent_.push_back(ticket);
        backlog_->add(ticket);
    }

    void chooseOptions(const TicketPtr& ticket) {
        if (dice_.oneIn(10)) {
            ticket->options.setReadyToExecute(false);
            heldBack_.push_back(ticket);
            tally.count("deferred sends");
        }
        if (dice_.oneIn(10)) {
            ticket->options.setDequeueMode(RunOptions::DequeueMode::DEQUEUE_AT_PPE);
        }
        if (dice_.oneIn(4)) {
            // A group cancel goes to the distributor and not through the ticket, so the ticket
            // must allow for it from the start.
            ticket->options.addGroupName(group_);
            ticket->mayBeCancelled = true;
            ticket->mayBeInterrupted = true;
        }
        if (dice_.oneIn(10)) {
            ticket->continuation = reaction("continuations");
        }
        if (dice_.oneIn(10)) {
            ticket->options.eventCallbacks[u"::cmddistributor::IIPStateEvent"] =
                [react = reaction("callbacks")](const auto& event) {
                    if (event.isKindOf(u"iipStarted")) {
                        react();
                    }
                };
        }
    }

    /// For a callback or a continuation: cancels an earlier request, or enqueues a new one.
    std::function<void()> reaction(const std::string& who) {
        // The dice are thrown here, on the round's thread, and the returned functions carry the
        // results. They hold the backlog by shared pointer and must not touch the round, which may
        // be gone when they run.
        if (!sent_.empty() && dice_.oneIn(2)) {
            return [who, victim = anySent(), evenIfRunning = dice_.oneIn(2)] {
                tally.count(who + " that cancel");
                victim->cancel(evenIfRunning);
            };
        }
        return [who, backlog = backlog_, target = anyTarget()] {
            // Held until the new ticket is in the backlog, so that `close` can't finish between
            // the send and the `add`.
            const Backlog::Entry entry = backlog->enter();
            if (!entry) {
                tally.count(who + " after their round");
                return;
            }
            tally.count(who + " that enqueue");
            // This ticket gets no random options, so one reaction doesn't set off another.
            const auto ticket = std::make_shared<Ticket>(target);
            sendEvaluation(*ticket, 2);
            backlog->add(ticket);
        };
    }

    /// Its time limit ends it, unless a cancel comes first.
    void sendEndless(Ticket& ticket) {
        ticket.expectedOutcome = Outcome::Interrupted;
        ticket.options.setMaxRunTime(std::chrono::milliseconds(1));
        sendEvaluation(ticket, 1, "while true do end");
    }

    /// Mostly hands the function back to be called, and else never takes it from the future.
    void borrowFunction(Ticket& ticket) {
        ticket.kind = "call that lends a function";
        // If the lender has serial 7 and the next ticket 8, `callBack` gets 8 and the function
        // lent by the first call, and must return 7.
        const auto useIt = [backlog = backlog_, target = ticket.target, serial = ticket.serial,
                            isTaken = !dice_.oneIn(4)](auto outputs) {
            if (isTaken) {
                const MatrixArrays lent = outputs.take();
                const auto next = std::make_shared<Ticket>(target);
                next->kind = "call of a lent function";
                const Array nextSerial = next->serial;
                // Bare pointers: `nextSerial` and `lent` own the arrays and must outlive their use
                // here.
                const std::vector<const ztArray_tag*> inputs{nextSerial.view(), lent->at(0).get()};
                next->send(call<DataArrays>(*next, "callBack", inputs), returns(serial));
                backlog->add(next);
            }
            return true;
        };
        ticket.send(call<MatrixArrays>(ticket, "lend", DataArrays{ticket.serial}), useIt);
    }

    void disturb() {
        if (dice_.oneIn(12)) {
            anySent()->cancel(dice_.oneIn(2));
        }
        if (dice_.oneIn(50)) {
            tally.count("group cancels");
            anyTarget()->distributor().cancelGroup(group_, dice_.oneIn(2));
        }
        if (dice_.oneIn(100)) {
            tally.count("big locks taken");
            // Locals die in reverse order, so the count drops before the lock is released.
            // Otherwise the next holder could be reported as a second one.
            const kxutil::cmddistributor::LockBFLHelper lock;
            const UnderBigLock inside;
        }
    }

    static void settle(const std::vector<TicketPtr>& tickets) {
        std::map<Target*, std::vector<TicketPtr>> byTarget;
        for (const TicketPtr& ticket : tickets) {
            ticket->awaitEnd();
            byTarget[ticket->target.get()].push_back(ticket);
        }
        for (const auto& [target, own] : byTarget) {
            checkRuns(*target, own);
        }
    }

    static void checkRuns(const Target& target, const std::vector<TicketPtr>& tickets) {
        std::string serials;
        for (const TicketPtr& ticket : tickets) {
            serials += (serials.empty() ? "" : ",") + to_string(ticket->serial);
        }
        try {
            // The answer has one digit per serial, in the order asked. For serials 7 and 9, `10`
            // means that 7 ran once and 9 not at all, before the runs of tasks are added. A short
            // answer makes `at` throw.
            const std::string runs = target.evaluate("takeRuns(" + serials + ")");
            for (std::size_t i = 0; i < tickets.size() && !target.isDoomed(); ++i) {
                tickets[i]->checkRuns(runs.at(i) - '0' + *tickets[i]->taskRuns);
            }
        } catch (const std::exception&) {
            // A doomed target explains the failure. Otherwise the exception goes up to the handler
            // in `Traffic`, which records a violation and ends the thread.
            if (!target.isDoomed()) {
                throw;
            }
        }
    }

    const Targets& targets_;
    Dice& dice_;
    const std::string group_;
    const WorkspacePtr workspace_ = boost::make_shared<support::MapWorkspace>();
    const std::shared_ptr<Backlog> backlog_ = std::make_shared<Backlog>();
    std::vector<TicketPtr> sent_;
    std::vector<TicketPtr> heldBack_;
};

}  // namespace

// Each `split` happens on the constructing thread, so no two threads share dice. `targets` is held
// by reference and must outlive this object.
Traffic::Traffic(const Targets& targets, Dice& dice) {
    for (int number = 0; number < kThreads; ++number) {
        threads_.emplace_back([this, &targets, number, own = dice.split()]() mutable {
            try {
                while (!stopping_) {
                    Round(targets, own, "group " + to_string(number)).play();
                }
            } catch (const std::exception& error) {
                tally.violation(std::string("a thread gave up: ") + error.what());
            }
            stopped_.countDown();
        });
    }
}

// Once the latch is open, `threads_` is destroyed first and joins, while the flag and the latch
// still exist. With a hanging thread that join would never return, hence the abort.
Traffic::~Traffic() {
    stopping_ = true;
    // Longer than a thread's own waits, whose violations say more.
    for (int patience = 2; patience > 0; --patience) {
        if (support::eventually([this] { return stopped_.isOpen(); })) {
            return;
        }
    }
    tally.violation("a thread hangs");
    tally.print();
    std::abort();
}

}  // namespace soak
