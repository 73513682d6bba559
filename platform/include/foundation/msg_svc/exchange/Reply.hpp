#pragma once

#include <map>
#include <ostream>
#include <string>

#include <boost/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "foundation/vellum/BaseMessage.hpp"

namespace foundation::json {
class Value;
}

namespace foundation::msg_svc::exchange {

class Reply;
using ReplyPtr = boost::shared_ptr<const Reply>;

/// The answer to a message. A derived class prints and compares its fields with `FieldHelpers`, and
/// needs a registered archive form to reach another process.
class KXUTIL_EXPORT Reply : protected vellum::common::serialization::FieldHelpers {
public:
    Reply() = default;
    Reply(const Reply&) = default;
    Reply& operator=(const Reply&) = default;
    virtual ~Reply() = default;

    /// The shared answer that says nothing.
    static ReplyPtr defaultReply();

    /// Writes one line: `indent` spaces and the class's name. An override adds its fields.
    virtual std::ostream& toString(std::ostream& out, int indent) const;

    friend bool operator==(const Reply& left, const Reply& right) {
        return left.protectedEquals(right);
    }
    friend std::ostream& operator<<(std::ostream& out, const Reply& reply) {
        return reply.toString(out, 0);
    }

protected:
    /// Adds what is particular to the derived class to the members of a trace record.
    virtual void addToTraceLogs(std::map<std::string, json::Value>& /*logs*/) const {}

    /// True when `other` has the same dynamic class. An override also compares its fields.
    virtual bool protectedEquals(const Reply& other) const;

private:
    KXUTIL_ARCHIVE_FORM()
};

}  // namespace foundation::msg_svc::exchange

KXUTIL_ARCHIVE_VERSION(foundation::msg_svc::exchange::Reply, 1)
KXUTIL_ARCHIVE_KEY(foundation::msg_svc::exchange::Reply)
