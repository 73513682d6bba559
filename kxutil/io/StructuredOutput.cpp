/*
 * Decides where structured output events go, by tag. StructuredOutputCallbacks maps tags to
 * callbacks under a mutex and runs the first one that matches an event. The routing functions keep
 * a separate table from tags to ids in a shared slot, and ScopedStructuredOutputRedirection
 * changes one entry of it for its own lifetime.
 */
#include "kxutil/io/StructuredOutput.hpp"

#include <utility>

#include "foundation/usm/Slot.hpp"

namespace kxutil::io {

StructuredOutputCallbacks::StructuredOutputCallbacks(const StructuredOutputCallbacks& other)
    : callbacks_(other.get()) {}

// Leaves the other object with an empty map, still usable.
StructuredOutputCallbacks::StructuredOutputCallbacks(StructuredOutputCallbacks&& other) noexcept
    : callbacks_(other.exchange({})) {}

// The assignments hold one lock at a time, so two opposite ones cannot deadlock.
StructuredOutputCallbacks& StructuredOutputCallbacks::operator=(
    const StructuredOutputCallbacks& other) {
    if (this != &other) {
        exchange(other.get());
    }
    return *this;
}

StructuredOutputCallbacks& StructuredOutputCallbacks::operator=(
    StructuredOutputCallbacks&& other) noexcept {
    if (this != &other) {
        exchange(other.exchange({}));
    }
    return *this;
}

StructuredOutputCallbacks::CallbackMap StructuredOutputCallbacks::exchange(
    CallbackMap callbacks) noexcept {
    // The old map is returned rather than destroyed here, so its callbacks end after the lock is
    // released.
    const std::lock_guard lock(mutex_);
    return std::exchange(callbacks_, std::move(callbacks));
}

void StructuredOutputCallbacks::set(std::u16string eventType, Callback callback) {
    const std::lock_guard lock(mutex_);
    callbacks_[std::move(eventType)].swap(callback);  // the old one ends after the lock
}

StructuredOutputCallbacks::CallbackMap StructuredOutputCallbacks::get() const {
    const std::lock_guard lock(mutex_);
    return callbacks_;
}

std::unordered_set<std::u16string> StructuredOutputCallbacks::getEventTags() const {
    std::unordered_set<std::u16string> tags;
    const std::lock_guard lock(mutex_);
    for (const auto& [tag, callback] : callbacks_) {
        tags.insert(tag);
    }
    return tags;
}

// The event's tag order decides: with tags A, B and callbacks for both, only A's runs. False means
// that no tag had a callback.
bool StructuredOutputCallbacks::execute(const StructuredOutputEvent& event) const {
    std::unique_lock lock(mutex_);
    for (const std::u16string& tag : event.getStaticTags()) {
        if (const auto found = callbacks_.find(tag); found != callbacks_.end()) {
            // The copy keeps the callback alive once the lock is gone, so it may replace or remove
            // its own entry while it runs.
            const Callback callback = found->second;
            lock.unlock();
            callback(event);
            return true;
        }
    }
    return false;
}

namespace routing {
namespace {

struct EventRouting {};

Table& activeTable() {
    return foundation::usm::Slot<Table, EventRouting>::findOrCreate();
}

}  // namespace

void addTag(std::u16string tag, IDType id) {
    // An existing entry for the tag is overwritten, which is why a redirection has to save the old
    // id itself.
    activeTable().insert_or_assign(std::move(tag), id);
}

void removeTag(const std::u16string& tag) {
    activeTable().erase(tag);
}

std::optional<IDType> getStructuredOutputID(const std::u16string& tag) {
    const Table& table = activeTable();
    const auto found = table.find(tag);
    return found != table.end() ? std::optional(found->second) : std::nullopt;
}

Table getAllTags() {
    return activeTable();
}

void replaceAllTags(Table table) {
    activeTable() = std::move(table);
}

}  // namespace routing

ScopedStructuredOutputRedirection::ScopedStructuredOutputRedirection(
    std::u16string tag, const IDType& id,
    std::unique_ptr<foundation::msg_svc::eventmgr::Connection> connection)
    : tag_(std::move(tag)),
      id_(id),
      previous_(routing::getStructuredOutputID(tag_)),
      connection_(std::move(connection)) {
    // Must come after previous_ is read, or the redirection would save its own id and restore
    // that.
    routing::addTag(tag_, id_);
}

// Nested redirections of one tag must end in reverse order. With the tag at 1, an outer one to 2
// and an inner one to 3, the inner end restores 2 and the outer end restores 1. A tag that had no
// entry loses it again.
ScopedStructuredOutputRedirection::~ScopedStructuredOutputRedirection() {
    if (previous_) {
        routing::addTag(std::move(tag_), *previous_);
    } else {
        routing::removeTag(tag_);
    }
}

}  // namespace kxutil::io
