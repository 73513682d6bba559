#pragma once

/// The unit of a function call. An interpreter serves it in three steps, and need not care whether
/// the caller is in its own process:
///
/// 1. `getInputArguments` gives matrix arrays or data arrays, as the caller chose. Data arrays that
///    were too large for the journey end in a default-constructed one. Such a call must be refused:
///    `detail::validateInput` throws for it.
/// 2. It calls the function, and keeps at most `getNlhs` outputs. The caller finds out for itself
///    when there are too few.
/// 3. It gives those to `createResult`: as data arrays if `isOutputConvertedFromEDI`, else as
///    matrix arrays. None may be a default-constructed data array, which means "too large".
///
/// A call that fails is answered with a plain `IIPResult`.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include <boost/core/noncopyable.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>
#include <boost/variant/get.hpp>
#include <boost/variant/variant.hpp>

#include "foundation/Export.hpp"
#include "foundation/serialization/ArchiveForm.hpp"
#include "kxutil/core/ContextIDs.hpp"
#include "kxutil/feval/EDIDataWrapper.hpp"
#include "kxutil/feval/FEvalResult.hpp"
#include "kxutil/requests/IIP.hpp"

namespace cmddistributor {

/// Any thread may call the constant operations.
class KXUTIL_EXPORT FEvalIIP : public IIP {
public:
    class Data;

    using IDType = foundation::msg_svc::exchange::IDType;
    using QvmID = kxutil::contextmgr::QvmID;

    /// A name or, within one process, a function handle.
    using Function = boost::variant<std::string, std::shared_ptr<foundation::korvandata::Array>>;

    using Arguments =
        boost::variant<std::vector<const ztArray_tag*>, kxutil::cmddistributor::EDIDataWrapper>;
    using SerializedArguments =
        boost::variant<SerializedArrays, kxutil::cmddistributor::EDIDataWrapper>;

    static constexpr const char* kPluginType = "cmddistributor::feval_plugin";

    /// `nlhs` is the number of outputs wanted. `client` is the execution instance that asks, and
    /// `server` the one that answers. Throws `std::invalid_argument` for null `data`.
    FEvalIIP(const std::string& pluginType, Function function, std::uint64_t nlhs,
             boost::shared_ptr<Data> data, IqmStreamID streamID,
             const boost::shared_ptr<kxutil::io::KXSink>& outSink,
             const boost::shared_ptr<kxutil::io::KXSink>& errorSink, const QvmID& client,
             const QvmID& server, bool portableOutput, std::string source);

    FEvalIIP(const std::string& pluginType, Function function, std::uint64_t nlhs,
             boost::shared_ptr<Data> data, IqmStreamID streamID,
             const kxutil::io::SinkTraits& outTraits, const kxutil::io::SinkTraits& errTraits,
             const QvmID& client, const QvmID& server, bool portableOutput, std::string source);

    /// With `kPluginType`.
    FEvalIIP(Function function, std::uint64_t nlhs, boost::shared_ptr<Data> data,
             IqmStreamID streamID, const boost::shared_ptr<kxutil::io::KXSink>& outSink,
             const boost::shared_ptr<kxutil::io::KXSink>& errorSink, const QvmID& client,
             const QvmID& server, bool portableOutput, std::string source);

    /// Throws `boost::bad_get` for a handle, and so does writing the unit to an archive.
    const std::string& getFunctionName() const;
    const Function& getFunctionNameOrHandle() const { return function_; }

    std::uint64_t getNlhs() const { return nlhs_; }
    QvmID getClientQvmID() const { return client_; }
    QvmID getQvmID() const { return server_; }

    /// False in a unit that was read from an archive.
    bool getPortableOutput() const { return portableOutput_; }

    /// These five are the operations of the unit's `Data`.
    Arguments getInputArguments() const;
    bool isOutputConvertedFromEDI() const;
    std::unique_ptr<FEvalResult> createResult(const IDType& id, DataArrays&& outputs) const;
    std::unique_ptr<FEvalResult> createResult(const IDType& id,
                                              std::vector<ztArray_tag*>& outputs) const;
    void setDeleters(kxutil::contextmgr::QcrID owner);

    /// The `Data` keeps the ids that it was made with.
    void setQvmIDs(const QvmID& client, const QvmID& server);

    /// The function's name, or "function handle".
    std::u16string toCustomerFriendlyString() const override;
    std::ostream& write(std::ostream& out) const override;

private:
    KXUTIL_ARCHIVE_FORM()

    FEvalIIP() = default;

    Function function_;
    std::uint64_t nlhs_ = 0;
    boost::shared_ptr<Data> data_;
    QvmID client_;
    QvmID server_;
    bool portableOutput_ = false;
};

/// What differs between the two sides of a call: who holds the arguments, and what becomes of the
/// outputs. The caller's side is `FEvalOpaqueData`; a unit read from an archive has the server's.
class KXUTIL_EXPORT FEvalIIP::Data : private boost::noncopyable {
public:
    virtual ~Data();

    /// The server's side, with the arguments given. An output that cannot leave the process becomes
    /// a reference that `server` owns and `client` holds.
    static boost::shared_ptr<Data> makeServerSideData(
        kxutil::cmddistributor::EDIDataWrapper&& arguments, const QvmID& client,
        const QvmID& server, bool isOutputConvertedFromEDI);

    /// Matrix arrays are serialized under the big lock.
    virtual SerializedArguments serialize() const = 0;

    /// Matrix arrays, which may be null, are new with each call and are the caller's to destroy.
    /// Call it under the big lock.
    virtual Arguments getInputs() const = 0;

    /// Names the context on whose thread arguments that need one are destroyed.
    virtual void setDeleters(kxutil::contextmgr::QcrID owner);

    virtual std::unique_ptr<FEvalResult> createResult(const IDType& id,
                                                      DataArrays&& outputs) const = 0;

    /// Takes the big lock. It may take entries of `outputs` or replace them; whatever is in the
    /// list afterwards, also after an exception, is still the caller's to destroy. The server's
    /// side throws `RuntimeException` for a value that may not become a reference.
    virtual std::unique_ptr<FEvalResult> createResult(const IDType& id,
                                                      std::vector<ztArray_tag*>& outputs) const = 0;

    /// Whether the caller wants data arrays back.
    virtual bool isOutputConvertedFromEDI() const = 0;
};

}  // namespace cmddistributor

KXUTIL_ARCHIVE_VERSION(cmddistributor::FEvalIIP, 1)
KXUTIL_ARCHIVE_KEY(cmddistributor::FEvalIIP)
