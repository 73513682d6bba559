#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <typeinfo>
#include <vector>

#include <boost/enable_shared_from_this.hpp>
#include <boost/shared_ptr.hpp>

#include "foundation/Export.hpp"

namespace foundation::msg_svc::eventmgr {

class BaseEvent;

using Tags = std::span<const std::u16string>;

/// The names by which an event can be subscribed to. Its static tags are the type names of its
/// class and of the event classes above it, `BaseEvent` last; user tags belong to one event.
///
/// Made by `makeTypeInformation`, and only read once its event has been handed out.
class KXUTIL_EXPORT TypeInformation : public boost::enable_shared_from_this<TypeInformation> {
public:
    TypeInformation(const TypeInformation&) = delete;
    TypeInformation& operator=(const TypeInformation&) = delete;
    virtual ~TypeInformation() = default;

    /// True for the event's own class alone, not for its bases.
    bool isSameType(const std::type_info& type) const noexcept { return type == class_.type; }

    Tags getStaticTags() const noexcept { return class_.staticTags; }
    Tags getUserTags() const noexcept { return userTags_; }

    /// The leading static tags whose classes derive from `LatchingEvent`.
    Tags getLatchingTags() const noexcept { return getStaticTags().first(class_.latchingDepth); }

    /// The static tags, then the user tags.
    std::vector<std::u16string> getAllTags() const;

    /// Throws `std::out_of_range` beyond the name of `BaseEvent`.
    std::u16string getTypeNameAt(std::size_t index) const;

    bool acceptsUserTags() const noexcept { return class_.acceptsUserTags; }

    /// Appends the tags, and returns this object. A class that accepts none ignores its own static
    /// tags and throws `std::logic_error` for any other.
    template <class Iterator>
    boost::shared_ptr<TypeInformation> addUserTags(Iterator first, Iterator last) {
        for (; first != last; ++first) {
            addUserTag(*first);
        }
        return shared_from_this();
    }

    /// Same class, same user tags.
    bool equals(const TypeInformation& other) const;

    /// Compares two events as this class does. Throws `std::bad_cast` when either is not of it.
    virtual bool eventsEqual(const BaseEvent& left, const BaseEvent& right) const = 0;

    /// The information of the same class, without user tags.
    virtual boost::shared_ptr<TypeInformation> withoutUserTags() const = 0;

protected:
    /// What all events of one class have in common.
    struct EventClass {
        const std::type_info& type;
        Tags staticTags;
        std::size_t latchingDepth;
        bool acceptsUserTags;
    };

    explicit TypeInformation(const EventClass& eventClass) noexcept : class_(eventClass) {}

private:
    void addUserTag(const std::u16string& tag);

    EventClass class_;
    std::vector<std::u16string> userTags_;
};

using TypeInformationPtr = boost::shared_ptr<TypeInformation>;

/// The user tag for those events of the type `typeName` that concern `tag`.
KXUTIL_EXPORT std::u16string mangleEvent(const std::u16string& typeName, const std::u16string& tag);

/// The type name within a tag made by `mangleEvent`. A plain type name comes back unchanged.
KXUTIL_EXPORT std::u16string demangleEventForType(const std::u16string& mangled);

}  // namespace foundation::msg_svc::eventmgr
