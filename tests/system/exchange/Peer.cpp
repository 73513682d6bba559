/// The other process of the exchange tests: `exchange_peer NAME [ROLE TARGET]`. It prints "ready"
/// or why it cannot start, and serves probes until its input ends. With a role it first does
/// something to the exchange TARGET.

#include <iostream>
#include <string>
#include <vector>

#include "foundation/core/util/Immortal.hpp"
#include "foundation/msg_svc/eventmgr/ShutdownEvent.hpp"
#include "support/Waiting.hpp"
#include "system/exchange/Probe.hpp"

namespace {

using namespace probe;
using foundation::core::util::Immortal;

/// Subscribes to ticks with a handler that never returns.
void stall(const std::string& target) {
    static const ScopedConnection connection(
        createRemoteEventMgr(target, kManager, SessionEmId)->subscribe<Tick>([] {
            support::Latch().wait();
        }));
    cargoOf(send({target, Address::SpecializedQueues::noqueue()}, Action::Echo));
}

/// Sends again from each continuation, which uses a static object younger than the service.
void keepSending(const Address& address) {
    static const std::string text(100, 'x');
    ExchangeApi::instance()->submit(boost::make_shared<Probe>(Action::Echo, Cargo{0, text}),
                                    address, 0,
                                    {[address](const ReplyPtr&) { keepSending(address); }, {}});
}

/// Leaves messages in flight and callbacks running, and tells what the exit does with them.
void beBusy(const std::string& target) {
    const Address address(target, Address::SpecializedQueues::unordered());
    static Immortal<ScopedConnection> connection(
        createLocalEventMgr(SessionEmId)->subscribe<ShutdownEvent>([] {
            std::cout << "shutdown" << std::endl;
        }));
    ExchangeApi::instance()->submit(
        boost::make_shared<Probe>(Action::Hold), address, 0,
        {{}, [](const boost::exception_ptr&) { std::cout << "failed" << std::endl; }});
    keepSending(address);
    keepSending({ExchangeApi::instance()->getExchangeName(), address.getQueueName()});

    struct LastWords {
        Address address;
        ~LastWords() {
            std::cout << (send(address, Action::Echo).has_exception() ? "refused" : "sent") << '\n';
        }
    };
    static const LastWords lastWords{address};
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        ExchangeApi::start(arguments.at(0));
    } catch (const ExchangeError& error) {
        std::cout << error.what() << std::endl;
        return 1;
    }
    if (arguments.size() == 3) {
        (arguments[1] == "stall" ? stall : beBusy)(arguments[2]);
    }
    std::cout << "ready" << std::endl;
    std::cin.get();
}
