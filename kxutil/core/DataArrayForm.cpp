#include "kxutil/core/DataArrayForm.hpp"

#include <algorithm>
#include <istream>
#include <memory>
#include <ostream>
#include <sstream>
#include <stdexcept>

#include <boost/archive/iterators/dataflow_exception.hpp>

#include "core/DataArrayPayload.hpp"
#include "foundation/core/util/SpanBuffer.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"

namespace kxutil::core {
namespace {

using boost::archive::archive_exception;
using foundation::korvandata::Array;
using foundation::serialization::field;
using foundation::serialization::isBinary;
using foundation::serialization::refuse;

constexpr const char* kLength = "PayLoadLength";

/// Counts what is written to it, and passes it on to a binary archive if it has one.
template <class BinaryArchive>
class PayloadSink final : public std::streambuf {
public:
    explicit PayloadSink(BinaryArchive* archive = nullptr) : archive_(archive) {}

    /// Returns the length of the payload.
    std::uint64_t take(DataArrayService& service, const Array& array) {
        std::ostream out(this);
        out.exceptions(std::ios::badbit);  // lets the archive's own exception through
        service.save(array, out);
        return length_;
    }

private:
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        if (archive_ != nullptr) {
            archive_->save_binary(data, static_cast<std::size_t>(size));
        }
        length_ += static_cast<std::uint64_t>(size);
        return size;
    }

    int_type overflow(int_type next) override {
        if (next != traits_type::eof()) {
            const char byte = traits_type::to_char_type(next);
            xsputn(&byte, 1);
        }
        return traits_type::not_eof(next);
    }

    BinaryArchive* archive_;
    std::uint64_t length_ = 0;
};

/// The next `length` bytes of a binary archive. Small reads go through a buffer, large ones
/// straight to where they are wanted.
template <class BinaryArchive>
class PayloadSource final : public std::streambuf {
public:
    PayloadSource(BinaryArchive& archive, std::uint64_t length)
        : archive_(archive), unread_(length) {}

    /// Leaves the archive at the item after the payload.
    void skipRest() {
        while (unread_ != 0) {
            underflow();
        }
    }

private:
    std::streamsize fetch(char* target, std::streamsize size) {
        const std::uint64_t count = std::min(static_cast<std::uint64_t>(size), unread_);
        archive_.load_binary(target, count);
        unread_ -= count;
        return static_cast<std::streamsize>(count);
    }

    int_type underflow() override {
        const std::streamsize count = fetch(buffer_, kBufferSize);
        setg(buffer_, buffer_, buffer_ + count);
        return count != 0 ? traits_type::to_int_type(buffer_[0]) : traits_type::eof();
    }

    std::streamsize xsgetn(char* target, std::streamsize size) override {
        if (size <= kBufferSize) {
            return std::streambuf::xsgetn(target, size);
        }
        const std::streamsize buffered = std::streambuf::xsgetn(target, egptr() - gptr());
        return buffered + fetch(target + buffered, size - buffered);
    }

    static constexpr std::streamsize kBufferSize = 1024;

    BinaryArchive& archive_;
    std::uint64_t unread_;
    char buffer_[kBufferSize];
};

Array loadFrom(std::streambuf& payload, DataArrayService& service) {
    std::istream in(&payload);
    in.exceptions(std::ios::badbit);  // lets the archive's own exception through
    return service.load(in);
}

template <class Archive>
requires isBinary<Archive> std::uint64_t saveBlock(Archive& archive, DataArrayService& service,
                                                   const Array& array) {
    const std::uint64_t length = PayloadSink<Archive>().take(service, array);
    field(archive, kLength, length);
    try {
        if (PayloadSink<Archive>(&archive).take(service, array) != length) {
            refuse(archive_exception::output_stream_error, "the payload changed its length");
        }
    } catch (const std::runtime_error& error) {
        refuse(archive_exception::output_stream_error, error.what());
    }
    return length;
}

/// Base64 cannot be written or read in pieces, so the other archives take the payload whole.
template <class Archive>
std::uint64_t saveBlock(Archive& archive, DataArrayService& service, const Array& array) {
    std::ostringstream out;
    out.exceptions(std::ios::badbit);
    service.save(array, out);
    const std::string_view payload = out.view();
    const std::uint64_t length = payload.size();
    field(archive, kLength, length);
    if (length != 0) {
        archive.save_binary(payload.data(), length);
    }
    return length;
}

template <class Archive>
requires isBinary<Archive> Array loadBlock(Archive& archive, DataArrayService& service,
                                           std::uint64_t length) {
    PayloadSource<Archive> payload(archive, length);
    Array array = loadFrom(payload, service);
    payload.skipRest();
    return array;
}

template <class Archive>
Array loadBlock(Archive& archive, DataArrayService& service, std::uint64_t length) {
    // Memory that nothing has written to costs nothing, should the length be a lie.
    const auto bytes = matrix::createUninitialized<std::uint8_t>({1, length});
    std::byte* data = ztGetWritableData(bytes.get()).data();
    try {
        archive.load_binary(data, length);
    } catch (const boost::archive::iterators::dataflow_exception&) {
        refuse(archive_exception::input_stream_error);
    }
    foundation::core::util::SpanReadBuffer payload(data, length);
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
    return saveBlock(archive, service, array);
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
