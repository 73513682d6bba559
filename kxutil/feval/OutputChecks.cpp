#include "kxutil/feval/OutputChecks.hpp"

#include <stdexcept>

#include <boost/lexical_cast.hpp>

#include "kxutil/requests/PackagedTaskIIP.hpp"

namespace kxutil::cmddistributor::detail {
namespace {

/// With the digits grouped as the global locale says.
std::string decimal(std::uint64_t number) {
    return boost::lexical_cast<std::string>(number);
}

}  // namespace

void verifyMinimumOutputSize(std::uint64_t expected, const std::uint64_t& found) {
    if (found < expected) {
        throw std::runtime_error("feval expected " + decimal(expected) + " outputs, found " +
                                 decimal(found));
    }
}

void verifyZtArrayTypeAndSize(const ztArray_tag* array, const ztArray_tag* typeMatch,
                              const std::type_info& expected, std::uint64_t minimum,
                              std::uint64_t maximum) {
    if (typeMatch == nullptr) {
        throw std::runtime_error("Unexpected ztArray type returned from feval.  Expected " +
                                 ::cmddistributor::detail::demangle(expected) + " but found " +
                                 (array != nullptr ? ztGetClassName(array) : "null") + ".");
    }
    const std::uint64_t count = ztGetNumberOfElements(array);
    if (count < minimum || count > maximum) {
        throw std::runtime_error(
            "Incorrect ztArray size returned from feval.  Expected size >= " + decimal(minimum) +
            " and size <= " + decimal(maximum) + " but size == " + decimal(count) + ".");
    }
}

matrix::ArrayPtr T2Array<IgnoreVariadicReturn>::operator()(
    const IgnoreVariadicReturn& /*ignored*/) const {
    return matrix::detail::do_create_numeric({0, 1}, ztArrayType::Double, ztComplexity::Real);
}

}  // namespace kxutil::cmddistributor::detail
