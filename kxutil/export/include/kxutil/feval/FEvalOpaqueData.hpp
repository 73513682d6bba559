#pragma once

/// The caller's side of a function call, put together from two parts: one that holds the arguments
/// as they came in the caller's container, and one that makes the result when the interpreter is in
/// the same process. Callers need only `FEvalCmdRequest`.

#include <memory>
#include <span>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/smart_ptr/shared_ptr.hpp>

#include "foundation/Export.hpp"
#include "kxutil/feval/FEvalAdapters.hpp"
#include "kxutil/feval/FEvalIIP.hpp"
#include "kxutil/feval/FEvalOutputs.hpp"

namespace cmddistributor {
namespace detail {

/// Holds arguments, and answers for them as `FEvalIIP::Data` does. Copies share the arrays.
template <class Inputs>
class FEvalOpaqueInputData;

template <>
class FEvalOpaqueInputData<void> {
public:
    FEvalIIP::Arguments getInputs() const { return FEvalInputAdapter<void>()(); }
    FEvalIIP::SerializedArguments serialize() const { return SerializedArrays(); }
};

template <>
class FEvalOpaqueInputData<const DataArrays> {
public:
    /// Throws what `validateInput` throws.
    explicit FEvalOpaqueInputData(const DataArrays& inputs)
        : arguments_(FEvalInputAdapter<DataArrays>()(inputs)) {
        validateInput(inputs);
    }

    FEvalIIP::Arguments getInputs() const { return arguments_; }
    FEvalIIP::SerializedArguments serialize() const { return arguments_; }

private:
    kxutil::cmddistributor::EDIDataWrapper arguments_;
};

using SharedArrays = std::vector<boost::shared_ptr<const ztArray_tag>>;

/// The arrays of `copyArrays`, each with its deleter.
KXUTIL_EXPORT SharedArrays copyToShared(std::span<const ztArray_tag* const> arrays);

/// Shares the caller's arrays. It is the base for all other containers of matrix arrays.
template <>
class KXUTIL_EXPORT FEvalOpaqueInputData<const SharedArrays> {
public:
    explicit FEvalOpaqueInputData(const SharedArrays& inputs);
    explicit FEvalOpaqueInputData(const std::vector<boost::shared_ptr<ztArray_tag>>& inputs);
    FEvalOpaqueInputData(const FEvalOpaqueInputData&) = default;
    FEvalOpaqueInputData& operator=(const FEvalOpaqueInputData&) = default;
    virtual ~FEvalOpaqueInputData();

    FEvalIIP::Arguments getInputs() const;
    FEvalIIP::SerializedArguments serialize() const;

    /// Reaches the arrays whose deleter is a `ZtArrayDeleter`.
    void setDeleters(kxutil::contextmgr::QcrID owner);

protected:
    const SharedArrays& getData() const { return arrays_; }

private:
    SharedArrays arrays_;
};

using SharedInputData = FEvalOpaqueInputData<const SharedArrays>;

template <>
class FEvalOpaqueInputData<const std::vector<boost::shared_ptr<ztArray_tag>>>
    : public SharedInputData {
public:
    explicit FEvalOpaqueInputData(const std::vector<boost::shared_ptr<ztArray_tag>>& inputs)
        : SharedInputData(inputs) {}
};

/// The caller keeps its arrays, and may change or destroy them at once.
template <MatrixArray Array>
class FEvalOpaqueInputData<const std::vector<Array*>> : public SharedInputData {
public:
    explicit FEvalOpaqueInputData(const std::vector<Array*>& inputs)
        : SharedInputData(copyToShared(inputs)) {}
};

/// Shares the list, which is typically the outputs of an earlier call. The caller must not change
/// it while this call is in flight. A null list is an empty one.
template <MatrixArray Array>
class FEvalOpaqueInputData<const OwnedArrayList<Array>> : public SharedInputData {
public:
    explicit FEvalOpaqueInputData(const OwnedArrayList<Array>& inputs)
        : SharedInputData(sharesOf(inputs)) {}

private:
    static SharedArrays sharesOf(const OwnedArrayList<Array>& list) {
        SharedArrays shares;
        if (list) {
            for (const auto& element : *list) {
                shares.emplace_back(list, element.get());
            }
        }
        return shares;
    }
};

/// Makes a result as `FEvalIIP::Data` does, and later takes from a result, made here or in another
/// process, the `Value` for the caller's future.
template <class Outputs>
struct FEvalOpaqueDataResult;

/// Leaves the outputs untouched.
template <>
struct KXUTIL_EXPORT FEvalOpaqueDataResult<void> {
    using Value = void;
    static constexpr bool kWantsDataArrays = false;

    std::unique_ptr<FEvalResult> createResult(const FEvalIIP::IDType& id,
                                              DataArrays&& outputs) const;
    std::unique_ptr<FEvalResult> createResult(const FEvalIIP::IDType& id,
                                              std::vector<ztArray_tag*>& outputs) const;
    static Value extract(IIPResult& result) { dropOutputs(result); }
};

template <>
struct KXUTIL_EXPORT FEvalOpaqueDataResult<DataArrays> {
    using Value = DataArrays;
    static constexpr bool kWantsDataArrays = true;

    std::unique_ptr<FEvalResult> createResult(const FEvalIIP::IDType& id,
                                              DataArrays&& outputs) const;

    /// Throws `std::invalid_argument` for what a data array cannot hold.
    std::unique_ptr<FEvalResult> createResult(const FEvalIIP::IDType& id,
                                              std::vector<ztArray_tag*>& outputs) const;
    static Value extract(IIPResult& result) {
        return FEvalOutputAdapter<Value>()(takeDataOutputs(result));
    }
};

template <class... Values>
struct FEvalOpaqueDataResult<std::tuple<Values...>> : FEvalOpaqueDataResult<DataArrays> {
    using Value = std::tuple<Values...>;

    static Value extract(IIPResult& result) {
        return FEvalOutputAdapter<Value>()(takeDataOutputs(result));
    }
};

/// An output that holds a function handle or an object is handed over as it is, and will be
/// destroyed in the context that made it.
template <>
struct KXUTIL_EXPORT FEvalOpaqueDataResult<MatrixArrays> {
    using Value = FEvalOutputs<ztArray_tag>;
    static constexpr bool kWantsDataArrays = false;

    std::unique_ptr<FEvalResult> createResult(const FEvalIIP::IDType& id,
                                              DataArrays&& outputs) const;
    std::unique_ptr<FEvalResult> createResult(const FEvalIIP::IDType& id,
                                              std::vector<ztArray_tag*>& outputs) const;
    static Value extract(IIPResult& result) { return Value(result); }
};

template <>
struct FEvalOpaqueDataResult<ConstMatrixArrays> : FEvalOpaqueDataResult<MatrixArrays> {
    using Value = FEvalOutputs<const ztArray_tag>;

    static Value extract(IIPResult& result) { return Value(result); }
};

}  // namespace detail

template <class Outputs, class Inputs>
class FEvalOpaqueData : public FEvalIIP::Data {
public:
    /// Takes the `Inputs`, or nothing if that is void.
    template <class... Container>
    explicit FEvalOpaqueData(const Container&... inputs)
        : inputs_(std::make_shared<InputData>(inputs...)) {}

    /// The last owner of a unit may be the thread that reads replies.
    ~FEvalOpaqueData() override {
        if constexpr (kHoldsMatrixArrays) {
            detail::dropUnderBFL(std::move(inputs_));
        }
    }

    FEvalIIP::SerializedArguments serialize() const override { return inputs_->serialize(); }
    FEvalIIP::Arguments getInputs() const override { return inputs_->getInputs(); }

    void setDeleters([[maybe_unused]] kxutil::contextmgr::QcrID owner) override {
        if constexpr (kHoldsMatrixArrays) {
            inputs_->setDeleters(owner);
        }
    }

    std::unique_ptr<FEvalResult> createResult(const FEvalIIP::IDType& id,
                                              DataArrays&& outputs) const override {
        return ResultMaker().createResult(id, std::move(outputs));
    }

    std::unique_ptr<FEvalResult> createResult(const FEvalIIP::IDType& id,
                                              std::vector<ztArray_tag*>& outputs) const override {
        return ResultMaker().createResult(id, outputs);
    }

    bool isOutputConvertedFromEDI() const override { return ResultMaker::kWantsDataArrays; }

private:
    using InputData = detail::FEvalOpaqueInputData<
        std::conditional_t<std::is_void_v<Inputs>, void, const Inputs>>;
    using ResultMaker = detail::FEvalOpaqueDataResult<Outputs>;

    static constexpr bool kHoldsMatrixArrays =
        std::is_base_of_v<detail::SharedInputData, InputData>;

    std::shared_ptr<InputData> inputs_;
};

}  // namespace cmddistributor
