#pragma once

/// How a class declares its archive form. It lists its fields once, in one source file, and can
/// then be written to and read from the binary, text, XML and polymorphic archives by code that
/// sees only its header.
///
///     // Ping.hpp
///     class KXUTIL_EXPORT Ping : public Message {
///         ...
///     private:
///         KXUTIL_ARCHIVE_FORM()
///     };
///     KXUTIL_ARCHIVE_VERSION(demo::Ping, 1)       // these two outside any namespace
///     KXUTIL_ARCHIVE_KEY(demo::Ping)
///
///     // Ping.cpp, which includes DefineArchiveForm.hpp
///     template <class Archive>
///     void Ping::serializeFields(Archive& archive, unsigned /*version*/) {
///         field(archive, "message", base_object<Message>(*this));
///         field(archive, "id", id_);
///     }
///     KXUTIL_DEFINE_ARCHIVE_FORM(Ping)
///     KXUTIL_REGISTER_ARCHIVE_CLASS(demo::Ping)   // outside any namespace
///
/// The key and the registration are needed only by a class that travels through a base pointer.

#include <type_traits>

#include <boost/serialization/access.hpp>
#include <boost/serialization/extended_type_info.hpp>
#include <boost/serialization/version.hpp>

#include "foundation/Export.hpp"

namespace boost::archive {
class binary_iarchive;
class binary_oarchive;
class text_iarchive;
class text_oarchive;
class xml_iarchive;
class xml_oarchive;
class polymorphic_iarchive;
class polymorphic_oarchive;
}  // namespace boost::archive

namespace foundation::serialization {

class WireIArchive;
class WireOArchive;

/// Which of the ten `Archive` is. One such as `polymorphic_text_oarchive` derives from two.
template <class Archive, class In = boost::archive::polymorphic_iarchive,
          class Out = boost::archive::polymorphic_oarchive>
using ArchiveKind =
    std::conditional_t<std::is_base_of_v<In, Archive>, In,
                       std::conditional_t<std::is_base_of_v<Out, Archive>, Out, Archive>>;

}  // namespace foundation::serialization

/// Expands `EACH(archive type, further arguments)` for the ten archives: Boost's eight, and the
/// two of the wire (WireArchives.hpp).
#define KXUTIL_FOR_EACH_ARCHIVE(EACH, ...)                       \
    EACH(::foundation::serialization::WireIArchive, __VA_ARGS__) \
    EACH(::foundation::serialization::WireOArchive, __VA_ARGS__) \
    EACH(::boost::archive::binary_iarchive, __VA_ARGS__)         \
    EACH(::boost::archive::binary_oarchive, __VA_ARGS__)         \
    EACH(::boost::archive::text_iarchive, __VA_ARGS__)           \
    EACH(::boost::archive::text_oarchive, __VA_ARGS__)           \
    EACH(::boost::archive::xml_iarchive, __VA_ARGS__)            \
    EACH(::boost::archive::xml_oarchive, __VA_ARGS__)            \
    EACH(::boost::archive::polymorphic_iarchive, __VA_ARGS__)    \
    EACH(::boost::archive::polymorphic_oarchive, __VA_ARGS__)

/// In a class's private section: the ten `serializeExplicit` overloads, and `serializeFields`,
/// which the class defines and all ten call.
#define KXUTIL_ARCHIVE_FORM()                                           \
    friend class ::boost::serialization::access;                        \
    KXUTIL_FOR_EACH_ARCHIVE(KXUTIL_DETAIL_DECLARE_MEMBER, )             \
    template <class Archive>                                            \
    void serializeFields(Archive& archive, unsigned version);           \
    template <class Archive>                                            \
    void serialize(Archive& archive, unsigned version) {                \
        using Kind = ::foundation::serialization::ArchiveKind<Archive>; \
        serializeExplicit(static_cast<Kind&>(archive), version);        \
    }

/// Outside any namespace: the archive form of a type that is not ours to add members to. Give a
/// type with a comma in its name an alias first.
#define KXUTIL_FREE_ARCHIVE_FORM(Type)                        \
    namespace boost::serialization {                          \
    KXUTIL_FOR_EACH_ARCHIVE(KXUTIL_DETAIL_DECLARE_FREE, Type) \
    }

/// Outside any namespace: the class version that is written.
#define KXUTIL_ARCHIVE_VERSION(Class, number) BOOST_CLASS_VERSION(Class, number)

/// Outside any namespace: the export key, which is the name as spelled here unless a string
/// follows it.
#define KXUTIL_ARCHIVE_KEY(...) KXUTIL_DETAIL_ARCHIVE_KEY(__VA_ARGS__, #__VA_ARGS__, )

#define KXUTIL_DETAIL_ARCHIVE_KEY(Class, key, ...)                             \
    template <>                                                                \
    struct boost::serialization::guid_defined<::Class> : boost::mpl::true_ {}; \
    template <>                                                                \
    inline const char* boost::serialization::guid<::Class>() {                 \
        return key;                                                            \
    }

#define KXUTIL_DETAIL_DECLARE_MEMBER(Archive, ...) \
    void serializeExplicit(Archive& archive, unsigned version);

#define KXUTIL_DETAIL_DECLARE_FREE(Archive, Type) \
    KXUTIL_EXPORT void serialize(Archive& archive, Type& value, unsigned version);
