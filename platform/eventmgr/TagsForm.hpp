/*
 * Writes a list of tags to an archive and reads it back. Both functions must use the same field
 * names in the same order, with the count first, since it tells the loader how many tags follow.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fl/i18n/Text.hpp"
#include "foundation/msg_svc/eventmgr/TypeInformation.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"

namespace foundation::msg_svc::eventmgr {

/// Tags are archived as their number and then each in UTF-8.
template <class Archive>
void saveTags(Archive& archive, Tags tags) {
    const auto count = static_cast<std::uint32_t>(tags.size());
    serialization::field(archive, "tagCount", count);
    for (const std::u16string& tag : tags) {
        const std::string text = fl::i18n::ustring_to_utf8(tag);
        serialization::field(archive, "tag", text);
    }
}

template <class Archive>
std::vector<std::u16string> loadTags(Archive& archive) {
    std::uint32_t count = 0;
    serialization::field(archive, "tagCount", count);
    std::vector<std::u16string> tags;
    // The vector's size is the loop counter, so a count of 0 reads no tag and gives an empty list.
    while (tags.size() < count) {
        std::string text;
        serialization::field(archive, "tag", text);
        tags.push_back(fl::i18n::utf8_to_ustring(text));
    }
    return tags;
}

}  // namespace foundation::msg_svc::eventmgr
