#include "fl/filesystem/Path.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <filesystem>

#include "fl/i18n/Text.hpp"
#include "foundation/core/diag/Diagnostics.hpp"
#include "foundation/core/util/Immortal.hpp"

namespace fl::filesystem {
namespace {

std::u16string findInstallPath() {
    Dl_info library{};
    const bool found = ::dladdr(reinterpret_cast<void*>(&findInstallPath), &library) != 0;
    KXUTIL_ASSERT(found);
    const auto directory = std::filesystem::canonical(library.dli_fname).parent_path();
    // A library copied without its folder still loads; it then finds no bundles and no texts.
    return i18n::to_ustring(
        std::filesystem::weakly_canonical(directory / KXUTIL_LIBRARIES_TO_INSTALL_PATH).native());
}

// Found on load: the loader's name for us may be relative to a working directory that changes.
foundation::core::util::Immortal<std::u16string> installPath(findInstallPath());

}  // namespace

std::u16string get_install_path() {
    return *installPath;
}

std::u16string detail::make_native_form(std::u16string_view path, bool normalize) {
    std::u16string native(path);
    std::ranges::replace(native, u'\\', u'/');
    if (!normalize) {
        return native;
    }
    return i18n::to_ustring(
        std::filesystem::path(i18n::to_string(native)).lexically_normal().native());
}

}  // namespace fl::filesystem
