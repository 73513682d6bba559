// The parts of the wire archives that Boost keeps out of its headers, made once, here, so that
// every library registers its classes with the same tables.

#include "foundation/serialization/WireArchives.hpp"

#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/archive/impl/basic_binary_iarchive.ipp>
#include <boost/archive/impl/basic_binary_oarchive.ipp>

namespace boost::archive {

using foundation::serialization::WireIArchive;
using foundation::serialization::WireOArchive;

template class basic_binary_oarchive<WireOArchive>;
template class basic_binary_iarchive<WireIArchive>;
template class detail::archive_serializer_map<WireOArchive>;
template class detail::archive_serializer_map<WireIArchive>;

}  // namespace boost::archive
