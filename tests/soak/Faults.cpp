/*
 * Runs a host process, kills it or one of its callers, and checks what the survivors see. Each
 * start uses a fresh exchange name and puts a new Target in the host's place, so other threads
 * pick up the successor by asking for that place again. Each kill dooms the old target, ends the
 * process and then measures how long its requests stay open. Findings go to the shared tally
 * instead of stopping the run.
 */
#include "soak/Faults.hpp"

#include <thread>

#include "soak/Ticket.hpp"
#include "support/Interpreter.hpp"
#include "support/PrivateExchanges.hpp"

namespace soak {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

/// How long a future may outlive its host. A sanitized build on a busy machine needs far more.
constexpr milliseconds kGrace = kSanitized ? 10s : 1s;

// A death by signal is reported as 128 plus the signal's number, here 128 + 9 = 137.
constexpr int kKilledStatus = 128 + SIGKILL;

// The tickets are awaited one after another against a single starting time, so the delay is that
// of the slowest, not a sum.
void checkRequestsEnd(const Target& dead) {
    const auto death = Clock::now();
    for (const auto& ticket : dead.unsettledTickets()) {
        if (!support::eventually([&] { return ticket->hasEnded(); })) {
            ticket->violation("its future outlives its host");
            return;
        }
    }
    const auto delay = std::chrono::duration_cast<milliseconds>(Clock::now() - death);
    tally.keepHighest("longest that a future outlived its host, in ms", delay.count());
    if (delay > kGrace) {
        tally.violation("a future outlived its host by " + std::to_string(delay.count()) + " ms");
    }
}

}  // namespace

Host::Host(Targets& targets, std::size_t place) : targets_(targets), place_(place) {
    start();
}

Host::~Host() {
    kill(SIGTERM);
}

void Host::start() {
    exchangeName_ = support::privateExchanges.newName();
    process_.emplace(std::vector<std::string>{KXHOST_PROGRAM, "--exchange", exchangeName_});
    // Blocks until the new process has written a line, so that the connection is not tried before
    // then.
    process_->readLine();
    targets_.replace(place_, std::make_shared<Target>(support::connectTo(exchangeName_),
                                                      kxutil::contextmgr::BlessedQvmID));
}

void Host::kill(int signal) {
    const auto target = targets_.at(place_);
    // Must come before the signal: a request that fails in between would otherwise be judged as if
    // its host were alive.
    target->doom();
    process_->signal(signal);
    const int status = process_->wait();
    if (status != (signal == SIGKILL ? kKilledStatus : 0)) {
        tally.violation("a host ended with status " + std::to_string(status));
    }
    checkRequestsEnd(*target);
}

void Host::killAndRestart(Dice& dice) {
    const bool isGentle = dice.oneIn(2);
    tally.count(isGentle ? "hosts killed with SIGTERM" : "hosts killed with SIGKILL");
    kill(isGentle ? SIGTERM : SIGKILL);
    start();
}

void Host::killACaller(Dice& dice) {
    const std::string activity = dice.oneIn(2) ? "reading" : "printing";
    tally.count("callers killed while " + activity);
    support::ChildProcess victim({VICTIM_PROGRAM, exchangeName_, activity});
    victim.readLine();
    // A random wait of 0 to 1999 microseconds lets the kill land at different points of the
    // activity.
    std::this_thread::sleep_for(std::chrono::microseconds(dice.below(2000)));
    victim.kill();
    if (victim.wait() != kKilledStatus) {
        tally.violation("a caller ended by itself, with status " + std::to_string(victim.wait()));
    }
    if (targets_.at(place_)->evaluate("print('serving')") != "serving\n") {
        tally.violation("a host does not serve after a caller's death");
    }
}

}  // namespace soak
