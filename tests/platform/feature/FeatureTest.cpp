#include "foundation/feature/Feature.hpp"

#include <stdexcept>
#include <vector>

#include <gmock/gmock.h>

namespace {

using foundation::feature::Feature;
using foundation::feature::management::process::set;

TEST(Feature, HandlesOfOneNameShareAValueAndSeeItsChanges) {
    const Feature early("Shared");
    std::vector<int> changes;
    const boost::signals2::scoped_connection watch =
        early.addCallback([&](int value) { changes.push_back(value); });
    EXPECT_EQ(early.get(), 0);

    set("Shared", 2);
    set("Shared", 2);
    set("Another", 5);
    EXPECT_EQ(early.get(), 2);
    EXPECT_EQ(Feature("Shared").get(), 2);
    EXPECT_THAT(changes, testing::ElementsAre(2));
}

TEST(Feature, CallbackCanRefuseAChange) {
    const Feature fixed("Fixed");
    fixed.addCallback([](int) { throw std::logic_error("too late"); });
    EXPECT_THROW(set("Fixed", 1), std::logic_error);
    EXPECT_EQ(fixed.get(), 0);
}

}  // namespace
