#include "foundation/feature/Feature.hpp"

#include <atomic>
#include <map>
#include <mutex>

#include <boost/signals2/signal.hpp>

#include "foundation/core/util/Immortal.hpp"

namespace foundation::feature {

struct detail::Flag {
    explicit Flag(std::string flagName) : name(std::move(flagName)) {}

    const std::string name;
    std::atomic<int> value = 0;
    boost::signals2::signal<void(int)> changing;
};

namespace {

detail::Flag& flagNamed(const std::string& name) {
    struct Flags {
        std::mutex mutex;
        std::map<std::string, detail::Flag> byName;
    };
    static core::util::Immortal<Flags> flags;

    const std::lock_guard lock(flags->mutex);
    return flags->byName.try_emplace(name, name).first->second;
}

}  // namespace

Feature::Feature(const std::string& name) : flag_(&flagNamed(name)) {}

int Feature::get() const {
    return flag_->value;
}

const std::string& Feature::getName() const {
    return flag_->name;
}

boost::signals2::connection Feature::addCallback(Callback callback) const {
    return flag_->changing.connect(callback);
}

void management::process::set(const std::string& name, int value) {
    detail::Flag& flag = flagNamed(name);
    if (flag.value != value) {
        flag.changing(value);
        flag.value = value;
    }
}

}  // namespace foundation::feature
