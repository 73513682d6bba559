/// The other process of the debugger tests: `debugger_peer NAME ROLE`. It prints each request that
/// it gets until its input ends, and answers by its role: "accept", "refuse", "die", or "deaf" for
/// one without the service.

#include <csignal>
#include <iostream>
#include <string>

#include <boost/make_shared.hpp>

#include "foundation/cppmicroservices/Framework.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "support/ScriptedDeliverFunctions.hpp"

int main(int /*argc*/, char** argv) {
    using kxutil::debugger::BreakpointReply;

    const std::string role = argv[2];
    const auto script = [role](const std::string& words, const auto& /*message*/) {
        std::cout << words << std::endl;
        BreakpointReply::Outcome outcome;
        if (role == "refuse") {
            outcome.emplace(kxutil::cmddistributor::EXECUTION_FAILED, "cannot " + words);
        } else if (role == "die") {
            std::raise(SIGKILL);
        }
        return boost::make_shared<BreakpointReply>(outcome);
    };
    if (role != "deaf") {
        foundation::cppmicroservices::getFramework()
            ->GetBundleContext()
            .RegisterService<kxutil::utils::DeliverFunctions>(
                std::make_shared<support::ScriptedDeliverFunctions>(script));
    }
    foundation::msg_svc::exchange::ExchangeApi::start(argv[1]);
    std::cout << "ready" << std::endl;
    std::cin.get();
}
