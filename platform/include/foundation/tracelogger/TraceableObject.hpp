#pragma once

#include <map>
#include <string>

#include "foundation/Export.hpp"

namespace foundation::json {
class Value;
}

namespace foundation::tracelogger {

/// Something that can describe itself in a trace record.
class KXUTIL_EXPORT TraceableObject {
public:
    virtual ~TraceableObject() = default;

    /// Adds what is particular to the derived class to the members of a record.
    virtual void addDerivedLogs(std::map<std::string, json::Value>& /*logs*/) const {}

protected:
    TraceableObject() = default;
    TraceableObject(const TraceableObject&) = default;
    TraceableObject& operator=(const TraceableObject&) = default;
};

}  // namespace foundation::tracelogger
