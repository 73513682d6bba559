/*
 * Checks what events and sink traits keep when they are archived, compared or printed. Values are
 * saved and loaded in several archive families, and older class versions are imitated by editing
 * the saved XML before loading it. Events mostly travel through a pointer to their base class, so
 * the concrete type has to be found again on loading. The printing tests use recording buffers to
 * tell the error stream from the output stream.
 */
#include <sstream>

#include <gmock/gmock.h>

#include "foundation/core/io/Streams.hpp"
#include "kxutil/core/U16StringForm.hpp"
#include "kxutil/io/CommandLineEvents.hpp"
#include "kxutil/io/PrintableErrorEvent.hpp"
#include "kxutil/io/SinkTraits.hpp"
#include "kxutil/io/TextEvents.hpp"
#include "support/Archives.hpp"
#include "support/RecordingSink.hpp"

namespace kxutil::io {
namespace {

using ::cmddistributor::RequestIdAdapter;
using ::cmddistributor::RuntimeException;
using foundation::msg_svc::eventmgr::BaseEvent;
using foundation::msg_svc::exchange::IDType;
using foundation::serialization::base_object;
using foundation::serialization::field;
using support::Family;

constexpr IDType kRequest(0x1, 0xff);

/// A text event as the writers of class version 1 stored it.
struct TextEventVersion1 : TextBaseEvent {
    using TextBaseEvent::TextBaseEvent;

    // The base event and the request identifier are stored here as two separate bases, followed by
    // stream and text. Names and order make up the old layout, so they must stay as they are.
    template <class Archive>
    void serialize(Archive& archive, unsigned /*version*/) {
        field(archive, "TextBaseEvent", base_object<BaseEvent>(*this));
        field(archive, "TextBaseEvent-RequestId", base_object<RequestIdAdapter>(*this));
        StreamTypeEnum stream = getStreamType();
        field(archive, "stream", stream);
        field(archive, "text", getText());
    }
};

template <class Event>
boost::shared_ptr<Event> throughBasePointer(Family family, const Event& event) {
    // Saving through the base pointer makes the archive record the concrete type. The cast gives
    // null if another type comes back.
    const boost::shared_ptr<BaseEvent> base(event.clone());
    return boost::dynamic_pointer_cast<Event>(support::roundTrip(family, base));
}

/// The XML form of `value`, claiming another class version.
template <class T>
std::string withVersion(const T& value, char version) {
    std::string xml = support::save(Family::Xml, value);
    constexpr std::string_view kAttribute = "version=\"";
    // One character of the first version attribute is overwritten, so this serves single-digit
    // versions only.
    xml.at(xml.find(kAttribute) + kAttribute.size()) = version;
    return xml;
}

// The first argument, paging, is written as 1 in the XML below but comes back false from every
// family. The other five return as they were. The two alternating patterns would expose fields
// that were swapped.
TEST(SinkTraits, AllButPagingSurviveAnArchive) {
    for (const Family family : support::kFamilies) {
        SCOPED_TRACE(family);
        EXPECT_EQ(support::roundTrip(family, SinkTraits(true, true, false, true, false, true)),
                  SinkTraits(false, true, false, true, false, true));
    }
    EXPECT_THAT(support::save(Family::Xml, SinkTraits(true, false, true, false, true, false)),
                testing::ContainsRegex("version=\"1\".*<more>1.*<links>0.*<displayformatting>1.*"
                                       "<diary>0.*<echo>1.*<logging>0"));
}

TEST(TextEvents, EveryFieldAndTheClassCountInAComparison) {
    const TextBaseEvent event(kRequest, OUTPUT, u"abc");
    EXPECT_EQ(event, TextBaseEvent(kRequest, OUTPUT, u"abc"));
    EXPECT_NE(event, TextBaseEvent(IDType(), OUTPUT, u"abc"));
    EXPECT_NE(event, TextBaseEvent(kRequest, ERROR, u"abc"));
    EXPECT_NE(event, TextBaseEvent(kRequest, OUTPUT, u"abd"));
    // Same request, stream and text, but a derived class, so the two are unequal.
    EXPECT_NE(event, TextEventVersion1(kRequest, OUTPUT, u"abc"));
}

TEST(TextEvents, TextFormShowsEveryField) {
    // The length counts UTF-16 units: one for "a" and two for the emoji make 3.
    EXPECT_THAT(testing::PrintToString(TextBaseEvent(kRequest, GENERIC_STREAM, u"a😀")),
                testing::EndsWith("\nSTREAMTYPE: 2\nTEXTLEN: 3\nTEXT: a😀\nREQUEST_ID: 0x10xff\n"));
    EXPECT_EQ(SinkTextEvent::getStreamTypeString(GENERIC_STREAM), "GENERIC_STREAM");
    // A value outside the enumeration gives an empty name and no exception.
    EXPECT_EQ(SinkTextEvent::getStreamTypeString(StreamTypeEnum{3}), "");
}

TEST(TextEvents, TheOlderFormStillLoads) {
    const std::string xml = withVersion(TextEventVersion1(kRequest, OUTPUT, u"abc"), '1');
    // The loader is the current class, which must recognise version 1 and read the old layout into
    // an equal event.
    EXPECT_EQ(support::load<TextBaseEvent>(Family::Xml, xml),
              TextBaseEvent(kRequest, OUTPUT, u"abc"));
}

// The archive carries none of the three values: the loaded event equals one with a null request,
// the error stream and no text pointer, even though output and "abc" were saved.
TEST(TextEvents, ACopyForSubscribersTravelsWithoutItsText) {
    const SinkTextEvent event(kRequest, OUTPUT, boost::make_shared<std::u16string>(u"abc"));
    EXPECT_EQ(event.getText(), u"abc");
    EXPECT_EQ(*throughBasePointer(Family::Binary, event),
              SinkTextEvent(IDType::null(), ERROR, SinkTextEvent::TextPtr()));
}

TEST(RemainingCharsEvent, CarriesAnyPromptKindButOnlyInItsOwnVersion) {
    // The kind 9 must come back as the same number.
    const RemainingCharsEvent event(u"abc", prompt::InputRequester{9});
    const auto loaded = throughBasePointer(Family::Text, event);
    EXPECT_EQ(loaded->getRemainingChars(), u"abc");
    EXPECT_EQ(loaded->getPromptKind(), 9);

    std::string xml = support::save(Family::Xml, boost::shared_ptr<BaseEvent>(event.clone()));
    constexpr std::string_view kVersion = "version=\"1\"";
    // The search starts at the class name, so the version changed is the one that follows it and
    // not one belonging to an outer element.
    xml.replace(xml.find(kVersion, xml.find("RemainingCharsEvent")), kVersion.size(),
                "version=\"0\"");
    // The fields of version 1 are cut out up to the closing tag, since the older form doesn't have
    // them. Loading then leaves the text empty and the kind at its default.
    xml.erase(xml.find("<str_"), xml.find("</px>") - xml.find("<str_"));
    const auto old = boost::dynamic_pointer_cast<RemainingCharsEvent>(
        support::load<boost::shared_ptr<BaseEvent>>(Family::Xml, xml));
    EXPECT_EQ(old->getRemainingChars(), u"");
    EXPECT_EQ(old->getPromptKind(), prompt::NO_PROMPT);
}

TEST(PrintableErrorEvent, PrintsItsTextOnTheErrorStreamAlone) {
    support::RecordingBuffer outBuffer;
    support::RecordingBuffer errBuffer;
    foundation::core::io::uostream out(&outBuffer);
    foundation::core::io::uostream err(&errBuffer);
    const PrintableErrorEvent event(RuntimeException(), u"é failed");

    event.printEvent(out, err);
    // An event without text still flushes the error stream, which makes the second of the two
    // flushes. The output stream is neither written nor flushed.
    PrintableErrorEvent().printEvent(out, err);

    EXPECT_EQ(errBuffer.text(), u"é failed");
    EXPECT_EQ(errBuffer.flushes(), 2);
    EXPECT_EQ(outBuffer.text(), u"");
    EXPECT_EQ(outBuffer.flushes(), 0);
    EXPECT_EQ(testing::PrintToString(event), "PrintableErrorEvent: é failed");
}

// Two events with different requests are equal if error and text agree, so equality can't show
// that the request survived. It is therefore checked on its own after the round trip.
TEST(PrintableErrorEvent, TheRequestIdTravelsButIsNotCompared) {
    const RuntimeException error(cmddistributor::EXECUTION_INTERRUPTED, "stopped", "demo:stop");
    const PrintableErrorEvent event(kRequest, error, u"text");
    EXPECT_EQ(throughBasePointer(Family::Binary, event)->getRequestId(), kRequest);
    EXPECT_EQ(event, PrintableErrorEvent(error, u"text"));
    EXPECT_NE(event, PrintableErrorEvent(kRequest, error, u"other"));
    EXPECT_NE(event, PrintableErrorEvent(kRequest, RuntimeException(), u"text"));
}

}  // namespace
}  // namespace kxutil::io
