#include "kxutil/io/RichCommandWindowFeature.hpp"

#include <stdexcept>

#include "foundation/core/util/Immortal.hpp"
#include "foundation/feature/Feature.hpp"

namespace kxutil::io {
namespace {

using foundation::feature::Feature;

/// Requests in flight were built for the flag's present value, so it has to stay.
boost::signals2::connection refuseChanges(const Feature& feature) {
    return feature.addCallback([&feature, fixedValue = feature.get()](int newValue) {
        if (newValue != fixedValue) {
            throw std::logic_error("the feature " + feature.getName() +
                                   " cannot be changed once it is in use");
        }
    });
}

}  // namespace

bool isRichCommandWindowFeatureEnabled() {
    static foundation::core::util::Immortal<Feature> feature("RichCommandWindow");
    // Not immortal: the flag outlives this library, and must not call into it once it is unloaded.
    static const boost::signals2::scoped_connection watch(refuseChanges(*feature));
    return feature->get() != 0;
}

}  // namespace kxutil::io
