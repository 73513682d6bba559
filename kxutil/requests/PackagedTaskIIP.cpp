#include "kxutil/requests/PackagedTaskIIP.hpp"

#include <ostream>
#include <stdexcept>
#include <utility>

#include <boost/smart_ptr/make_shared_object.hpp>
#include <boost/thread/future.hpp>

#include "foundation/core/diag/Diagnostics.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"

namespace cmddistributor {

using namespace foundation::serialization;

std::string detail::demangle(const std::type_info& type) {
    return foundation::core::diag::detail::demangle_typeid_name(type.name(), true);
}

namespace {

std::string taskType() {
    return detail::demangle(typeid(std::function<void()>));
}

}  // namespace

PackagedTaskIIP::PackagedTaskIIP(boost::function<void()> task,
                                 const boost::shared_ptr<kxutil::io::KXSink>& outSink,
                                 const boost::shared_ptr<kxutil::io::KXSink>& errorSink,
                                 const char* pluginType, std::string source)
    : IIP(pluginType, DEFAULT_STREAM, outSink, errorSink, std::move(source)),
      function_(createFunc(std::move(task))) {}

std::function<boost::any()> PackagedTaskIIP::createFunc(boost::function<void()> task) {
    if (task.empty()) {
        throw std::invalid_argument("func cannot be empty.");
    }
    return [task = std::move(task)]() -> boost::any {
        task();
        boost::promise<void> done;
        done.set_value();
        return boost::make_shared<boost::future<void>>(done.get_future());
    };
}

std::u16string PackagedTaskIIP::toCustomerFriendlyString() const {
    return u"PackagedTask";
}

std::ostream& PackagedTaskIIP::write(std::ostream& out) const {
    return IIP::write(out) << taskType() << " cannot be serialized." << std::endl;
}

bool PackagedTaskIIP::canBeSerialized() const {
    return false;
}

template <class Archive>
void PackagedTaskIIP::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "iip", base_object<IIP>(*this));  // a load ends here, with an exception
    std::string type = taskType();
    field(archive, "taskType", type);
}
KXUTIL_DEFINE_ARCHIVE_FORM(PackagedTaskIIP)

}  // namespace cmddistributor

KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::PackagedTaskIIP)
