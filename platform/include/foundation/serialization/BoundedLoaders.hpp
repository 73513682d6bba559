#pragma once

/// Boost's readers of `std::string`, `std::vector` and `std::unordered_map` size their target to
/// the count in the bytes before one item has arrived, so that a hundred damaged bytes could ask
/// for all the machine's memory. Here they are replaced, for every input archive, by readers that
/// read the same bytes but grow as GrowAsRead.hpp says. XML's reader of strings is left alone, as
/// it grows with the characters that it parses.
///
/// A source file that reads an archive includes this header, through DefineArchiveForm.hpp, rather
/// than Boost's headers of these containers: a reader is chosen when a file instantiates it, and
/// one file without this header could lend its copy to the others.

#include <istream>
#include <streambuf>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/polymorphic_iarchive.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/serialization/array_wrapper.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/library_version_type.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/unordered_map.hpp>
#include <boost/serialization/vector.hpp>

#include "foundation/serialization/GrowAsRead.hpp"
#include "foundation/serialization/WireArchives.hpp"

namespace foundation::serialization::detail {

/// The stream beneath one of Boost's input archives.
struct ArchiveSource {
    std::streambuf* bytes = nullptr;  // of a binary archive
    std::istream* text = nullptr;     // of a text or XML archive
};

}  // namespace foundation::serialization::detail

// Boost keeps the stream of an archive to itself. `load_access` is the friend through which its own
// code reaches into an archive, and so the one way in.
namespace boost::archive {

template <>
inline void load_access::load_primitive(binary_iarchive& archive,
                                        foundation::serialization::detail::ArchiveSource& source) {
    source.bytes = &archive.m_sb;
}

template <>
inline void load_access::load_primitive(text_iarchive& archive,
                                        foundation::serialization::detail::ArchiveSource& source) {
    source.text = &archive.is;
}

template <>
inline void load_access::load_primitive(xml_iarchive& archive,
                                        foundation::serialization::detail::ArchiveSource& source) {
    source.text = &archive.is;
}

}  // namespace boost::archive

namespace foundation::serialization::detail {

/// The stream beneath a binary, text or XML input archive of Boost's.
template <class Archive>
ArchiveSource sourceOf(Archive& archive) {
    ArchiveSource source;
    boost::archive::load_access::load_primitive(archive, source);
    return source;
}

using boost::serialization::collection_size_type;
using boost::serialization::item_version_type;
using boost::serialization::library_version_type;
using boost::serialization::make_nvp;

[[noreturn]] inline void endedTooSoon() {
    throw boost::archive::archive_exception(boost::archive::archive_exception::input_stream_error);
}

/// Archives of Boost's library versions after 3 give a collection an item version.
template <class Archive>
bool hasItemVersion(const Archive& archive) {
    return library_version_type(3) < archive.get_library_version();
}

/// A vector whose items are stored as their bytes, as binary archives store bytes and numbers.
template <class Archive, class Item, class Allocator>
void loadBitwise(Archive& archive, std::vector<Item, Allocator>& items) {
    collection_size_type count;
    archive >> make_nvp("count", count);
    if (BOOST_SERIALIZATION_VECTOR_VERSIONED(archive.get_library_version())) {
        item_version_type itemVersion(0);
        archive >> make_nvp("item_version", itemVersion);
    }
    const auto read = [&](Item* first, std::size_t size) {
        archive >> boost::serialization::make_array<Item, collection_size_type>(
                       first, collection_size_type(size));
    };
    loadContiguous(items, count, read, bytesLeft(archive));
}

template <class Archive, class Item, class Allocator>
void loadEach(Archive& archive, std::vector<Item, Allocator>& items) {
    static_assert(std::is_default_constructible_v<Item>, "an item is read into a default one");
    collection_size_type count;
    archive >> make_nvp("count", count);
    if (hasItemVersion(archive)) {
        item_version_type itemVersion(0);
        archive >> make_nvp("item_version", itemVersion);
    }
    items.clear();
    try {
        items.reserve(firstReservation<Item>(count));
        for (std::size_t left = count; left != 0; --left) {
            archive >> make_nvp("item", items.emplace_back());
        }
    } catch (...) {
        std::vector<Item, Allocator>().swap(items);
        throw;
    }
}

/// `std::string` in a binary archive: its length, then its characters.
template <class Archive>
void loadBinaryText(Archive& archive, std::string& text) {
    std::size_t count = 0;
    archive >> count;
    loadContiguous(text, count,
                   [&](char* first, std::size_t size) { archive.load_binary(first, size); });
}

/// `std::string` in a text archive: its length, a space, then its characters.
inline void loadText(boost::archive::text_iarchive& archive, std::string& text) {
    std::istream& in = *sourceOf(archive).text;
    std::size_t count = 0;
    archive >> count;
    in.get();
    loadContiguous(text, count, [&](char* first, std::size_t size) {
        if (!in.read(first, static_cast<std::streamsize>(size))) {
            endedTooSoon();  // where Boost's own reader would have kept what it had
        }
    });
}

}  // namespace foundation::serialization::detail

namespace boost::serialization {

template <class Archive, class U, class Allocator>
requires Archive::is_loading::value void serialize(Archive& archive,
                                                   std::vector<U, Allocator>& items,
                                                   const unsigned int /*version*/) {
    using Bitwise =
        typename use_array_optimization<Archive>::template apply<std::remove_const_t<U>>::type;
    if constexpr (Bitwise::value) {
        foundation::serialization::detail::loadBitwise(archive, items);
    } else {
        foundation::serialization::detail::loadEach(archive, items);
    }
}

/// The bucket count is a hint, taken only as far as the first step goes.
template <class Archive, class Key, class T, class HashFcn, class EqualKey, class Allocator>
requires Archive::is_loading::value void serialize(
    Archive& archive, std::unordered_map<Key, T, HashFcn, EqualKey, Allocator>& map,
    const unsigned int /*version*/) {
    using Map = std::unordered_map<Key, T, HashFcn, EqualKey, Allocator>;
    collection_size_type count;
    collection_size_type bucketCount;
    item_version_type itemVersion(0);
    archive >> make_nvp("count", count);
    archive >> make_nvp("bucket_count", bucketCount);
    if (foundation::serialization::detail::hasItemVersion(archive)) {
        archive >> make_nvp("item_version", itemVersion);
    }
    map.clear();
    map.rehash(foundation::serialization::firstReservation<void*>(bucketCount));
    stl::archive_input_unordered_map<Archive, Map> loadItem;
    for (std::size_t left = count; left != 0; --left) {
        loadItem(archive, map, itemVersion);
    }
}

}  // namespace boost::serialization

// The archives' own readers of `std::string`, which Boost's code reaches through `load_access`.
namespace boost::archive {

template <>
inline void load_access::load_primitive(binary_iarchive& archive, std::string& text) {
    foundation::serialization::detail::loadBinaryText(archive, text);
}

template <>
inline void load_access::load_primitive(text_iarchive& archive, std::string& text) {
    foundation::serialization::detail::loadText(archive, text);
}

/// Reaches the archive within. One of another kind, such as XML, reads as Boost's does.
template <>
inline void load_access::load_primitive(polymorphic_iarchive& archive, std::string& text) {
    if (auto* binary = dynamic_cast<binary_iarchive*>(&archive)) {
        load_primitive(*binary, text);
    } else if (auto* plain = dynamic_cast<text_iarchive*>(&archive)) {
        load_primitive(*plain, text);
    } else {
        archive.load(text);
    }
}

}  // namespace boost::archive
