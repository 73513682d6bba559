/*
 * Checks the order in which message texts are looked up: locations from the environment, then
 * those of the first caller, then the installed catalog. Each key is defined in a different set of
 * places, so the text found tells which source won.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "fl/i18n/MessageCatalog.hpp"
#include "kxutil/events/MessageCatalog.hpp"
#include "support/TemporaryDirectory.hpp"

namespace {

TEST(InitMessageCatalog, EnvironmentThenFirstCallerThenInstallPath) {
    const support::TemporaryDirectory directory;
    const auto location = [&](const std::string& name, const std::string& texts) {
        directory.write(name + "/resources/KORVAN/services.json", texts);
        return directory.path() / name;
    };
    const std::string first = location("first", R"({"A": "first"})");
    // The trailing blank is part of the directory name, so trimming the entries of the list would
    // lose this location.
    const std::string second = location("second ", R"({"A": "second", "B": "second"})");
    const auto caller =
        location("caller", R"({"B": "caller", "MissingRequiredCapability": "caller"})");
    const auto late = location("late", R"({"C": "late"})");
    ::setenv("KORVAN_ADDITIONAL_RESOURCE_LOCATIONS", (";;" + first + ";;" + second + ';').c_str(),
             1);

    kxutil::utils::initMessageCatalog({caller.u16string()});
    // Comes too late to count: key C exists just here, and its lookup below returns the bare
    // identifier.
    kxutil::utils::initMessageCatalog({late.u16string()});

    const auto text = [](const char* key) {
        return fl::i18n::MessageCatalog::getMessage({"KORVAN:services", key});
    };
    EXPECT_EQ(text("A"), u"first");
    EXPECT_EQ(text("B"), u"second");
    EXPECT_EQ(text("MissingRequiredCapability"), u"caller");
    // Neither the environment nor the caller defines this key, so the text has to come from the
    // installation.
    EXPECT_TRUE(text("MissingRequiredCapability_Swing").starts_with(u"This operation needs"));
    EXPECT_EQ(text("C"), u"KORVAN:services:C");
}

}  // namespace
