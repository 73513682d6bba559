#pragma once

/// The archive form of a JSON value: the index of its alternative, then that alternative. An
/// unknown index throws `boost::archive::archive_exception`; absurd nesting, `std::runtime_error`.

#include "foundation/json/Value.hpp"
#include "foundation/serialization/ArchiveForm.hpp"

KXUTIL_FREE_ARCHIVE_FORM(foundation::json::Value)
