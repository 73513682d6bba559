#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/core/RequestIdAdapter.hpp"
#include "kxutil/events/InputRequester.hpp"

namespace cmddistributor {

/// A request has stopped at a debugger's prompt, or goes on from there. The event never changes, so
/// any thread may read it.
class KXUTIL_EXPORT DebugLoopEvent : public foundation::msg_svc::eventmgr::BaseEvent,
                                     public RequestIdAdapter {
public:
    using Traits = EventTraits<DebugLoopEvent, BaseEvent, "cmddistributor::DebugLoopEvent">;

    enum State : std::int32_t {
        NO_STATE = 0,
        EXITED = 1,
        ENTERED = 2,
    };

    /// On behalf of the request that the calling context is running.
    DebugLoopEvent(State state, kxutil::prompt::InputRequester loop);

    DebugLoopEvent(foundation::msg_svc::exchange::IDType requestId, State state,
                   kxutil::prompt::InputRequester loop);

    State getLoopState() const { return state_; }
    kxutil::prompt::InputRequester getWhichDebugLoop() const { return loop_; }

    /// "EXITED" or "ENTERED", else empty.
    static std::string getLoopStateString(State state);

    BaseEvent* clone() const override;
    std::ostream& fillStream(std::ostream& out) const override;
    bool operator==(const DebugLoopEvent& other) const;

protected:
    DebugLoopEvent();
    explicit DebugLoopEvent(const TypeInformationPtr& typeInformation);
    DebugLoopEvent(const TypeInformationPtr& typeInformation, State state,
                   kxutil::prompt::InputRequester loop);
    DebugLoopEvent(const DebugLoopEvent&) = default;

private:
    KXUTIL_ARCHIVE_FORM()

    State state_;
    kxutil::prompt::InputRequester loop_;
};

}  // namespace cmddistributor

KXUTIL_ARCHIVE_VERSION(cmddistributor::DebugLoopEvent, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::DebugLoopEvent)
