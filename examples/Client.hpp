#pragma once

/// What any program needs that talks to a `kxhost`: a distributor, and somewhere for the output.

#include <iostream>
#include <sstream>
#include <string>

#include <boost/make_shared.hpp>

#include "fl/i18n/Text.hpp"
#include "kxutil/cmddistributor/CmdDistributor.hpp"
#include "kxutil/core/RuntimeException.hpp"
#include "kxutil/events/EventMgr.hpp"
#include "kxutil/requests/EvalCmdRequest.hpp"

namespace example {

using namespace cmddistributor;

/// `kxhost` serves the first context and the first execution instance of its process.
inline boost::shared_ptr<CmdDistributor> connect(const std::string& exchange) {
    using namespace kxutil::contextmgr;
    const auto events = kxutil::eventmgr::createRemoteEventMgr(exchange, BlessedQvmID, boost::none);
    return CmdDistributor::create(BlessedQcrID, exchange, BlessedQvmID, events);
}

/// Passes a request's output on to a narrow stream, as UTF-8, each time it is flushed.
class Utf8Output : public std::basic_stringbuf<char16_t> {
public:
    explicit Utf8Output(std::ostream& target) : target_(target) {}

private:
    int sync() override {
        target_ << fl::i18n::ustring_to_utf8(view()) << std::flush;
        str({});
        return target_ ? 0 : -1;
    }

    std::ostream& target_;
};

inline RunOptions::SinkPtr sinkFor(std::ostream& target) {
    return RunOptions::createSink(boost::make_shared<Utf8Output>(target), {});
}

/// A command that prints to `out`. Its variables live in `workspace`, if there is one.
inline boost::shared_ptr<EvalCmdRequest> command(
    const std::string& text, std::ostream& out = std::cout,
    const EvalCmdRequest::WorkspacePtr& workspace = nullptr) {
    // The error of a user's evaluation would also be printed to the error sink.
    constexpr bool kIsUserEval = false;
    return boost::make_shared<EvalCmdRequest>(kIsUserEval, DEFAULT_STREAM, workspace, sinkFor(out),
                                              sinkFor(std::cerr), fl::i18n::utf8_to_ustring(text),
                                              CodeType::ConventionalType, "example");
}

inline void printError(std::ostream& out, const RuntimeException& error) {
    out << "error: " << error.what() << '\n';
    for (const StackFrame& frame : error.getStackFrames()) {
        out << "    in " << frame.name << " (" << fl::i18n::ustring_to_utf8(frame.file) << ':'
            << static_cast<long>(frame.line) << ")\n";
    }
}

}  // namespace example
