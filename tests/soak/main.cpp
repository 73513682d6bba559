/// Usage: soak SECONDS [SEED]
///
/// The stress program. `Traffic` sends requests to two local contexts and two `kxhost`s while the
/// main thread kills hosts and other callers. `Ticket` checks each request, and `Level` that
/// nothing is left behind. It prints its totals, and exits with status 1 after any violation.

#include <unistd.h>

#include <array>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "iqm/Context.hpp"
#include "kxutil/matrixref/MatrixRef.hpp"
#include "soak/Faults.hpp"
#include "soak/Level.hpp"
#include "soak/Traffic.hpp"

namespace soak {
namespace {

using namespace kxutil::contextmgr;
using Seconds = std::chrono::duration<double>;

class Run {
public:
    explicit Run(std::uint64_t seed) : dice_(seed) {
        for (std::size_t place = 0; place < contexts_.size(); ++place) {
            const iqm::Context& context = contexts_.at(place);
            const auto distributor = cmddistributor::CmdDistributor::instance(context.getQcrID());
            targets_.replace(place, std::make_shared<Target>(distributor, context.getQvmID()));
        }
    }

    /// Levels are taken after a warm-up. The hosts are spared towards the end, so that they live
    /// long enough for their own leaks to show.
    void play(Seconds duration) {
        stress(duration * 0.1, Victims::HostsAndCallers);
        const Level own(::getpid());
        stress(duration * 0.7, Victims::HostsAndCallers);

        stress(duration * 0.05, Victims::Callers);
        const std::array hosts{Level(hosts_[0].pid()), Level(hosts_[1].pid())};
        stress(duration * 0.15, Victims::Callers);

        own.checkReturn("this process");
        for (const Level& host : hosts) {
            host.checkReturn("a host");
        }
    }

private:
    enum class Victims { Callers, HostsAndCallers };

    static constexpr std::size_t kLongestPeaceInMs = 200;

    void stress(Seconds duration, Victims victims) {
        const auto end = Clock::now() + duration;
        for (const Traffic traffic(targets_, dice_); Clock::now() < end && tally.isClean();) {
            std::this_thread::sleep_for(std::chrono::milliseconds(dice_.below(kLongestPeaceInMs)));
            Host& host = hosts_.at(dice_.below(hosts_.size()));
            if (victims == Victims::HostsAndCallers && !dice_.oneIn(3)) {
                host.killAndRestart(dice_);
            } else {
                host.killACaller(dice_);
            }
        }
        for (std::size_t place = 0; place < Targets::kCount && tally.isClean(); ++place) {
            checkAtRest(*targets_.at(place));
        }
    }

    /// A run that is still on record came after its request had been settled.
    static void checkAtRest(const Target& target) {
        std::string left;
        if (!support::eventually([&] {
                left = target.evaluate(
                    "collectgarbage() io.write(refMetrics(), ' references, ', "
                    "next(runs) or 'no', ' late run')");
                return left == "0 references, no late run";
            })) {
            tally.violation(target.distributor().getExchangeName() + " at rest has " + left);
        }
    }

    Dice dice_;
    std::array<iqm::Context, Targets::kContexts> contexts_{
        iqm::Context(), iqm::Context({.qcrID = QcrID(1), .qvmID = QvmID(2)})};
    Targets targets_;
    std::array<Host, Targets::kHosts> hosts_{Host(targets_, Targets::kContexts),
                                             Host(targets_, Targets::kContexts + 1)};
};

}  // namespace
}  // namespace soak

int main(int argc, char* argv[]) {
    double seconds = 0;
    std::uint64_t seed = std::random_device()();
    const auto read = [](const char* text, auto& number) {
        std::istringstream in(text);
        return in >> number && in.eof();
    };
    if (argc < 2 || argc > 3 || !read(argv[1], seconds) || seconds <= 0 ||
        (argc == 3 && !read(argv[2], seed))) {
        std::cerr << "Usage: soak SECONDS [SEED]\n";
        return 2;
    }

    std::cout << "soak: " << seconds << " s with seed " << seed << std::endl;
    try {
        kxutil::matrixref::detail::refInitMatrixReferences({}, {});
        soak::Run(seed).play(soak::Seconds(seconds));
    } catch (const std::exception& error) {
        soak::tally.violation(error.what());
    }
    soak::tally.print();
    return soak::tally.isClean() ? EXIT_SUCCESS : EXIT_FAILURE;
}
