#include "context/CommandWindow.hpp"

#include <cstdio>
#include <string>

#include "fl/i18n/Text.hpp"
#include "foundation/core/io/Streams.hpp"
#include "kxutil/io/ForwardingSink.hpp"

namespace iqm {
namespace {

using namespace kxutil::io;
using SinkPtr = CommandWindow::SinkPtr;

/// Writes UTF-8 to a standard stream of the process.
class ConsoleBuffer final : public foundation::core::io::ustreambuf {
public:
    explicit ConsoleBuffer(std::FILE* file) : file_(file) {}

private:
    static bool beginsPair(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

    std::streamsize xsputn(const char16_t* text, std::streamsize count) override {
        waiting_.append(text, count);
        const bool endsInHalfAPair = !waiting_.empty() && beginsPair(waiting_.back());
        const std::size_t whole = waiting_.size() - (endsInHalfAPair ? 1 : 0);
        const std::string bytes = fl::i18n::to_string({waiting_.data(), whole});
        waiting_.erase(0, whole);
        return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() ? count : 0;
    }

    int_type overflow(int_type unit) override {
        const char16_t text = traits_type::to_char_type(unit);
        const bool isWritten = unit == traits_type::eof() || xsputn(&text, 1) == 1;
        return isWritten ? traits_type::not_eof(unit) : traits_type::eof();
    }

    int sync() override { return std::fflush(file_); }

    std::FILE* file_;
    std::u16string waiting_;
};

SinkPtr orConsole(const SinkPtr& sink, std::FILE* file) {
    return sink ? sink : boost::make_shared<KXSink>(boost::make_shared<ConsoleBuffer>(file));
}

SinkPtr sinkOf(const Request& request, StreamTypeEnum type) {
    const cmddistributor::IIP& unit = *request.unit;
    if (const SinkPtr& own = type == OUTPUT ? unit.getOutSink() : unit.getErrorSink()) {
        return own;
    }
    return boost::make_shared<ForwardingSinkProxy>(
        request.id, type, type == OUTPUT ? unit.getOutTraits() : unit.getErrTraits(),
        request.events.manager(), nullptr);
}

/// Activating such a sink would tie it to this window for good, and its request may go on to other
/// contexts.
bool standsForWindow(const SinkPtr& sink) {
    return dynamic_cast<const ActiveCmdWinSinkProxy*>(sink.get()) != nullptr;
}

}  // namespace

CommandWindow::Redirection::Redirection(const Request& request)
    : out_(sinkOf(request, OUTPUT)),
      error_(sinkOf(request, ERROR)),
      outInForce_(OUTPUT, out_),
      errorInForce_(ERROR, error_) {}

void CommandWindow::Redirection::activate() const {
    for (const SinkPtr* sink : {&out_, &error_}) {
        if (!standsForWindow(*sink)) {
            (*sink)->activate();
        }
    }
}

void CommandWindow::Redirection::deactivate() const {
    for (const SinkPtr* sink : {&out_, &error_}) {
        if (!standsForWindow(*sink)) {
            (*sink)->deactivate();
        }
    }
}

CommandWindow::CommandWindow(const SinkPtr& out, const SinkPtr& error)
    : defaultOut_(OUTPUT, orConsole(out, stdout)),
      defaultError_(ERROR, orConsole(error, stderr)),
      out_(ActiveCmdWinSinkProxy::getInstance(OUTPUT, nullptr)->getUnicodeOutStreamBuffer()),
      error_(ActiveCmdWinSinkProxy::getInstance(ERROR, nullptr)->getUnicodeOutStreamBuffer()) {}

void CommandWindow::flush() const {
    out_->pubsync();
    error_->pubsync();
}

}  // namespace iqm
