// Usage: tour EXCHANGE
// Shows the library at work against the kxhost that serves EXCHANGE, and checks what it shows.

#include <future>
#include <map>
#include <mutex>

#include "Client.hpp"
#include "foundation/korvandata/Workspace.hpp"
#include "kxutil/cmddistributor/DebugLoopEvent.hpp"
#include "kxutil/debugger/Debugger.hpp"
#include "kxutil/feval/FEvalCmdRequest.hpp"
#include "kxutil/io/TextEvents.hpp"
#include "kxutil/matrixref/MatrixRef.hpp"
#include "kxutil/workspace/WorkspaceHolder.hpp"

namespace {

using namespace example;
using foundation::korvandata::Array;
using foundation::msg_svc::eventmgr::BaseEvent;

void check(bool holds, const std::string& claim) {
    if (!holds) {
        throw std::runtime_error("it is not true that " + claim);
    }
    std::cout << "   ok: " << claim << std::endl;
}

/// Says the command, evaluates it, and returns what it printed.
std::string evaluate(CmdDistributor& host, const std::string& text, RunOptions options = {},
                     const EvalCmdRequest::WorkspacePtr& workspace = nullptr) {
    std::cout << "   > " << text << std::endl;
    std::ostringstream printed;
    host.enqueue(command(text, printed, workspace), std::move(options)).get();
    return printed.str();
}

/// Gives `options` a callback for one type of the request's events. The future is ready at the
/// first of them.
std::future<void> firstEvent(RunOptions& options, const std::u16string& type) {
    const auto seen = std::make_shared<std::pair<std::once_flag, std::promise<void>>>();
    options.eventCallbacks[type] = [seen](const BaseEvent& /*event*/) {
        std::call_once(seen->first, [&] { seen->second.set_value(); });
    };
    return seen->second.get_future();
}

void streamOutput(CmdDistributor& host) {
    std::cout << "Output arrives while a command runs, and all of it before its future is ready.\n";
    std::string received;
    RunOptions options;
    options.eventCallbacks[u"kxutil::io::TextBaseEvent"] = [&](const BaseEvent& event) {
        const auto& text = dynamic_cast<const kxutil::io::TextBaseEvent&>(event).getText();
        received += fl::i18n::ustring_to_utf8(text);
        std::cout << "   " << fl::i18n::ustring_to_utf8(text) << std::flush;
    };
    evaluate(host, "for i = 1, 3 do print('step ' .. i) end", options);
    check(received == "step 1\nstep 2\nstep 3\n", "three lines came, in order");
}

void catchAnError(CmdDistributor& host) {
    std::cout << "An error comes back as an exception, with its id and its stack.\n";
    std::string id;
    try {
        evaluate(host, "function fill() error{id = 'tank:full', message = 'No room.'} end fill()");
    } catch (const RuntimeException& error) {
        printError(std::cout << "   ", error);
        id = error.GetID();
    }
    check(id == "tank:full", "its id is tank:full");
}

class Workspace : public foundation::korvandata::ICustomWorkspace {
public:
    Array getVariable(const char* name) const override {
        const std::lock_guard lock(mutex_);
        return variables_.contains(name) ? variables_.at(name) : Array();
    }

    void setVariables(std::vector<const char*> names, std::vector<Array> values) override {
        const std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < names.size(); ++i) {
            variables_[names[i]] = values[i];
        }
    }

    void clearVariable(const char* name) override {
        const std::lock_guard lock(mutex_);
        variables_.erase(name);
    }

    std::vector<std::string> getVariableNames() const override {
        const std::lock_guard lock(mutex_);
        std::vector<std::string> names;
        for (const auto& [name, value] : variables_) {
            names.push_back(name);
        }
        return names;
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, Array> variables_;
};

void lendAWorkspace(CmdDistributor& host) {
    std::cout << "A command can use variables that stay in the caller's process.\n";
    const auto workspace = boost::make_shared<Workspace>();
    workspace->setVariables({"side"}, {3.0});
    evaluate(host, "area = side * side", {}, workspace);
    check(workspace->getVariable("area") == Array(9.0), "our side was 3, and our area is now 9");
    kxutil::workspace::WorkspaceHolder::workspaceDeleted(workspace);
}

void cancelALoop(CmdDistributor& host) {
    std::cout << "A cancel stops even an endless loop.\n   > while true do end\n";
    const CmdDistributor::IDType id;
    RunOptions options;
    std::future<void> started = firstEvent(options, u"iipStarted");
    host.enqueue(command("while true do end"), std::move(options), id);
    started.get();
    check(
        host.cancel(id, /*evenIfRunning=*/true).get() == CmdDistributor::CancelStatus::Interrupted,
        "it was interrupted");
}

void stopAtABreakpoint(CmdDistributor& host) {
    std::cout << "A breakpoint stops a command, and other commands can look around.\n"
                 "   > local answer = 6 * 7\n"
                 "   > answer = 0            -- breakpoint\n";
    host.getDebugger()->setBreakpoint(DunMarrow::lxe::LineBreakpoint{"command", 2}).get();
    RunOptions options;
    std::future<void> stopped = firstEvent(options, DebugLoopEvent::Traits::getTypeName());
    auto done = host.enqueue(command("local answer = 6 * 7\nanswer = 0"), std::move(options));
    stopped.get();

    check(evaluate(host, "print(answer)") == "42\n", "the stopped command's answer is still 42");
    evaluate(host, "debug.resume()");
    done.get();
    host.getDebugger()->clearAllBreakpoints().get();
}

void callAFunction(CmdDistributor& host) {
    std::cout << "A function is called with arrays, and its outputs come back typed.\n";
    evaluate(host, "function stats(v) return #v, v[1] + v[2] + v[3] end");
    const auto call =
        boost::make_shared<FEvalCmdRequest<>>("stats", 2, DataArrays{std::vector{1.0, 2.0, 4.0}});
    const DataArrays outputs = host.enqueue(call).get();
    check(outputs.at(0).as<int>() == 3 && outputs.at(1).as<double>() == 7,
          "stats of [1 2 4] gives 3 and 7");
}

void holdAReference(CmdDistributor& host) {
    namespace matrixref = kxutil::matrixref;
    using Arguments = std::vector<const ztArray_tag*>;
    const kxutil::contextmgr::QvmID us(2);
    const auto call = [&](const char* function, const Arguments& arguments) {
        const auto request = boost::make_shared<FEvalCmdRequest<MatrixArrays, Arguments>>(
            function, 1, arguments, nullptr, nullptr, us, kxutil::contextmgr::BlessedQvmID);
        return std::move(host.enqueue(request).get().take()->at(0));
    };

    std::cout << "A function cannot leave its process, so a reference to it comes instead.\n";
    matrixref::detail::refInitMatrixReferences({}, {});
    matrixref::detail::refRegisterExchange(us, host.getExchangeName());
    evaluate(host, "function doubler() return function(x) return 2 * x end end");
    const auto reference = call("doubler", {});
    check(matrixref::refIsRef(reference.get()), "doubler gives a reference");

    evaluate(host, "function on21(f) return f(21) end");
    check(ztGetScalar(call("on21", {reference.get()}).get()) == 42,
          "sent back to on21, it is the function again, and gives 42");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tour EXCHANGE\n";
        return 2;
    }
    try {
        const auto host = connect(argv[1]);
        for (const auto stop : {streamOutput, catchAnError, lendAWorkspace, cancelALoop,
                                stopAtABreakpoint, callAFunction, holdAReference}) {
            stop(*host);
            std::cout << std::endl;
        }
    } catch (const std::exception& error) {
        std::cerr << "The tour failed: " << error.what() << '\n';
        return 1;
    }
}
