#pragma once

#include <cstdint>
#include <initializer_list>
#include <iosfwd>

#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/serialization/ArchiveForm.hpp"

namespace kxutil::io {

class KXSink;

/// The six traits of a `KXSink` as a value, which a request takes along to another process. Paging
/// does not work across processes, so `supportsMore` is false in traits read from an archive.
class KXUTIL_EXPORT SinkTraits {
public:
    enum TraitFlags : std::int32_t {
        SUPPORTS_MORE = 1,
        SUPPORTS_HOTLINKS = 2,
        NEEDS_FORMATTING_FOR_DISPLAY = 3,
        USE_DIARY = 4,
        USE_ECHO = 5,
        USE_LOGGING = 6,
    };

    /// All false.
    SinkTraits() = default;

    /// True for the traits named.
    SinkTraits(std::initializer_list<TraitFlags> flags);

    SinkTraits(bool more, bool links, bool displayFormatting, bool diary, bool echo, bool logging);

    /// What `sink` answers now; all false if it is null.
    explicit SinkTraits(const boost::shared_ptr<KXSink>& sink);

    SinkTraits(const SinkTraits&) = default;
    SinkTraits& operator=(const SinkTraits&) = default;
    virtual ~SinkTraits();

    bool supportsMore() const { return more_; }
    bool supportsHotlinks() const { return links_; }
    bool needsFormattingForDisplay() const { return displayFormatting_; }
    bool useDiary() const { return diary_; }
    bool useEcho() const { return echo_; }
    bool useLogging() const { return logging_; }

    bool operator==(const SinkTraits& other) const;

protected:
    /// The comparison under which traits agree with their copy from an archive.
    bool equalsExceptSupportsMore(const SinkTraits& other) const;

private:
    static bool hasFlag(std::initializer_list<TraitFlags> flags, TraitFlags flag);

    KXUTIL_ARCHIVE_FORM()

    bool more_ = false;
    bool links_ = false;
    bool displayFormatting_ = false;
    bool diary_ = false;
    bool echo_ = false;
    bool logging_ = false;
};

/// Six lines, from "more: false" to "logging: true".
KXUTIL_EXPORT std::ostream& operator<<(std::ostream& out, const SinkTraits& traits);

}  // namespace kxutil::io

KXUTIL_ARCHIVE_VERSION(kxutil::io::SinkTraits, 1)
KXUTIL_ARCHIVE_KEY(kxutil::io::SinkTraits)
