#pragma once

#include "DunMarrow/lxe/Breakpoints.hpp"
#include "foundation/Export.hpp"

namespace iqm {

/// The service through which the bundle kxutil_deliver_fcns reaches a context. Every process that
/// has a distributor loads that bundle, and this way loads no interpreter with it. Any thread.
class KXUTIL_EXPORT DebugTarget {
public:
    /// The service's property that holds the context's id, in decimal.
    static constexpr const char* kContextProperty = "qcrid";

    virtual ~DebugTarget() = default;

    /// Stops the running command, or else the next one.
    virtual void breakIn() = 0;

    virtual void setBreakpoint(const DunMarrow::lxe::LineBreakpoint& breakpoint, bool on) = 0;
    virtual void setBreakOnError(bool on) = 0;
    virtual void clearAllBreakpoints() = 0;
};

}  // namespace iqm
