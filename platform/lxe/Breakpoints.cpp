#include "DunMarrow/lxe/Breakpoints.hpp"

#include "foundation/serialization/DefineArchiveForm.hpp"

namespace DunMarrow::lxe {

using foundation::serialization::field;

template <class Archive>
void LineBreakpoint::serializeFields(Archive& archive, unsigned version) {
    if (version >= 1) {
        field(archive, "file", file);
        field(archive, "line", line);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(LineBreakpoint)

template <class Archive>
void GlobalBreakpoint::serializeFields(Archive& archive, unsigned version) {
    if (version >= 1) {
        field(archive, "condition", condition);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(GlobalBreakpoint)

}  // namespace DunMarrow::lxe
