/*
 * Turns a value into a string and back, with the archive class chosen at run time by `Family`.
 * `save` and `loadInto` map the family to a class, and `detail::transfer` opens it on a string
 * stream and moves one item. The string doesn't tell its family, so the caller must load with the
 * one that saved.
 */
#pragma once

/// Sends values through the five archive families: the wire's, and Boost's four.
///
///     for (const Family family : kFamilies) {
///         SCOPED_TRACE(family);
///         EXPECT_EQ(roundTrip(family, value), value);
///     }

#include <array>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

#include <boost/archive/polymorphic_text_iarchive.hpp>
#include <boost/archive/polymorphic_text_oarchive.hpp>
#include <boost/serialization/shared_ptr.hpp>

#include "foundation/serialization/DefineArchiveForm.hpp"

namespace support {

// The values index `kNames` below. A new family needs a name at the same place there, an entry in
// `kFamilies`, and a case in both switches.
enum class Family { Binary, Text, Xml, Polymorphic, Wire };

inline constexpr std::array kFamilies{Family::Binary, Family::Text, Family::Xml,
                                      Family::Polymorphic, Family::Wire};

inline std::ostream& operator<<(std::ostream& out, Family family) {
    constexpr std::array kNames{"binary", "text", "XML", "polymorphic", "wire"};
    return out << kNames.at(static_cast<std::size_t>(family));
}

namespace detail {

// Serves both directions: `Archive` decides whether `value` is written or read. The archive is a
// local, so it is finished and destroyed before `save` takes the string.
template <class Archive, class Stream, class T>
void transfer(Stream& stream, T& value) {
    using foundation::serialization::WireIArchive;
    using foundation::serialization::WireOArchive;
    if constexpr (std::is_same_v<Archive, WireIArchive> || std::is_same_v<Archive, WireOArchive>) {
        Archive archive(*stream.rdbuf());  // which never has a header
        foundation::serialization::field(archive, "root", value);
    } else {
        // Reader and writer must both pass this flag, or the reader would take a header for data
        // or miss one.
        Archive archive(stream, boost::archive::no_header);
        foundation::serialization::field(archive, "root", value);
    }
}

}  // namespace detail

/// An archive without a header, whose one item is named "root".
template <class T>
std::string save(Family family, const T& value) {
    using namespace boost::archive;
    std::ostringstream out;
    switch (family) {
        case Family::Binary: detail::transfer<binary_oarchive>(out, value); break;
        case Family::Text: detail::transfer<text_oarchive>(out, value); break;
        case Family::Xml: detail::transfer<xml_oarchive>(out, value); break;
        case Family::Polymorphic: detail::transfer<polymorphic_text_oarchive>(out, value); break;
        case Family::Wire:
            detail::transfer<foundation::serialization::WireOArchive>(out, value);
            break;
    }
    // On an rvalue, `str` can move the text out instead of copying it.
    return std::move(out).str();
}

// Fills an object that the caller made, so it also serves types that `load` can't
// default-construct.
template <class T>
void loadInto(Family family, const std::string& archive, T& target) {
    using namespace boost::archive;
    std::istringstream in(archive);
    switch (family) {
        case Family::Binary: detail::transfer<binary_iarchive>(in, target); break;
        case Family::Text: detail::transfer<text_iarchive>(in, target); break;
        case Family::Xml: detail::transfer<xml_iarchive>(in, target); break;
        case Family::Polymorphic: detail::transfer<polymorphic_text_iarchive>(in, target); break;
        case Family::Wire:
            detail::transfer<foundation::serialization::WireIArchive>(in, target);
            break;
    }
}

template <class T>
T load(Family family, const std::string& archive) {
    // The braces zero plain numbers, so `value` is never read uninitialized.
    T value{};
    loadInto(family, archive, value);
    return value;
}

/// A `boost::shared_ptr` to a base class travels as its dynamic class.
template <class T>
T roundTrip(Family family, const T& value) {
    return load<T>(family, save(family, value));
}

}  // namespace support
