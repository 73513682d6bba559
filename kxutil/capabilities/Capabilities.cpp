/*
 * Keeps three sets of capabilities, and what is in force is their intersection. Each set starts
 * full, so one that was not set restricts nothing. The setters change a set in the record and then
 * publish the change to the active event manager, if there is one.
 */
#include "kxutil/capabilities/Capabilities.hpp"

#include <atomic>

#include <boost/make_shared.hpp>

#include "foundation/usm/Slot.hpp"
#include "kxutil/capabilities/CapabilitiesChanged.hpp"
#include "kxutil/events/EventMgr.hpp"

namespace kxutil::capabilities_api {
namespace {

using capabilities::Capability;
using capabilities::CapabilityList;

constexpr CapabilityList kFullSet = ~CapabilityList();

/// The sets are atomic, and a record is changed in place and never replaced, because all the
/// threads outside any context share one.
struct QvmCapabilities {
    using Set = std::atomic<CapabilityList>;

    // If `qvm` holds A and B, `client` B and C, and `request` is full, only B is in force.
    CapabilityList current() const { return qvm.load() & client.load() & request.load(); }

    Set qvm = kFullSet;
    Set client = kFullSet;
    Set request = kFullSet;
};

using Record = foundation::usm::Slot<QvmCapabilities>;

void publishChange(CapabilityList previous, const QvmCapabilities& record) {
    if (const auto manager = eventmgr::getActiveEventMgr()) {
        (*manager)->publish(
            boost::make_shared<CapabilitiesChanged>(previous, record.qvm.load(),
                                                    record.client.load(), record.request.load()),
            foundation::msg_svc::eventmgr::PublishMode::Notification);
    }
}

// Returns the former value of the one set, with which a caller can restore it, while the event
// carries the former intersection. It is published whenever the set changes, even if the
// intersection stays the same.
CapabilityList fetchAndStore(QvmCapabilities::Set QvmCapabilities::*set, CapabilityList value) {
    QvmCapabilities& record = Record::findOrCreate();
    const CapabilityList previous = record.current();
    const CapabilityList replaced = (record.*set).exchange(value);
    if (replaced != value) {
        publishChange(previous, record);
    }
    return replaced;
}

}  // namespace

CapabilityList getCurrentCapabilities() {
    return Record::findOrCreate().current();
}

CapabilityList getUnsatisfiedCapabilities(const CapabilityList& required) {
    // With A and B required and only B in force, A is left. An empty requirement is answered
    // without touching the record.
    return required.empty() ? required : required & ~getCurrentCapabilities();
}

void management::setQVMCapabilities(CapabilityList qvm) {
    QvmCapabilities& record = Record::findOrCreate();
    record.qvm = qvm;
    // New `qvm` capabilities lift the restrictions of the other two sets, and the event names the
    // full set as the previous one, whatever was in force.
    record.client = kFullSet;
    record.request = kFullSet;
    publishChange(kFullSet, record);
}

CapabilityList management::fetchAndStoreCapabilities(CapabilityList request) {
    return fetchAndStore(&QvmCapabilities::request, request);
}

CapabilityList management::fetchAndStoreClientCapabilities(CapabilityList client) {
    return fetchAndStore(&QvmCapabilities::client, client);
}

CapabilityList management::fetchClientCapabilities() {
    return Record::findOrCreate().client;
}

CapabilityList management::fetchQVMCapabilities() {
    // Does not create a record; without one the answer is what a fresh record would hold.
    const QvmCapabilities* record = Record::find();
    return record != nullptr ? record->qvm.load() : kFullSet;
}

CapabilityList meta::getInteractiveCapabilities() {
    return {Capability::InteractiveCommandLine, Capability::ModalDialogs};
}

bool meta::hasInteractiveCapabilities() {
    // One of the two is enough.
    return !(getCurrentCapabilities() & getInteractiveCapabilities()).empty();
}

}  // namespace kxutil::capabilities_api
