// Usage: evaluate EXCHANGE COMMAND...
// Evaluates each command in the kxhost that serves EXCHANGE, and stops at the first that fails.

#include <atomic>
#include <csignal>

#include "Client.hpp"
#include "kxutil/core/FutureExceptions.hpp"

namespace {

using namespace example;

constexpr int kExitUsage = 2;
constexpr int kExitCancelled = 128 + SIGINT;

// How often a waiting caller looks for Ctrl-C.
constexpr boost::chrono::milliseconds kCtrlCPoll{20};

std::atomic<bool> ctrlC = false;

void evaluate(CmdDistributor& host, const std::string& text) {
    const CmdDistributor::IDType id;
    boost::future<void> done = host.enqueue(command(text), {}, id);
    while (done.wait_for(kCtrlCPoll) != boost::future_status::ready) {
        if (ctrlC) {
            host.cancel(id, /*evenIfRunning=*/true);
            break;
        }
    }
    done.get();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::cerr << "usage: evaluate EXCHANGE COMMAND...\n";
        return kExitUsage;
    }
    std::signal(SIGINT, [](int) { ctrlC = true; });
    try {
        const auto host = connect(argv[1]);
        for (int i = 2; i < argc && !ctrlC; ++i) {
            evaluate(*host, argv[i]);
        }
        return ctrlC ? kExitCancelled : 0;
    } catch (const RuntimeException& error) {
        if (error.getExecutionStatus() == kxutil::cmddistributor::EXECUTION_INTERNAL_ERROR) {
            std::cerr << "error: the host is gone: " << error.what() << '\n';
        } else {
            printError(std::cerr, error);
        }
    } catch (const AlreadyCancelledException&) {
        std::cerr << "error: the command was cancelled before it ran\n";
    } catch (const boost::broken_promise&) {
        std::cerr << "error: the host is gone\n";
    } catch (const std::exception& error) {
        std::cerr << "error: " << error.what() << '\n';
    }
    return ctrlC ? kExitCancelled : 1;
}
