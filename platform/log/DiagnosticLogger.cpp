#include "foundation/log/DiagnosticLogger.hpp"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>

#include <boost/log/attributes/constant.hpp>
#include <boost/log/attributes/value_extraction.hpp>
#include <boost/log/core.hpp>
#include <boost/log/sinks/basic_sink_backend.hpp>
#include <boost/log/sinks/unlocked_frontend.hpp>
#include <boost/log/sources/record_ostream.hpp>
#include <boost/smart_ptr/make_shared.hpp>

#include "foundation/core/util/Immortal.hpp"

namespace foundation::log {
namespace {

namespace sinks = boost::log::sinks;
using core::util::Immortal;

thread_local int indentation = 0;
constexpr int kSpacesPerIndentation = 2;

/// Prints our records, and leaves the program's other Boost.Log records alone.
class StandardErrorBackend : public sinks::basic_sink_backend<sinks::concurrent_feeding> {
public:
    static void consume(const boost::log::record_view& record) {
        using boost::log::extract;
        const auto channel = extract<std::string>("Channel", record);
        const auto severity = extract<unsigned>("Severity", record);
        const auto indent = extract<unsigned>("Indentation", record);
        const auto message = extract<std::string>("Message", record);
        if (channel && severity && indent && message) {
            std::fprintf(stderr, "[%s %u] %*s%s\n", channel->c_str(), *severity,
                         kSpacesPerIndentation * static_cast<int>(*indent), "", message->c_str());
        }
    }
};

class Channels {
public:
    Channels() {
        if (const char* setting = std::getenv("KORVAN_LOG"); setting != nullptr && *setting != 0) {
            std::istringstream entries(setting);
            for (std::string entry; std::getline(entries, entry, ',');) {
                configure(entry);
            }
            core_->add_sink(boost::make_shared<sinks::unlocked_sink<StandardErrorBackend>>());
        }
    }

    detail::Channel& named(std::string_view name) {
        const std::lock_guard lock(channelsMutex_);
        const auto [entry, isNew] = channels_.try_emplace(std::string(name));
        if (isNew) {
            entry->second.name = entry->first;
            entry->second.mask = defaultMask_;
        }
        return entry->second;
    }

    void write(const detail::Channel& channel, Severity severity, std::string_view text) {
        using boost::log::attributes::make_constant;
        const std::lock_guard lock(writeMutex_);
        boost::log::attribute_set attributes;
        attributes.insert("Channel", make_constant(std::string(channel.name)));
        attributes.insert("Severity", make_constant(static_cast<unsigned>(severity)));
        attributes.insert("Indentation", make_constant(static_cast<unsigned>(indentation)));
        if (boost::log::record record = core_->open_record(attributes)) {
            boost::log::record_ostream(record) << text << std::flush;
            core_->push_record(std::move(record));
        }
    }

private:
    void configure(const std::string& entry) {
        const auto equals = entry.find('=');
        const std::string name = entry.substr(0, equals);
        LevelMask mask = kAllSeverities;
        if (equals != std::string::npos) {
            const char* digits = entry.c_str() + equals + 1;
            char* end = nullptr;
            mask = static_cast<LevelMask>(std::strtoul(digits, &end, 0));
            if (end == digits || *end != 0) {
                std::fprintf(stderr, "KORVAN_LOG: the mask in \"%s\" is not a number\n",
                             entry.c_str());
                return;
            }
        }
        if (name == "*") {
            defaultMask_ = mask;
        } else {
            named(name).mask = mask;
        }
    }

    LevelMask defaultMask_ = 0;

    std::mutex channelsMutex_;
    std::map<std::string, detail::Channel> channels_;

    std::recursive_mutex writeMutex_;  // a sink may log
    boost::log::core_ptr core_ = boost::log::core::get();
};

Channels& channels() {
    static Immortal<Channels> instance;
    return *instance;
}

}  // namespace

void setLevelMask(std::string_view channel, LevelMask mask) {
    channels().named(channel).mask = mask;
}

detail::Channel& detail::channelNamed(std::string_view name) {
    return channels().named(name);
}

void detail::write(const Channel& channel, Severity severity, std::string_view text) noexcept {
    try {
        channels().write(channel, severity, text);
    } catch (...) {
        // A failing sink must not fail the work that is being logged.
    }
}

void detail::indentBy(int steps) noexcept {
    indentation += steps;
}

}  // namespace foundation::log
