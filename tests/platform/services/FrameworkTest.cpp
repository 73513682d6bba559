#include "foundation/cppmicroservices/Framework.hpp"

#include <filesystem>
#include <future>

#include <gmock/gmock.h>

#include "Greeter.hpp"
#include "support/TemporaryDirectory.hpp"

namespace {

using cppmicroservices::LDAPFilter;
using cppmicroservices::LDAPProp;
using foundation::cppmicroservices::installAndStart;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::ThrowsMessage;

constexpr const char16_t* kGreeterBundle = u"test_bundles/greeter_bundle";

cppmicroservices::BundleContext context() {
    return foundation::cppmicroservices::getFramework()->GetBundleContext();
}

auto offer(const std::string& greeting, const std::string& language) {
    return context().RegisterService(std::make_shared<Greeter>(greeting), {{"language", language}});
}

std::vector<std::string> greetings(const std::string& filter = {}) {
    std::vector<std::string> found;
    for (const auto& reference : context().GetServiceReferences<Greeter>(filter)) {
        found.push_back(context().GetService(reference)->greeting);
    }
    return found;
}

TEST(Services, AreFoundByInterfaceAndFilterUntilUnregistered) {
    auto hello = offer("hello", "en");
    offer("hallo", "de");
    offer("hi", "en");
    context().RegisterService(std::make_shared<Obstacle>(), {{"language", "en"}});
    EXPECT_THAT(greetings(), ElementsAre("hello", "hallo", "hi"));
    EXPECT_THAT(greetings("(language=en)"), ElementsAre("hello", "hi"));
    EXPECT_THAT(greetings("(dialect=en)"), IsEmpty());

    const auto reference = context().GetServiceReferences<Greeter>().front();
    hello.Unregister();
    hello.Unregister();
    EXPECT_THAT(greetings(), ElementsAre("hallo", "hi"));
    EXPECT_EQ(context().GetService(reference), nullptr);
}

TEST(Services, FilterValueMatchesLiterally) {
    const std::vector<std::string> values{"en",  "*",  "e*",  "en)(language=en",
                                          "a=b", "\\", "\\*", ""};
    for (const std::string& value : values) {
        offer(value, value);
    }
    for (const std::string& value : values) {
        EXPECT_THAT(greetings(LDAPProp("language") == value), ElementsAre(value));
    }
}

TEST(Services, OtherFilterExpressionsAreRefused) {
    for (const char* text :
         {"a=b", "(", "()", "(=b)", "(a)", "(a=*)", "(|(a=b)(a=c))", "(a=b\\)"}) {
        EXPECT_THROW(LDAPFilter{text}, std::invalid_argument) << text;
    }
}

TEST(Bundles, RacingInstallationsStartABundleOnce) {
    const auto install = [] { return installAndStart(kGreeterBundle).at(0).GetBundleId(); };
    auto other = std::async(std::launch::async, install);
    const long id = install();
    EXPECT_EQ(other.get(), id);
    EXPECT_THAT(greetings(), ElementsAre("from the bundle"));
}

TEST(Bundles, WorkingDirectoryPlaysNoPart) {
    const support::TemporaryDirectory directory;
    directory.write("planted.so", "not a library");
    std::filesystem::current_path(directory.path());
    EXPECT_THAT(installAndStart(u"planted"), IsEmpty());
    EXPECT_EQ(installAndStart(kGreeterBundle).size(), 1U);
}

TEST(Bundles, BrokenFileThrowsWithTheLoadersReason) {
    const support::TemporaryDirectory directory;
    directory.write("broken.so", "not a library");
    EXPECT_THAT([&] { installAndStart((directory.path() / "broken").u16string()); },
                ThrowsMessage<std::runtime_error>(HasSubstr("broken.so: file too short")));
}

TEST(Bundles, FailedStartLeavesNoServiceAndCanBeRepeated) {
    auto obstacle = context().RegisterService(std::make_shared<Obstacle>());
    EXPECT_THROW(installAndStart(kGreeterBundle), std::domain_error);
    EXPECT_THAT(greetings(), IsEmpty());

    obstacle.Unregister();
    installAndStart(kGreeterBundle);
    EXPECT_THAT(greetings(), ElementsAre("from the bundle"));
}

}  // namespace
