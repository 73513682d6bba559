// Fails unless the bundles and the catalogue are found where the package now is.

#include <iostream>

#include "foundation/cppmicroservices/Framework.hpp"
#include "kxutil/capabilities/Capabilities.hpp"
#include "kxutil/capabilities/UnsupportedCapability.hpp"

int main() {
    for (const auto* bundle :
         {u"bin/win64/json_event_converter", u"bin/win64/kxutil_deliver_fcns"}) {
        if (foundation::cppmicroservices::installAndStart(bundle).empty()) {
            return 1;
        }
    }
    try {
        kxutil::capabilities_api::management::setQVMCapabilities({});
        kxutil::capabilities_api::requireCapabilities({capabilities::Capability::Debugging});
    } catch (const std::exception& error) {
        std::cout << error.what() << '\n';
    }
}
