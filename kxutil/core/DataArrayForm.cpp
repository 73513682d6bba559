#include "kxutil/core/DataArrayForm.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>

#include <boost/archive/iterators/dataflow_exception.hpp>

#include "core/DataArrayPayload.hpp"
#include "core/PayloadStreams.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"

namespace kxutil::core {
namespace {

using boost::archive::archive_exception;
using foundation::korvandata::Array;
using foundation::serialization::field;
using foundation::serialization::isBinary;
using foundation::serialization::refuse;

constexpr const char* kLength = "PayLoadLength";

/// The memory of the array's own elements, if it has any.
std::span<const std::byte> elementsOf(const Array& array) {
    const ztArray_tag* const view = array.view();
    if (view == nullptr || !matrix::isPlain(ztGetClassID(view))) {
        return {};
    }
    return ztGetData(view);
}

template <class Archive>
requires isBinary<Archive>
void saveBlock(Archive& archive, const PayloadWriter& payload) {
    payload.forEachPiece(
        [&archive](const char* data, std::size_t size) { archive.save_binary(data, size); });
}

/// Base64 cannot be written or read in pieces, so the other archives take the payload whole.
template <class Archive>
void saveBlock(Archive& archive, const PayloadWriter& payload) {
    if (payload.size() != 0) {
        const std::string bytes = payload.whole();
        archive.save_binary(bytes.data(), bytes.size());
    }
}

Array loadFrom(PayloadReader& payload, DataArrayService& service) {
    std::istream in(&payload);
    in.exceptions(std::ios::badbit);  // lets the archive's own exception through
    return service.load(in);
}

template <class Archive>
requires isBinary<Archive> Array loadBlock(Archive& archive, DataArrayService& service,
                                           std::uint64_t length) {
    PayloadReader payload(length, [&archive](char* target, std::size_t count) {
        archive.load_binary(target, count);
    });
    Array array = loadFrom(payload, service);
    payload.skipRest();
    return array;
}

template <class Archive>
Array loadBlock(Archive& archive, DataArrayService& service, std::uint64_t length) {
    // Memory that nothing has written to costs nothing, should the length be a lie.
    const auto block = matrix::createUninitialized<std::uint8_t>({1, length});
    char* const bytes = reinterpret_cast<char*>(ztGetWritableData(block.get()).data());
    try {
        archive.load_binary(bytes, length);
    } catch (const boost::archive::iterators::dataflow_exception&) {
        refuse(archive_exception::input_stream_error);
    }
    std::uint64_t taken = 0;
    PayloadReader payload(length, [bytes, &taken](char* target, std::size_t count) {
        std::memcpy(target, bytes + taken, count);
        taken += count;
    });
    return loadFrom(payload, service);
}

template <class Archive>
void serializeArray(Archive& archive, Array& array) {
    const auto service = requireDataArrayService();
    if constexpr (foundation::serialization::isLoading<Archive>) {
        array = loadPayload(archive, *service).value_or(Array());
    } else {
        savePayload(archive, *service, array);
    }
}

}  // namespace

std::shared_ptr<DataArrayService> requireDataArrayService() {
    auto service = ::korvandata::boost_serialization::getKORVANDataArraySerializationService();
    if (!service) {
        throw std::runtime_error("Missing KORVAN Data Array serialization support.");
    }
    return service;
}

template <class OutputArchive>
std::uint64_t savePayload(OutputArchive& archive, DataArrayService& service, const Array& array) {
    PayloadWriter payload(elementsOf(array));
    std::ostream out(&payload);
    out.exceptions(std::ios::badbit);  // a failed write is an error, not a short payload
    service.save(array, out);
    const std::uint64_t length = payload.size();
    field(archive, kLength, length);
    saveBlock(archive, payload);
    return length;
}

template <class InputArchive>
std::optional<Array> loadPayload(InputArchive& archive, DataArrayService& service) {
    std::uint64_t length = 0;
    field(archive, kLength, length);
    if (length == 0) {
        return std::nullopt;
    }
    if (length > ::korvandata::boost_serialization::kMaxPayloadSize) {
        refuse(archive_exception::input_stream_error);
    }
    return loadBlock(archive, service, length);
}

using namespace boost::archive;

using foundation::serialization::WireIArchive;
using foundation::serialization::WireOArchive;

template std::uint64_t savePayload(WireOArchive&, DataArrayService&, const Array&);
template std::uint64_t savePayload(binary_oarchive&, DataArrayService&, const Array&);
template std::uint64_t savePayload(text_oarchive&, DataArrayService&, const Array&);
template std::uint64_t savePayload(xml_oarchive&, DataArrayService&, const Array&);
template std::uint64_t savePayload(polymorphic_oarchive&, DataArrayService&, const Array&);
template std::optional<Array> loadPayload(WireIArchive&, DataArrayService&);
template std::optional<Array> loadPayload(binary_iarchive&, DataArrayService&);
template std::optional<Array> loadPayload(text_iarchive&, DataArrayService&);
template std::optional<Array> loadPayload(xml_iarchive&, DataArrayService&);
template std::optional<Array> loadPayload(polymorphic_iarchive&, DataArrayService&);

}  // namespace kxutil::core

KXUTIL_DEFINE_FREE_ARCHIVE_FORM(::foundation::korvandata::Array, kxutil::core::serializeArray)
