#pragma once

#include <ostream>
#include <streambuf>
#include <string_view>

#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/Export.hpp"

namespace foundation::core::io {

using ustreambuf = std::basic_streambuf<char16_t>;

/// A UTF-16 stream has no locale facets: insert text, `write` and `flush`, but insert no numbers
/// and no `std::endl`.
using uostream = std::basic_ostream<char16_t>;

/// A narrow buffer that converts what is written to it and passes it on to `target` at once. A
/// character may be split across writes; invalid text becomes U+FFFD. One writer at a time.
///
/// Throws `std::invalid_argument` for a null `target` or an `encoding` other than "UTF-8".
KXUTIL_EXPORT boost::shared_ptr<std::streambuf> make_streambuf_adaptor(
    boost::shared_ptr<ustreambuf> target, std::string_view encoding);

}  // namespace foundation::core::io
