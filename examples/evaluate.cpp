// Usage: evaluate [--host-status FILE] EXCHANGE COMMAND...
// Evaluates each command in the kxhost that serves EXCHANGE, and stops at the first that fails.
//
// Ctrl-C or SIGTERM interrupts the running command and ends the run, and so does a reader of the
// output that goes away. A command that does not end when interrupted is left to its host, and to
// whoever started that. Given FILE, in which the host's starter writes its exit status, a host that
// goes away is reported by how it ended.
//
// The run exits as a program that SIGPIPE ends, 141, only if its reader's going cost something: a
// write failed, a command was cut short by the interruption, or one was never run. A reader that
// leaves after the last output changes nothing.

#include <poll.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <boost/thread/thread_only.hpp>

#include "Client.hpp"
#include "kxutil/core/FutureExceptions.hpp"

namespace {

using namespace example;

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
// A shell reports a program that a signal ended so: 128 and the signal's number.
constexpr int kExitBySignal = 128;
// What a program whose reader has gone ends with when it lets SIGPIPE end it.
constexpr int kExitReaderGone = kExitBySignal + SIGPIPE;

// How often a waiting caller looks for Ctrl-C and for its readers.
constexpr boost::chrono::milliseconds kLookAround{20};
// How long an interrupted command, or the host's starter, has to answer.
constexpr boost::chrono::seconds kPatience{1};
constexpr boost::chrono::milliseconds kHostStatusLook{10};

std::atomic<int> stopSignal = 0;

void catchStopSignals() {
    struct sigaction action {};
    action.sa_handler = [](int number) { stopSignal = number; };
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A write to a reader that has gone fails instead, and the command is interrupted.
    std::signal(SIGPIPE, SIG_IGN);
}

/// True when standard output or standard error is closed, or its reader has gone.
bool readerIsGone() {
    // Asked for no events, poll reports only errors, hang-ups and descriptors that are not open.
    std::array<pollfd, 2> outputs{{{STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}}};
    return poll(outputs.data(), outputs.size(), 0) > 0;
}

/// True when the reader has gone and a write to it has failed: with SIGPIPE ignored a write fails
/// instead, and the stream stays failed.
bool outputWasLost() {
    return (!std::cout || !std::cerr) && readerIsGone();
}

/// The exit status of a run that is to end now, if it is.
std::optional<int> reasonToStop() {
    if (const int number = stopSignal) {
        return kExitBySignal + number;
    }
    if (readerIsGone()) {
        return kExitReaderGone;
    }
    return std::nullopt;
}

/// Evaluates commands, in turn, in one host.
class Run {
public:
    Run(std::string exchange, std::optional<std::string> hostStatusFile)
        : exchange_(std::move(exchange)),
          hostStatusFile_(std::move(hostStatusFile)),
          host_(connect(exchange_)) {}

    /// Returns the exit status of the run.
    int evaluateAll(const std::vector<std::string>& commands) {
        try {
            for (const std::string& text : commands) {
                stopped_ = reasonToStop();
                if (stopped_) {
                    break;
                }
                evaluate(text);
                reached_ = true;
            }
            if (!stopped_ && outputWasLost()) {
                return kExitReaderGone;
            }
            return stopped_.value_or(EXIT_SUCCESS);
        } catch (const RuntimeException& error) {
            if (error.getExecutionStatus() == kxutil::cmddistributor::EXECUTION_INTERNAL_ERROR &&
                !stopped_) {
                return hostIsGone(error.what());
            }
            if (stopped_ != kExitReaderGone) {
                printError(std::cerr, error);
            }
        } catch (const AlreadyCancelledException&) {
            std::cerr << "error: the command was cancelled before it ran\n";
        } catch (const boost::broken_promise&) {
            if (!stopped_) {
                return hostIsGone("it has shut down");
            }
        } catch (const std::exception& error) {
            std::cerr << "error: " << error.what() << '\n';
        }
        return stopped_.value_or(kExitFailure);
    }

private:
    /// Returns once the command has ended, and throws what it ended with.
    void evaluate(const std::string& text) {
        const CmdDistributor::IDType id;
        boost::future<void> done = host_->enqueue(command(text), {}, id);
        while (done.wait_for(kLookAround) != boost::future_status::ready) {
            stopped_ = reasonToStop();
            if (stopped_) {
                interrupt(id, done);
                break;
            }
        }
        try {
            done.get();
        } catch (const RuntimeException& error) {
            if (error.getExecutionStatus() != kxutil::cmddistributor::EXECUTION_INTERRUPTED) {
                forgiveGoneReader();
            }
            throw;
        }
        forgiveGoneReader();
    }

    /// A command that ended on its own, before the interruption for a reader that went could reach
    /// it, was not cut short by it; a write of its that failed is seen at the end of the run.
    void forgiveGoneReader() {
        if (stopped_ == kExitReaderGone) {
            stopped_.reset();
        }
    }

    /// Leaves the process if the command has not ended within our patience: it is in a C function,
    /// or its host does not answer. The cancel still waits in the library then, which must not be
    /// torn down under it.
    void interrupt(const CmdDistributor::IDType& id, boost::future<void>& done) {
        boost::future<void> cancelled = boost::async(
            boost::launch::async, [this, id] { host_->cancel(id, /*evenIfRunning=*/true); });
        const auto deadline = boost::chrono::steady_clock::now() + kPatience;
        if (done.wait_until(deadline) == boost::future_status::ready &&
            cancelled.wait_until(deadline) == boost::future_status::ready) {
            return;
        }
        if (stopped_ != kExitReaderGone) {
            std::cerr << "error: the command cannot be interrupted: it did not answer, so its host "
                         "is being ended\n";
        }
        std::_Exit(*stopped_);  // a request's output is flushed as it is written
    }

    /// Says why the host went, and returns the exit status for that.
    int hostIsGone(const std::string& why) {
        const std::optional<int> status = hostExitStatus();
        if (status && *status <= kExitBySignal) {
            if (*status != EXIT_SUCCESS) {
                std::cerr << "error: the host exited with status " << *status << '\n';
            }
            return *status;
        }
        if (status) {
            const int number = *status - kExitBySignal;
            std::cerr << "error: the host is gone: signal " << number << " (SIG"
                      << sigabbrev_np(number) << ") ended it\n";
        } else if (!reached_ && why.find("cannot be reached") != std::string::npos) {
            // What the exchange says of a name on which nobody takes connections.
            std::cerr << "error: no host serves '" << exchange_ << "'\n";
        } else {
            std::cerr << "error: the host is gone: " << why << '\n';
        }
        return kExitFailure;
    }

    /// What the host's starter wrote, once the host has ended.
    std::optional<int> hostExitStatus() const {
        if (!hostStatusFile_) {
            return std::nullopt;
        }
        const auto deadline = boost::chrono::steady_clock::now() + kPatience;
        do {
            int status = 0;
            if (std::ifstream(*hostStatusFile_) >> status) {
                return status;
            }
            boost::this_thread::sleep_for(kHostStatusLook);
        } while (boost::chrono::steady_clock::now() < deadline);
        return std::nullopt;
    }

    const std::string exchange_;
    const std::optional<std::string> hostStatusFile_;
    const boost::shared_ptr<CmdDistributor> host_;
    std::optional<int> stopped_;  // the exit status, once the run is to end early
    bool reached_ = false;        // whether a command has ever ended there
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::optional<std::string> hostStatusFile;
    if (arguments.size() > 2 && arguments[0] == "--host-status") {
        hostStatusFile = arguments[1];
        arguments.erase(arguments.begin(), arguments.begin() + 2);
    }
    if (arguments.empty()) {
        std::cerr << "usage: evaluate [--host-status FILE] EXCHANGE COMMAND...\n";
        return kExitUsage;
    }
    catchStopSignals();
    if (readerIsGone()) {
        return kExitReaderGone;  // before a socket of ours could take the place of the output
    }
    try {
        Run run(arguments[0], std::move(hostStatusFile));
        return run.evaluateAll({arguments.begin() + 1, arguments.end()});
    } catch (const std::exception& error) {
        std::cerr << "error: " << error.what() << '\n';
        return kExitFailure;
    }
}
