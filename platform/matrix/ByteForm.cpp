#include "matrix/ByteForm.hpp"

#include <stdexcept>

#include "foundation/core/util/SpanBuffer.hpp"
#include "matrix/ByteStream.hpp"

namespace matrix::detail::noninlined::zt_array_api {

ArrayPtr ztSerialize(const ztArray_tag* array) {
    const std::size_t size = byteFormSize(array, SIZE_MAX).value_or(SIZE_MAX);
    ArrayPtr bytes = createUninitialized<std::uint8_t>({1, size});
    foundation::core::util::SpanWriteBuffer out(ztGetWritableData(bytes.get()).data(), size);
    writeByteForm(array, out);
    ztResizeArray(bytes.get(), {1, out.written()});  // a saved form may have shrunk meanwhile
    return bytes;
}

ArrayPtr ztDeserialize(const void* bytes, std::size_t count) {
    foundation::core::util::SpanReadBuffer in(bytes, count);
    ArrayPtr array = readByteForm(in, count, OpaqueArrays::Accept);
    if (in.in_avail() > 0) {
        throw std::runtime_error("The bytes hold more than one array.");
    }
    return array;
}

}  // namespace matrix::detail::noninlined::zt_array_api
