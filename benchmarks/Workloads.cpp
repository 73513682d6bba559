#include "Workloads.hpp"

#include <unistd.h>

#include <atomic>
#include <deque>
#include <fstream>
#include <future>
#include <numeric>
#include <sstream>

#include <boost/make_shared.hpp>

#include "Measure.hpp"
#include "fl/i18n/Text.hpp"
#include "iqm/Context.hpp"
#include "kxutil/cmddistributor/CmdDistributor.hpp"
#include "kxutil/events/EventMgr.hpp"
#include "kxutil/feval/FEvalCmdRequest.hpp"
#include "kxutil/requests/EvalCmdRequest.hpp"
#include "kxutil/requests/FcnCmdRequest.hpp"
#include "kxutil/workspace/WorkspaceHolder.hpp"
#include "support/ChildProcess.hpp"
#include "support/MapWorkspace.hpp"
#include "support/PrivateExchanges.hpp"

namespace bench {
namespace {

using namespace cmddistributor;
using foundation::korvandata::Array;

/// An interpreter in this process.
class Local {
public:
    boost::future<void> start(boost::function<void()> task, RunOptions options = {}) const {
        return distributor_->enqueue(
            boost::make_shared<FcnCmdRequest<void>>(std::move(task), nullptr, nullptr, "bench"),
            std::move(options));
    }

    CmdDistributor& distributor() const { return *distributor_; }

private:
    iqm::Context context_;
    boost::shared_ptr<CmdDistributor> distributor_ = CmdDistributor::instance(context_.getQcrID());
};

/// An interpreter in a `kxhost`.
class Remote {
public:
    Remote() {
        using namespace kxutil::contextmgr;
        host_.readLine();
        distributor_ = CmdDistributor::create(
            BlessedQcrID, name_, BlessedQvmID,
            kxutil::eventmgr::createRemoteEventMgr(name_, BlessedQvmID, boost::none));
    }

    pid_t pid() const { return host_.pid(); }

    boost::future<void> start(const std::u16string& code, const RunOptions::SinkPtr& sink = nullptr,
                              const EvalCmdRequest::WorkspacePtr& workspace = nullptr) const {
        return distributor_->enqueue(
            boost::make_shared<EvalCmdRequest>(false, DEFAULT_STREAM, workspace, sink, sink, code,
                                               CodeType::ConventionalType, "bench"));
    }

    /// Waits, and returns what `code` printed.
    std::u16string evaluate(const std::u16string& code,
                            const EvalCmdRequest::WorkspacePtr& workspace = nullptr) const {
        const auto printed = boost::make_shared<std::basic_stringbuf<char16_t>>();
        start(code, RunOptions::createSink(printed, {}), workspace).get();
        return printed->str();
    }

    Array call(const char* function, const Array& argument) const {
        const auto request =
            boost::make_shared<FEvalCmdRequest<>>(function, 1, DataArrays{argument});
        return distributor_->enqueue(request).get().at(0);
    }

private:
    std::string name_ = support::privateExchanges.newName();
    support::ChildProcess host_{{KXHOST_PROGRAM, "--exchange", name_}};
    boost::shared_ptr<CmdDistributor> distributor_;
};

std::u16string decimal(int number) {
    return fl::i18n::to_ustring(std::to_string(number));
}

struct CountingWorkspace : support::MapWorkspace {
    Array getVariable(const char* name) const override {
        ++reads;
        return MapWorkspace::getVariable(name);
    }

    mutable std::atomic<int> reads = 0;
};

/// A large array, and a host with a function that returns it.
class BulkCall {
public:
    BulkCall() { remote_.evaluate(u"function identity(value) return value end"); }

    pid_t hostPid() const { return remote_.pid(); }

    double seconds() const {
        Array result;
        const double taken = secondsFor([&] { result = remote_.call("identity", argument_); });
        verify(result == argument_, "the array came back unchanged");
        return taken;
    }

private:
    Remote remote_;
    Array argument_ = Array::generate<double>(
        {1, kBulkBytes / sizeof(double)},
        [](std::span<double> elements) { std::iota(elements.begin(), elements.end(), 0.5); });
};

/// How far a process's resident memory has risen, at its peak, since this was made.
class PeakGrowth {
public:
    explicit PeakGrowth(pid_t pid) : directory_("/proc/" + std::to_string(pid)) {
        // Where the kernel refuses this, an earlier peak can only make the figure too large.
        constexpr char kResetPeak = '5';
        std::ofstream(directory_ + "/clear_refs") << kResetPeak;
        before_ = statusField("VmRSS:");
    }

    double mebibytes() const { return statusField("VmHWM:") - before_; }

private:
    double statusField(const std::string& label) const {
        constexpr double kKibibytesPerMebibyte = 1024;
        std::ifstream status(directory_ + "/status");
        for (std::string line; std::getline(status, line);) {
            if (line.starts_with(label)) {
                return std::stod(line.substr(label.size())) / kKibibytesPerMebibyte;
            }
        }
        throw std::runtime_error(directory_ + "/status has no " + label);
    }

    std::string directory_;
    double before_ = 0;
};

bool wasCancelled(boost::future<void>& future) {
    try {
        future.get();
        return false;
    } catch (const AlreadyCancelledException&) {
        return true;
    }
}

double secondsPerCancelledRequest(const Local& local, int depth) {
    // The interpreter stays busy until `hold` is destroyed, so that the requests stay queued.
    std::promise<void> hold;
    local.start([released = hold.get_future().share()] { released.wait(); });

    RunOptions options;
    options.addGroupName("queued");
    std::vector<boost::future<void>> futures(depth);
    const double seconds = secondsFor([&] {
        for (boost::future<void>& future : futures) {
            future = local.start([] {}, options);
        }
        local.distributor().cancelGroup("queued", false);
    });
    hold.set_value();
    verify(std::ranges::all_of(futures, wasCancelled), "every request was cancelled");
    return seconds / depth;
}

}  // namespace

double localRoundTrip() {
    const Local local;
    int enqueued = 0;
    int ran = 0;
    return medianMicroseconds([&] {
        local.start([&ran] { ++ran; }).get();
        verify(ran == ++enqueued, "the task ran");
    });
}

double remoteRoundTrip() {
    const Remote remote;
    const double microseconds = medianMicroseconds([&] { remote.start(u"x = 1").get(); });
    verify(remote.evaluate(u"print(x)") == u"1\n", "x is 1");
    return microseconds;
}

double remotePipelined() {
    constexpr int kInFlight = 1'000;
    constexpr int kPerSample = 5 * kInFlight;
    const Remote remote;
    std::deque<boost::future<void>> inFlight;
    while (inFlight.size() < kInFlight) {
        inFlight.push_back(remote.start(u"x = 1"));
    }
    const double seconds = medianOf([&] {
        return secondsFor([&] {
            for (int i = 0; i < kPerSample; ++i) {
                inFlight.front().get();
                inFlight.pop_front();
                inFlight.push_back(remote.start(u"x = 1"));
            }
        });
    });
    for (boost::future<void>& future : inFlight) {
        future.get();
    }
    verify(remote.evaluate(u"print(x)") == u"1\n", "x is 1");
    return kPerSample / seconds;
}

double remoteOutput() {
    constexpr int kLines = 20'000;
    const std::u16string command = u"for i = 1, " + decimal(kLines) + u" do print(i) end";
    std::u16string expected;
    for (int line = 1; line <= kLines; ++line) {
        expected += decimal(line) + u'\n';
    }
    const Remote remote;
    return kLines / medianOf([&] {
               std::u16string printed;
               const double seconds = secondsFor([&] { printed = remote.evaluate(command); });
               verify(printed == expected, "every line arrived, in order");
               return seconds;
           });
}

double remoteWorkspaceGet() {
    constexpr int kReads = 200;
    const std::u16string command =
        u"local sum = 0 for i = 1, " + decimal(kReads) + u" do sum = sum + one end total = sum";
    const Remote remote;
    const auto workspace = boost::make_shared<CountingWorkspace>();
    workspace->set("one", 1.0);
    const double microseconds = medianMicroseconds([&] {
        workspace->reads = 0;
        remote.start(command, nullptr, workspace).get();
        verify(workspace->reads == kReads, "every read reached the workspace");
        verify(workspace->getVariable("total").as<int>() == kReads, "every read gave 1");
    });
    kxutil::workspace::WorkspaceHolder::workspaceDeleted(workspace);
    return microseconds / kReads;
}

double remoteBulk() {
    const BulkCall call;
    return bulkRate(medianOf([&] { return call.seconds(); }));
}

double remoteBulkPeakMemory() {
    const BulkCall call;
    const PeakGrowth caller(::getpid());
    const PeakGrowth host(call.hostPid());
    call.seconds();
    return std::max(caller.mebibytes(), host.mebibytes());
}

double deepQueueRatio() {
    constexpr int kShallow = 1'000;
    constexpr int kDeep = 100'000;
    const Local local;
    const auto costAt = [&](int depth) {
        return medianOf([&] { return secondsPerCancelledRequest(local, depth); });
    };
    const double shallow = costAt(kShallow);
    return costAt(kDeep) / shallow;
}

}  // namespace bench
