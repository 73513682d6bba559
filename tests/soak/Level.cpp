#include "soak/Level.hpp"

#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "soak/Soak.hpp"
#include "support/Waiting.hpp"

// From the sanitizers' run-time library, for which GCC installs no header.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();  // NOLINT

namespace soak {
namespace {

constexpr std::size_t kKibibyte = 1024;

// Tables and buffers keep the size of their busiest moment.
constexpr std::size_t kHeapSlack = 2048 * kKibibyte;
constexpr std::size_t kResidentSlack = 16384 * kKibibyte;

std::filesystem::path folderOf(pid_t process) {
    return "/proc/" + std::to_string(process);
}

std::size_t entriesIn(const std::filesystem::path& folder) {
    return std::distance(std::filesystem::directory_iterator(folder), {});
}

/// A connection gets a writer thread with its first backlog, at any time, and keeps it. So writers
/// count only where there are more of them than there can be connections.
std::size_t threadsOf(pid_t process, std::size_t descriptors) {
    std::size_t writers = 0;
    std::size_t others = 0;
    for (const auto& thread : std::filesystem::directory_iterator(folderOf(process) / "task")) {
        std::string name;
        std::ifstream(thread.path() / "comm") >> name;
        ++(name == "kx-writer" ? writers : others);
    }
    return others + writers - std::min(writers, descriptors);
}

std::size_t ownHeap() {
    if constexpr (kSanitized) {
        return __sanitizer_get_current_allocated_bytes();
    }
    const auto heap = ::mallinfo2();
    return heap.uordblks + heap.hblkhd;
}

/// Of another process only the resident size can be seen. A sanitizer's own needs drown that out,
/// so there it counts as nothing, and the leak check at the process's exit stands in.
std::size_t memoryOf(pid_t process) {
    if (process == ::getpid()) {
        return ownHeap();
    }
    std::size_t pages = 0;
    std::size_t residentPages = 0;
    std::ifstream(folderOf(process) / "statm") >> pages >> residentPages;
    return kSanitized ? 0 : residentPages * ::getpagesize();
}

}  // namespace

Level::Level(pid_t process)
    : process_(process),
      descriptors_(entriesIn(folderOf(process) / "fd")),
      threads_(threadsOf(process, descriptors_)),
      memory_(memoryOf(process)) {}

void Level::checkReturn(const std::string& who) const {
    Level now = *this;
    const bool hasReturned = support::eventually([&] { return covers(now = Level(process_)); });
    const std::string course = who + " went from " + describe() + " to " + now.describe();
    if (hasReturned) {
        std::cout << "soak: " << course << std::endl;
    } else {
        tally.violation(course);
    }
}

bool Level::covers(const Level& later) const {
    const std::size_t slack = process_ == ::getpid() ? kHeapSlack : kResidentSlack;
    return later.descriptors_ <= descriptors_ && later.threads_ <= threads_ &&
           later.memory_ <= memory_ + slack;
}

std::string Level::describe() const {
    return std::to_string(descriptors_) + " descriptors, " + std::to_string(threads_) +
           " threads, " + std::to_string(memory_ / kKibibyte) + " KiB";
}

}  // namespace soak
