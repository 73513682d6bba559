#pragma once

#include <iosfwd>
#include <string>

#include "foundation/Export.hpp"
#include "foundation/serialization/ArchiveForm.hpp"

namespace cmddistributor {

/// One place in the interpreter's call stack.
struct KXUTIL_EXPORT StackFrame {
    std::u16string file;
    std::string name;  ///< of the function
    double line = 0;

    bool operator==(const StackFrame&) const = default;

private:
    KXUTIL_ARCHIVE_FORM()
};

/// Three lines: the file, the function and the line.
KXUTIL_EXPORT std::ostream& operator<<(std::ostream& out, const StackFrame& frame);

}  // namespace cmddistributor

KXUTIL_ARCHIVE_VERSION(cmddistributor::StackFrame, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::StackFrame)
