#include "kxutil/cmddistributor/Impersonable.hpp"

#include "foundation/serialization/DefineArchiveForm.hpp"

namespace kxutil::cmddistributor {

template <class Archive>
void Impersonable::serializeFields(Archive& /*archive*/, unsigned /*version*/) {}
KXUTIL_DEFINE_ARCHIVE_FORM(Impersonable)

}  // namespace kxutil::cmddistributor
