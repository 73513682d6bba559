/*
 * Checks that a Slot keeps one value per active Context, plus one for code that runs outside any
 * context, and that values can still reach their context while they are being dropped.
 */
#include <optional>
#include <thread>

#include <gmock/gmock.h>

#include "foundation/core/util/ScopeGuard.hpp"
#include "foundation/usm/Slot.hpp"

namespace {

using namespace foundation::usm;
using foundation::core::util::scope_guard;

TEST(ContextStorage, EachContextHasItsOwnValuesAndOtherThreadsShareOneMore) {
    struct Name {};
    using Number = Slot<int, Name>;
    Context outer;
    Context inner;
    EXPECT_EQ(Number::find(), nullptr);
    Number::set(1);
    {
        const ScopedActivation inOuter(outer);
        EXPECT_THROW(Number::get(), std::logic_error);
        EXPECT_EQ(Number::findOrCreate(2), 2);
        {
            const ScopedActivation inInner(inner);
            EXPECT_EQ(Number::findOrCreate(3), 3);
        }
        // The outer context already holds 2, so the offered 4 is not used, and the inner 3 has
        // gone out of view.
        EXPECT_EQ(Number::findOrCreate(4), 2);
        // An activation holds for its own thread. The new thread therefore sees the 1 that was set
        // before any context was active.
        std::thread([] { EXPECT_EQ(Number::get(), 1); }).join();
    }
    EXPECT_FALSE(isContextActive());
}

TEST(ContextStorage, DroppedValuesMayStillUseTheirContext) {
    struct Name {};
    using Label = Slot<std::string, Name>;
    using Guard = Slot<std::unique_ptr<scope_guard>>;
    std::vector<std::string> seen;
    const auto note = [&] { seen.push_back(Label::get()); };

    std::optional<Context> context(std::in_place);
    {
        const ScopedActivation active(*context);
        Label::set("replaced");
        Guard::set(std::make_unique<scope_guard>(note));
        // Drops the first guard, whose note reads "replaced". The second guard runs when the
        // context ends and has to find Label still there.
        Guard::set(std::make_unique<scope_guard>(note));
        Label::set("ended");
    }
    context.reset();
    EXPECT_THAT(seen, testing::ElementsAre("replaced", "ended"));
}

}  // namespace
