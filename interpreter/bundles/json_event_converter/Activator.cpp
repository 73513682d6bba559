/// The bundle of shipped converters, which `convertEventtoJson` starts.

#include <memory>

#include "cppmicroservices/BundleActivator.hpp"
#include "fl/i18n/Text.hpp"
#include "kxutil/events/EventToJsonConverter.hpp"
#include "kxutil/events/PromptEvent.hpp"

namespace event_json_converter {
namespace {

using kxutil::prompt::PromptEvent;

class PromptEventConverter : public EventToJsonConverter {
public:
    foundation::json::Object convert(
        const foundation::msg_svc::eventmgr::BaseEvent& event) override {
        const auto& prompt = dynamic_cast<const PromptEvent&>(event);
        return {{"groupName", prompt.getGroupName()},
                {"isIdle", prompt.isIdle()},
                {"prompt", to_string(prompt.getRequester())}};
    }
};

class Activator : public cppmicroservices::BundleActivator {
public:
    void Start(cppmicroservices::BundleContext context) override {
        context.RegisterService<EventToJsonConverter>(
            std::make_shared<PromptEventConverter>(),
            {{kEventTagProperty, fl::i18n::to_string(PromptEvent::Traits::getTypeName())}});
    }
};

}  // namespace
}  // namespace event_json_converter

CPPMICROSERVICES_EXPORT_BUNDLE_ACTIVATOR(event_json_converter::Activator)
