#pragma once

/// The source-file half of ArchiveForm.hpp. It brings in all the archives, which are slow to
/// compile, so no header includes it.

#include <type_traits>

#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/archive/polymorphic_iarchive.hpp>
#include <boost/archive/polymorphic_oarchive.hpp>
#include <boost/archive/text_iarchive.hpp>
#include <boost/archive/text_oarchive.hpp>
#include <boost/archive/xml_iarchive.hpp>
#include <boost/archive/xml_oarchive.hpp>
#include <boost/serialization/base_object.hpp>
#include <boost/serialization/export.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/string.hpp>

#include "foundation/serialization/ArchiveForm.hpp"
#include "foundation/serialization/BoundedLoaders.hpp"
#include "foundation/serialization/WireArchives.hpp"

namespace foundation::serialization {

using boost::serialization::base_object;

template <class Archive>
inline constexpr bool isLoading = Archive::is_loading::value;

/// Also true of the wire's archives, which give the same bytes.
template <class Archive>
inline constexpr bool isBinary =
    std::is_same_v<Archive, boost::archive::binary_iarchive> ||
    std::is_same_v<Archive, boost::archive::binary_oarchive> ||
    std::is_same_v<Archive, WireIArchive> || std::is_same_v<Archive, WireOArchive>;

template <class Archive>
inline constexpr bool isPolymorphic =
    std::is_same_v<Archive, boost::archive::polymorphic_iarchive> ||
    std::is_same_v<Archive, boost::archive::polymorphic_oarchive>;

/// Writes or reads one item. A null `name` gives an item without a name, in XML too.
template <class Archive, class T>
void field(Archive& archive, const char* name, T& value) {
    archive.operator&(boost::serialization::make_nvp(name, value));
}

/// Fails the reading of an archive. Boost leaves it to each class to refuse what it cannot read.
[[noreturn]] inline void refuse(boost::archive::archive_exception::exception_code code,
                                const char* detail = nullptr) {
    throw boost::archive::archive_exception(code, detail);
}

}  // namespace foundation::serialization

/// In the class's namespace, after its `serializeFields`: the ten overloads.
#define KXUTIL_DEFINE_ARCHIVE_FORM(Class) \
    KXUTIL_FOR_EACH_ARCHIVE(KXUTIL_DETAIL_DEFINE_MEMBER, Class)

/// Outside any namespace: defines a `KXUTIL_FREE_ARCHIVE_FORM` by `fields(archive, value)`.
#define KXUTIL_DEFINE_FREE_ARCHIVE_FORM(Type, fields) \
    KXUTIL_FOR_EACH_ARCHIVE(KXUTIL_DETAIL_DEFINE_FREE, Type, fields)

/// Outside any namespace: lets the class travel through a base pointer, under its export key.
#define KXUTIL_REGISTER_ARCHIVE_CLASS(Class) BOOST_CLASS_EXPORT_IMPLEMENT(::Class)

#define KXUTIL_DETAIL_DEFINE_MEMBER(Archive, Class)                     \
    void Class::serializeExplicit(Archive& archive, unsigned version) { \
        serializeFields(archive, version);                              \
    }

#define KXUTIL_DETAIL_DEFINE_FREE(Archive, Type, fields)                            \
    void boost::serialization::serialize(Archive& archive, Type& value, unsigned) { \
        fields(archive, value);                                                     \
    }
