#pragma once

/// The base of all events, and the pattern of an event class. One line, its `Traits`, gives a class
/// its type names, tags, latching, equality and type information:
///
///     class KXUTIL_EXPORT PortEvent : public BaseEvent, public LatchingEvent {
///     public:
///         using Traits = EventTraits<PortEvent, BaseEvent, "demo::PortEvent">;
///
///         explicit PortEvent(int port) : BaseEvent(makeTypeInformation<PortEvent>()) {...}
///         BaseEvent* clone() const override { return new PortEvent(*this); }
///         ...
///     };
///
/// The second argument is the event class right above; other bases play no part. The name is ASCII;
/// `EventTraitsNamedBy` takes a function that returns it instead. A class that others derive from,
/// abstract or not, has a constructor that takes their `TypeInformationPtr` and passes it on.
///
/// These names need no qualification within an event class, unless its base is a template
/// parameter.

#include <algorithm>
#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/smart_ptr/make_shared_object.hpp>

#include "foundation/Export.hpp"
#include "foundation/core/util/Immortal.hpp"
#include "foundation/msg_svc/eventmgr/TypeInformation.hpp"
#include "foundation/serialization/ArchiveForm.hpp"

namespace foundation::msg_svc::eventmgr {

/// Marker base: a new subscriber is first given the last such event.
class KXUTIL_EXPORT LatchingEvent {};

/// Marker base: the class takes no user tags, so its events share one `TypeInformation`.
class KXUTIL_EXPORT NoUserEventTags {};

namespace detail {

/// A type name as a template argument.
template <std::size_t Size>
struct TypeName {
    constexpr TypeName(const char (&literal)[Size]) { std::copy_n(literal, Size, text); }

    char text[Size]{};
};

template <TypeName Name>
std::u16string widen() {
    return {Name.text, Name.text + sizeof Name.text - 1};
}

}  // namespace detail

/// What is known of the event class `T` without an object of it. `Base` is void for `BaseEvent`.
template <class T, class Base, std::u16string (*GetName)()>
struct EventTraitsNamedBy {
    using Event = T;

    static const std::u16string& getTypeName() { return getStaticTags().front(); }

    static Tags getStaticTags() {
        static core::util::Immortal<std::vector<std::u16string>> tags(collectTags());
        return *tags;
    }

    static constexpr std::size_t getLatchingDepth() {
        if constexpr (std::is_base_of_v<LatchingEvent, T>) {
            return 1 + Base::Traits::getLatchingDepth();
        } else {
            return 0;
        }
    }

private:
    static std::vector<std::u16string> collectTags() {
        std::vector<std::u16string> tags{GetName()};
        if constexpr (!std::is_void_v<Base>) {
            static_assert(std::is_base_of_v<Base, T>);
            const Tags inherited = Base::Traits::getStaticTags();
            tags.insert(tags.end(), inherited.begin(), inherited.end());
        }
        return tags;
    }
};

template <class T, class Base, detail::TypeName Name>
using EventTraits = EventTraitsNamedBy<T, Base, &detail::widen<Name>>;

/// An event class that has `Traits` of its own, not merely those of its base.
template <class T>
concept EventClass = std::is_same_v<typename T::Traits::Event, T>;

/// The type information for a new event of the class `T`: a new object, or the one that all events
/// of a `NoUserEventTags` class share.
template <EventClass T>
TypeInformationPtr makeTypeInformation();

/// Something that happened. It does not change once published, so any thread may read it.
class KXUTIL_EXPORT BaseEvent {
public:
    using Traits =
        eventmgr::EventTraits<BaseEvent, void, "foundation::msg_svc::eventmgr::BaseEvent">;

    virtual ~BaseEvent() = default;

    /// A copy, which the caller owns.
    virtual BaseEvent* clone() const = 0;

    /// True unless overridden. An event that answers false stays in its own process.
    virtual bool canBeSerialized() const;

    /// Writes one line with the type name and the user tags. An override adds its fields.
    virtual std::ostream& fillStream(std::ostream& out) const;

    /// Whether clients outside the product's own components may see the event. False unless
    /// overridden.
    virtual bool isKORVANClientsAllowed() const;

    /// True when `typeName` is one of the static tags.
    bool isKindOf(std::u16string_view typeName) const noexcept;

    Tags getStaticTags() const noexcept { return typeInformation_->getStaticTags(); }
    const TypeInformation& getTypeInformation() const noexcept { return *typeInformation_; }

    /// Compares the base parts: same class, same user tags. `TypeInformation::eventsEqual`
    /// compares whole events.
    bool operator==(const BaseEvent& other) const;

    friend std::ostream& operator<<(std::ostream& out, const BaseEvent& event) {
        return event.fillStream(out);
    }

protected:
    using TypeInformationPtr = eventmgr::TypeInformationPtr;

    template <class T, class Base, detail::TypeName Name>
    using EventTraits = eventmgr::EventTraits<T, Base, Name>;

    template <class T, class Base, std::u16string (*GetName)()>
    using EventTraitsNamedBy = eventmgr::EventTraitsNamedBy<T, Base, GetName>;

    template <class T>
    static TypeInformationPtr makeTypeInformation() {
        return eventmgr::makeTypeInformation<T>();
    }

    explicit BaseEvent(TypeInformationPtr typeInformation) noexcept
        : typeInformation_(std::move(typeInformation)) {}

    /// Copies share their type information, and an event that was moved from keeps its own.
    BaseEvent(const BaseEvent&) = default;
    BaseEvent& operator=(const BaseEvent&) = default;

private:
    KXUTIL_ARCHIVE_FORM()

    TypeInformationPtr typeInformation_;
};

using EventPtr = boost::shared_ptr<const BaseEvent>;

namespace detail {

template <EventClass T>
class DerivedTypeInformation final : public TypeInformation {
public:
    DerivedTypeInformation()
        : TypeInformation({typeid(T), T::Traits::getStaticTags(), T::Traits::getLatchingDepth(),
                           !std::is_base_of_v<NoUserEventTags, T>}) {}

    bool eventsEqual(const BaseEvent& left, const BaseEvent& right) const override {
        const T& first = dynamic_cast<const T&>(left);
        const T& second = dynamic_cast<const T&>(right);
        if constexpr (requires { first == second; }) {
            return first == second;
        } else {
            return left == right;  // several bases have an equality, and the class has none
        }
    }

    TypeInformationPtr withoutUserTags() const override { return makeTypeInformation<T>(); }
};

}  // namespace detail

template <EventClass T>
TypeInformationPtr makeTypeInformation() {
    if constexpr (std::is_base_of_v<NoUserEventTags, T>) {
        static core::util::Immortal<TypeInformationPtr> shared(
            boost::make_shared<detail::DerivedTypeInformation<T>>());
        return *shared;
    } else {
        return boost::make_shared<detail::DerivedTypeInformation<T>>();
    }
}

}  // namespace foundation::msg_svc::eventmgr

KXUTIL_ARCHIVE_VERSION(foundation::msg_svc::eventmgr::BaseEvent, 3)
KXUTIL_ARCHIVE_KEY(foundation::msg_svc::eventmgr::BaseEvent)
