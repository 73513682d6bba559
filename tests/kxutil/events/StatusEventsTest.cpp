/// What is particular to each status event. EventClassesTest.cpp has what all events share.

#include <sstream>

#include <boost/make_shared.hpp>
#include <gmock/gmock.h>

#include "foundation/usm/Context.hpp"
#include "kxutil/capabilities/CapabilitiesChanged.hpp"
#include "kxutil/events/ConnectorPortEvent.hpp"
#include "kxutil/events/EventMgr.hpp"
#include "kxutil/events/FlushMessage.hpp"
#include "kxutil/events/IqmInputRequestEvent.hpp"
#include "kxutil/events/IqmPermissionsToRunChangedEvent.hpp"
#include "kxutil/events/PromptEvent.hpp"
#include "kxutil/events/ScopedInputRequestEvent.hpp"
#include "support/Archives.hpp"

namespace {

using namespace kxutil::prompt;
using namespace kxutil::utils;
using foundation::msg_svc::eventmgr::BaseEvent;
using foundation::msg_svc::eventmgr::EventPtr;
using foundation::msg_svc::exchange::IDType;
using support::Family;

std::string textOf(const BaseEvent& event) {
    std::ostringstream out;
    event.fillStream(out);
    return out.str();
}

std::string baseTextOf(const BaseEvent& event) {
    std::ostringstream out;
    event.BaseEvent::fillStream(out);
    return out.str();
}

bool equal(const BaseEvent& left, const BaseEvent& right) {
    return left.getTypeInformation().eventsEqual(left, right);
}

/// Reads `event` back from an archive that says it has another class version. A text archive does
/// not mind items that are left unread at its end.
template <class Event>
boost::shared_ptr<const Event> readAsVersion(const Event& event, char version) {
    std::string archive = support::save(Family::Text, EventPtr(event.clone()));
    const std::string keyAndTracking = boost::serialization::guid<Event>() + std::string(" 1 ");
    archive.at(archive.find(keyAndTracking) + keyAndTracking.size()) = version;
    return boost::dynamic_pointer_cast<const Event>(support::load<EventPtr>(Family::Text, archive));
}

TEST(StatusEvents, EnumeratorsHaveNames) {
    EXPECT_EQ(to_string(InputRequester(-1)), "NO_PROMPT");
    EXPECT_EQ(to_string(InputRequester(6)), "DRAVELIN_DEBUG_PROMPT");
    EXPECT_EQ(to_string(InputRequester(13)), "DRAVELIN_IN_EDITOR_DEBUG_PROMPT");
    for (const int unnamed : {-2, 9, 12, 14}) {
        EXPECT_EQ(to_string(InputRequester(unnamed)), "INVALID_PROMPT");
    }
    using Scoped = ScopedInputRequestEvent;
    EXPECT_EQ(Scoped::convertModeString(Scoped::Mode(0)), "CHANGE");
    EXPECT_EQ(Scoped::convertModeString(Scoped::Mode(1)), "RESTORE");
    EXPECT_EQ(Scoped::convertModeString(Scoped::Mode(2)), "");
}

TEST(StatusEvents, PromptDecidesIdlenessAlsoAfterLoading) {
    for (int value = NO_PROMPT; value <= DRAVELIN_IN_EDITOR_DEBUG_PROMPT + 1; ++value) {
        SCOPED_TRACE(value);
        const bool idle = value != NO_PROMPT && value != BANG_PROMPT;
        const PromptEvent event(InputRequester(value), "g");
        EXPECT_EQ(event.isIdle(), idle);
        EXPECT_EQ(readAsVersion(event, '1')->isIdle(), idle);
    }
}

TEST(StatusEvents, OneGroupOfPromptsCanBeSubscribedTo) {
    const auto manager = kxutil::eventmgr::createLocalEventMgr(kxutil::contextmgr::QvmID(31));
    std::vector<InputRequester> seen;
    const auto connection = manager->subscribe<PromptEvent>(
        {foundation::msg_svc::eventmgr::mangleEvent(u"kxutil::prompt::PromptEvent", u"ours")},
        [&](const PromptEvent& event) { seen.push_back(event.getRequester()); });
    manager->publish(boost::make_shared<PromptEvent>(BASE_PROMPT, ""));
    manager->publish(boost::make_shared<PromptEvent>(DEBUG_PROMPT, "ours"));
    manager->publish(boost::make_shared<PromptEvent>(INPUT_PROMPT, "theirs"));
    EXPECT_THAT(seen, testing::ElementsAre(DEBUG_PROMPT));
}

TEST(StatusEvents, TextForms) {
    const PromptEvent prompt(INPUT_PROMPT, "g");
    EXPECT_EQ(textOf(prompt), baseTextOf(prompt) + "idle=true group=gprompt=2");

    EXPECT_EQ(textOf(IqmPermissionsToRunChangedEvent(true)), " permission to run all : 1\n");

    const ConnectorPortEvent connector("8080", "secret", "https://localhost");
    EXPECT_EQ(textOf(connector), baseTextOf(ConnectorPortEvent()));

    using enum capabilities::Capability;
    const kxutil::capabilities_api::CapabilitiesChanged changed({WebWindow}, {Swing, Debugging},
                                                                {Swing}, {});
    EXPECT_EQ(textOf(changed),
              "qvm: {Swing, Debugging}; client: {Swing}; request: {}\n" + baseTextOf(changed));
}

TEST(StatusEvents, EqualityIgnoresSomeFields) {
    using Scoped = ScopedInputRequestEvent;
    const IDType one(0, 1);
    const IDType two(0, 2);
    EXPECT_FALSE(equal(IdleEvent(true, "a"), IdleEvent(false, "a")));
    EXPECT_FALSE(equal(IdleEvent(true, "a"), IdleEvent(true, "b")));
    EXPECT_FALSE(equal(PromptEvent(BASE_PROMPT, ""), PromptEvent(MORE_PROMPT, "")));
    EXPECT_FALSE(
        equal(IqmPermissionsToRunChangedEvent(true), IqmPermissionsToRunChangedEvent(false)));
    EXPECT_FALSE(equal(IqmInputRequestEvent(BASE_PROMPT), IqmInputRequestEvent(MORE_PROMPT)));
    EXPECT_FALSE(
        equal(Scoped(Scoped::CHANGE, one, BASE_PROMPT), Scoped(Scoped::RESTORE, one, BASE_PROMPT)));

    EXPECT_TRUE(
        equal(Scoped(Scoped::CHANGE, one, BASE_PROMPT), Scoped(Scoped::CHANGE, two, BASE_PROMPT)));
    EXPECT_TRUE(equal(IqmInputRequestEvent(BASE_PROMPT, one, 1),
                      IqmInputRequestEvent(BASE_PROMPT, two, 2)));
    EXPECT_TRUE(equal(ConnectorPortEvent("1", "a", "x"), ConnectorPortEvent()));
}

TEST(StatusEvents, InputRequestOfEachVersionCarriesMore) {
    const IDType request(3, 4);
    const IDType count(0, 9);
    const auto event = [&] {
        foundation::usm::Context context;
        const foundation::usm::ScopedActivation active(context);
        cmddistributor::RequestIdAdapter::setRequestId(request);
        return IqmInputRequestEvent(KEYBOARD_PROMPT, count, 2);
    }();
    const auto fieldsOfVersion = [&](char version) {
        const auto read = readAsVersion(event, version);
        return std::tuple(read->getRequester(), read->getRequestId(), read->getEventCount(),
                          read->getExecutionStackDepth());
    };
    const IDType none = IDType::null();
    EXPECT_EQ(fieldsOfVersion('0'), std::tuple(NO_PROMPT, none, none, 0U));
    EXPECT_EQ(fieldsOfVersion('1'), std::tuple(KEYBOARD_PROMPT, none, none, 0U));
    EXPECT_EQ(fieldsOfVersion('2'), std::tuple(KEYBOARD_PROMPT, request, none, 0U));
    EXPECT_EQ(fieldsOfVersion('3'), std::tuple(KEYBOARD_PROMPT, request, count, 2U));
}

TEST(StatusEvents, OtherVersionsLeaveTheDefaults) {
    using Scoped = ScopedInputRequestEvent;
    for (const char version : {'0', '2'}) {
        SCOPED_TRACE(version);
        EXPECT_EQ(readAsVersion(InputRequestEvent(MORE_PROMPT), version)->getRequester(),
                  NO_PROMPT);
        EXPECT_EQ(readAsVersion(ConnectorPortEvent("1", "key", "url"), version)->getPort(), "");
        EXPECT_FALSE(
            readAsVersion(IqmPermissionsToRunChangedEvent(true), version)->isPermissionToRunAll());

        const auto scoped =
            readAsVersion(Scoped(Scoped::RESTORE, IDType(1, 2), MORE_PROMPT), version);
        EXPECT_EQ(std::tuple(scoped->getRequester(), scoped->getMode(), scoped->getScopeID()),
                  std::tuple(MORE_PROMPT, Scoped::CHANGE, IDType::null()));
    }
}

TEST(SessionFlushMessage, TravelsInEveryArchive) {
    using kxutil::eventmgr::detail::FlushMessage;
    const boost::shared_ptr<const foundation::msg_svc::exchange::Message> message =
        boost::make_shared<FlushMessage>();
    for (const Family family : support::kFamilies) {
        SCOPED_TRACE(family);
        const auto read =
            boost::dynamic_pointer_cast<const FlushMessage>(support::roundTrip(family, message));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->getEmID(), foundation::msg_svc::eventmgr::SessionEmId);
    }
}

}  // namespace
