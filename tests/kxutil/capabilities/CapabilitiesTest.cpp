/*
 * Checks how the capability sets of the process, the client and the request are stored, combined,
 * published, reported as errors and archived. What is in force is the intersection of the three
 * sets, which belong to the active usm context. The fixture therefore activates a fresh context
 * for each test, so that no sets are carried over. The race test uses no context on purpose, and
 * the archive test needs none.
 */
#include "kxutil/capabilities/Capabilities.hpp"

#include <array>
#include <thread>
#include <vector>

#include <boost/exception_ptr.hpp>
#include <gmock/gmock.h>

#include "foundation/usm/Context.hpp"
#include "kxutil/capabilities/CapabilitiesChanged.hpp"
#include "kxutil/capabilities/CapabilityListForm.hpp"
#include "kxutil/capabilities/UnsupportedCapability.hpp"
#include "kxutil/events/EventMgr.hpp"
#include "support/Archives.hpp"

namespace capabilities {

// Has to be in the namespace of CapabilityList, where googletest finds it by argument-dependent
// lookup. Failures then show names instead of raw bytes.
void PrintTo(const CapabilityList& list, std::ostream* out) {
    *out << list.toString();
}

}  // namespace capabilities

namespace {

using namespace kxutil::capabilities_api;
using namespace kxutil::capabilities_api::management;
using namespace KORVAN::services;
using capabilities::Capability;
using capabilities::CapabilityList;
using enum capabilities::Capability;
using testing::ElementsAre;
using testing::HasSubstr;

constexpr CapabilityList kAll = ~CapabilityList();

CapabilityList allBut(CapabilityList missing) {
    return ~missing;
}

class CapabilitiesTest : public testing::Test {
protected:
    foundation::usm::Context context_;
    // Declared after the context, so it is destroyed first and the context is no longer active
    // when it goes.
    foundation::usm::ScopedActivation active_{context_};
};

TEST_F(CapabilitiesTest, WhatIsInForceIsInAllThreeSetsOfTheOwnContext) {
    EXPECT_EQ(fetchQVMCapabilities(), kAll);
    // The complement of the empty list holds just the seven defined capabilities, with no spare
    // bits set.
    EXPECT_EQ(getCurrentCapabilities().getEnabledCapabilitySequence().size(), 7U);

    setQVMCapabilities(allBut({Swing}));
    // Both calls return the set that they replace, which is still the full one here.
    EXPECT_EQ(fetchAndStoreClientCapabilities(allBut({WebWindow})), kAll);
    EXPECT_EQ(fetchAndStoreCapabilities(allBut({Debugging})), kAll);
    EXPECT_EQ(fetchQVMCapabilities(), allBut({Swing}));
    EXPECT_EQ(fetchClientCapabilities(), allBut({WebWindow}));
    EXPECT_EQ(getCurrentCapabilities(), allBut({Swing, WebWindow, Debugging}));
    // LocalClient is in force and Debugging is not, so only Debugging is left over.
    EXPECT_EQ(getUnsatisfiedCapabilities({LocalClient, Debugging}), CapabilityList{Debugging});
    {
        // Another context starts with full sets, whatever the outer one has stored.
        foundation::usm::Context other;
        const foundation::usm::ScopedActivation active(other);
        EXPECT_EQ(getCurrentCapabilities(), kAll);
    }

    // Storing the process's set also resets the other two. Otherwise the client's set would still
    // hold back WebWindow, and the request's Debugging.
    setQVMCapabilities({WebWindow, Debugging});
    EXPECT_EQ(getCurrentCapabilities(), (CapabilityList{WebWindow, Debugging}));
}

TEST_F(CapabilitiesTest, OneInteractiveCapabilityIsEnough) {
    setQVMCapabilities({ModalDialogs});
    EXPECT_TRUE(meta::hasInteractiveCapabilities());
    // Everything else is still available, so these two are the only ones that count as
    // interactive.
    setQVMCapabilities(allBut({InteractiveCommandLine, ModalDialogs}));
    EXPECT_FALSE(meta::hasInteractiveCapabilities());
}

TEST_F(CapabilitiesTest, ChangesArePublishedOnceStored) {
    using Sets = std::array<CapabilityList, 4>;  // previous, qvm, client, request
    std::vector<Sets> published;
    const auto manager = kxutil::eventmgr::createLocalEventMgr(kxutil::contextmgr::QvmID(21));
    kxutil::eventmgr::setActiveEventMgr(manager);
    const auto connection =
        manager->subscribe<CapabilitiesChanged>([&](const CapabilitiesChanged& event) {
            // Reading the sets from within the handler shows that they were stored before the
            // event went out.
            EXPECT_EQ(event.getCapabilities(), getCurrentCapabilities());
            published.push_back({event.getPreviousCapabilities(), event.getQvmCapabilities(),
                                 event.getClientCapabilities(), event.getRequestCapabilities()});
        });
    const CapabilityList qvm{Swing, WebWindow, Debugging};
    const CapabilityList client{Swing, Debugging, LocalClient};
    const CapabilityList request{Debugging};

    setQVMCapabilities(qvm);
    fetchAndStoreClientCapabilities(client);
    fetchAndStoreCapabilities(request);
    // Storing an equal set again publishes nothing, so the six calls here give four events.
    EXPECT_EQ(fetchAndStoreClientCapabilities(client), client);
    EXPECT_EQ(fetchAndStoreCapabilities(request), request);
    // The process's set is the same as before, but the call resets the client's and the request's,
    // so it does publish.
    setQVMCapabilities(qvm);

    // In the third event the previous set is {Swing, Debugging}, the part that `qvm` and `client`
    // share. Both events from setQVMCapabilities() give the full set as the previous one, even the
    // last, before which only Debugging was in force.
    EXPECT_THAT(published,
                ElementsAre(Sets{kAll, qvm, kAll, kAll}, Sets{qvm, qvm, client, kAll},
                            Sets{qvm & client, qvm, client, request}, Sets{kAll, qvm, kAll, kAll}));
}

TEST(Capabilities, ThreadsOutsideAnyContextMayRace) {
    constexpr int kRounds = 2000;
    const std::jthread host([] {
        for (int i = 0; i < kRounds; ++i) {
            // Switches between a set without Swing and one without WebWindow. Debugging is in
            // both, so the other thread must never miss it, not even in the middle of a change.
            setQVMCapabilities(allBut({i % 2 == 0 ? Swing : WebWindow}));
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_NO_THROW(requireCapabilities({Debugging}));
    }
}

template <class Tag>
void expectOwnError(Capability capability) {
    // Only `capability` is missing, so requiring all of them must fail because of this one. An
    // error of any other type is not caught below and fails the test.
    setQVMCapabilities(allBut({capability}));
    try {
        requireCapabilities(kAll);
        ADD_FAILURE() << toString(capability) << " was not missed";
    } catch (const MissingCapability<Tag>& error) {
        EXPECT_EQ(error.GetID(), "KORVAN:services:MissingRequiredCapability");
        // The ID is the same for all, while the message key ends in the name, as in
        // MissingRequiredCapability_Swing.
        EXPECT_EQ(error.GetMsgID().getKey(), "MissingRequiredCapability_" + toString(capability));
        EXPECT_THAT(static_cast<const std::exception&>(error).what(),
                    testing::StartsWith("This operation needs "));
    }
}

TEST_F(CapabilitiesTest, EachMissingCapabilityHasItsOwnTypeAndSentence) {
    expectOwnError<MissingRequiredCapability_InteractiveCommandLine>(InteractiveCommandLine);
    expectOwnError<MissingRequiredCapability_Swing>(Swing);
    expectOwnError<MissingRequiredCapability_ComplexSwing>(ComplexSwing);
    expectOwnError<MissingRequiredCapability_LocalClient>(LocalClient);
    expectOwnError<MissingRequiredCapability_WebWindow>(WebWindow);
    expectOwnError<MissingRequiredCapability_ModalDialogs>(ModalDialogs);
    expectOwnError<MissingRequiredCapability_Debugging>(Debugging);
}

TEST_F(CapabilitiesTest, ErrorNamesTheLowestMissingOneAndCarriesTheSets) {
    const CapabilityList available{LocalClient, WebWindow};
    const CapabilityList required{Debugging, LocalClient, Swing};
    setQVMCapabilities(available);
    // An empty requirement is met by any set.
    requireCapabilities({});
    requireCapabilities({LocalClient});

    boost::exception_ptr carried;
    try {
        requireCapabilities(required);
        FAIL();
    } catch (const UnsupportedCapability& error) {
        EXPECT_EQ(error.getAvailableCapabilities(), available);
        EXPECT_EQ(error.getRequiredCapabilities(), required);
        // Of the three required, LocalClient is available, which leaves Swing and Debugging. Swing
        // is the lower of the two and decides the type of the error, although Debugging was listed
        // first.
        EXPECT_EQ(error.getUnsatisfiedCapabilities(), (CapabilityList{Swing, Debugging}));
        // The error is caught here by its base type, but the carried one must still be rethrown as
        // the type for Swing.
        carried = boost::current_exception();
    }
    EXPECT_THROW(boost::rethrow_exception(carried),
                 MissingCapability<MissingRequiredCapability_Swing>);
}

TEST(CapabilityListForm, IsTheNamesInAscendingOrder) {
    for (const support::Family family : support::kFamilies) {
        for (const CapabilityList list :
             {CapabilityList(), CapabilityList{Debugging, Swing}, kAll}) {
            EXPECT_EQ(support::roundTrip(family, list), list) << family;
        }
    }
    // Listed with Debugging first, but saved with Swing first: the order in the archive is that of
    // the values.
    std::string xml = support::save(support::Family::Xml, CapabilityList{Debugging, Swing});
    EXPECT_THAT(
        xml, testing::ContainsRegex("<capabilityList.*<item>Swing</item>.*<item>Debugging</item>"));

    // Replaces only the first letter, which makes the unknown name "Xwing". Loading must refuse it
    // rather than skip it.
    xml.replace(xml.find("Swing"), 1, "X");
    EXPECT_THAT([&] { support::load<CapabilityList>(support::Family::Xml, xml); },
                testing::ThrowsMessage<std::out_of_range>(HasSubstr("invalid bitset position")));
}

}  // namespace
