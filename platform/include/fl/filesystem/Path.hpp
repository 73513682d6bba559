#pragma once

#include <string>
#include <string_view>

#include "foundation/Export.hpp"

namespace fl::filesystem {

/// The absolute prefix under which the libraries were loaded, wherever it has been moved to. A
/// build directory is such a prefix too.
KXUTIL_EXPORT std::u16string get_install_path();

namespace detail {

/// `path` with this system's separators; if `normalize`, also without "." and ".." steps and
/// repeated separators.
KXUTIL_EXPORT std::u16string make_native_form(std::u16string_view path, bool normalize);

}  // namespace detail
}  // namespace fl::filesystem
