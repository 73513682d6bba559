#pragma once

/// Boost's archive form of a variant, "which" and then "value", with the check that Boost's own
/// loader lacks: it takes a negative index for the first alternative.

#include <cstddef>
#include <utility>

#include <boost/mp11/algorithm.hpp>

#include "foundation/serialization/DefineArchiveForm.hpp"

namespace kxutil::detail {

/// Reads "which", and calls `load` with the `std::type_identity` of that alternative.
template <class Variant, class Archive, class Load>
void loadAlternative(Archive& archive, Load load) {
    using namespace boost::mp11;
    constexpr int kCount = mp_size<Variant>::value;
    int which = 0;
    foundation::serialization::field(archive, "which", which);
    if (which < 0 || which >= kCount) {
        foundation::serialization::refuse(boost::archive::archive_exception::unsupported_version);
    }
    mp_with_index<kCount>(
        which, [&](auto index) { load(std::type_identity<mp_at<Variant, decltype(index)>>{}); });
}

template <class Archive, class Alternative>
void saveAlternative(Archive& archive, int which, const Alternative& value) {
    foundation::serialization::field(archive, "which", which);
    foundation::serialization::field(archive, "value", value);
}

}  // namespace kxutil::detail
