#include "kxutil/requests/IIP.hpp"

#include <ostream>
#include <sstream>
#include <typeinfo>
#include <utility>

#include <boost/optional/optional_io.hpp>

#include "foundation/serialization/DefineArchiveForm.hpp"
#include "foundation/serialization/PartlyRead.hpp"

namespace cmddistributor {

using namespace foundation::serialization;
using kxutil::io::KXSink;
using kxutil::io::SinkTraits;

IIP::IIP(const std::string& pluginType, IqmStreamID streamID,
         const boost::shared_ptr<KXSink>& outSink, const boost::shared_ptr<KXSink>& errorSink,
         std::string source)
    : streamID_(streamID),
      pluginType_(pluginType),
      source_(std::move(source)),
      outSink_(outSink),
      errorSink_(errorSink) {}

IIP::IIP(const std::string& pluginType, IqmStreamID streamID, const SinkTraits& outTraits,
         const SinkTraits& errTraits, std::string source)
    : streamID_(streamID),
      pluginType_(pluginType),
      source_(std::move(source)),
      outTraits_(outTraits),
      errTraits_(errTraits) {}

IIP::IIP() : IIP({}, DEFAULT_STREAM, SinkTraits(), SinkTraits(), {}) {
    PartlyRead<IIP>::note(*this);
}

IIP::~IIP() = default;

std::u16string IIP::toCustomerFriendlyString() const {
    return u"IIP";
}

std::ostream& IIP::write(std::ostream& out) const {
    const auto [outTraits, errTraits] = [this] {
        const std::lock_guard lock(traitsMutex_);
        return std::pair(outTraits_, errTraits_);
    }();
    out << std::dec << "PLUGINTYPE " << pluginType_ << std::endl;
    out << "Source: " << source_ << std::endl;
    out << "STREAM " << streamID_ << std::endl;
    out << "Output Traits:" << std::endl << outTraits << std::endl;
    return out << "Error Traits:" << std::endl << errTraits << std::endl;
}

std::string IIP::toString() const {
    std::ostringstream text;
    write(text);
    return std::move(text).str();
}

bool IIP::canBeSerialized() const {
    return true;
}

const SinkTraits& IIP::getOutTraits() const {
    return traitsOf(outSink_, outTraits_);
}

const SinkTraits& IIP::getErrTraits() const {
    return traitsOf(errorSink_, errTraits_);
}

const SinkTraits& IIP::traitsOf(const boost::shared_ptr<KXSink>& sink, LazyTraits& traits) const {
    const std::lock_guard lock(traitsMutex_);
    if (!traits) {
        traits.emplace(sink);
    }
    return *traits;
}

boost::shared_ptr<IIP::EventMgrBypass> IIP::getEventMgrBypass() const {
    return boost::atomic_load(&bypass_);
}

boost::shared_ptr<IIP::EventMgrBypass> IIP::setEventMgrBypass(
    const boost::shared_ptr<EventMgrBypass>& bypass) const {
    boost::shared_ptr<EventMgrBypass> found;
    return boost::atomic_compare_exchange(&bypass_, &found, bypass) ? bypass : found;
}

bool IIP::operator==(const IIP& other) const {
    return typeid(*this) == typeid(other) && streamID_ == other.streamID_ &&
           pluginType_ == other.pluginType_ && getOutTraits() == other.getOutTraits() &&
           getErrTraits() == other.getErrTraits();
}

template <class Archive>
void IIP::serializeFields(Archive& archive, unsigned version) {
    if (version == 1) {
        // Saving needs the sinks' traits, and loading needs traits to overwrite.
        getOutTraits();
        getErrTraits();

        field(archive, "streamid", streamID_);
        field(archive, "plugintype", pluginType_);
        field(archive, "outtraits", *outTraits_);
        field(archive, "errtraits", *errTraits_);
        field(archive, "iipsource", source_);
    }
    if (isLoading<Archive> && !canBeSerialized()) {
        refuse(boost::archive::archive_exception::unregistered_cast);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(IIP)

}  // namespace cmddistributor

KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::IIP)
