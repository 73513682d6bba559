/// The other process of the workspace tests: `workspace_peer NAME` runs errands until its input
/// ends.

#include <iostream>

#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "system/workspace/Errand.hpp"

int main(int /*argc*/, char** argv) {
    foundation::msg_svc::exchange::ExchangeApi::start(argv[1]);
    std::cout << "ready" << std::endl;
    std::cin.get();
    peer::releaseSlow();
}
