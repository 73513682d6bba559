#pragma once

/// The archive form of a `boost::variant`, for a value that is not kept in one: it is saved from
/// where it is, without a copy.

#include <forward_list>
#include <type_traits>
#include <variant>

#include <boost/serialization/tracking.hpp>
#include <boost/variant/get.hpp>
#include <boost/variant/variant.hpp>

#include "core/VariantForm.hpp"

namespace kxutil::feval {

template <class Variant>
class ArchivedVariant;

template <class... Alternatives>
class ArchivedVariant<boost::variant<Alternatives...>> {
public:
    using Variant = boost::variant<Alternatives...>;

    template <class Archive, class Alternative>
    static void save(Archive& archive, const char* name, const Alternative& value) {
        // A variant is tracked by its address. One on the stack would be taken for the one that
        // stood there before, and saved as a reference to it; so the archive keeps them all.
        static char key;
        auto& saved = archive.template get_helper<std::forward_list<ArchivedVariant>>(&key);
        ArchivedVariant& variant = saved.emplace_front();
        variant.source_ = &value;
        foundation::serialization::field(archive, name, variant);
    }

    /// Reads into a `target` that is fresh.
    template <class Archive>
    static void load(Archive& archive, const char* name, Variant& target) {
        ArchivedVariant variant;
        variant.target_ = &target;
        foundation::serialization::field(archive, name, variant);
    }

    template <class Archive>
    void serialize(Archive& archive, unsigned /*version*/) {
        if constexpr (foundation::serialization::isLoading<Archive>) {
            detail::loadAlternative<Variant>(archive, [&]<class T>(std::type_identity<T>) {
                *target_ = T();
                foundation::serialization::field(archive, "value", boost::get<T>(*target_));
            });
        } else {
            const auto which = static_cast<int>(source_.index());
            std::visit([&](const auto* value) { detail::saveAlternative(archive, which, *value); },
                       source_);
        }
    }

private:
    std::variant<const Alternatives*...> source_;
    Variant* target_ = nullptr;
};

}  // namespace kxutil::feval

template <class Variant>
struct boost::serialization::tracking_level<kxutil::feval::ArchivedVariant<Variant>>
    : boost::mpl::int_<track_always> {};
