#pragma once

/// Feature flags: named numbers of the process, each 0 (off) until the host sets it. Any thread
/// may call anything here.

#include <functional>
#include <string>

#include <boost/signals2/connection.hpp>

#include "foundation/Export.hpp"

namespace foundation::feature {

class KXUTIL_EXPORT IFeature {
public:
    /// Is told a flag's new value on the thread that sets it, before the value takes effect. It
    /// refuses the change by throwing.
    using Callback = std::function<void(int newValue)>;

    virtual ~IFeature() = default;

    virtual int get() const = 0;
    virtual const std::string& getName() const = 0;

    /// Watches changes until the connection is disconnected.
    virtual boost::signals2::connection addCallback(Callback callback) const = 0;
};

namespace detail {
struct Flag;
}

/// A handle of the flag with a given name. Reading through it is one atomic load.
class KXUTIL_EXPORT Feature final : public IFeature {
public:
    explicit Feature(const std::string& name);

    int get() const override;
    const std::string& getName() const override;
    boost::signals2::connection addCallback(Callback callback) const override;

private:
    detail::Flag* flag_;  // flags are never destroyed
};

namespace management::process {

/// Sets a flag for the whole process. What a callback throws reaches the caller, and the flag then
/// keeps its value.
KXUTIL_EXPORT void set(const std::string& name, int value);

}  // namespace management::process
}  // namespace foundation::feature
