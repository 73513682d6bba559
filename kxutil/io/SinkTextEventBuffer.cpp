/*
 * Gathers UTF-16 text in a vector and publishes it as a SinkTextEvent when the stream is flushed
 * or the storage has grown past kMaxCapacity. The handOver helper empties the vector before
 * publishing and restores the text if that throws.
 */
#include "kxutil/io/SinkTextEventBuffer.hpp"

#include <algorithm>
#include <span>
#include <string>

#include <boost/smart_ptr/make_shared_object.hpp>

#include "io/HandOver.hpp"
#include "kxutil/events/EventMgr.hpp"
#include "kxutil/io/TextEvents.hpp"

namespace kxutil::io {

using foundation::msg_svc::eventmgr::PublishMode;

void SinkTextEventBuffer::append(const char16_t* text, std::size_t count) {
    // The capacity decides when a batch ends, so its growth is not left to the vector.
    const std::size_t needed = pending_.size() + count;
    if (needed > pending_.capacity()) {
        // Grows by half, or to the exact need if that is more: at capacity 100, a need of 110
        // reserves 150 and a need of 400 reserves 400.
        pending_.reserve(std::max(needed, pending_.capacity() * 3 / 2));
    }
    pending_.insert(pending_.end(), text, text + count);
}

std::streamsize SinkTextEventBuffer::xsputn(const char16_t* text, std::streamsize count) {
    if (count > 0) {
        append(text, count);
    }
    if (pending_.capacity() > kMaxCapacity) {
        sync();
    }
    return count;
}

SinkTextEventBuffer::int_type SinkTextEventBuffer::overflow(int_type unit) {
    if (unit != traits_type::eof()) {
        const char16_t text = traits_type::to_char_type(unit);
        append(&text, 1);
    }
    return unit;
}

int SinkTextEventBuffer::sync() {
    handOver(pending_, [this](std::span<const char16_t> text) {
        eventmgr::createLocalEventMgr()->publish(
            boost::make_shared<SinkTextEvent>(type_, std::u16string(text.data(), text.size())),
            PublishMode::Notification);
    });
    // handOver keeps the storage, and if it stayed this large the next write, however short, would
    // end a batch.
    if (pending_.capacity() > kMaxCapacity) {
        pending_.shrink_to_fit();
    }
    return 0;
}

}  // namespace kxutil::io
