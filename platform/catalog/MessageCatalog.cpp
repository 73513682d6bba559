/*
 * Finds the text for a message id in JSON files and puts the arguments into it. MessageCatalogInit
 * sets the resource directories; getMessage turns the catalog name into a relative file, tries the
 * directories in order and fills the holes of the first text found. When none has the text, the
 * caller gets the id and the arguments instead.
 */
#include "fl/i18n/MessageCatalog.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string_view>

#include <boost/algorithm/string/join.hpp>
#include <boost/json/parse.hpp>

#include "fl/filesystem/Path.hpp"
#include "fl/i18n/Text.hpp"
#include "foundation/core/util/Immortal.hpp"

namespace fl::i18n {
namespace {

using Path = std::filesystem::path;

Path resourcesOf(const std::u16string& location) {
    return std::filesystem::absolute(to_string(location)) / "resources";
}

class ResourceDirectories {
public:
    static ResourceDirectories& instance() {
        static foundation::core::util::Immortal<ResourceDirectories> directories;
        return *directories;
    }

    // Returns a copy, so a lookup can go through it while another thread calls `set`.
    std::vector<Path> get() {
        const std::lock_guard lock(mutex_);
        return directories_;
    }

    void set(std::vector<Path> directories) {
        const std::lock_guard lock(mutex_);
        directories_ = std::move(directories);
    }

private:
    std::mutex mutex_;
    // In force until MessageCatalogInit replaces it.
    std::vector<Path> directories_{resourcesOf(filesystem::get_install_path())};
};

/// Nothing for a name that could lead out of a resource directory.
std::optional<Path> fileOf(std::string catalog) {
    // A leading colon would turn into an absolute path, and joining that to a directory discards
    // the directory. Past this check "a:b" becomes "a/b.json".
    if (catalog.starts_with(':') || catalog.find_first_of("./") != std::string::npos) {
        return std::nullopt;
    }
    std::ranges::replace(catalog, ':', '/');
    return catalog + ".json";
}

// Messages are for errors, and rare: reading the file each time spares us a cache.
std::optional<std::u16string> readText(const Path& file, const std::string& key) {
    std::ifstream in(file);
    boost::json::error_code unreadable;
    // A missing file and malformed JSON both give a null value here, which is no object, so they
    // end like an absent key.
    const boost::json::value catalog = boost::json::parse(in, unreadable);
    const boost::json::object* texts = catalog.if_object();
    const boost::json::value* text = texts != nullptr ? texts->if_contains(key) : nullptr;
    if (text == nullptr || !text->is_string()) {
        return std::nullopt;
    }
    return utf8_to_ustring(text->get_string());
}

/// In one pass, so that what looks like a hole inside an argument stays as it is.
std::u16string fillHoles(std::u16string_view text, const std::vector<std::u16string>& arguments) {
    // One digit only, so "{10}" stays as text, and so does "{2}" when there are two arguments.
    // "{1} {0}" with a and b gives "b a".
    constexpr std::size_t kHoleLength = 3;  // "{0}" to "{9}"
    std::u16string filled;
    while (!text.empty()) {
        const bool isHole = text.size() >= kHoleLength && text[0] == u'{' && text[1] >= u'0' &&
                            text[1] <= u'9' && text[2] == u'}';
        if (isHole && std::cmp_less(text[1] - u'0', arguments.size())) {
            filled += arguments[text[1] - u'0'];
            text.remove_prefix(kHoleLength);
        } else {
            filled += text.front();
            text.remove_prefix(1);
        }
    }
    return filled;
}

// With id M and arguments a and b this gives "M (a, b)"; without arguments, just the id.
std::u16string describeWithoutText(const resource_core::BaseMsgID& message) {
    std::u16string description = to_ustring(message.getID());
    if (!message.getArguments().empty()) {
        description +=
            u" (" + boost::algorithm::join(message.getArguments(), std::u16string(u", ")) + u')';
    }
    return description;
}

}  // namespace

bool MessageCatalog::MessageCatalogInit(const std::vector<std::u16string>& locations) {
    std::vector<Path> directories;
    for (const std::u16string& location : locations) {
        if (!location.empty()) {
            directories.push_back(resourcesOf(location));
        }
    }
    // Takes effect even if the result is false, which means that none of the locations has a
    // resource directory at this moment.
    ResourceDirectories::instance().set(directories);
    return std::ranges::any_of(directories, [](const Path& directory) {
        std::error_code inaccessible;
        return is_directory(directory, inaccessible);
    });
}

std::u16string MessageCatalog::getMessage(const resource_core::BaseMsgID& message) {
    if (const std::optional<Path> file = fileOf(message.getCatalog())) {
        for (const Path& directory : ResourceDirectories::instance().get()) {
            // A file without the key does not end the search; the next directory is tried.
            if (const auto text = readText(directory / *file, message.getKey())) {
                return fillHoles(*text, message.getArguments());
            }
        }
    }
    return describeWithoutText(message);
}

}  // namespace fl::i18n
