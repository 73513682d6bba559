#include "context/Breakpoints.hpp"

#include <algorithm>

namespace iqm {

void Breakpoints::breakIn() {
    breakInWanted_ = true;
    inbox_.alert();
}

void Breakpoints::setBreakpoint(const DunMarrow::lxe::LineBreakpoint& breakpoint, bool on) {
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(filesByLine_, [&](const auto& entry) {
            return entry.first == breakpoint.line && entry.second == breakpoint.file;
        });
        if (on) {
            filesByLine_.emplace(breakpoint.line, breakpoint.file);
        }
        hasLines_ = !filesByLine_.empty();
    }
    inbox_.alert();
}

void Breakpoints::clearAllBreakpoints() {
    {
        const std::lock_guard lock(mutex_);
        filesByLine_.clear();
        hasLines_ = false;
        onError_ = false;
    }
    inbox_.alert();
}

bool Breakpoints::hasLine(std::string_view file, int line) const {
    const std::lock_guard lock(mutex_);
    const auto [first, last] = filesByLine_.equal_range(line);
    return std::any_of(first, last, [&](const auto& entry) { return entry.second == file; });
}

}  // namespace iqm
