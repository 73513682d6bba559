#pragma once

/// Calls a function of the interpreter. The future carries its outputs:
///
///     auto call = boost::make_shared<FEvalCmdRequest<>>("math.max", 1, DataArrays{2.0, 7.0});
///     DataArrays outputs = distributor->enqueue(call).get();
///
///     using Split = FEvalCmdRequest<std::tuple<double, std::string>>;
///     auto [amount, unit] =
///         distributor->enqueue(boost::make_shared<Split>("split", DataArrays{"2.5 kg"})).get();
///
/// | `Outputs`                           | the future carries                                 |
/// |-------------------------------------|----------------------------------------------------|
/// | `DataArrays`                        | what the function returned, up to `nlhs` values    |
/// | `MatrixArrays`, `ConstMatrixArrays` | the same as `FEvalOutputs`, which has a `take`     |
/// | `std::tuple` of scalars, vectors,   | exactly those, or else a `std::runtime_error` that |
/// | texts and `IgnoreVariadicReturn`    | names the wrong count, type or size                |
/// | `void`                              | nothing                                            |
///
/// `Inputs` is `void`, `DataArrays`, `MatrixArrays`, `ConstMatrixArrays`, or a `std::vector` of raw
/// or Boost shared pointers to `ztArray_tag`. No array's data is copied within a process.
///
/// Data arrays need no lock and are the fast way to another process, but each must stay within
/// 2 GB. Only matrix arrays can carry a value that cannot leave its process, such as a function: it
/// arrives as a reference (see MatrixRef.hpp), which turns back into the value as an argument.

#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <boost/smart_ptr/make_shared_object.hpp>
#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "kxutil/core/ContextIDs.hpp"
#include "kxutil/feval/FEvalIIP.hpp"
#include "kxutil/feval/FEvalOpaqueData.hpp"
#include "kxutil/requests/CmdRequest.hpp"

namespace cmddistributor {
namespace detail {

/// What the calls of all containers have in common.
class KXUTIL_EXPORT FEvalCmdRequestBase : public CmdRequest {
public:
    using Function = FEvalIIP::Function;
    using QvmID = kxutil::contextmgr::QvmID;
    using SinkPtr = boost::shared_ptr<kxutil::io::KXSink>;

protected:
    FEvalCmdRequestBase(Function function, std::uint64_t nlhs,
                        boost::shared_ptr<FEvalIIP::Data> data, const SinkPtr& outputSink,
                        const SinkPtr& errorSink, const QvmID& client, const QvmID& server,
                        std::string source);

    boost::shared_ptr<IIP> createIIP() const override;

private:
    boost::shared_ptr<FEvalIIP> unit_;
};

template <class T>
concept Tuple = requires {
    std::tuple_size<T>::value;
};

}  // namespace detail

/// In all constructors, `client` and `server` are the execution instances that ask and answer. They
/// matter only for references, which the first will hold and the second owns. `source` names the
/// issuer in logs and traces.
template <class Outputs = DataArrays, class Inputs = DataArrays>
class FEvalCmdRequest : public detail::FEvalCmdRequestBase {
public:
    /// Asks for `nlhs` outputs. Throws `std::logic_error` for a default-constructed data array
    /// among the `inputs`. Takes the big lock to copy matrix arrays, unless it shares them.
    FEvalCmdRequest(Function function, std::uint64_t nlhs, const Inputs& inputs,
                    const SinkPtr& outputSink = {}, const SinkPtr& errorSink = {},
                    const QvmID& client = {}, const QvmID& server = {}, std::string source = {})
        : FEvalCmdRequestBase(std::move(function), nlhs,
                              boost::make_shared<FEvalOpaqueData<Outputs, Inputs>>(inputs),
                              outputSink, errorSink, client, server, std::move(source)) {}

    /// Asks for one output for each element of the tuple.
    FEvalCmdRequest(Function function, const Inputs& inputs, const SinkPtr& outputSink = {},
                    const SinkPtr& errorSink = {}, const QvmID& client = {},
                    const QvmID& server = {},
                    std::string source = {}) requires detail::Tuple<Outputs>
        : FEvalCmdRequest(std::move(function), std::tuple_size_v<Outputs>, inputs, outputSink,
                          errorSink, client, server, std::move(source)) {}
};

/// A call without arguments.
template <class Outputs>
class FEvalCmdRequest<Outputs, void> : public detail::FEvalCmdRequestBase {
public:
    FEvalCmdRequest(Function function, std::uint64_t nlhs, const SinkPtr& outputSink = {},
                    const SinkPtr& errorSink = {}, const QvmID& client = {},
                    const QvmID& server = {}, std::string source = {})
        : FEvalCmdRequestBase(std::move(function), nlhs,
                              boost::make_shared<FEvalOpaqueData<Outputs, void>>(), outputSink,
                              errorSink, client, server, std::move(source)) {}

    /// Asks for one output for each element of the tuple, or for none.
    explicit FEvalCmdRequest(
        Function function, const SinkPtr& outputSink = {}, const SinkPtr& errorSink = {},
        const QvmID& client = {}, const QvmID& server = {},
        std::string source = {}) requires detail::Tuple<Outputs> || std::is_void_v<Outputs>
        : FEvalCmdRequest(std::move(function), impliedNlhs(), outputSink, errorSink, client, server,
                          std::move(source)) {}

private:
    static constexpr std::uint64_t impliedNlhs() {
        if constexpr (std::is_void_v<Outputs>) {
            return 0;
        } else {
            return std::tuple_size_v<Outputs>;
        }
    }
};

template <class Outputs, class Inputs>
struct CmdRequestTraits<FEvalCmdRequest<Outputs, Inputs>> {
    using ResultType = typename detail::FEvalOpaqueDataResult<Outputs>::Value;

    static ResultType extractResult(IIPResult& result) {
        return detail::FEvalOpaqueDataResult<Outputs>::extract(result);
    }
};

}  // namespace cmddistributor
