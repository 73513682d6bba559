/// Function calls from the caller's container to the value of its future, with the test in the
/// place of the interpreter.

#include "kxutil/feval/FEvalCmdRequest.hpp"

#include <atomic>
#include <mutex>
#include <optional>
#include <thread>

#include <boost/make_shared.hpp>
#include <gmock/gmock.h>

#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "foundation/usm/Context.hpp"
#include "kxutil/cmddistributor/IIPEnqueueMessage.hpp"
#include "kxutil/cmddistributor/IIPReply.hpp"
#include "kxutil/core/ContextRegistry.hpp"
#include "kxutil/core/ZtArrayBytes.hpp"
#include "kxutil/matrixref/MatrixRef.hpp"
#include "kxutil/matrixref/ReleaseRefMessage.hpp"
#include "support/Archives.hpp"
#include "support/Arrays.hpp"
#include "support/Waiting.hpp"

namespace cmddistributor {
namespace {

namespace checks = kxutil::cmddistributor::detail;
namespace exchange = foundation::msg_svc::exchange;
namespace matrixref = kxutil::matrixref;
using foundation::korvandata::Array;
using kxutil::cmddistributor::EDIDataWrapper;
using kxutil::cmddistributor::IgnoreVariadicReturn;
using kxutil::contextmgr::QvmID;
using testing::ElementsAre;
using testing::ThrowsMessage;
using Borrowed = std::vector<const ztArray_tag*>;
using ResultPtr = std::unique_ptr<IIPResult>;

constexpr exchange::IDType kId(1, 2);
constexpr QvmID kClient(3);
constexpr QvmID kServer(4);

enum class Road { InProcess, ThroughArchives };
constexpr Road kRoads[] = {Road::InProcess, Road::ThroughArchives};

/// A list of outputs, whose leftovers are destroyed as an interpreter would destroy them.
struct RawArrays {
    template <class... Arrays>
    explicit RawArrays(Arrays... arrays) : list{arrays.release()...} {}
    ~RawArrays() { detail::nullSafeZtVecDestroy(list); }

    std::vector<ztArray_tag*> list;
};

/// Has `function` answer the unit of `request`, and returns the result as the caller gets it.
template <class Function>
ResultPtr serve(Road road, const CmdRequest& request, Function function) {
    if (road == Road::InProcess) {
        return function(dynamic_cast<const FEvalIIP&>(*request.getIIP()));
    }
    using kxutil::cmddistributor::IIPReply;
    const auto unit = support::roundTrip(support::Family::Binary, request.getIIP());
    const auto reply = boost::make_shared<IIPReply>(function(dynamic_cast<const FEvalIIP&>(*unit)));
    return support::roundTrip(support::Family::Binary, reply)->getResult();
}

template <class Request, class Function>
auto call(Road road, const Request& request, Function function) {
    return CmdRequestTraits<Request>::extractResult(*serve(road, request, function));
}

DataArrays argumentsOf(const FEvalIIP& unit) {
    const FEvalIIP::Arguments arguments = unit.getInputArguments();
    if (const auto* const wrapper = boost::get<EDIDataWrapper>(&arguments)) {
        return *wrapper->arrays;
    }
    DataArrays arrays;
    for (const ztArray_tag* array : boost::get<Borrowed>(arguments)) {
        arrays.push_back(Array::fromMatrix(matrix::ArrayPtr(const_cast<ztArray_tag*>(array))));
    }
    return arrays;
}

ResultPtr answer(const FEvalIIP& unit, DataArrays outputs) {
    if (unit.isOutputConvertedFromEDI()) {
        return unit.createResult(kId, std::move(outputs));
    }
    RawArrays raw;
    for (const Array& output : outputs) {
        raw.list.push_back(output.toMatrix().release());
    }
    return unit.createResult(kId, raw.list);
}

ResultPtr answerWith(const FEvalIIP& unit, matrix::ArrayPtr output) {
    RawArrays raw(std::move(output));
    return unit.createResult(kId, raw.list);
}

ResultPtr identity(const FEvalIIP& unit) {
    return answer(unit, argumentsOf(unit));
}

template <class List>
DataArrays contentOf(const List& list) {
    DataArrays arrays;
    for (const auto& array : *list) {
        arrays.push_back(Array::fromMatrix(ztCreateSharedDataCopy(array.get())));
    }
    return arrays;
}

template <class Inputs>
void expectEveryOutputContainerToGet(const DataArrays& expected, const Inputs& inputs) {
    SCOPED_TRACE(typeid(Inputs).name());
    for (const Road road : kRoads) {
        const std::size_t count = expected.size();
        EXPECT_EQ(call(road, FEvalCmdRequest<DataArrays, Inputs>("f", count, inputs), identity),
                  expected);
        const FEvalCmdRequest<MatrixArrays, Inputs> request("f", count, inputs);
        EXPECT_EQ(contentOf(call(road, request, identity).take()), expected);
    }
}

TEST(FEvalCmdRequest, ArraysOfEveryClassComeBackInAnyContainer) {
    const DataArrays arrays = support::arraysOfEveryClass();
    expectEveryOutputContainerToGet(arrays, arrays);

    std::vector<boost::shared_ptr<ztArray_tag>> shared;
    for (const Array& array : arrays) {
        shared.emplace_back(array.toMatrix());
    }
    expectEveryOutputContainerToGet(arrays, shared);
    expectEveryOutputContainerToGet(arrays, detail::borrowAll(shared));

    const FEvalCmdRequest<ConstMatrixArrays> earlier("f", arrays.size(), arrays);
    expectEveryOutputContainerToGet(arrays, call(Road::InProcess, earlier, identity).take());
}

TEST(FEvalCmdRequest, NoDataIsCopiedWithinTheProcess) {
    const Array sent = std::vector<double>(1000);
    const auto* const data = ztGetData(sent.view()).data();
    const auto asData = call(Road::InProcess, FEvalCmdRequest<>("f", 1, {sent}), identity);
    EXPECT_EQ(ztGetData(asData.at(0).view()).data(), data);

    const FEvalCmdRequest<MatrixArrays, Borrowed> request("f", 1, {sent.view()});
    auto outputs = call(Road::InProcess, request, identity);
    EXPECT_EQ(ztGetData(outputs.take()->at(0).get()).data(), data);
    EXPECT_THROW(outputs.take(), std::logic_error);
}

TEST(FEvalCmdRequest, OutputsInTheOtherRepresentationAreConvertedOrRefused) {
    const auto asMatrix = [](const FEvalIIP& unit) {
        return answerWith(unit, matrix::createScalar(1.0));
    };
    const auto asData = [](const FEvalIIP& unit) { return unit.createResult(kId, {Array(1.0)}); };
    const FEvalCmdRequest<DataArrays, void> wantsData("f", 1);
    const FEvalCmdRequest<MatrixArrays, void> wantsMatrix("f", 1);

    EXPECT_THAT(call(Road::InProcess, wantsData, asMatrix), ElementsAre(Array(1.0)));
    EXPECT_THROW(call(Road::ThroughArchives, wantsData, asMatrix), RuntimeException);
    for (const Road road : kRoads) {
        EXPECT_THAT(contentOf(call(road, wantsMatrix, asData).take()), ElementsAre(Array(1.0)));
    }

    IIPResult withoutOutputs(kId, boost::none);
    EXPECT_THROW(CmdRequestTraits<FEvalCmdRequest<>>::extractResult(withoutOutputs),
                 RuntimeException);
    EXPECT_THROW(FEvalOutputs<ztArray_tag>{withoutOutputs}, RuntimeException);
}

TEST(FEvalCmdRequest, TupleNamesTheWrongCountTypeOrSize) {
    using Outputs = std::tuple<double, IgnoreVariadicReturn, std::string, std::vector<bool>>;
    const auto typed = [](const DataArrays& outputs) {
        return call(Road::ThroughArchives, FEvalCmdRequest<Outputs>("f", outputs),
                    [](const FEvalIIP& unit) {
                        EXPECT_EQ(unit.getNlhs(), 4U);
                        return identity(unit);
                    });
    };
    const Array flags = std::vector{true, false};
    EXPECT_THAT(typed({2.5, Array::cell({}), "kg", flags, "one too many"}),
                testing::FieldsAre(2.5, testing::_, "kg", ElementsAre(true, false)));

    const std::string wrongType = "Unexpected ztArray type returned from feval.  Expected ";
    const std::string wrongSize =
        "Incorrect ztArray size returned from feval.  Expected size >= 1 and size <= 1 but ";
    const std::pair<DataArrays, std::string> cases[] = {
        {{2.5, 0.0, "kg"}, "feval expected 4 outputs, found 3"},
        {{"not scalar either", 0.0, 0.0, flags}, wrongType + "double but found char."},
        {{std::complex(1.0, 1.0), 0.0, "kg", flags}, wrongType + "double but found double."},
        {{std::vector{1.0, 2.0}, 0.0, "kg", flags}, wrongSize + "size == 2."},
        {{std::vector<double>{}, 0.0, "kg", flags}, wrongSize + "size == 0."},
    };
    for (const auto& [outputs, text] : cases) {
        const DataArrays& given = outputs;  // clang 14 cannot capture a structured binding
        EXPECT_THAT([&] { typed(given); }, ThrowsMessage<std::runtime_error>(text));
    }
    EXPECT_THAT([] { checks::Array2T<bool>()(nullptr); },
                ThrowsMessage<std::runtime_error>(wrongType + "bool but found null."));
    EXPECT_EQ(Array::fromMatrix(checks::T2Array<IgnoreVariadicReturn>()({})),
              Array::of<double>({0, 1}, {}));
}

TEST(FEvalCmdRequest, ArrayOverTwoGigabytesIsAnErrorInEitherDirection) {
    const DataArrays arrays{1.0, support::arrayOverTwoGigabytes(), 3.0};
    const auto tooLarge = [&](const FEvalIIP& unit) { return answer(unit, arrays); };
    const FEvalCmdRequest<DataArrays, void> request("f", 3);
    EXPECT_EQ(call(Road::InProcess, request, tooLarge).size(), 3U);
    EXPECT_THAT([&] { call(Road::ThroughArchives, request, tooLarge); },
                testing::Throws<RuntimeException>(
                    RuntimeException(kxutil::cmddistributor::EXECUTION_INTERNAL_ERROR,
                                     "Error: At least one return argument is larger than 2 GB.")));

    const auto refused =
        ThrowsMessage<std::logic_error>("Default constructed arguments are not allowed.");
    const auto validating = [](const FEvalIIP& unit) {
        detail::validateInput(argumentsOf(unit));
        return identity(unit);
    };
    EXPECT_THAT([&] { call(Road::ThroughArchives, FEvalCmdRequest<>("f", 0, arrays), validating); },
                refused);
    EXPECT_THAT([] { FEvalCmdRequest<>("f", 0, {1.0, Array()}); }, refused);
}

TEST(FEvalAdapters, PlainOutputsAreTakenAndThoseWithHandlesCopied) {
    RawArrays outputs(matrix::createScalar(1.0), matrix::ArrayPtr(),
                      support::cellOf(support::functionHandle()));
    ztSetArrayScope(outputs.list[2], matrix::ArrayScope::Temporary);
    const std::vector<ztArray_tag*> before = outputs.list;

    FEvalOpaqueData<void, void>().createResult(kId, outputs.list);
    EXPECT_EQ(outputs.list, before);

    const auto list = FEvalOutputAdapter<ConstMatrixArrays>()(outputs.list);
    EXPECT_THAT(outputs.list, ElementsAre(nullptr, nullptr, before[2]));
    ASSERT_THAT(detail::borrowAll(*list), ElementsAre(before[0], nullptr, testing::Ne(before[2])));
    EXPECT_EQ(ztGetArrayScope(list->back().get()), matrix::ArrayScope::Local);

    Borrowed copies = FEvalInputAdapter<ConstMatrixArrays>()(list);
    ASSERT_THAT(copies, ElementsAre(testing::Ne(before[0]), nullptr, testing::NotNull()));
    EXPECT_TRUE(ztAreMatricesEqual(copies[2], before[2]));
    detail::nullSafeZtConstVecDestroy(copies);
}

/// Holds the big lock on another thread, as an interpreter in a long command does.
class BusyBigLock {
public:
    BusyBigLock() { held_.wait(); }
    ~BusyBigLock() { release_.countDown(); }

private:
    support::Latch held_;
    support::Latch release_;
    std::jthread holder_{[this] {
        const std::lock_guard lock(*kxutil::qvm::getBFL());
        held_.countDown();
        release_.wait();
    }};
};

TEST(FEvalCmdRequest, EndsWithoutWaitingForTheBigLock) {
    support::Latch destroyed;
    std::optional<FEvalCmdRequest<MatrixArrays, Borrowed>> request;
    request.emplace("f", 1, Borrowed{support::functionHandle([&] {
                                         EXPECT_TRUE(kxutil::qvm::getBFL()->isLocked());
                                         destroyed.countDown();
                                     }).get()});
    FEvalResult result(kId, SerializedArrays{support::bytesOf(matrix::createScalar(1.0))});

    std::optional<BusyBigLock> busy(std::in_place);
    auto outputs = CmdRequestTraits<FEvalCmdRequest<MatrixArrays, Borrowed>>::extractResult(result);
    request.reset();
    EXPECT_FALSE(destroyed.isOpen());

    busy.reset();
    destroyed.wait();
    EXPECT_THAT(contentOf(outputs.take()), ElementsAre(Array(1.0)));
}

TEST(FEvalCmdRequest, HandleIsSentHomeToBeDestroyed) {
    const kxutil::contextmgr::QcrID context(7);
    static std::vector<kxutil::contextmgr::QcrID> postedTo;
    setDeliverFuncPtr([](const exchange::Routing&, IIPEnqueueMessage&& message) {
        postedTo.push_back(message.getQcrID());
        return exchange::ReplyPtr(
            boost::make_shared<kxutil::cmddistributor::IIPReply>(message.getID(), nullptr));
    });

    call(Road::InProcess, FEvalCmdRequest<MatrixArrays, void>("f", 1), [&](const FEvalIIP& unit) {
        foundation::usm::Context storage;
        const foundation::usm::ScopedActivation active(storage);
        kxutil::contextmgr::ContextRegistry::setIDs(context, kServer);
        return answerWith(unit, support::functionHandle());
    });
    EXPECT_THAT(postedTo, ElementsAre(context));

    FEvalOpaqueData<void, Borrowed>(Borrowed{support::functionHandle().get()}).setDeleters(context);
    EXPECT_THAT(postedTo, ElementsAre(context, context));
    setDeliverFuncPtr(nullptr);
}

/// This process is both the lender and the borrower.
class FEvalReferences : public testing::Test {
protected:
    struct Lender : matrixref::MatrixRefServiceAPI {
        exchange::ReplyPtr handleReleaseRef(const matrixref::ReleaseRefMessage& message) override {
            EXPECT_EQ(matrixref::detail::refFindTag(message.serverTag()), kServer);
            ++releases;
            return exchange::Reply::defaultReply();
        }

        std::atomic<int> releases = 0;
    };

    FEvalReferences() {
        matrixref::detail::refInitMatrixReferences(
            {}, [](const ztArray_tag* array) { return !ztIsA(array, "Secret"); });
        matrixref::detail::refRegisterExchange(kClient, exchange_->getExchangeName());
        exchange_->registerActor<matrixref::MatrixRefServiceAPI>(Lender::serviceName, lender_);
    }

    ~FEvalReferences() override {
        exchange_->unregisterActor(Lender::serviceName);
        matrixref::detail::refClearAll(kServer);
    }

    template <class Outputs>
    static ResultPtr resultWithFunction() {
        const FEvalCmdRequest<Outputs, void> request("f", 1, nullptr, nullptr, kClient, kServer);
        return serve(Road::ThroughArchives, request, [](const FEvalIIP& unit) {
            return answerWith(unit, support::functionHandle());
        });
    }

    [[nodiscard]] bool released(int count) const {
        return support::eventually([&] { return lender_->releases == count; });
    }

    boost::shared_ptr<exchange::ExchangeApi> exchange_ = exchange::ExchangeApi::instance();
    boost::shared_ptr<Lender> lender_ = boost::make_shared<Lender>();
};

TEST_F(FEvalReferences, FunctionArrivesAsAReferenceAndReturnsAsItself) {
    MatrixArrays outputs = FEvalOutputs<ztArray_tag>(*resultWithFunction<MatrixArrays>()).take();
    EXPECT_TRUE(matrixref::refIsRef(outputs->at(0).get()));

    call(Road::ThroughArchives, FEvalCmdRequest<void, MatrixArrays>("f", 0, outputs),
         [](const FEvalIIP& unit) {
             EXPECT_EQ(argumentsOf(unit).at(0).getType(), ztArrayType::FunctionHandle);
             return answer(unit, {});
         });
    EXPECT_EQ(lender_->releases, 0);
    outputs.reset();
    EXPECT_TRUE(released(1));
}

TEST_F(FEvalReferences, OutputsThatNobodyTakesAreGivenBack) {
    const ResultPtr untaken = resultWithFunction<MatrixArrays>();
    const ResultPtr unwanted = resultWithFunction<void>();
    {
        const BusyBigLock busy;
        CmdRequestTraits<FEvalCmdRequest<MatrixArrays>>::extractResult(*untaken);
        CmdRequestTraits<FEvalCmdRequest<void>>::extractResult(*unwanted);
    }
    EXPECT_TRUE(released(2));
}

TEST_F(FEvalReferences, RefusedValueFailsTheCallAndLeavesTheOtherOutputs) {
    const auto server = FEvalIIP::Data::makeServerSideData({}, kClient, kServer, false);
    RawArrays outputs(matrix::createScalar(1.0), ztCreateObject("Secret", {1, 1}, {}),
                      support::functionHandle());
    const ztArray_tag* const last = outputs.list.back();
    EXPECT_THAT(
        [&] { server->createResult(kId, outputs.list); },
        testing::Throws<RuntimeException>(RuntimeException(
            kxutil::cmddistributor::EXECUTION_FAILED, "Data Conversion Error for type: Secret")));
    EXPECT_THAT(outputs.list, ElementsAre(testing::NotNull(), nullptr, last));
}

}  // namespace
}  // namespace cmddistributor
