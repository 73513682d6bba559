#pragma once

/// The archive forms of a data array and of the pairs that describe a variable. Include this
/// wherever one of them is archived.
///
/// An array is a "PayLoadLength" and that many bytes from the serialization service; a length of 0
/// loads as a default-constructed array. Without a service, both directions throw
/// `std::runtime_error`. The service's own errors reach the caller, and a failed load leaves its
/// target as it was.

#include <string>
#include <type_traits>
#include <utility>

#include <boost/serialization/nvp.hpp>

#include "foundation/korvandata/Array.hpp"
#include "foundation/serialization/ArchiveForm.hpp"

KXUTIL_FREE_ARCHIVE_FORM(::foundation::korvandata::Array)

namespace boost::serialization {

/// A variable's status, of either `VariableStatus` enumeration, and its value.
template <class Archive, class Status>
requires std::is_enum_v<Status>
void serialize(Archive& archive, std::pair<Status, ::foundation::korvandata::Array>& info,
               unsigned /*version*/) {
    archive.operator&(make_nvp("status", info.first));
    archive.operator&(make_nvp("value", info.second));
}

/// A variable's name, with the pair above.
template <class Archive, class Status>
requires std::is_enum_v<Status>
void serialize(Archive& archive,
               std::pair<std::string, std::pair<Status, ::foundation::korvandata::Array>>& variable,
               unsigned /*version*/) {
    archive.operator&(make_nvp("Name", variable.first));
    archive.operator&(make_nvp("Info", variable.second));
}

}  // namespace boost::serialization
