// The parts of the wire archives that Boost keeps out of its headers, made once, here, so that
// every library registers its classes with the same tables.

#include "foundation/serialization/WireArchives.hpp"

#include <algorithm>
#include <utility>

#include <boost/archive/detail/archive_serializer_map.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_binary_iarchive.ipp>
#include <boost/archive/impl/basic_binary_oarchive.ipp>
#include <boost/serialization/void_cast.hpp>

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

void KnownClasses::checkPointsTo(const Serializer& serializer) const {
    // Boost finds the way from a class to a base by offsets alone, so any address serves.
    static const char probe[2] = {};
    if (boost::serialization::void_upcast(serializer.get_eti(), *pointer_.declared, &probe[1]) ==
        nullptr) {
        throw archive_exception(archive_exception::unregistered_class);
    }
}

void KnownClasses::checkClassId(boost::archive::class_id_type id) {
    if (pointer_.declared == nullptr) {
        return;
    }
    const int number = id;
    const int known = static_cast<int>(classes_.size());
    if (number == kNullPointer) {
        pointer_.declared = nullptr;
        return;
    }
    if (number >= 0 && number < known) {
        checkPointsTo(*classes_[number]);
        pointer_.declared = nullptr;
        expected_ = number;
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
    checkPointsTo(serializer->get_basic_serializer());
    pointer_.declared = nullptr;
    expected_ = note(serializer->get_basic_serializer());
}

void KnownClasses::checkObjectId(boost::archive::object_id_type id) {
    const int expected = std::exchange(expected_, kNone);
    if (expected == kNone) {
        return;
    }
    const unsigned number = id;
    if (number >= objects_.size()) {
        objects_.push_back(expected);  // Boost numbers it next, whatever the bytes say
    } else if (objects_[number] != expected) {
        throw archive_exception(archive_exception::input_stream_error);
    }
}

}  // namespace foundation::serialization::detail
