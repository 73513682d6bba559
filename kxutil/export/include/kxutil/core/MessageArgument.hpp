#pragma once

#include <cstdint>
#include <string>

#include <boost/variant/variant.hpp>

namespace cmddistributor {

/// A typed argument of a catalogue message. The order of the alternatives is part of the archive
/// form.
using MessageArgument =
    boost::variant<std::int8_t, std::uint8_t, std::int16_t, std::uint16_t, std::int32_t,
                   std::uint32_t, std::int64_t, std::uint64_t, float, double, std::u16string>;

}  // namespace cmddistributor
