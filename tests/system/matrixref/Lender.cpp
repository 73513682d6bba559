/// The other process of the reference tests: `reference_lender NAME` lends until its input ends.

#include <iostream>

#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "iqm/Context.hpp"
#include "system/matrixref/Lending.hpp"

int main(int /*argc*/, char** argv) {
    foundation::msg_svc::exchange::ExchangeApi::start(argv[1]);
    const iqm::Context context;  // destroys the value, and serves the releases of its uses
    lender::makeValue(context.getQvmID());
    std::cout << "ready" << std::endl;
    std::cin.get();
}
