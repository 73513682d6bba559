/*
 * Gives JSON values their archive form. A value is handled through its variant: saving passes on
 * the index of the active alternative with its content, and loading builds the alternative it is
 * told of inside the variant. Undefined and Null have no content to write.
 */
#include "kxutil/core/JsonForm.hpp"

#include <boost/serialization/map.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/vector.hpp>

#include "core/VariantForm.hpp"
#include "foundation/core/util/NestingGuard.hpp"

namespace json = foundation::json;
using foundation::serialization::field;

BOOST_CLASS_TRACKING(json::Value::Variant, boost::serialization::track_always)

namespace boost::serialization {

template <class Archive>
void serialize(Archive& /*archive*/, json::Undefined& /*value*/, unsigned /*version*/) {}

template <class Archive>
void serialize(Archive& /*archive*/, json::Null& /*value*/, unsigned /*version*/) {}

template <class Archive>
void serialize(Archive& archive, json::Value::Variant& variant, unsigned /*version*/) {
    // Loading emplaces an empty T first and reads into it there, so the object is filled at its
    // final address.
    if constexpr (foundation::serialization::isLoading<Archive>) {
        kxutil::detail::loadAlternative<json::Value::Variant>(
            archive,
            [&]<class T>(std::type_identity<T>) { field(archive, "value", variant.emplace<T>()); });
    } else {
        const auto which = static_cast<int>(variant.index());
        std::visit(
            [&](const auto& value) { kxutil::detail::saveAlternative(archive, which, value); },
            variant);
    }
}

}  // namespace boost::serialization

namespace {

template <class Archive>
void serializeValue(Archive& archive, json::Value& value) {
    // The guard lives across the field call, so values nested in this one are handled while it is
    // still held.
    const foundation::core::util::NestingGuard guard("JSON values");
    field(archive, "value", value.variant());
}

}  // namespace

KXUTIL_DEFINE_FREE_ARCHIVE_FORM(json::Value, serializeValue)
