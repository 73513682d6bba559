#pragma once

/// The archive form of UTF-16 text. Binary, text and XML archives carry its code units unchecked;
/// polymorphic archives carry UTF-8, so the two forms do not mix. A failed load leaves the target
/// unchanged.

#include <string>

#include "foundation/serialization/ArchiveForm.hpp"

KXUTIL_FREE_ARCHIVE_FORM(std::u16string)
