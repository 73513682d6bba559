#pragma once

/// The archives in which messages, replies and events travel between processes. They write and read
/// the bytes of Boost's binary archives made with `no_header`, and so are the binary form. But they
/// leave their stream's locale alone, where a binary archive makes itself a locale, facet by facet,
/// for every message: that took a fifth of the time in which a caller received a line of output.

#include <algorithm>
#include <cstddef>
#include <streambuf>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/basic_binary_iarchive.hpp>
#include <boost/archive/basic_binary_oarchive.hpp>
#include <boost/archive/detail/basic_iserializer.hpp>
#include <boost/archive/detail/basic_pointer_iserializer.hpp>
#include <boost/archive/detail/register_archive.hpp>
#include <boost/container/small_vector.hpp>
#include <boost/serialization/array_optimization.hpp>
#include <boost/serialization/array_wrapper.hpp>
#include <boost/serialization/is_bitwise_serializable.hpp>
#include <boost/serialization/throw_exception.hpp>

#include "foundation/Export.hpp"
#include "foundation/serialization/GrowAsRead.hpp"

namespace foundation::serialization {
namespace detail {

/// What the binary archives' primitives do, but for the locale.
template <class Archive>
class WirePrimitive {
public:
    /// Fundamental types are stored as their bytes, and so are arrays of them.
    struct use_array_optimization {
        template <class T>
        struct apply : boost::serialization::is_bitwise_serializable<T> {};
    };

protected:
    explicit WirePrimitive(std::streambuf& bytes) noexcept : m_sb(bytes) {}

    [[noreturn]] static void fail(boost::archive::archive_exception::exception_code code) {
        boost::serialization::throw_exception(boost::archive::archive_exception(code));
    }

    // The name by which Boost's code for an archive's header reaches the bytes. No header is
    // written or read here, but that code is compiled.
    std::streambuf& m_sb;  // NOLINT(readability-identifier-naming)
};

/// The classes and objects that a reading archive has numbered. Boost's reader takes the numbers in
/// the bytes on trust: a class number beyond those that it knows, or one that names a known class
/// anew, makes it write outside its table, and a pointer's object number that refers to an object
/// of another class hands that object out as one of the class that is read. So each number is
/// checked against Boost's tables, which are mirrored here: a class joins them when its first
/// object or pointer is read, an object when it is read and Boost tracks it.
class KXUTIL_EXPORT KnownClasses {
public:
    using Serializer = boost::archive::detail::basic_iserializer;
    using PointerSerializer = boost::archive::detail::basic_pointer_iserializer;

    /// An object of the class of `serializer` is read next, by value, at `address`.
    void expectObject(const Serializer& serializer, void* address) {
        expected_ = note(serializer);
        pointing_ = false;
        if (read_ != nullptr && read_->isNew && read_->made == nullptr &&
            read_->loaded != nullptr && expected_ == numberOf(*read_->loaded)) {
            read_->made = address;  // the object that Boost made for the pointer
        }
    }

    /// A class that Boost numbers now, unless it knows it. Returns its number.
    int note(const Serializer& serializer);

    /// What became of one pointer that is read.
    struct PointerRead {
        const Serializer* loaded = nullptr;  // the class of the object pointed to
        bool isNew = true;                   // rather than one read before
        void* made = nullptr;                // that object, once it is being read
        bool pointed = false;                // Boost has set the pointer
        PointerRead* outer = nullptr;
    };

    /// A pointer to a class that is polymorphic or not is read next, until `endPointer`.
    void expectPointer(bool polymorphic, PointerRead& read) noexcept {
        pointer_ = {true, polymorphic};
        read.outer = std::exchange(read_, &read);
    }
    void endPointer(PointerRead& read) noexcept { read_ = read.outer; }

    /// Boost has set the pointer being read.
    void pointed() noexcept {
        if (read_ != nullptr) {
            read_->pointed = true;
        }
    }

    /// Boost has failed to read a pointer, and frees nothing. Frees the object that it made for
    /// the pointer, if it had begun to read it, and tells whether the pointer is to be cleared:
    /// it may point to that object, or to one that its class is no base of.
    static bool abandon(const PointerRead& read) noexcept;

    /// The class number of that pointer.
    void checkClassId(boost::archive::class_id_type id);

    /// A class name, which is that of a pointer's class if the number said that it is new.
    void checkClassName(const char* name);

    /// The number of the object that is read, if Boost tracks it.
    void checkObjectId(boost::archive::object_id_type id);

private:
    struct Pointer {
        bool awaited = false;
        bool polymorphic = false;
    };
    struct Seen {
        const Serializer* serializer;
        int number;
    };
    static constexpr int kNone = -1;

    int numberOf(const Serializer& serializer);

    /// The pointer being read points to an object of class `number`.
    void pointTo(int number);

    // Nearly every message has fewer classes and tracked objects than these.
    boost::container::small_vector<const Serializer*, 16> classes_;  // in Boost's order
    boost::container::small_vector<Seen, 16> seen_;    // every serializer of them that has been met
    boost::container::small_vector<int, 16> objects_;  // the class of each tracked object
    Pointer pointer_;
    PointerRead* read_ = nullptr;  // of the innermost pointer being read
    bool nameAwaited_ = false;
    int expected_ = kNone;   // the class of the object whose number comes next
    bool pointing_ = false;  // and whether a pointer is to point to it
};

}  // namespace detail

class KXUTIL_EXPORT WireOArchive : public detail::WirePrimitive<WireOArchive>,
                                   public boost::archive::basic_binary_oarchive<WireOArchive> {
public:
    explicit WireOArchive(std::streambuf& out)
        : WirePrimitive(out), basic_binary_oarchive(boost::archive::no_header) {}

    void save_binary(const void* address, std::size_t count) {
        const auto size = static_cast<std::streamsize>(count);
        if (m_sb.sputn(static_cast<const char*>(address), size) != size) {
            fail(boost::archive::archive_exception::output_stream_error);
        }
    }

    template <class T>
    void save_array(const boost::serialization::array_wrapper<T>& array, unsigned /*version*/) {
        save_binary(array.address(), array.count() * sizeof(T));
    }

private:
    friend class boost::archive::detail::interface_oarchive<WireOArchive>;
    friend class boost::archive::basic_binary_oarchive<WireOArchive>;
    friend class boost::archive::save_access;

    template <class T>
    void save_override(const T& value) {
        basic_binary_oarchive::save_override(value);
    }

    template <class T>
    void save(const T& value) {
        save_binary(&value, sizeof value);
    }

    /// `std::string` and `std::wstring`: the count of characters, then their bytes.
    template <class Char>
    void save(const std::basic_string<Char>& text) {
        save(text.size());
        save_binary(text.data(), text.size() * sizeof(Char));
    }
};

class KXUTIL_EXPORT WireIArchive : public detail::WirePrimitive<WireIArchive>,
                                   public boost::archive::basic_binary_iarchive<WireIArchive> {
public:
    explicit WireIArchive(std::streambuf& in)
        : WirePrimitive(in), basic_binary_iarchive(boost::archive::no_header) {}

    void load_binary(void* address, std::size_t count) {
        const auto size = static_cast<std::streamsize>(count);
        if (m_sb.sgetn(static_cast<char*>(address), size) != size) {
            fail(boost::archive::archive_exception::input_stream_error);
        }
    }

    template <class T>
    void load_array(boost::serialization::array_wrapper<T>& array, unsigned /*version*/) {
        load_binary(array.address(), array.count() * sizeof(T));
    }

    // Boost's code calls these on the archive's own type, so they stand in for those of its base.
    void load_object(void* address, const detail::KnownClasses::Serializer& serializer) {
        classes_.expectObject(serializer, address);
        basic_binary_iarchive::load_object(address, serializer);
    }
    void register_basic_serializer(const detail::KnownClasses::Serializer& serializer) {
        classes_.note(serializer);
        basic_binary_iarchive::register_basic_serializer(serializer);
    }
    const detail::KnownClasses::PointerSerializer* load_pointer(
        void*& address, const detail::KnownClasses::PointerSerializer* declared,
        const detail::KnownClasses::PointerSerializer* (*find)(
            const boost::serialization::extended_type_info&)) {
        const auto* found = basic_binary_iarchive::load_pointer(address, declared, find);
        classes_.pointed();
        return found;
    }

    /// The bytes that the source holds still, as far as it says: a message's source knows them all.
    std::size_t available() const {
        return static_cast<std::size_t>(std::max<std::streamsize>(m_sb.in_avail(), 0));
    }

private:
    friend class boost::archive::detail::interface_iarchive<WireIArchive>;
    friend class boost::archive::basic_binary_iarchive<WireIArchive>;
    friend class boost::archive::load_access;

    template <class T>
    void load_override(T& value) {
        basic_binary_iarchive::load_override(value);
    }

    /// Boost leaks the object that it made for a pointer whose read fails, and may leave the
    /// pointer at it, or at an object that the pointer's class is no base of. The object is freed
    /// here, wherever the read failed, and the pointer cleared.
    template <class T>
    void load_override(T*& pointer) {
        detail::KnownClasses::PointerRead read;
        classes_.expectPointer(std::is_polymorphic_v<T>, read);
        try {
            basic_binary_iarchive::load_override(pointer);
        } catch (...) {
            classes_.endPointer(read);
            if (detail::KnownClasses::abandon(read)) {
                pointer = nullptr;
            }
            throw;
        }
        classes_.endPointer(read);
    }

    void load_override(boost::archive::class_id_type& id) {
        basic_binary_iarchive::load_override(id);
        classes_.checkClassId(id);
    }

    void load_override(boost::archive::class_name_type& name) {
        basic_binary_iarchive::load_override(name);
        classes_.checkClassName(name);
    }

    void load_override(boost::archive::object_id_type& id) {
        basic_binary_iarchive::load_override(id);
        classes_.checkObjectId(id);
    }

    template <class T>
    void load(T& value) {
        load_binary(&value, sizeof value);
    }

    void load(bool& value) {
        unsigned char byte = 0;
        load_binary(&byte, 1);
        if (byte > 1) {
            fail(boost::archive::archive_exception::input_stream_error);
        }
        value = byte != 0;
    }

    template <class Char>
    void load(std::basic_string<Char>& text) {
        std::size_t count = 0;
        load(count);
        loadContiguous(
            text, count,
            [this](Char* first, std::size_t size) { load_binary(first, size * sizeof(Char)); },
            [this] { return available(); });
    }

    detail::KnownClasses classes_;
};

}  // namespace foundation::serialization

BOOST_SERIALIZATION_REGISTER_ARCHIVE(foundation::serialization::WireOArchive)
BOOST_SERIALIZATION_REGISTER_ARCHIVE(foundation::serialization::WireIArchive)
BOOST_SERIALIZATION_USE_ARRAY_OPTIMIZATION(foundation::serialization::WireOArchive)
BOOST_SERIALIZATION_USE_ARRAY_OPTIMIZATION(foundation::serialization::WireIArchive)
