#include "kxutil/core/StackFrame.hpp"

#include <ostream>

#include "fl/i18n/Text.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"
#include "kxutil/core/U16StringForm.hpp"

namespace cmddistributor {

using foundation::serialization::field;

std::ostream& operator<<(std::ostream& out, const StackFrame& frame) {
    return out << "file: " << fl::i18n::to_string(frame.file) << "\nfunc: " << frame.name
               << "\nline: " << frame.line << std::endl;
}

template <class Archive>
void StackFrame::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "file", file);
    field(archive, "func", name);
    field(archive, "line", line);
}
KXUTIL_DEFINE_ARCHIVE_FORM(StackFrame)

}  // namespace cmddistributor

KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::StackFrame)
