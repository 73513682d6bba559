#pragma once

#include <streambuf>

#include <boost/core/noncopyable.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/Export.hpp"

namespace kxutil::io {

/// Where one stream of a request's text goes: a UTF-16 stream buffer, a UTF-8 one that feeds it,
/// and six traits that tell writers how to treat the text. Here all traits are false.
///
/// A sink shares its buffers with whoever asks for them, and does not synchronise them when it is
/// destroyed. It takes no lock: those who share one between threads take turns.
class KXUTIL_EXPORT KXSink : private boost::noncopyable {
public:
    using NarrowBufferPtr = boost::shared_ptr<std::streambuf>;
    using UnicodeBufferPtr = boost::shared_ptr<std::basic_streambuf<char16_t>>;

    /// Throws `std::invalid_argument` for a null `buffer`.
    explicit KXSink(const UnicodeBufferPtr& buffer);

    /// Called before and after a request. Deactivating synchronises the UTF-16 buffer, if any.
    virtual void activate() {}
    virtual void deactivate();

    /// Set by writers to say that the sink has been given text.
    virtual bool isDirty() const { return dirty_; }
    virtual void setDirty(bool dirty) { dirty_ = dirty; }

    /// Whether the sink can show its text a page at a time.
    virtual bool supportsMore() const { return false; }
    virtual bool supportsHotlinks() const { return false; }
    virtual bool needsFormattingForDisplay() const { return false; }

    /// Whether the text is also copied to the diary, echoed, and copied to the log.
    virtual bool useDiary() const { return false; }
    virtual bool useEcho() const { return false; }
    virtual bool useLogging() const { return false; }

    virtual ~KXSink();

    /// Both are null while the sink has no buffer.
    virtual const NarrowBufferPtr& getOutStreamBuffer() const { return current_.narrow; }
    virtual const UnicodeBufferPtr& getUnicodeOutStreamBuffer() const { return current_.unicode; }

    /// True while the first UTF-16 buffer that the sink had is its current one.
    bool usingInitialBuffers() const;

protected:
    /// A sink without buffers, for a class that sets them later or overrides their getters.
    KXSink() = default;

    /// Both return the UTF-16 buffer that was current before. The first buffer set is the initial
    /// one; a null one throws `std::invalid_argument`.
    UnicodeBufferPtr setUnicodeOutStreamBuffer(const UnicodeBufferPtr& buffer);
    UnicodeBufferPtr restoreInitialBuffers();

private:
    friend class ActiveCmdWinSinkProxy;  // attaches its buffers on demand, also in const calls

    struct Buffers {
        NarrowBufferPtr narrow;
        UnicodeBufferPtr unicode;
    };

    static Buffers buffersOver(const UnicodeBufferPtr& buffer);

    mutable Buffers current_;
    mutable Buffers initial_;
    bool dirty_ = false;
};

/// Accepts every unit and drops it.
class KXUTIL_EXPORT KXNoOutputStreamBuffer : public std::basic_streambuf<char16_t> {
protected:
    int_type overflow(int_type unit) override;
};

/// The sink that discards everything.
class KXUTIL_EXPORT KXNoOutputSink : public KXSink {
public:
    KXNoOutputSink();
};

}  // namespace kxutil::io

/// Within a class derived from `KXSink`: answers the six trait questions from `traits`, a
/// `SinkTraits` that the class holds.
#define KXUTIL_SINK_TRAITS_FROM(traits)               \
    bool supportsMore() const override {              \
        return (traits).supportsMore();               \
    }                                                 \
    bool supportsHotlinks() const override {          \
        return (traits).supportsHotlinks();           \
    }                                                 \
    bool needsFormattingForDisplay() const override { \
        return (traits).needsFormattingForDisplay();  \
    }                                                 \
    bool useDiary() const override {                  \
        return (traits).useDiary();                   \
    }                                                 \
    bool useEcho() const override {                   \
        return (traits).useEcho();                    \
    }                                                 \
    bool useLogging() const override {                \
        return (traits).useLogging();                 \
    }
