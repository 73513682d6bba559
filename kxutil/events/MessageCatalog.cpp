#include "kxutil/events/MessageCatalog.hpp"

#include <boost/algorithm/string/split.hpp>
#include <boost/thread/once.hpp>

#include "fl/filesystem/Path.hpp"
#include "fl/i18n/MessageCatalog.hpp"
#include "fl/i18n/Text.hpp"

namespace kxutil::utils {
namespace {

std::vector<std::u16string> locationsFromEnvironment() {
    const std::u16string list = fl::i18n::getenv("KORVAN_ADDITIONAL_RESOURCE_LOCATIONS");
    std::vector<std::u16string> locations;
    boost::algorithm::split(locations, list, [](char16_t unit) { return unit == u';'; });
    std::erase(locations, std::u16string());
    return locations;
}

}  // namespace

void initMessageCatalog(const std::vector<std::u16string>& locations) {
    static boost::once_flag once = BOOST_ONCE_INIT;
    boost::call_once(once, [&] {
        std::vector<std::u16string> all = locationsFromEnvironment();
        all.insert(all.end(), locations.begin(), locations.end());
        all.push_back(fl::filesystem::get_install_path());
        fl::i18n::MessageCatalog::MessageCatalogInit(all);
    });
}

}  // namespace kxutil::utils
