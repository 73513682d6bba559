// Usage: kxbench [PREFIX]
// Prints each figure whose name begins with PREFIX, as "name value unit".

#include <exception>
#include <iomanip>
#include <iostream>
#include <string_view>

#include "Floors.hpp"
#include "Workloads.hpp"

namespace {

struct Figure {
    std::string_view name;
    double (*measure)();
    std::string_view unit;
};

// The floors come first, because they fork, and the library starts threads.
constexpr Figure kFigures[] = {
    {"floor.socket.round_trip", bench::socketRoundTrip, "us"},
    {"floor.thread.round_trip", bench::threadRoundTrip, "us"},
    {"floor.socket.bulk", bench::socketBulk, "MiB/s"},
    {"kxutil.local.round_trip", bench::localRoundTrip, "us"},
    {"kxutil.remote.round_trip", bench::remoteRoundTrip, "us"},
    {"kxutil.remote.pipelined", bench::remotePipelined, "requests/s"},
    {"kxutil.remote.output", bench::remoteOutput, "lines/s"},
    {"kxutil.remote.workspace_get", bench::remoteWorkspaceGet, "us"},
    {"kxutil.remote.bulk", bench::remoteBulk, "MiB/s"},
    {"kxutil.remote.bulk_peak_memory", bench::remoteBulkPeakMemory, "MiB"},
    {"kxutil.scale.deep_queue", bench::deepQueueRatio, "ratio"},
};

}  // namespace

int main(int argc, char** argv) {
    const std::string_view prefix = argc > 1 ? argv[1] : "";
    std::cout << std::fixed << std::setprecision(2);
    bool found = false;
    for (const auto& [name, measure, unit] : kFigures) {
        if (!name.starts_with(prefix)) {
            continue;
        }
        found = true;
        try {
            const double value = measure();
            std::cout << name << ' ' << value << ' ' << unit << std::endl;
        } catch (const std::exception& error) {
            std::cerr << "kxbench: " << name << ": " << error.what() << '\n';
            return 1;
        }
    }
    if (!found) {
        std::cerr << "kxbench: no figure's name begins with '" << prefix << "'\n";
        return 2;
    }
}
