#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <typeinfo>

#include <boost/any.hpp>
#include <boost/function.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/requests/IIP.hpp"

namespace cmddistributor {

namespace detail {

/// The readable, qualified name of a type.
KXUTIL_EXPORT std::string demangle(const std::type_info& type);

}  // namespace detail

/// The unit of a `FcnCmdRequest`: a function of this process that is to run on an interpreter's
/// thread. It cannot travel: an archive records the task's type, and refuses to read it back.
/// Any thread may call anything; the task runs on the thread that calls `getFunction`'s function.
class KXUTIL_EXPORT PackagedTaskIIP : public IIP {
public:
    static constexpr const char* kPluginType = "packaged_task";

    /// Throws `std::invalid_argument` for an empty `task`.
    PackagedTaskIIP(boost::function<void()> task,
                    const boost::shared_ptr<kxutil::io::KXSink>& outSink,
                    const boost::shared_ptr<kxutil::io::KXSink>& errorSink, const char* pluginType,
                    std::string source);

    /// Each call of this function runs the task and passes on what it throws. The value, for a
    /// `PackagedTaskResult`, is a `boost::shared_ptr` to a `boost::future<void>` that is ready.
    const std::function<boost::any()>& getFunction() const { return function_; }

    std::u16string toCustomerFriendlyString() const override;
    std::ostream& write(std::ostream& out) const override;
    bool canBeSerialized() const override;

private:
    KXUTIL_ARCHIVE_FORM()

    PackagedTaskIIP() = default;

    static std::function<boost::any()> createFunc(boost::function<void()> task);

    std::function<boost::any()> function_;
};

}  // namespace cmddistributor

KXUTIL_ARCHIVE_VERSION(cmddistributor::PackagedTaskIIP, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::PackagedTaskIIP)
