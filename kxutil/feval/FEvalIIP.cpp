#include "kxutil/feval/FEvalIIP.hpp"

#include <ostream>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <boost/serialization/vector.hpp>
#include <boost/smart_ptr/make_shared_object.hpp>

#include "feval/ArchivedVariant.hpp"
#include "feval/ServerSideData.hpp"
#include "fl/i18n/Text.hpp"
#include "foundation/serialization/DefineArchiveForm.hpp"

namespace cmddistributor {

using namespace foundation::serialization;
using kxutil::io::KXSink;
using kxutil::io::SinkTraits;

namespace {

using ArchivedArguments = kxutil::feval::ArchivedVariant<FEvalIIP::SerializedArguments>;

boost::shared_ptr<FEvalIIP::Data> required(boost::shared_ptr<FEvalIIP::Data> data) {
    if (!data) {
        throw std::invalid_argument("The data of a function call cannot be null.");
    }
    return data;
}

std::string_view nameForDisplay(const FEvalIIP::Function& function) {
    const auto* const name = boost::get<std::string>(&function);
    return name != nullptr ? std::string_view(*name) : "function handle";
}

}  // namespace

FEvalIIP::Data::~Data() = default;

void FEvalIIP::Data::setDeleters(kxutil::contextmgr::QcrID /*owner*/) {}

boost::shared_ptr<FEvalIIP::Data> FEvalIIP::Data::makeServerSideData(
    kxutil::cmddistributor::EDIDataWrapper&& arguments, const QvmID& client, const QvmID& server,
    bool isOutputConvertedFromEDI) {
    return boost::make_shared<ServerSideData>(arguments, client, server, isOutputConvertedFromEDI);
}

FEvalIIP::FEvalIIP(const std::string& pluginType, Function function, std::uint64_t nlhs,
                   boost::shared_ptr<Data> data, IqmStreamID streamID,
                   const boost::shared_ptr<KXSink>& outSink,
                   const boost::shared_ptr<KXSink>& errorSink, const QvmID& client,
                   const QvmID& server, bool portableOutput, std::string source)
    : IIP(pluginType, streamID, outSink, errorSink, std::move(source)),
      function_(std::move(function)),
      nlhs_(nlhs),
      data_(required(std::move(data))),
      client_(client),
      server_(server),
      portableOutput_(portableOutput) {}

FEvalIIP::FEvalIIP(const std::string& pluginType, Function function, std::uint64_t nlhs,
                   boost::shared_ptr<Data> data, IqmStreamID streamID, const SinkTraits& outTraits,
                   const SinkTraits& errTraits, const QvmID& client, const QvmID& server,
                   bool portableOutput, std::string source)
    : IIP(pluginType, streamID, outTraits, errTraits, std::move(source)),
      function_(std::move(function)),
      nlhs_(nlhs),
      data_(required(std::move(data))),
      client_(client),
      server_(server),
      portableOutput_(portableOutput) {}

FEvalIIP::FEvalIIP(Function function, std::uint64_t nlhs, boost::shared_ptr<Data> data,
                   IqmStreamID streamID, const boost::shared_ptr<KXSink>& outSink,
                   const boost::shared_ptr<KXSink>& errorSink, const QvmID& client,
                   const QvmID& server, bool portableOutput, std::string source)
    : FEvalIIP(kPluginType, std::move(function), nlhs, std::move(data), streamID, outSink,
               errorSink, client, server, portableOutput, std::move(source)) {}

const std::string& FEvalIIP::getFunctionName() const {
    return boost::get<std::string>(function_);
}

FEvalIIP::Arguments FEvalIIP::getInputArguments() const {
    return data_->getInputs();
}

bool FEvalIIP::isOutputConvertedFromEDI() const {
    return data_->isOutputConvertedFromEDI();
}

std::unique_ptr<FEvalResult> FEvalIIP::createResult(const IDType& id, DataArrays&& outputs) const {
    return data_->createResult(id, std::move(outputs));
}

std::unique_ptr<FEvalResult> FEvalIIP::createResult(const IDType& id,
                                                    std::vector<ztArray_tag*>& outputs) const {
    return data_->createResult(id, outputs);
}

void FEvalIIP::setDeleters(kxutil::contextmgr::QcrID owner) {
    data_->setDeleters(owner);
}

void FEvalIIP::setQvmIDs(const QvmID& client, const QvmID& server) {
    client_ = client;
    server_ = server;
}

std::u16string FEvalIIP::toCustomerFriendlyString() const {
    return fl::i18n::to_ustring(nameForDisplay(function_));
}

std::ostream& FEvalIIP::write(std::ostream& out) const {
    IIP::write(out);
    out << "function: " << nameForDisplay(function_) << std::endl;
    out << "nlhs: " << nlhs_ << std::endl;
    return out << "isOutputConvertedFromEDI" << isOutputConvertedFromEDI() << std::endl;
}

template <class Archive>
void FEvalIIP::serializeFields(Archive& archive, unsigned /*version*/) {
    field(archive, "iip", base_object<IIP>(*this));
    if constexpr (isLoading<Archive>) {
        function_ = std::string();
    }
    field(archive, "function", boost::get<std::string>(function_));
    field(archive, "nlhs", nlhs_);
    field(archive, "clientQvmID", client_.value);
    field(archive, "serverQvmID", server_.value);

    if constexpr (isLoading<Archive>) {
        SerializedArguments arguments;
        bool fromDataArrays = false;
        ArchivedArguments::load(archive, "rhs", arguments);
        field(archive, "isOutputConvertedFromEDI", fromDataArrays);
        data_ = boost::make_shared<ServerSideData>(std::move(arguments), client_, server_,
                                                   fromDataArrays);
    } else {
        const SerializedArguments arguments = data_->serialize();
        const bool fromDataArrays = data_->isOutputConvertedFromEDI();
        boost::apply_visitor(
            [&](const auto& list) { ArchivedArguments::save(archive, "rhs", list); }, arguments);
        field(archive, "isOutputConvertedFromEDI", fromDataArrays);
    }
}
KXUTIL_DEFINE_ARCHIVE_FORM(FEvalIIP)

}  // namespace cmddistributor

KXUTIL_REGISTER_ARCHIVE_CLASS(cmddistributor::FEvalIIP)
