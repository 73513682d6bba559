#pragma once

#include <ostream>
#include <string>

#include "foundation/Export.hpp"

namespace foundation::vellum::common::serialization {

/// The two helpers with which messages and replies print and compare their fields.
///
///     std::ostream& Ping::toString(std::ostream& out, int indent) const {
///         Message::toString(out, indent);
///         return printField(out, indent, "IIPID: ", id_);
///     }
///     bool Ping::protectedEquals(const BaseMessage& other) const {
///         return Message::protectedEquals(other) && sameFields(*this, other, &Ping::id_);
///     }
class KXUTIL_EXPORT FieldHelpers {
protected:
    /// One line: `indent` + 2 spaces (at least one), the pieces, and a flushed end of line.
    template <class... Pieces>
    static std::ostream& printField(std::ostream& out, int indent, const Pieces&... pieces) {
        out.width(indent + 2);
        return ((out << ' ') << ... << pieces) << std::endl;
    }

    /// True when `other` is a `T` too, and equal to `self` in the given data members.
    template <class T, class Base, class... Members>
    static bool sameFields(const T& self, const Base& other, Members... members) {
        const auto* const that = dynamic_cast<const T*>(&other);
        return that != nullptr && ((self.*members == that->*members) && ...);
    }
};

/// What every message has, whatever carries it: a tag, a text and equality.
class KXUTIL_EXPORT BaseMessage : protected FieldHelpers {
public:
    virtual ~BaseMessage() = default;

    /// Writes one line: `indent` spaces and the tag. An override adds a line for each field.
    virtual std::ostream& toString(std::ostream& out, int indent) const;

    /// The qualified name of the message's class.
    virtual std::string tag() const;

    friend bool operator==(const BaseMessage& left, const BaseMessage& right) {
        return left.protectedEquals(right);
    }
    friend std::ostream& operator<<(std::ostream& out, const BaseMessage& message) {
        return message.toString(out, 0);
    }

protected:
    BaseMessage() = default;
    BaseMessage(const BaseMessage&) = default;
    BaseMessage& operator=(const BaseMessage&) = default;

    /// True when `other` has the same dynamic class. An override also compares its fields.
    virtual bool protectedEquals(const BaseMessage& other) const;
};

}  // namespace foundation::vellum::common::serialization
