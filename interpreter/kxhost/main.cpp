/// kxhost: serves one runtime context to the user's other processes.

#include <semaphore.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "iqm/Context.hpp"

namespace {

constexpr std::string_view kHelp = R"(Usage: kxhost --exchange NAME

Serves a Lua interpreter to this user's other processes, under the exchange name NAME. Prints one
line when it is ready. On SIGTERM or SIGINT it ends its requests, announces the shutdown and exits.

It serves context 0 (BlessedQcrID), execution instance 1 (BlessedQvmID), and publishes the events of
a request on the event manager of the instance that the caller names. A caller connects with:

    auto events = kxutil::eventmgr::createRemoteEventMgr(NAME, BlessedQvmID, boost::none);
    auto distributor = CmdDistributor::create(BlessedQcrID, NAME, BlessedQvmID, events);

With boost::none for both instance ids, it gets its events from the session's manager instead.
)";

constexpr int kUsageError = 2;

// A command cannot be interrupted while it is in a C function, or waits for a caller that hangs.
constexpr std::chrono::seconds kPatience{2};

sem_t stopSignal;

// A handler and not sigwait, because the programs that commands start would inherit a signal mask.
void catchStopSignals() {
    sem_init(&stopSignal, 0, 0);
    struct sigaction action {};
    action.sa_handler = [](int) { sem_post(&stopSignal); };
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void serve(const std::string& exchangeName) {
    catchStopSignals();
    foundation::msg_svc::exchange::ExchangeApi::start(exchangeName);
    auto context = std::make_unique<iqm::Context>();
    std::cout << "kxhost: ready on exchange " << exchangeName << std::endl;

    while (sem_wait(&stopSignal) != 0) {
    }

    const auto stopped = std::async(std::launch::async, [&context] { context.reset(); });
    if (stopped.wait_for(kPatience) == std::future_status::timeout) {
        std::cerr << "kxhost: leaving a command that does not stop\n";
        std::exit(EXIT_SUCCESS);
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments == std::vector<std::string>{"--help"}) {
        std::cout << kHelp;
        return EXIT_SUCCESS;
    }
    if (arguments.size() != 2 || arguments[0] != "--exchange") {
        std::cerr << kHelp;
        return kUsageError;
    }
    try {
        serve(arguments[1]);
        return EXIT_SUCCESS;
    } catch (const std::exception& error) {
        std::cerr << "kxhost: " << error.what() << '\n';
        return EXIT_FAILURE;
    }
}
