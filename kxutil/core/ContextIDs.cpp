#include "kxutil/core/ContextIDs.hpp"

#include <ostream>

#include "foundation/serialization/DefineArchiveForm.hpp"

namespace kxutil::contextmgr {

using foundation::serialization::field;

constinit const QcrID UndefinedQcrID{};
constinit const QcrID GroundQcrID{-2};
constinit const QcrID BlessedQcrID{0};
constinit const QvmID UndefinedQvmID{};
constinit const QvmID BlessedQvmID{1};

std::ostream& operator<<(std::ostream& out, QcrID id) {
    return out << id.value;
}

std::ostream& operator<<(std::ostream& out, QvmID id) {
    return out << id.value;
}

template <class Archive>
void QvmID::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "QvmID", value);
}
KXUTIL_DEFINE_ARCHIVE_FORM(QvmID)

}  // namespace kxutil::contextmgr
