#pragma once

/// Output that is more than text. A caller registers callbacks by event type in its run options,
/// and the types travel with its request. The interpreter puts them into its instance's routing
/// table, where a producer finds the receiver to address its event to, and the caller's distributor
/// hands the event to the callbacks. All of it is off unless `isRichCommandWindowFeatureEnabled`.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "foundation/Export.hpp"
#include "foundation/msg_svc/eventmgr/BaseEvent.hpp"
#include "foundation/msg_svc/eventmgr/Connection.hpp"
#include "foundation/msg_svc/exchange/IDType.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/io/RichCommandWindowFeature.hpp"

namespace kxutil::io {

/// The sink that gets the text of a structured event for which the caller has no callback.
enum class FallbackStreamType : std::int32_t {
    OUTPUT = 0,
    ERROR = 1,
    NONE = 2,
};

/// The base of structured output. A concrete event implements `renderText` and `clone`. Any thread
/// may call anything.
class KXUTIL_EXPORT StructuredOutputEvent : public foundation::msg_svc::eventmgr::BaseEvent {
public:
    using Traits =
        EventTraits<StructuredOutputEvent, BaseEvent, "kxutil::io::StructuredOutputEvent">;
    using IDType = foundation::msg_svc::exchange::IDType;

    StructuredOutputEvent();
    explicit StructuredOutputEvent(FallbackStreamType fallback);
    ~StructuredOutputEvent() override;

    FallbackStreamType getFallbackStreamType() const { return fallback_; }

    /// The receiver: the null id until it is set.
    IDType getId() const;
    void setId(const IDType& id);

    /// The event as text, rendered on the first call. If that throws, the next call tries again.
    const std::u16string& toString() const;

protected:
    StructuredOutputEvent(FallbackStreamType fallback, const TypeInformationPtr& typeInformation);

    /// The copy renders its text anew.
    StructuredOutputEvent(const StructuredOutputEvent& other);

    virtual std::u16string renderText() const = 0;

private:
    KXUTIL_ARCHIVE_FORM()

    FallbackStreamType fallback_;

    mutable std::mutex textMutex_;  // held while rendering, which may ask for the id
    mutable std::optional<std::u16string> text_;

    mutable std::mutex idMutex_;
    IDType id_ = IDType::null();
};

/// Callbacks by event type name. Any thread may call anything, and callbacks run outside the lock.
class KXUTIL_EXPORT StructuredOutputCallbacks {
public:
    using Callback = std::function<void(const StructuredOutputEvent&)>;
    using CallbackMap = std::unordered_map<std::u16string, Callback>;

    StructuredOutputCallbacks() = default;
    StructuredOutputCallbacks(const StructuredOutputCallbacks& other);
    StructuredOutputCallbacks(StructuredOutputCallbacks&& other) noexcept;
    StructuredOutputCallbacks& operator=(const StructuredOutputCallbacks& other);
    StructuredOutputCallbacks& operator=(StructuredOutputCallbacks&& other) noexcept;
    ~StructuredOutputCallbacks() = default;

    /// Replaces the callback that `eventType` had.
    void set(std::u16string eventType, Callback callback);

    CallbackMap get() const;
    std::unordered_set<std::u16string> getEventTags() const;

    /// Calls the callback of the event's most derived class that has one; false if none has. Throws
    /// what the callback throws, which for an empty one is `std::bad_function_call`.
    bool execute(const StructuredOutputEvent& event) const;

private:
    CallbackMap exchange(CallbackMap callbacks) noexcept;

    mutable std::mutex mutex_;
    CallbackMap callbacks_;
};

/// The calling instance's table from tag (an event type name) to receiver. One caller at a time.
namespace routing {

using IDType = foundation::msg_svc::exchange::IDType;
using Table = std::unordered_map<std::u16string, IDType>;

/// Replaces the receiver that `tag` had.
KXUTIL_EXPORT void addTag(std::u16string tag, IDType id);
KXUTIL_EXPORT void removeTag(const std::u16string& tag);
KXUTIL_EXPORT std::optional<IDType> getStructuredOutputID(const std::u16string& tag);
KXUTIL_EXPORT Table getAllTags();
KXUTIL_EXPORT void replaceAllTags(Table table);

}  // namespace routing

/// Routes `tag` to the receiver `id`, and at its end, which must come in the same execution
/// instance, to where it went before. It keeps `connection`, the receiver's subscription, as long.
class KXUTIL_EXPORT ScopedStructuredOutputRedirection {
public:
    using IDType = foundation::msg_svc::exchange::IDType;

    ScopedStructuredOutputRedirection(
        std::u16string tag, const IDType& id,
        std::unique_ptr<foundation::msg_svc::eventmgr::Connection> connection = nullptr);
    ~ScopedStructuredOutputRedirection();
    ScopedStructuredOutputRedirection(const ScopedStructuredOutputRedirection&) = delete;
    ScopedStructuredOutputRedirection& operator=(const ScopedStructuredOutputRedirection&) = delete;

    IDType getId() const { return id_; }

private:
    std::u16string tag_;
    IDType id_;
    std::optional<IDType> previous_;
    foundation::msg_svc::eventmgr::ScopedConnection connection_;
};

}  // namespace kxutil::io

KXUTIL_ARCHIVE_KEY(kxutil::io::StructuredOutputEvent)
