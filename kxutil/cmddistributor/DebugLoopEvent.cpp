#include "kxutil/cmddistributor/DebugLoopEvent.hpp"

#include <ostream>
#include <typeinfo>

#include "foundation/serialization/DefineArchiveForm.hpp"

namespace cmddistributor {

using namespace foundation::serialization;
using kxutil::prompt::InputRequester;

DebugLoopEvent::DebugLoopEvent() : DebugLoopEvent(makeTypeInformation<DebugLoopEvent>()) {}

DebugLoopEvent::DebugLoopEvent(const TypeInformationPtr& typeInformation)
    : DebugLoopEvent(typeInformation, NO_STATE, kxutil::prompt::NO_PROMPT) {}

DebugLoopEvent::DebugLoopEvent(State state, InputRequester loop)
    : DebugLoopEvent(makeTypeInformation<DebugLoopEvent>(), state, loop) {}

DebugLoopEvent::DebugLoopEvent(const TypeInformationPtr& typeInformation, State state,
                               InputRequester loop)
    : BaseEvent(typeInformation), state_(state), loop_(loop) {}

DebugLoopEvent::DebugLoopEvent(IDType requestId, State state, InputRequester loop)
    : BaseEvent(makeTypeInformation<DebugLoopEvent>()),
      RequestIdAdapter(requestId),
      state_(state),
      loop_(loop) {}

std::string DebugLoopEvent::getLoopStateString(State state) {
    switch (state) {
        case EXITED: return "EXITED";
        case ENTERED: return "ENTERED";
        default: return {};
    }
}

foundation::msg_svc::eventmgr::BaseEvent* DebugLoopEvent::clone() const {
    return new DebugLoopEvent(*this);
}

std::ostream& DebugLoopEvent::fillStream(std::ostream& out) const {
    return BaseEvent::fillStream(out) << "state " << state_ << "\nrequestId: " << getRequestId()
                                      << "\nloop " << loop_ << std::endl;
}

bool DebugLoopEvent::operator==(const DebugLoopEvent& other) const {
    return typeid(*this) == typeid(other) && state_ == other.state_ && loop_ == other.loop_ &&
           getRequestId() == other.getRequestId() && BaseEvent::operator==(other);
}

template <class Archive>
void DebugLoopEvent::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "DebugLoopEvent", base_object<BaseEvent>(*this));
    field(archive, "DebugLoopEvent_RequestIdAdapter", base_object<RequestIdAdapter>(*this));
    field(archive, "state", state_);
    field(archive, "loop", loop_);
}
KXUTIL_DEFINE_ARCHIVE_FORM(DebugLoopEvent)

}  // namespace cmddistributor

KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::DebugLoopEvent)
