/// `forwarding_writer NAME` plays an interpreter that runs a request for a remote caller. It prints
/// "ready", writes the script once its input has ended, prints "done" and waits to be killed.

#include <unistd.h>

#include <iostream>
#include <limits>

#include <boost/smart_ptr/make_shared.hpp>

#include "Script.hpp"
#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "foundation/usm/Context.hpp"
#include "kxutil/events/EventMgr.hpp"
#include "kxutil/io/ActiveCmdWinSinkProxy.hpp"
#include "kxutil/io/ForwardingSink.hpp"

namespace {

using namespace kxutil::io;

boost::shared_ptr<KXSink> forwardingSink(StreamTypeEnum type) {
    return boost::make_shared<ForwardingSinkProxy>(
        script::kRequest, type, SinkTraits(), kxutil::eventmgr::createLocalEventMgr(), nullptr);
}

void writeScript() {
    foundation::usm::Context context;
    const foundation::usm::ScopedActivation active(context);
    const ScopedCmdWinSink output(OUTPUT, forwardingSink(OUTPUT));
    const ScopedCmdWinSink error(ERROR, forwardingSink(ERROR));

    std::ostream out(
        ActiveCmdWinSinkProxy::getInstance(OUTPUT, nullptr)->getOutStreamBuffer().get());
    for (int number = 0; number < script::kLines; ++number) {
        out << script::line(number) << std::flush;
    }

    // Never flushed: the end of the sink sends the rest.
    const auto err = ActiveCmdWinSinkProxy::getInstance(ERROR, nullptr);
    for (const char16_t unit : script::surrogatePairs()) {
        err->getUnicodeOutStreamBuffer()->sputc(unit);
    }
}

}  // namespace

int main(int /*argc*/, char** argv) {
    foundation::msg_svc::exchange::ExchangeApi::start(argv[1]);
    std::cout << "ready" << std::endl;
    std::cin.ignore(std::numeric_limits<std::streamsize>::max());
    writeScript();
    std::cout << "done" << std::endl;
    pause();
}
