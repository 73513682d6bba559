/*
 * Attaches a sink to the Boost.Log core that keeps the records of one channel. The constructor
 * registers the sink and then opens the channel's level mask. Boost.Log feeds the records to
 * `Collector`, and `records` and `texts` hand out copies of what has been gathered so far.
 */
#include "support/LogCapture.hpp"

#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/sync_frontend.hpp>
#include <boost/smart_ptr/make_shared.hpp>

namespace support {
namespace {

namespace sinks = boost::log::sinks;

// With `synchronized_feeding` the frontend calls `consume` under the same lock that
// `locked_backend` takes, so the fields need no mutex of their own.
struct Collector : sinks::basic_sink_backend<sinks::synchronized_feeding> {
    void consume(const boost::log::record_view& record) {
        using boost::log::extract_or_throw;
        if (extract_or_throw<std::string>("Channel", record) == channel) {
            records.push_back(
                {foundation::log::Severity{extract_or_throw<unsigned>("Severity", record)},
                 extract_or_throw<std::string>("Message", record),
                 extract_or_throw<unsigned>("Indentation", record)});
        }
    }

    std::string channel;
    std::vector<LogRecord> records;
};

}  // namespace

struct LogCapture::Sink {
    using Frontend = sinks::synchronous_sink<Collector>;
    boost::shared_ptr<Frontend> frontend = boost::make_shared<Frontend>();
    std::string channel;
};

std::ostream& operator<<(std::ostream& out, const LogRecord& record) {
    return out << "severity " << static_cast<unsigned>(record.severity) << ", indentation "
               << record.indentation << ": " << record.text;
}

LogCapture::LogCapture(std::string channel, foundation::log::LevelMask mask)
    : sink_(std::make_unique<Sink>()) {
    sink_->channel = std::move(channel);
    // Set before the sink is registered, because records can arrive from then on and are compared
    // with it.
    sink_->frontend->locked_backend()->channel = sink_->channel;
    boost::log::core::get()->add_sink(sink_->frontend);
    foundation::log::setLevelMask(sink_->channel, mask);
}

LogCapture::~LogCapture() {
    // The mask becomes 0, not what it was before, so captures of the same channel must not
    // overlap.
    foundation::log::setLevelMask(sink_->channel, 0);
    boost::log::core::get()->remove_sink(sink_->frontend);
}

std::vector<LogRecord> LogCapture::records() const {
    return sink_->frontend->locked_backend()->records;
}

std::vector<std::string> LogCapture::texts() const {
    std::vector<std::string> texts;
    // `records` returned a copy, so its texts can be moved out without touching the collector.
    for (LogRecord& record : records()) {
        texts.push_back(std::move(record.text));
    }
    return texts;
}

}  // namespace support
