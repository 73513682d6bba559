// The parts of the wire archives that Boost keeps out of its headers, made once, here, so that
// every library registers its classes with the same tables.

#include "foundation/serialization/WireArchives.hpp"

#include <algorithm>
#include <utility>

#include <boost/archive/detail/archive_serializer_map.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_binary_iarchive.ipp>
#include <boost/archive/impl/basic_binary_oarchive.ipp>
#include <boost/serialization/extended_type_info.hpp>

namespace boost::archive {

using foundation::serialization::WireIArchive;
using foundation::serialization::WireOArchive;

template class basic_binary_oarchive<WireOArchive>;
template class basic_binary_iarchive<WireIArchive>;
template class detail::archive_serializer_map<WireOArchive>;
template class detail::archive_serializer_map<WireIArchive>;

}  // namespace boost::archive

namespace foundation::serialization::detail {

using boost::archive::archive_exception;

constexpr int kNullPointer = -1;  // the class number of a null pointer

int KnownClasses::numberOf(const Serializer& serializer) {
    for (const Seen& seen : seen_) {
        if (seen.serializer == &serializer) {
            return seen.number;
        }
    }
    // The same class may have a serializer in each library that reads it.
    for (std::size_t number = 0; number < classes_.size(); ++number) {
        if (classes_[number]->get_eti() == serializer.get_eti()) {
            seen_.push_back({&serializer, static_cast<int>(number)});
            return static_cast<int>(number);
        }
    }
    return kNone;
}

int KnownClasses::note(const Serializer& serializer) {
    const int known = numberOf(serializer);
    if (known != kNone) {
        return known;
    }
    classes_.push_back(&serializer);
    seen_.push_back({&serializer, static_cast<int>(classes_.size() - 1)});
    return static_cast<int>(classes_.size() - 1);
}

bool KnownClasses::abandon(const PointerRead& read) noexcept {
    if (read.made == nullptr) {
        return read.pointed;
    }
    read.loaded->destroy(read.made);
    return true;
}

void KnownClasses::checkClassId(boost::archive::class_id_type id) {
    if (!std::exchange(pointer_.awaited, false)) {
        return;
    }
    const int number = id;
    const int known = static_cast<int>(classes_.size());
    if (number == kNullPointer) {
        return;
    }
    if (number >= 0 && number < known) {
        pointTo(number);
        return;
    }
    // A new class must come next, and by name unless the declared class is all that it can be.
    if (number != known || !pointer_.polymorphic) {
        throw archive_exception(archive_exception::input_stream_error);
    }
    nameAwaited_ = true;
}

void KnownClasses::checkClassName(const char* name) {
    if (!std::exchange(nameAwaited_, false)) {
        return;
    }
    const auto* type = boost::serialization::extended_type_info::find(name);
    const auto* serializer =
        type == nullptr
            ? nullptr
            : static_cast<const PointerSerializer*>(
                  boost::archive::detail::archive_serializer_map<WireIArchive>::find(*type));
    if (serializer == nullptr) {
        throw archive_exception(archive_exception::unregistered_class, name);
    }
    // A class that has its number already cannot take another.
    if (numberOf(serializer->get_basic_serializer()) != kNone) {
        throw archive_exception(archive_exception::input_stream_error);
    }
    pointTo(note(serializer->get_basic_serializer()));
}

void KnownClasses::pointTo(int number) {
    expected_ = number;
    pointing_ = true;
    if (read_ != nullptr) {
        read_->loaded = classes_[static_cast<std::size_t>(number)];
    }
}

void KnownClasses::checkObjectId(boost::archive::object_id_type id) {
    const int expected = std::exchange(expected_, kNone);
    const bool pointing = std::exchange(pointing_, false);
    if (expected == kNone) {
        return;
    }
    const unsigned number = id;
    if (number >= objects_.size()) {
        objects_.push_back(expected);  // Boost numbers it next, whatever the bytes say
        return;
    }
    // Read by value, a reference leaves the object as it was; a pointer is set to what it refers
    // to.
    if (!pointing) {
        return;
    }
    if (objects_[number] != expected) {
        throw archive_exception(archive_exception::input_stream_error);
    }
    if (read_ != nullptr) {
        read_->isNew = false;
    }
}

}  // namespace foundation::serialization::detail
