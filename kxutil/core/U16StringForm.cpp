#include "kxutil/core/U16StringForm.hpp"

#include <algorithm>
#include <vector>

#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/vector.hpp>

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
    constexpr std::size_t kFirstStep = 1 << 16;
    collection_size_type count;
    archive >> count;

    // Grows as the units arrive: a damaged count ends in a read error, not in filled memory.
    std::u16string text;
    while (text.size() < count) {
        const std::size_t done = text.size();
        const std::size_t step = std::min(count - done, std::max(done, kFirstStep));
        text.resize(done + step);
        archive.load_binary(text.data() + done, step * sizeof(char16_t));
    }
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
