#include <memory>
#include <vector>

#include "fl/filesystem/Path.hpp"
#include "fl/i18n/Text.hpp"
#include "foundation/cppmicroservices/Framework.hpp"
#include "kxutil/events/EventConversion.hpp"
#include "kxutil/events/EventToJsonConverter.hpp"

namespace kxutil::eventmgr::detail {
namespace {

using event_json_converter::EventToJsonConverter;

void startConverterBundleOnce() {
    [[maybe_unused]] static const bool started = [] {
        foundation::cppmicroservices::installAndStart(
            fl::filesystem::detail::make_native_form(u"bin\\win64\\json_event_converter", true));
        return true;
    }();
}

std::shared_ptr<EventToJsonConverter> findConverter(const std::u16string& typeName) {
    startConverterBundleOnce();
    const auto framework = foundation::cppmicroservices::getFramework();
    if (!framework) {
        return nullptr;
    }
    const std::string tag =
        fl::i18n::to_string(foundation::msg_svc::eventmgr::demangleEventForType(typeName));
    const cppmicroservices::LDAPFilter filter(
        cppmicroservices::LDAPProp(event_json_converter::kEventTagProperty) == tag);
    const cppmicroservices::BundleContext context = framework->GetBundleContext();
    const auto references = context.GetServiceReferences<EventToJsonConverter>(filter.ToString());
    return references.empty() ? nullptr
                              : context.GetServiceObjects(references.front()).GetService();
}

}  // namespace

matrix::ArrayPtr convertEventtoJson(const foundation::msg_svc::eventmgr::BaseEvent& event) {
    const auto converter = findConverter(*event.getStaticTags().begin());
    if (!converter) {
        return convertBaseEventToZtArray(event);
    }
    return matrix::create(foundation::json::serialize(converter->convert(event)));
}

}  // namespace kxutil::eventmgr::detail
