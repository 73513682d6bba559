/*
 * Describes what a sink supports or wants as six independent booleans. They can come from a list
 * of flags, from single values or from a live sink, whose answers are copied once and do not
 * follow later changes. The values can be compared, printed and archived.
 */
#include "kxutil/io/SinkTraits.hpp"

#include <algorithm>
#include <ostream>

#include "foundation/serialization/DefineArchiveForm.hpp"
#include "kxutil/io/KXSink.hpp"

namespace kxutil::io {

using foundation::serialization::field;
using foundation::serialization::isLoading;

// A flag that is not listed is off, and order and duplicates do not matter: {USE_DIARY, USE_DIARY}
// sets the diary trait and leaves the other five false.
SinkTraits::SinkTraits(std::initializer_list<TraitFlags> flags)
    : SinkTraits(hasFlag(flags, SUPPORTS_MORE), hasFlag(flags, SUPPORTS_HOTLINKS),
                 hasFlag(flags, NEEDS_FORMATTING_FOR_DISPLAY), hasFlag(flags, USE_DIARY),
                 hasFlag(flags, USE_ECHO), hasFlag(flags, USE_LOGGING)) {}

SinkTraits::SinkTraits(bool more, bool links, bool displayFormatting, bool diary, bool echo,
                       bool logging)
    : more_(more),
      links_(links),
      displayFormatting_(displayFormatting),
      diary_(diary),
      echo_(echo),
      logging_(logging) {}

// A null sink gives false for every trait, since each test stops before the sink is used.
SinkTraits::SinkTraits(const boost::shared_ptr<KXSink>& sink)
    : more_(sink && sink->supportsMore()),
      links_(sink && sink->supportsHotlinks()),
      displayFormatting_(sink && sink->needsFormattingForDisplay()),
      diary_(sink && sink->useDiary()),
      echo_(sink && sink->useEcho()),
      logging_(sink && sink->useLogging()) {}

SinkTraits::~SinkTraits() = default;

bool SinkTraits::hasFlag(std::initializer_list<TraitFlags> flags, TraitFlags flag) {
    return std::ranges::find(flags, flag) != flags.end();
}

bool SinkTraits::operator==(const SinkTraits& other) const {
    return more_ == other.more_ && equalsExceptSupportsMore(other);
}

// Lets a caller treat two sinks as alike when they differ in paging support alone: for more=true
// against more=false with the rest equal, this returns true and operator== returns false.
bool SinkTraits::equalsExceptSupportsMore(const SinkTraits& other) const {
    return links_ == other.links_ && displayFormatting_ == other.displayFormatting_ &&
           diary_ == other.diary_ && echo_ == other.echo_ && logging_ == other.logging_;
}

std::ostream& operator<<(std::ostream& out, const SinkTraits& traits) {
    const auto line = [&out](const char* name, bool value) {
        // std::endl flushes after each trait, so printing one object flushes the stream six times.
        out << name << ": " << (value ? "true" : "false") << std::endl;
    };
    line("more", traits.supportsMore());
    line("links", traits.supportsHotlinks());
    line("displayformatting", traits.needsFormattingForDisplay());
    line("diary", traits.useDiary());
    line("echo", traits.useEcho());
    line("logging", traits.useLogging());
    return out;
}

template <class Archive>
void SinkTraits::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "more", more_);
    field(archive, "links", links_);
    field(archive, "displayformatting", displayFormatting_);
    field(archive, "diary", diary_);
    field(archive, "echo", echo_);
    field(archive, "logging", logging_);
    // The archived value still has to be read to keep the fields in step, but a loaded object
    // never claims paging support: an archive with more=true loads as false.
    if constexpr (isLoading<Archive>) {
        more_ = false;
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(SinkTraits)

}  // namespace kxutil::io

KXUTIL_REGISTER_ARCHIVE_CLASS(kxutil::io::SinkTraits)
