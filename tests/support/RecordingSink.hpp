#pragma once

/// A sink that keeps what it is given.
///
///     const auto sink = support::recordingSink({SinkTraits::USE_LOGGING});
///     ...
///     EXPECT_EQ(sink->utf8(), "42\n");

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>

#include <boost/smart_ptr/make_shared.hpp>

#include "fl/i18n/Text.hpp"
#include "kxutil/io/KXSink.hpp"
#include "kxutil/io/SinkTraits.hpp"
#include "support/Waiting.hpp"

namespace support {

/// Any thread may write, and read what has been written.
class RecordingBuffer : public std::basic_streambuf<char16_t> {
public:
    std::u16string text() const {
        const std::lock_guard lock(mutex_);
        return text_;
    }

    /// How often the buffer has been synchronised.
    int flushes() const { return flushes_; }

    /// Waits until the text contains `part`. False at the deadline.
    [[nodiscard]] bool awaitText(std::u16string_view part) const {
        std::unique_lock lock(mutex_);
        return grown_.wait_for(lock, kDeadline,
                               [&] { return text_.find(part) != std::u16string::npos; });
    }

protected:
    std::streamsize xsputn(const char16_t* text, std::streamsize count) override {
        const std::lock_guard lock(mutex_);
        text_.append(text, count);
        grown_.notify_all();
        return count;
    }

    int_type overflow(int_type unit) override {
        if (unit != traits_type::eof()) {
            const char16_t text = traits_type::to_char_type(unit);
            xsputn(&text, 1);
        }
        return traits_type::not_eof(unit);
    }

    int sync() override {
        ++flushes_;
        return 0;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable grown_;
    std::u16string text_;
    std::atomic<int> flushes_{0};
};

/// A sink over a `RecordingBuffer`, with the given traits. Any thread may use it, but its narrow
/// buffer takes one writer at a time.
class RecordingSink : public kxutil::io::KXSink {
public:
    explicit RecordingSink(const kxutil::io::SinkTraits& traits = {}) : traits_(traits) {
        setUnicodeOutStreamBuffer(buffer_);
    }

    std::u16string text() const { return buffer_->text(); }
    std::string utf8() const { return fl::i18n::to_string(text()); }
    int flushes() const { return buffer_->flushes(); }
    [[nodiscard]] bool awaitText(std::u16string_view part) const {
        return buffer_->awaitText(part);
    }

    bool isDirty() const override { return dirty_; }
    void setDirty(bool dirty) override { dirty_ = dirty; }

    KXUTIL_SINK_TRAITS_FROM(traits_)

private:
    boost::shared_ptr<RecordingBuffer> buffer_ = boost::make_shared<RecordingBuffer>();
    kxutil::io::SinkTraits traits_;
    std::atomic<bool> dirty_{false};
};

inline boost::shared_ptr<RecordingSink> recordingSink(const kxutil::io::SinkTraits& traits = {}) {
    return boost::make_shared<RecordingSink>(traits);
}

}  // namespace support
