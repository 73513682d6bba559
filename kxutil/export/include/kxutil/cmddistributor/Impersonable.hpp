#pragma once

#include "foundation/Export.hpp"
#include "foundation/serialization/ArchiveForm.hpp"

namespace kxutil::cmddistributor {

/// An identity under which an interpreter may run a request. The library only carries it, and only
/// within the process: its archive form is empty.
class KXUTIL_EXPORT Impersonable {
public:
    /// The calling thread takes on the identity, and gives it up again.
    virtual void impersonate() = 0;
    virtual void revert() = 0;

    virtual ~Impersonable() = default;

private:
    KXUTIL_ARCHIVE_FORM()
};

}  // namespace kxutil::cmddistributor
