/*
 * Checks what an event knows about its class: its tags, its place among the classes above it, and
 * the rules for user tags, equality and archives. The tags are what subscriptions and latching go
 * by, so their order and content matter to the event manager.
 */
#include <gmock/gmock.h>

#include "foundation/msg_svc/eventmgr/ShutdownEvent.hpp"
#include "platform/eventmgr/Events.hpp"
#include "support/Archives.hpp"

namespace family {
namespace {

using testing::ThrowsMessage;
using Names = std::vector<std::u16string>;

const std::u16string kBaseName = u"foundation::msg_svc::eventmgr::BaseEvent";

Names namesOf(Tags tags) {
    return {tags.begin(), tags.end()};
}

TEST(Event, TagsFollowTheClassesAboveIt) {
    const Prompt prompt(1, {u"b", u"a", u"b"});
    const TypeInformation& type = prompt.getTypeInformation();
    // The event's own class comes first, then the classes above it up to the base, then the user
    // tags as given, with the repeated "b" kept.
    EXPECT_EQ(type.getAllTags(),
              (Names{u"Prompt", u"Idle", u"Status", kBaseName, u"b", u"a", u"b"}));
    EXPECT_EQ(namesOf(type.getLatchingTags()), (Names{u"Prompt", u"Idle"}));
    EXPECT_TRUE(Busy(1).getTypeInformation().getLatchingTags().empty());
    EXPECT_TRUE(Prompt(1).getTypeInformation().getUserTags().empty());

    // Looks at class names alone, so the user tag "a" does not count as a kind.
    EXPECT_TRUE(prompt.isKindOf(u"Status"));
    EXPECT_FALSE(prompt.isKindOf(u"a"));
    EXPECT_TRUE(type.isSameType(typeid(Prompt)));
    EXPECT_FALSE(type.isSameType(typeid(Idle)));
    // Index 0 is Prompt itself and 3 is the topmost class, so 4 is out of range.
    EXPECT_EQ(type.getTypeNameAt(3), kBaseName);
    EXPECT_THAT([&] { type.getTypeNameAt(4); },
                ThrowsMessage<std::out_of_range>("eventmgr::BaseEvent has no base types."));
    // The type is found again even though the user tag contains a "#".
    EXPECT_EQ(demangleEventForType(mangleEvent(u"Prompt", u"a#b")), u"Prompt");
}

TEST(Event, ClassWithoutUserTagsSharesItsInformationAndTakesOnlyItsOwnNames) {
    const TypeInformationPtr type = makeTypeInformation<Busy>();
    // Busy events without user tags share one object, so a tag added to it would show up in all of
    // them.
    EXPECT_EQ(&Busy(1).getTypeInformation(), type.get());
    const Names tags{u"Status", u"other"};
    // "Status" is already among the names of the class, so nothing has to be added. With "other"
    // in the list the whole call throws and leaves no tags behind.
    EXPECT_EQ(type->addUserTags(tags.begin(), tags.begin() + 1), type);
    EXPECT_THAT([&] { type->addUserTags(tags.begin(), tags.end()); },
                ThrowsMessage<std::logic_error>("cannot add user tags."));
    EXPECT_TRUE(type->getUserTags().empty());
}

TEST(Event, BasePartsCompareByClassAndTagsAndWholeEventsAsTheirClassDoes) {
    // The parameters select the comparison of the base class, which does not see the value:
    // Prompt(1) and Prompt(2) count as the same.
    const auto sameBase = [](const BaseEvent& left, const BaseEvent& right) {
        return left == right;
    };
    EXPECT_TRUE(sameBase(Prompt(1), Prompt(2)));
    EXPECT_FALSE(sameBase(Prompt(1), Prompt(1, {u"a"})));
    EXPECT_FALSE(sameBase(Idle(1), Prompt(1)));

    const TypeInformationPtr type = makeTypeInformation<Idle>();
    // Compares the events as Idle, so here the value counts, and an event that is no Idle cannot
    // be compared at all.
    EXPECT_TRUE(type->eventsEqual(Idle(1), Idle(1)));
    EXPECT_FALSE(type->eventsEqual(Idle(1), Idle(2)));
    EXPECT_THROW(type->eventsEqual(Idle(1), Busy(1)), std::bad_cast);
}

TEST(Event, UserTagsTravelAndLoadingThemLeavesCopiesAlone) {
    // Needed just to hand tagged information to the constructor of ShutdownEvent. The tags are
    // held by the base part, so they stay when the object is copied into a plain ShutdownEvent.
    struct Tagged : ShutdownEvent {
        explicit Tagged(const Names& tags)
            : ShutdownEvent(
                  makeTypeInformation<ShutdownEvent>()->addUserTags(tags.begin(), tags.end())) {}
    };
    const Names tags{u"größe \U0001F600", u""};
    const ShutdownEvent sent = Tagged(tags);
    for (const support::Family family : support::kFamilies) {
        SCOPED_TRACE(family);
        ShutdownEvent loaded = Tagged({u"old"});
        // Made before loading, so it would show if the load changed the old information in place
        // instead of giving the loaded event its own.
        const ShutdownEvent copy = loaded;
        loadInto(family, save(family, sent), loaded);
        EXPECT_EQ(namesOf(loaded.getTypeInformation().getUserTags()), tags);
        EXPECT_EQ(namesOf(copy.getTypeInformation().getUserTags()), Names{u"old"});
    }
}

}  // namespace
}  // namespace family
