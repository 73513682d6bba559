#pragma once

#include <string>
#include <vector>

#include "foundation/Export.hpp"
#include "resource_core/BaseMsgID.hpp"

namespace fl::i18n {

/// The texts of messages, read from resource locations. A location is a directory that keeps the
/// catalogue "KORVAN:services" in `resources/KORVAN/services.json`: a JSON object of keys and
/// texts.
///
/// Any thread may call.
class KXUTIL_EXPORT MessageCatalog {
public:
    /// Sets the locations; until then the install path is the only one. Empty entries are passed
    /// over. Returns whether any of the locations has resources.
    static bool MessageCatalogInit(const std::vector<std::u16string>& locations);

    /// The text from the first location that has it, with the arguments filled in. A file that
    /// cannot be read is passed over; a message found nowhere reads as its id and its arguments.
    static std::u16string getMessage(const resource_core::BaseMsgID& message);
};

}  // namespace fl::i18n
