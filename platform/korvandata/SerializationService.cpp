#include "korvandata/SerializationService.hpp"

#include <istream>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <utility>

#include "foundation/core/util/Immortal.hpp"
#include "matrix/ByteStream.hpp"

namespace korvandata::boost_serialization {
namespace {

using foundation::korvandata::Array;

std::streambuf& bufferOf(std::ios& stream) {
    if (!stream) {
        throw std::runtime_error("A data array cannot use a stream that has failed.");
    }
    return *stream.rdbuf();
}

class StandardService final : public KORVANDataArraySerializationService {
public:
    void save(const Array& array, std::ostream& out) override {
        if (!matrix::detail::byteFormSize(array.view(), kMaxPayloadSize)) {
            throw std::runtime_error("A data array larger than 2 GB cannot be serialized.");
        }
        matrix::detail::writeByteForm(array.view(), bufferOf(out));
    }

    Array load(std::istream& in) override {
        std::streambuf& bytes = bufferOf(in);
        if (auto* forward = dynamic_cast<ForwardReading*>(&bytes)) {
            forward->readForwardOnly();
        }
        return Array::fromMatrix(matrix::detail::readByteForm(
            bytes, kMaxPayloadSize, matrix::detail::OpaqueArrays::Refuse));
    }
};

struct Installed {
    std::mutex mutex;
    ServicePtr service = std::make_shared<StandardService>();
};

Installed& installed() {
    static foundation::core::util::Immortal<Installed> instance;
    return *instance;
}

}  // namespace

KORVANDataArraySerializationService::~KORVANDataArraySerializationService() = default;

ServicePtr getKORVANDataArraySerializationService() {
    const std::lock_guard lock(installed().mutex);
    return installed().service;
}

ServicePtr setKORVANDataArraySerializationService(ServicePtr service) {
    const std::lock_guard lock(installed().mutex);
    return std::exchange(installed().service, std::move(service));
}

}  // namespace korvandata::boost_serialization
