#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "context/DebugTarget.hpp"
#include "queue/Inbox.hpp"

namespace iqm {

/// Where the commands of one context are to stop. Any thread may call.
class Breakpoints final : public DebugTarget {
public:
    explicit Breakpoints(Inbox& inbox) : inbox_(inbox) {}

    void breakIn() override;
    void setBreakpoint(const DunMarrow::lxe::LineBreakpoint& breakpoint, bool on) override;
    void setBreakOnError(bool on) override { onError_ = on; }
    void clearAllBreakpoints() override;

    bool isBreakInWanted() const { return breakInWanted_; }
    void forgetBreakIn() { breakInWanted_ = false; }

    bool hasLines() const { return hasLines_; }
    bool hasLine(std::string_view file, int line) const;
    bool breaksOnError() const { return onError_; }

private:
    Inbox& inbox_;
    std::atomic<bool> breakInWanted_ = false;
    std::atomic<bool> onError_ = false;

    mutable std::mutex mutex_;
    std::multimap<int, std::string> filesByLine_;
    std::atomic<bool> hasLines_ = false;  // written under the mutex
};

}  // namespace iqm
