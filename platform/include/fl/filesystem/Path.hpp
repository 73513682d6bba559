#pragma once

#include <string>
#include <string_view>

#include "foundation/Export.hpp"

namespace fl::filesystem {

/// The absolute path of the package's own folder: `kxutil` beside the libraries that were loaded,
/// so `lib/kxutil` under the prefix, wherever that has been moved to. The bundles and the message
/// texts lie under it, in a build directory as in an installed package.
KXUTIL_EXPORT std::u16string get_install_path();

namespace detail {

/// `path` with this system's separators; if `normalize`, also without "." and ".." steps and
/// repeated separators.
KXUTIL_EXPORT std::u16string make_native_form(std::u16string_view path, bool normalize);

}  // namespace detail
}  // namespace fl::filesystem
