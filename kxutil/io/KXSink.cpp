/*
 * Keeps a UTF-16 stream buffer together with a UTF-8 adaptor over it, and lets the pair be
 * replaced and later put back. The two are built together in buffersOver, so both always lead to
 * the same destination. The no-output variant accepts text and drops it.
 */
#include "kxutil/io/KXSink.hpp"

#include <utility>

#include <boost/smart_ptr/make_shared_object.hpp>

#include "foundation/core/io/Streams.hpp"

namespace kxutil::io {

KXSink::KXSink(const UnicodeBufferPtr& buffer)
    : current_(buffersOver(buffer)), initial_(current_) {}

KXSink::~KXSink() = default;

KXSink::Buffers KXSink::buffersOver(const UnicodeBufferPtr& buffer) {
    return {foundation::core::io::make_streambuf_adaptor(buffer, "UTF-8"), buffer};
}

void KXSink::deactivate() {
    if (const UnicodeBufferPtr& buffer = getUnicodeOutStreamBuffer()) {
        buffer->pubsync();
    }
}

bool KXSink::usingInitialBuffers() const {
    // A sink that never had a buffer gives false, although both pointers are then equal.
    return initial_.unicode && current_.unicode == initial_.unicode;
}

KXSink::UnicodeBufferPtr KXSink::setUnicodeOutStreamBuffer(const UnicodeBufferPtr& buffer) {
    // A sink built without a buffer adopts the first one it is given as its initial one.
    if (!initial_.unicode) {
        initial_ = buffersOver(buffer);
    }
    return std::exchange(current_, buffersOver(buffer)).unicode;
}

KXSink::UnicodeBufferPtr KXSink::restoreInitialBuffers() {
    return std::exchange(current_, initial_).unicode;
}

KXNoOutputStreamBuffer::int_type KXNoOutputStreamBuffer::overflow(int_type unit) {
    return unit;
}

KXNoOutputSink::KXNoOutputSink() : KXSink(boost::make_shared<KXNoOutputStreamBuffer>()) {}

}  // namespace kxutil::io
