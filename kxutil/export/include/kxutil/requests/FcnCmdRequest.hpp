#pragma once

#include <string>

#include <boost/function.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "kxutil/requests/CmdRequest.hpp"

namespace cmddistributor {

class PackagedTaskIIP;

template <class Result>
class FcnCmdRequest;

/// Runs a function on the thread of an interpreter in this process, which holds the big lock
/// meanwhile. `source` names the issuer in logs and traces.
template <>
class KXUTIL_EXPORT FcnCmdRequest<void> : public CmdRequest {
public:
    /// An empty `function` does nothing.
    FcnCmdRequest(boost::function<void()> function,
                  const boost::shared_ptr<kxutil::io::KXSink>& outputSink,
                  const boost::shared_ptr<kxutil::io::KXSink>& errorSink, std::string source);

protected:
    boost::shared_ptr<IIP> createIIP() const override;

private:
    boost::shared_ptr<PackagedTaskIIP> packagedTask_;
};

}  // namespace cmddistributor
