#include "kxutil/core/DataArrayForm.hpp"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include <boost/archive/iterators/binary_from_base64.hpp>
#include <boost/archive/iterators/dataflow_exception.hpp>
#include <boost/archive/iterators/istream_iterator.hpp>
#include <boost/archive/iterators/remove_whitespace.hpp>
#include <boost/archive/iterators/transform_width.hpp>

#include "core/DataArrayPayload.hpp"
#include "core/PayloadStreams.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"

namespace kxutil::core {
namespace {

using boost::archive::archive_exception;
using boost::archive::binary_iarchive;
using boost::archive::polymorphic_iarchive;
using boost::archive::text_iarchive;
using boost::archive::xml_iarchive;
using boost::archive::iterators::dataflow_exception;
using foundation::korvandata::Array;
using foundation::serialization::field;
using foundation::serialization::isBinary;
using foundation::serialization::refuse;
using foundation::serialization::WireIArchive;
using foundation::serialization::detail::sourceOf;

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

/// The service sees the stream as a string stream's user would, with no exceptions asked for. A
/// failure of the archive beneath it is the archive's error, whatever the service made of it.
Array loadFrom(PayloadReader& payload, DataArrayService& service) {
    std::iostream in(&payload);
    Array array;
    try {
        array = service.load(in);
    } catch (...) {
        payload.rethrowSourceFailure();
        throw;
    }
    payload.rethrowSourceFailure();
    return array;
}

/// Gives the service a payload that `fetch` takes piece by piece, as the service reads it.
Array loadThrough(DataArrayService& service, std::uint64_t length, PayloadReader::Fetch fetch,
                  PayloadReader::Held held = {}) {
    PayloadReader payload(length, std::move(fetch), std::move(held));
    Array array = loadFrom(payload, service);
    payload.skipRest();
    return array;
}

std::uint64_t heldBy(const WireIArchive& archive) {
    return archive.available();
}

/// A stream that can be sought is measured. `in_avail` would be a floor: a string buffer that has
/// been written to answers for what it has taken into its get area alone.
std::uint64_t heldBy(binary_iarchive& archive) {
    std::streambuf& bytes = *sourceOf(archive).bytes;
    const std::streambuf::pos_type nowhere(std::streambuf::off_type(-1));
    const auto here = bytes.pubseekoff(0, std::ios::cur, std::ios::in);
    if (here != nowhere) {
        const auto end = bytes.pubseekoff(0, std::ios::end, std::ios::in);
        bytes.pubseekpos(here, std::ios::in);
        if (end != nowhere && end >= here) {
            return static_cast<std::uint64_t>(end - here);
        }
    }
    return static_cast<std::uint64_t>(std::max<std::streamsize>(bytes.in_avail(), 0));
}

template <class Archive>
requires isBinary<Archive> Array loadBlock(Archive& archive, DataArrayService& service,
                                           std::uint64_t length) {
    return loadThrough(
        service, length,
        [&archive](char* target, std::size_t count) { archive.load_binary(target, count); },
        [&archive] { return heldBy(archive); });
}

/// Text and XML archives write a block of bytes as base64, which their own reader takes only whole,
/// into memory for all the bytes that its length claims. This reads the same text in pieces,
/// through the same iterators, so that a damaged length costs no more than the text that is there.
class Base64Block {
public:
    explicit Base64Block(std::istream& in) : in_(in), bits_(Characters(in)) {
        if (in.fail()) {
            refuse(archive_exception::input_stream_error);
        }
    }

    void read(char* target, std::size_t count) {
        try {
            for (; count != 0; --count) {
                *target++ = static_cast<char>(*bits_++);
            }
        } catch (const dataflow_exception&) {
            refuse(archive_exception::input_stream_error);
        }
    }

    /// Skips the rest of the block, up to the next white space, as the archive's own reader does.
    void finish() {
        for (;;) {
            const auto next = in_.get();
            if (in_.eof() || std::isspace(static_cast<unsigned char>(next)) != 0) {
                return;
            }
        }
    }

private:
    using Characters = boost::archive::iterators::istream_iterator<char>;
    using Bits = boost::archive::iterators::transform_width<
        boost::archive::iterators::binary_from_base64<
            boost::archive::iterators::remove_whitespace<Characters>, std::istream::int_type>,
        8, 6, char>;

    std::istream& in_;
    Bits bits_;
};

template <class Archive>
Array loadBlock(Archive& archive, DataArrayService& service, std::uint64_t length) {
    Base64Block block(*sourceOf(archive).text);
    Array array = loadThrough(
        service, length, [&block](char* target, std::size_t count) { block.read(target, count); });
    block.finish();
    return array;
}

/// Reaches the archive within, unless it is of another kind.
Array loadBlock(polymorphic_iarchive& archive, DataArrayService& service, std::uint64_t length) {
    if (auto* binary = dynamic_cast<binary_iarchive*>(&archive)) {
        return loadBlock(*binary, service, length);
    }
    if (auto* text = dynamic_cast<text_iarchive*>(&archive)) {
        return loadBlock(*text, service, length);
    }
    if (auto* xml = dynamic_cast<xml_iarchive*>(&archive)) {
        return loadBlock(*xml, service, length);
    }
    // Memory that nothing has written to costs nothing, should the length be a lie.
    const auto block = matrix::createUninitialized<std::uint8_t>({1, length});
    char* const bytes = reinterpret_cast<char*>(ztGetWritableData(block.get()).data());
    try {
        archive.load_binary(bytes, length);
    } catch (const dataflow_exception&) {
        refuse(archive_exception::input_stream_error);
    }
    std::uint64_t taken = 0;
    return loadThrough(service, length, [bytes, &taken](char* target, std::size_t count) {
        std::memcpy(target, bytes + taken, count);
        taken += count;
    });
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
    if constexpr (std::is_same_v<InputArchive, WireIArchive>) {
        if (length > archive.available()) {  // which the wire's archive knows to the byte
            refuse(archive_exception::input_stream_error);
        }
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
