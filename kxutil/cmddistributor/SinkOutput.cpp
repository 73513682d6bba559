#include "cmddistributor/SinkOutput.hpp"

#include "foundation/core/io/Streams.hpp"

namespace cmddistributor::detail {
namespace {

using foundation::core::io::uostream;
using foundation::core::io::ustreambuf;
using kxutil::io::KXSink;

/// Passes everything straight on to the buffer that a sink has at that moment, and marks the sink
/// dirty when there is text.
class ImplicitDirtyStreambuf final : public ustreambuf {
public:
    explicit ImplicitDirtyStreambuf(KXSink& sink) : sink_(sink) {}

protected:
    int_type overflow(int_type unit) override {
        if (unit != traits_type::eof() && unit != 0) {
            const char16_t text = traits_type::to_char_type(unit);
            xsputn(&text, 1);
        }
        return unit;
    }

    std::streamsize xsputn(const char16_t* text, std::streamsize count) override {
        const KXSink::UnicodeBufferPtr buffer = sink_.getUnicodeOutStreamBuffer();
        if (buffer == nullptr) {
            return count;
        }
        sink_.setDirty(true);
        return buffer->sputn(text, count);
    }

    int sync() override {
        const KXSink::UnicodeBufferPtr buffer = sink_.getUnicodeOutStreamBuffer();
        return buffer != nullptr ? buffer->pubsync() : 0;
    }

private:
    KXSink& sink_;
};

void write(ustreambuf& buffer, const std::u16string& text) {
    buffer.sputn(text.data(), std::ssize(text));
}

}  // namespace

void writeTextToSinks(const kxutil::io::TextBase& text, KXSink& out, KXSink& err) {
    KXSink& sink = text.getStreamType() == kxutil::io::ERROR ? err : out;
    if (const KXSink::UnicodeBufferPtr buffer = sink.getUnicodeOutStreamBuffer()) {
        write(*buffer, text.getText());
        buffer->pubsync();
        sink.setDirty(true);
    }
}

void printToSinks(const kxutil::io::PrintableEvent& event, KXSink& out, KXSink& err) {
    ImplicitDirtyStreambuf outBuffer(out);
    ImplicitDirtyStreambuf errBuffer(err);
    uostream outStream(&outBuffer);
    uostream errStream(&errBuffer);
    event.printEvent(outStream, errStream);
}

void writeFallbackText(const kxutil::io::StructuredOutputEvent& event, KXSink* out, KXSink* err) {
    using kxutil::io::FallbackStreamType;
    const FallbackStreamType type = event.getFallbackStreamType();
    if (type != FallbackStreamType::OUTPUT && type != FallbackStreamType::ERROR) {
        return;
    }
    const KXSink* const sink = type == FallbackStreamType::OUTPUT ? out : err;
    if (const auto buffer = sink != nullptr ? sink->getUnicodeOutStreamBuffer() : nullptr) {
        write(*buffer, event.toString());
    }
}

}  // namespace cmddistributor::detail
