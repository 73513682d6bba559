#include "foundation/core/io/Streams.hpp"

#include <stdexcept>
#include <string>
#include <utility>

#include <boost/smart_ptr/make_shared.hpp>
#include <unicode/utf8.h>

#include "fl/i18n/Text.hpp"

namespace foundation::core::io {
namespace {

/// The length of `text` without a last character whose remaining bytes may yet come.
std::size_t completeLength(std::string_view text) {
    const std::size_t longestIncomplete = U8_MAX_LENGTH - 1;
    const std::string_view tail =
        text.substr(text.size() - std::min(text.size(), longestIncomplete));
    auto kept = static_cast<int>(tail.size());
    U8_TRUNCATE_IF_INCOMPLETE(tail.data(), 0, kept);
    return text.size() - tail.size() + kept;
}

class Utf8Adaptor final : public std::streambuf {
public:
    explicit Utf8Adaptor(boost::shared_ptr<ustreambuf> target) : target_(std::move(target)) {}

    ~Utf8Adaptor() override {
        try {
            forward(unfinished_);
        } catch (...) {
            // The writer is gone, and all that is lost is the mark of a broken character.
        }
    }

private:
    std::streamsize xsputn(const char* bytes, std::streamsize count) override {
        if (count < 0) {
            return count;  // writes nothing, as the UTF-16 buffers do
        }
        std::string_view text(bytes, count);
        std::string joined;
        if (!unfinished_.empty()) {
            joined = unfinished_ + std::string(text);
            text = joined;
        }
        const std::size_t complete = completeLength(text);
        unfinished_ = text.substr(complete);
        return forward(text.substr(0, complete)) ? count : 0;
    }

    int_type overflow(int_type unit) override {
        if (traits_type::eq_int_type(unit, traits_type::eof())) {
            return traits_type::not_eof(unit);
        }
        const char byte = traits_type::to_char_type(unit);
        return xsputn(&byte, 1) == 1 ? unit : traits_type::eof();
    }

    int sync() override { return target_->pubsync(); }

    bool forward(std::string_view text) {
        const std::u16string units = fl::i18n::utf8_to_ustring(text);
        const auto count = std::ssize(units);
        return count == 0 || target_->sputn(units.data(), count) == count;
    }

    boost::shared_ptr<ustreambuf> target_;
    std::string unfinished_;
};

}  // namespace

boost::shared_ptr<std::streambuf> make_streambuf_adaptor(boost::shared_ptr<ustreambuf> target,
                                                         std::string_view encoding) {
    if (!target) {
        throw std::invalid_argument("a stream buffer adaptor needs a buffer to write to");
    }
    if (encoding != "UTF-8") {
        throw std::invalid_argument("unsupported encoding: " + std::string(encoding));
    }
    return boost::make_shared<Utf8Adaptor>(std::move(target));
}

}  // namespace foundation::core::io
