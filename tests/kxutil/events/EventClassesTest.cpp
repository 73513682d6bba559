/// What peers and stored archives rely on, for every event class of events/, capabilities/ and io/.

#include <functional>
#include <sstream>
#include <typeinfo>

#include <boost/make_shared.hpp>
#include <gmock/gmock.h>

#include "fl/i18n/Text.hpp"
#include "kxutil/capabilities/CapabilitiesChanged.hpp"
#include "kxutil/events/ConnectorPortEvent.hpp"
#include "kxutil/events/IqmInputRequestEvent.hpp"
#include "kxutil/events/IqmPermissionsToRunChangedEvent.hpp"
#include "kxutil/events/PreShutdownEvent.hpp"
#include "kxutil/events/PromptEvent.hpp"
#include "kxutil/events/QVMShutdownEvent.hpp"
#include "kxutil/events/ReturnedFromNestedPromptEvent.hpp"
#include "kxutil/events/ScopedInputRequestEvent.hpp"
#include "kxutil/io/CommandLineEvents.hpp"
#include "kxutil/io/PrintableErrorEvent.hpp"
#include "kxutil/io/StructuredOutput.hpp"
#include "kxutil/io/TextEvents.hpp"
#include "support/Archives.hpp"
#include "support/XmlForm.hpp"

namespace demo {

/// Stands in for its abstract base, whose type information and archive form it keeps.
class Figure : public kxutil::io::StructuredOutputEvent {
public:
    // The default argument also makes the class default-constructible, which Boost's standard way
    // of loading an object through a pointer needs.
    explicit Figure(kxutil::io::FallbackStreamType fallback = {})
        : StructuredOutputEvent(fallback) {
        // Figure has no serialize of its own, so nothing here calls base_object, which would
        // otherwise tell Boost how the two classes relate. Without this registration an archive
        // could not convert between a Figure and a pointer to its base.
        boost::serialization::void_cast_register<Figure, StructuredOutputEvent>();
    }

    // The caller owns the new object. The copy has to be a Figure again, because expectCopyOf
    // compares the dynamic types.
    Figure* clone() const override { return new Figure(*this); }

private:
    // This text is no part of the archive form: the items expected for demo::Figure are its base
    // element, streamType and id.
    std::u16string renderText() const override { return u"a figure"; }
};

}  // namespace demo

// The library leaves the serializers of these two to whoever sends them.
KXUTIL_ARCHIVE_KEY(demo::Figure)
KXUTIL_REGISTER_ARCHIVE_CLASS(demo::Figure)
KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::capabilities_api::CapabilitiesChanged)

namespace {

using namespace kxutil::io;
using namespace kxutil::prompt;
using namespace kxutil::utils;
using capabilities::CapabilityList;
using foundation::msg_svc::eventmgr::EventPtr;
using foundation::msg_svc::eventmgr::Tags;
using foundation::msg_svc::exchange::IDType;
using support::Family;
using support::itemsOf;
using support::xmlOf;
using Texts = std::vector<std::string>;

// One row of the table that the tests below walk through. Designated initializers must follow the
// order of these members, and a row names just the values that differ from the defaults.
struct EventClass {
    // Builds a new, equal event on each call, so a test can hold two of them side by side.
    std::function<EventPtr()> make;
    // Ordered from the class itself to its bases. The tests read the front name as their trace
    // label, so the list must not be empty.
    Texts typeNames;  ///< without that of `BaseEvent`
    // Bases count too: PromptEvent has 2, while its base IdleEvent has 1.
    std::size_t latchingTags = 0;
    // False also means that all events of the class share one type information object, which
    // HaveTheirTags checks by address.
    bool acceptsUserTags = true;
    // Kept apart from the type name because the two can differ: the type name
    // iqm::IqmInputRequestEvent goes with the key kxutil::utils::IqmInputRequestEvent.
    std::string key = {};  ///< empty for a class without an archive form
    // The class version that the archive records. It is compared exactly, so raising it in a class
    // means changing its row as well.
    unsigned version = 1;
    // Compared as a whole list, so order and repetition count. IqmInputRequestEvent, for instance,
    // has two elements of the same name in a row.
    Texts items = {};  ///< the XML elements, with "=value" for those that hold no others
};

// The arguments come in by value, so a string literal arrives as a pointer to static storage and
// stays valid for as long as the function is kept.
template <class Event, class... Arguments>
std::function<EventPtr()> maker(Arguments... arguments) {
    // The captures are copies and, in a lambda that is not mutable, constant. No call can move
    // them out, and a later call builds the same event again.
    return [=] { return boost::make_shared<Event>(arguments...); };
}

// A new event class needs a row here to be covered by the three tests that loop over the table.
// Giving a key to a class that had none moves it from the expected failure to the full archive
// checks.
std::vector<EventClass> eventClasses() {
    using enum capabilities::Capability;
    // Each maker that takes the id keeps its own copy, so the returned rows do not depend on this
    // local.
    const IDType id(1, 2);
    return {
        {.make = maker<kxutil::capabilities_api::CapabilitiesChanged>(
             CapabilityList(), CapabilityList{Swing}, CapabilityList{Debugging},
             CapabilityList{WebWindow}),
         .typeNames = {"::kxutil::capabilities_api::CapabilitiesChanged"},
         .latchingTags = 1,
         .acceptsUserTags = false,
         .key = "kxutil::capabilities_api::CapabilitiesChanged",
         .version = 0,
         .items = {"BaseEvent", "qvm", "client", "request"}},
        {.make = maker<kxutil::eventmgr::QVMShutdownEvent>(),
         .typeNames = {"kxutil::eventmgr::QVMShutdownEvent",
                       "foundation::msg_svc::eventmgr::ShutdownEvent"},
         .key = "kxutil::eventmgr::QVMShutdownEvent",
         .items = {"ShutdownEvent"}},
        {.make = maker<kxutil::qvmshutdown::PreShutdownEvent>(),
         .typeNames = {"kxutil::qvmshutdown::PreShutdownEvent"},
         .acceptsUserTags = false},
        {.make = maker<ConnectorPortEvent>("8080", "k", "u"),
         .typeNames = {"kxutil::utils::ConnectorPortEvent"},
         .latchingTags = 1,
         .acceptsUserTags = false,
         .key = "kxutil::utils::ConnectorPortEvent",
         .items = {"ConnectorPortEvent", "port=8080", "apikey=k", "baseurl=u"}},
        {.make = maker<IdleEvent>(false, "g"),
         .typeNames = {"kxutil::prompt::IdleEvent"},
         .latchingTags = 1,
         .key = "kxutil::prompt::IdleEvent",
         .items = {"BaseEvent", "isIdle=0", "groupName=g"}},
        {.make = maker<PromptEvent>(MORE_PROMPT, "g"),
         .typeNames = {"kxutil::prompt::PromptEvent", "kxutil::prompt::IdleEvent"},
         .latchingTags = 2,
         .key = "kxutil::prompt::PromptEvent",
         .items = {"BaseEvent", "prompt=8"}},
        {.make = maker<InputRequestEvent>(INPUT_PROMPT),
         .typeNames = {"services::prompt::InputRequestEvent"},
         .key = "kxutil::utils::InputRequestEvent",
         .items = {"InputRequestEvent", "requester=2"}},
        {.make = maker<IqmInputRequestEvent>(INPUT_PROMPT, id, 4U),
         .typeNames = {"iqm::IqmInputRequestEvent", "services::prompt::InputRequestEvent"},
         .key = "kxutil::utils::IqmInputRequestEvent",
         .version = 3,
         .items = {"IqmInputRequestEvent", "IqmInputRequestEvent", "executionStackDepth=4",
                   "eventCount"}},
        {.make = maker<ScopedInputRequestEvent>(ScopedInputRequestEvent::RESTORE, id, INPUT_PROMPT),
         .typeNames = {"kxutil::utils::ScopedInputRequestEvent",
                       "services::prompt::InputRequestEvent"},
         .key = "kxutil::utils::ScopedInputRequestEvent",
         .items = {"InputRequestEvent", "mode=1", "scopeId"}},
        {.make = maker<IqmPermissionsToRunChangedEvent>(true),
         .typeNames = {"kxutil::utils::IqmPermissionsToRunChangedEvent"},
         .latchingTags = 1,
         .key = "kxutil::utils::IqmPermissionsToRunChangedEvent",
         .items = {"IqmPermissionsToRunChangedEvent", "allowedToRunAll=1"}},
        {.make = maker<ReturnedFromNestedPromptEvent>(),
         .typeNames = {"kxutil::utils::ReturnedFromNestedPromptEvent"}},
        {.make = maker<CLCEvent>(),
         .typeNames = {"services::io::CLCEvent"},
         .key = "kxutil::io::CLCEvent",
         .items = {"CLCEvent"}},
        {.make = maker<HomeEvent>(),
         .typeNames = {"services::io::HomeEvent"},
         .key = "kxutil::io::HomeEvent",
         .items = {"HomeEvent"}},
        {.make = maker<UncaughtInterruptEvent>(),
         .typeNames = {"kxutil::io::UncaughtInterruptEvent"},
         .acceptsUserTags = false},
        {.make = maker<PrintableErrorEvent>(
             id,
             cmddistributor::RuntimeException(kxutil::cmddistributor::EXECUTION_FAILED, "no luck"),
             u"text"),
         .typeNames = {"kxutil::io::PrintableErrorEvent"},
         .acceptsUserTags = false,
         .key = "kxutil::io::PrintableErrorEvent",
         .items = {"BaseEvent", "RequestIdAdapter", "exception", "printableText"}},
        {.make = maker<RemainingCharsEvent>(u"rest", InputRequester(9)),
         .typeNames = {"kxutil::io::RemainingCharsEvent"},
         .acceptsUserTags = false,
         .key = "kxutil::io::RemainingCharsEvent",
         .items = {"KeyPressEvent", "str_", "pkind_=9"}},
        // Its text does not travel, so only one without any comes back equal.
        {.make = maker<SinkTextEvent>(StreamTypeEnum::ERROR, std::u16string()),
         .typeNames = {"kxutil::io::SinkTextEvent"},
         .key = "kxutil::io::SinkTextEvent",
         .version = 2,
         .items = {"BaseEvent"}},
        {.make = maker<TextBaseEvent>(id, StreamTypeEnum::OUTPUT, u"text"),
         .typeNames = {"kxutil::io::TextBaseEvent"},
         .key = "kxutil::io::TextBaseEvent",
         .version = 2,
         .items = {"TextBaseEvent", "TextBaseEvent-TextBase"}},
        {.make = maker<demo::Figure>(FallbackStreamType::NONE),
         .typeNames = {"kxutil::io::StructuredOutputEvent"},
         .key = "demo::Figure",
         .version = 0,
         .items = {"StructuredOutputEvent", "streamType=2", "id"}},
    };
}

// Narrow strings compare directly with the names in the table and stay readable in a failure
// message. The order of the tags is kept, since callers compare whole lists.
Texts narrow(Tags tags) {
    Texts texts;
    for (const std::u16string& tag : tags) {
        texts.push_back(fl::i18n::to_string(tag));
    }
    return texts;
}

// Checks a clone or a loaded event against its source. It returns void because the ASSERT macro
// below leaves the function with a plain return.
void expectCopyOf(const EventPtr& event, const EventPtr& copy) {
    // A null copy ends this function before it is dereferenced, but the calling test goes on with
    // its next row.
    ASSERT_TRUE(copy);
    // Through a reference to a polymorphic class, typeid gives the dynamic type. A copy cut down
    // to one of its bases would therefore fail the comparison.
    const auto& original = *event;
    const auto& copied = *copy;
    EXPECT_EQ(typeid(copied), typeid(original));
    EXPECT_EQ(copy->getTypeInformation().getAllTags(), event->getTypeInformation().getAllTags());
    // Comes after the type check because eventsEqual does not return false for an object of
    // another class but throws std::bad_cast, as the next but one test shows.
    EXPECT_TRUE(event->getTypeInformation().eventsEqual(original, copied));
}

// Checks per class what subscribers can match on, and that a clone carries the same tags and
// content.
TEST(EventClasses, HaveTheirTags) {
    for (const EventClass& row : eventClasses()) {
        SCOPED_TRACE(row.typeNames.front());
        const EventPtr event = row.make();
        // For a class that accepts user tags this object belongs to the one event, so `event` has
        // to stay alive while the reference is in use.
        const auto& information = event->getTypeInformation();
        Texts names = row.typeNames;
        // The rows leave this name out, and it comes last because it is the root. PromptEvent thus
        // expects three names: its own, IdleEvent and BaseEvent.
        names.emplace_back("foundation::msg_svc::eventmgr::BaseEvent");
        EXPECT_EQ(narrow(information.getStaticTags()), names);
        EXPECT_EQ(information.getLatchingTags().size(), row.latchingTags);
        EXPECT_EQ(information.acceptsUserTags(), row.acceptsUserTags);

        // The second event is a temporary that lives until the end of this statement. Both objects
        // exist when the addresses are compared, so a reused address cannot pass for sharing.
        const bool shared = &row.make()->getTypeInformation() == &information;
        // User tags are stored in the type information itself. Events that accept them need one
        // each, or a tag added to one event would show up on others.
        EXPECT_EQ(shared, !row.acceptsUserTags);
        // This flag does not say that an archive form exists: ReturnedFromNestedPromptEvent and
        // UncaughtInterruptEvent have no key in the table and still report true.
        EXPECT_EQ(event->canBeSerialized(),
                  names.front() != "kxutil::qvmshutdown::PreShutdownEvent");
        // clone() returns a raw pointer, and the EventPtr takes ownership of it.
        expectCopyOf(event, EventPtr(event->clone()));
    }
}

// A type information object answers for the exact class it was made for, and not for a base of it.
TEST(EventClasses, TypeInformationIsThatOfOneClassAlone) {
    using testing::StrEq;
    using testing::ThrowsMessage;
    const ScopedInputRequestEvent scoped(ScopedInputRequestEvent::CHANGE, IDType::null(),
                                         BASE_PROMPT);
    const auto& information = scoped.getTypeInformation();
    EXPECT_TRUE(information.isSameType(typeid(ScopedInputRequestEvent)));
    // The base appears among the type names of the scoped event, yet it does not count as the same
    // type.
    EXPECT_FALSE(information.isSameType(typeid(InputRequestEvent)));
    // The second argument is a plain base object, so the cast to the derived class fails and the
    // exception reaches the caller.
    EXPECT_THROW(information.eventsEqual(scoped, InputRequestEvent(BASE_PROMPT)), std::bad_cast);
    // Names sit at the indexes 0 to 2: the class, InputRequestEvent and BaseEvent. Index 3 asks
    // for a base of the root.
    EXPECT_THAT([&] { information.getTypeNameAt(3); },
                ThrowsMessage<std::out_of_range>(StrEq("eventmgr::BaseEvent has no base types.")));

    const auto shared = foundation::msg_svc::eventmgr::makeTypeInformation<ConnectorPortEvent>();
    // The first tag is the class's own static tag, and the second is one it does not have.
    const std::vector<std::u16string> tags{u"kxutil::utils::ConnectorPortEvent", u"another"};
    // A range that holds nothing but the static tag is accepted even though the class takes no
    // user tags, because it adds nothing new.
    shared->addUserTags(tags.begin(), tags.begin() + 1);
    EXPECT_THAT([&] { shared->addUserTags(tags.begin(), tags.end()); },
                ThrowsMessage<std::logic_error>(StrEq("cannot add user tags.")));
    // Neither call leaves a trace: the static tag is not stored again, and the refused range is
    // not stored in part.
    EXPECT_TRUE(shared->getUserTags().empty());
}

// Saves one event per row as XML and compares the key, the class version and the element list with
// the row.
TEST(EventClasses, HaveTheirArchiveForms) {
    for (const EventClass& row : eventClasses()) {
        SCOPED_TRACE(row.typeNames.front());
        if (row.key.empty()) {
            // Without an exported key Boost cannot identify the class behind the base pointer, so
            // saving throws instead of writing a partial form.
            EXPECT_THROW(xmlOf(row.make()), boost::archive::archive_exception);
            continue;
        }
        const auto object = xmlOf(row.make());
        EXPECT_EQ(object.get<std::string>("<xmlattr>.class_name"), row.key);
        EXPECT_EQ(object.get<unsigned>("<xmlattr>.version"), row.version);
        EXPECT_EQ(itemsOf(object), row.items);
    }
    // This class is abstract and cannot have a row of its own, so its key is read directly. The
    // characters are compared, not the pointers.
    EXPECT_STREQ(boost::serialization::guid<StructuredOutputEvent>(),
                 "kxutil::io::StructuredOutputEvent");
}

// Sends each class that has a key through each archive family and compares what comes back with
// the source.
TEST(EventClasses, TravelThroughABasePointer) {
    for (const EventClass& row : eventClasses()) {
        if (row.key.empty()) {
            continue;
        }
        const EventPtr event = row.make();
        for (const Family family : support::kFamilies) {
            SCOPED_TRACE(testing::Message() << row.key << ", " << family);
            // A clone makes the trip, so the comparison below uses an original that no archive has
            // handled.
            const EventPtr copy = support::roundTrip(family, EventPtr(event->clone()));
            expectCopyOf(event, copy);
            // This compares the fields that equality ignores, too.
            EXPECT_EQ(support::save(Family::Xml, copy), support::save(Family::Xml, event));
        }
    }
}

}  // namespace
