#include "kxutil/core/ContextRegistry.hpp"

#include <atomic>

#include "foundation/usm/Slot.hpp"

namespace kxutil::contextmgr::ContextRegistry {
namespace {

using foundation::usm::isContextActive;
using foundation::usm::Slot;

constinit std::atomic<QcrID> defaultQcrID;
constinit std::atomic<QvmID> defaultQvmID;

template <class ID>
boost::optional<ID> stored() {
    const ID* id = Slot<ID>::find();
    return id != nullptr ? boost::make_optional(*id) : boost::none;
}

}  // namespace

QcrID getQcrID() {
    return isContextActive() ? Slot<QcrID>::get() : defaultQcrID.load();
}

QvmID getQvmID() {
    return isContextActive() ? Slot<QvmID>::get() : defaultQvmID.load();
}

boost::optional<QcrID> getQcrIDIfQcrActive() {
    return isContextActive() ? stored<QcrID>() : defaultQcrID.load();
}

boost::optional<QvmID> getActiveQvmID() {
    return isContextActive() ? stored<QvmID>() : boost::none;
}

QcrID getEffectiveQcrID(const QcrID& id) {
    return id < BlessedQcrID ? UndefinedQcrID : id;
}

void setIDs(QcrID qcr, QvmID qvm) {
    Slot<QcrID>::set(qcr);
    Slot<QvmID>::set(qvm);
}

void setDefaultIDs(QcrID qcr, QvmID qvm) {
    defaultQcrID = qcr;
    defaultQvmID = qvm;
}

}  // namespace kxutil::contextmgr::ContextRegistry
