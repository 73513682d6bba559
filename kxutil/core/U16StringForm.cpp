#include "kxutil/core/U16StringForm.hpp"

#include <vector>

#include <boost/serialization/collection_size_type.hpp>

#include "fl/i18n/Text.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"

namespace {

using namespace foundation::serialization;
using boost::serialization::collection_size_type;
using Units = std::vector<unsigned short>;

// The binary form is that of `Units` too, but all command output takes this road, so it goes
// without the copy.
template <class Archive>
requires isBinary<Archive>
void saveText(Archive& archive, const std::u16string& text) {
    archive << collection_size_type(text.size());
    archive.save_binary(text.data(), text.size() * sizeof(char16_t));
}

template <class Archive>
requires isBinary<Archive> std::u16string loadText(Archive& archive) {
    collection_size_type count;
    archive >> count;
    std::u16string text;
    const auto read = [&](char16_t* first, std::size_t size) {
        archive.load_binary(first, size * sizeof(char16_t));
    };
    loadContiguous(text, count, read, bytesLeft(archive));
    return text;
}

void saveText(boost::archive::polymorphic_oarchive& archive, const std::u16string& text) {
    const std::string utf8 = fl::i18n::ustring_to_utf8(text);
    field(archive, nullptr, utf8);
}

std::u16string loadText(boost::archive::polymorphic_iarchive& archive) {
    std::string utf8;
    field(archive, nullptr, utf8);
    return fl::i18n::utf8_to_ustring(utf8);
}

template <class Archive>
void saveText(Archive& archive, const std::u16string& text) {
    const Units units(text.begin(), text.end());
    field(archive, nullptr, units);
}

template <class Archive>
std::u16string loadText(Archive& archive) {
    Units units;
    field(archive, nullptr, units);
    return {units.begin(), units.end()};
}

template <class Archive>
void serializeText(Archive& archive, std::u16string& text) {
    if constexpr (isLoading<Archive>) {
        text = loadText(archive);
    } else {
        saveText(archive, text);
    }
}

}  // namespace

KXUTIL_DEFINE_FREE_ARCHIVE_FORM(std::u16string, serializeText)
