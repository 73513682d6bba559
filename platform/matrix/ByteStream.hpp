#pragma once

/// The byte form that matrix arrays and data arrays share. Numbers are in the machine's order.
///
///     form   = "KXA" version:u8 array
///     array  = class:u8, and then by class:
///                none     nothing
///                plain    shape, the elements
///                cell     shape, an array for each slot
///                struct   shape, count:u64, as many names, an array for each slot
///                opaque   the name of its class, its saved form as an array
///     shape  = traits:u8 count:u64, as many dimensions:u64
///     name   = length:u64, as many bytes

#include <cstdint>
#include <optional>
#include <streambuf>

#include "matrix/Array.hpp"

namespace matrix::detail {

/// The size of the byte form, found without touching the elements. Nothing once it passes `limit`.
std::optional<std::uint64_t> byteFormSize(const ztArray_tag* array, std::uint64_t limit);

void writeByteForm(const ztArray_tag* array, std::streambuf& out);

enum class OpaqueArrays { Accept, Refuse };

/// Reads one byte form of at most `limit` bytes. Memory is filled only as the bytes arrive.
ArrayPtr readByteForm(std::streambuf& in, std::uint64_t limit, OpaqueArrays opaqueArrays);

}  // namespace matrix::detail
