#pragma once

/// A data array as "PayLoadLength" and a block of bytes: what the archive form of one array and
/// that of a list of them have in common. The serialization service is called once for each array,
/// with a stream that it may seek in and measure. Binary archives take a large array's elements
/// straight from its memory and give them straight to the memory of the array that is read.

#include <cstdint>
#include <optional>

#include "foundation/korvandata/Array.hpp"
#include "korvandata/SerializationService.hpp"

namespace kxutil::core {

using DataArrayService = ::korvandata::boost_serialization::KORVANDataArraySerializationService;

/// Never null: throws `std::runtime_error` if the process has no service.
std::shared_ptr<DataArrayService> requireDataArrayService();

/// Returns the length written. If the service refuses the array, its exception is passed on and
/// nothing has been written; any later failure is an `archive_exception`.
template <class OutputArchive>
std::uint64_t savePayload(OutputArchive& archive, DataArrayService& service,
                          const foundation::korvandata::Array& array);

/// Nothing for a length of 0.
template <class InputArchive>
std::optional<foundation::korvandata::Array> loadPayload(InputArchive& archive,
                                                         DataArrayService& service);

}  // namespace kxutil::core
