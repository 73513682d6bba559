#include "kxutil/requests/FcnCmdRequest.hpp"

#include <utility>

#include <boost/smart_ptr/make_shared_object.hpp>

#include "kxutil/requests/PackagedTaskIIP.hpp"

namespace cmddistributor {

FcnCmdRequest<void>::FcnCmdRequest(boost::function<void()> function,
                                   const boost::shared_ptr<kxutil::io::KXSink>& outputSink,
                                   const boost::shared_ptr<kxutil::io::KXSink>& errorSink,
                                   std::string source)
    : CmdRequest(DEFAULT_STREAM, outputSink, errorSink) {
    if (function.empty()) {
        function = [] {};
    }
    packagedTask_ =
        boost::make_shared<PackagedTaskIIP>(std::move(function), getOutputSink(), getErrorSink(),
                                            PackagedTaskIIP::kPluginType, std::move(source));
}

boost::shared_ptr<IIP> FcnCmdRequest<void>::createIIP() const {
    return packagedTask_;
}

}  // namespace cmddistributor
