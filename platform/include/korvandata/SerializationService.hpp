#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "foundation/Export.hpp"
#include "foundation/korvandata/Array.hpp"

namespace korvandata::boost_serialization {

/// The most bytes that one data array may take: 2 GB.
inline constexpr std::uint64_t kMaxPayloadSize = std::uint64_t{1} << 31;

/// Gives a data array its byte form. Any thread may call it.
class KXUTIL_EXPORT KORVANDataArraySerializationService {
public:
    virtual ~KORVANDataArraySerializationService();

    /// Writes the same bytes each time, so that a caller may count them first. The standard service
    /// refuses before it writes anything: with `std::runtime_error` an array that would take more
    /// than `kMaxPayloadSize`, and with `std::invalid_argument` one that holds a function handle.
    virtual void save(const foundation::korvandata::Array& array, std::ostream& out) = 0;

    /// Reads one array. Safe on any bytes: throws `std::runtime_error` for those it did not write.
    virtual foundation::korvandata::Array load(std::istream& in) = 0;
};

using ServicePtr = std::shared_ptr<KORVANDataArraySerializationService>;

/// What the stream buffer that a service reads may offer besides. A service that reads a payload
/// once, front to back, says so before it reads anything; the buffer then need not keep what has
/// been read, so that a large payload and the array read from it are never both whole in memory.
/// Seeking or putting back beyond what the buffer still holds then fails, and so does writing.
class KXUTIL_EXPORT ForwardReading {
public:
    /// Said after the first read, it changes nothing.
    virtual void readForwardOnly() noexcept = 0;

protected:
    ForwardReading() = default;
    ~ForwardReading() = default;
    ForwardReading(const ForwardReading&) = default;
    ForwardReading& operator=(const ForwardReading&) = default;
};

/// The process's service: the standard one unless it was replaced. Null if it was removed.
KXUTIL_EXPORT ServicePtr getKORVANDataArraySerializationService();

/// Replaces the service, or removes it with null. Returns the one before.
KXUTIL_EXPORT ServicePtr setKORVANDataArraySerializationService(ServicePtr service);

}  // namespace korvandata::boost_serialization
