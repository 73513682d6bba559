/*
 * Checks how a message id is turned into text: which location supplies it, how arguments are
 * filled in, and what is returned when there is no text. The tests write their own catalogues into
 * a temporary directory.
 */
#include "fl/i18n/MessageCatalog.hpp"

#include <gtest/gtest.h>

#include "support/TemporaryDirectory.hpp"

namespace {

using fl::i18n::MessageCatalog;

class MessageCatalogTest : public testing::Test {
protected:
    // Returns the directory above "resources", which is what the catalogue expects as a location.
    // The file written here answers to the name "demo:files".
    std::u16string location(const std::string& name, const std::string& texts) {
        directory_.write(name + "/resources/demo/files.json", texts);
        return (directory_.path() / name).u16string();
    }

    support::TemporaryDirectory directory_;
};

TEST_F(MessageCatalogTest, ShippedTextsNeedNoStart) {
    EXPECT_EQ(
        MessageCatalog::getMessage({"KORVAN:services", "MissingRequiredCapability", {u"A, B"}}),
        u"This operation needs capabilities that are not available here: A, B.");
}

TEST_F(MessageCatalogTest, FirstLocationWithAUsableTextWins) {
    // Unusable locations are passed over, including the one whose JSON is cut off. The choice is
    // made for each key: "Gone" is a number in the first usable file, so its text comes from the
    // second.
    EXPECT_TRUE(MessageCatalog::MessageCatalogInit({
        u"",
        u"/no/such/place",
        location("broken", R"({"Full": "broken")"),
        location("first", R"({"Full": "first", "Gone": 7})"),
        location("second", R"({"Full": "second", "Gone": "fort, \u00fcber"})"),
    }));
    EXPECT_EQ(MessageCatalog::getMessage({"demo:files", "Full"}), u"first");
    EXPECT_EQ(MessageCatalog::getMessage({"demo:files", "Gone"}), u"fort, \u00fcber");
}

TEST_F(MessageCatalogTest, ArgumentsFillTheirHolesOnce) {
    MessageCatalog::MessageCatalogInit({location("only", R"({"Copy": "{1} to {0}, {2} {x} {"})")});
    // The inserted "{1}" and "{0}" are not filled in again. Holes without an argument and a single
    // brace stay as written.
    EXPECT_EQ(MessageCatalog::getMessage({"demo:files", "Copy", {u"{1}", u"{0}"}}),
              u"{0} to {1}, {2} {x} {");
}

TEST_F(MessageCatalogTest, UnknownMessageReadsAsItsId) {
    EXPECT_FALSE(MessageCatalog::MessageCatalogInit({directory_.path().u16string()}));
    EXPECT_EQ(MessageCatalog::getMessage({"demo:files", "Full", {u"a", u"b"}}),
              u"demo:files:Full (a, b)");
}

TEST_F(MessageCatalogTest, CatalogueNameCannotLeaveTheResources) {
    MessageCatalog::MessageCatalogInit({location("only", "{}")});
    // Lies one level above the resources, exactly where "..:secret" would lead if it were used as
    // a path.
    directory_.write("only/secret.json", R"({"Key": "secret"})");
    EXPECT_EQ(MessageCatalog::getMessage({"..:secret", "Key"}), u"..:secret:Key");
}

}  // namespace
