#include "kxutil/matrixref/MatrixRef.hpp"

#include <thread>

#include <boost/format.hpp>
#include <boost/make_shared.hpp>
#include <gmock/gmock.h>

#include "foundation/msg_svc/exchange/ExchangeApi.hpp"
#include "kxutil/core/ContextRegistry.hpp"
#include "kxutil/core/ExternalString.hpp"
#include "kxutil/matrixref/ReleaseRefMessage.hpp"
#include "matrix/Opaque.hpp"
#include "support/Arrays.hpp"
#include "support/Waiting.hpp"

namespace kxutil::matrixref {
namespace {

using contextmgr::QvmID;
using foundation::msg_svc::exchange::ExchangeApi;
using foundation::msg_svc::exchange::Reply;
using foundation::msg_svc::exchange::ReplyPtr;
using matrix::ArrayPtr;
using namespace support;
using testing::ElementsAre;
using testing::IsEmpty;

constexpr QvmID kHolder{7};
constexpr QvmID kOwner{8};  // has no distributor
constexpr QvmID kOther{9};

std::uint64_t metric(const ArrayPtr& input) {
    ztArray_tag* output = nullptr;
    const ztArray_tag* inputs[] = {input.get()};
    detail::refMetrics(1, &output, input ? 1 : 0, inputs);
    return matrix::elements<std::uint64_t>(ArrayPtr(output).get()).front();
}

/// The number of tags, and the sum of their uses.
using Counts = std::pair<std::uint64_t, std::uint64_t>;
Counts counts() {
    return {metric(nullptr), metric(matrix::create("TotalRefCount"))};
}

ArrayPtr copyOf(const ArrayPtr& array) {
    return ztCreateSharedDataCopy(array.get());
}

ArrayPtr referenceTo(ArrayPtr value, QvmID holder = kHolder, QvmID owner = kOwner) {
    return refCreateRef(holder, owner, value, false);
}

ArrayPtr convert(ArrayPtr value, std::string& error, QvmID holder = kHolder) {
    ArrayPtr converted = refCopyAndConvertArray(value, holder, kOwner, error);
    EXPECT_EQ(value, nullptr);
    return converted;
}

ArrayPtr twoByThree() {
    return matrix::createArray<double>({2, 3}, {10, 11, 12, 13, 14, 15});
}

ArrayPtr emptyDouble() {
    return matrix::createArray<double>({0, 0}, {});
}

ArrayPtr savedForm(const ArrayPtr& reference) {
    return ztGetInfo(reference.get())->methods().toSavedForm(reference.get());
}

ArrayPtr loadSavedForm(const ArrayPtr& saved) {
    const matrix::OpaqueClass& type = *matrix::findOpaqueClass(detail::refOpaqueClassName());
    return type.methods().fromSavedForm(type, saved.get());
}

std::uint64_t tagOf(const ArrayPtr& reference) {
    return matrix::elements<std::uint64_t>(ztGetCell(savedForm(reference).get(), 0)).front();
}

QvmID holderOf(const ArrayPtr& reference) {
    return QvmID(matrix::elements<std::uint64_t>(ztGetCell(savedForm(reference).get(), 6)).front());
}

std::string display(const ArrayPtr& reference) {
    const matrix::OpaqueClass& type = *ztGetInfo(reference.get());
    ArrayPtr output;
    testing::internal::CaptureStdout();
    EXPECT_TRUE(type.callMethod(type.findMethod("disp").get(), reference.get(), output));
    return testing::internal::GetCapturedStdout();
}

// It needs a process that has not been set up, and so comes before the others.
TEST(MatrixRefBeforeTheSetUp, NothingBecomesAReference) {
    std::string error;
    EXPECT_EQ(convert(functionHandle(), error), nullptr);
    EXPECT_EQ(error, "Data Conversion Error for type: function_handle");
    EXPECT_THROW(referenceTo(twoByThree()), std::logic_error);
    EXPECT_THROW(metric(nullptr), std::logic_error);
    EXPECT_FALSE(refIsRef(twoByThree()));
    EXPECT_EQ(detail::refFindTag(1), contextmgr::UndefinedQvmID);
    detail::refClearAll(kOwner);
    detail::refRegisterExchange(kHolder, "host");
    detail::refReleaseServiceTag(1);
}

/// One process plays both parts: a local reference that goes through bytes comes back remote.
class MatrixRef : public testing::Test {
protected:
    MatrixRef() {
        detail::refInitMatrixReferences(
            [](ztArray_tag* element) { ztAddFieldToStruct(element, "seen"); },
            [](const ztArray_tag* value) { return !ztIsA(value, "Secret"); });
    }
    ~MatrixRef() override { detail::refClearAll(contextmgr::UndefinedQvmID); }
};

TEST_F(MatrixRef, ASecondSetUpChangesNothing) {
    const auto table = detail::refInitMatrixReferences({}, [](const auto*) { return false; });
    EXPECT_EQ(table, detail::refInitMatrixReferences({}, {}));
    EXPECT_TRUE(refConversionIsSupported(functionHandle().get()));
}

TEST_F(MatrixRef, CopiesOfAReferenceHoldOneUseTogether) {
    static bool destroyed = false;
    ArrayPtr reference = referenceTo(functionHandle([] { destroyed = true; }));
    {
        std::vector<std::jthread> threads;
        for (int thread = 0; thread < 4; ++thread) {
            threads.emplace_back([copy = copyOf(reference)] {
                for (int round = 0; round < 1000; ++round) {
                    EXPECT_TRUE(refIsLocalRef(copyOf(copy)));
                }
            });
        }
        EXPECT_EQ(counts(), Counts(1, 1));
        reference.reset();
    }
    EXPECT_EQ(counts(), Counts(0, 0));
    EXPECT_FALSE(destroyed) << "only its owner may destroy it";
}

TEST_F(MatrixRef, TheSameArrayGetsOneTagAndATagIsNeverReused) {
    ArrayPtr value = twoByThree();
    ArrayPtr first = referenceTo(ztCreateReference(value.get()));
    ArrayPtr second = refCreateRef(kHolder, kOwner, value, true);
    EXPECT_NE(value, nullptr);
    EXPECT_TRUE(equal(first, second));
    EXPECT_EQ(counts(), Counts(1, 3));
    EXPECT_EQ(metric(matrix::create("ActiveRefCount")), 1U);
    EXPECT_EQ(metric(matrix::create("totalrefcount")), 0U);
    EXPECT_EQ(metric(twoByThree()), 0U);

    const std::uint64_t tag = tagOf(first);
    detail::refClearAll(kOwner);
    EXPECT_GT(tagOf(referenceTo(std::move(value))), tag);
}

TEST_F(MatrixRef, ANewHolderNeverCostsACopyItsValue) {
    ArrayPtr copy = refElementIndexRef(referenceTo(twoByThree()), 4);
    ArrayPtr moved = referenceTo(copyOf(copy), kOther);
    EXPECT_EQ(holderOf(moved), kOther);
    EXPECT_EQ(holderOf(copy), kHolder);
    copy.reset();
    EXPECT_EQ(ztGetScalar(refGetRef(moved, false).get()), 14);

    moved = referenceTo(std::move(moved), kHolder);
    EXPECT_EQ(counts(), Counts(1, 1));
}

TEST_F(MatrixRef, AnswersForItsValueWhereverThatIs) {
    const ArrayPtr local = referenceTo(twoByThree());
    const ArrayPtr remote = throughBytes(local);
    EXPECT_TRUE(refIsLocalRef(local) && !refIsRemoteRef(local));
    EXPECT_TRUE(refIsRemoteRef(remote) && !refIsLocalRef(remote));
    EXPECT_EQ(refLocalQvm(local), kOwner);
    EXPECT_EQ(refLocalQvm(remote), kHolder);
    EXPECT_EQ(refGetRef(remote, false), nullptr);

    const ArrayPtr plain = twoByThree();
    for (const ArrayPtr* array : {&local, &remote, &plain}) {
        EXPECT_TRUE(refSrcIsA(*array, "double") && !refSrcIsA(*array, "single"));
        EXPECT_EQ(refGetClassname(*array), "double");
        EXPECT_STREQ(refGetRefClassName(array->get()), "double");
        EXPECT_THAT(refGetDimensions(*array), ElementsAre(2, 3));
        EXPECT_THAT(ztGetDimensions(array->get()), ElementsAre(2, 3));
    }
}

TEST_F(MatrixRef, WithoutARecordItStandsForNothing) {
    const ArrayPtr empty = referenceTo(nullptr);
    const ArrayPtr cleared = referenceTo(twoByThree());
    detail::refClearAll(kOwner);
    EXPECT_TRUE(refIsEmptyRef(empty) && !refIsEmptyRef(cleared));
    for (const ArrayPtr* array : {&empty, &cleared}) {
        EXPECT_TRUE(refIsRef(*array) && !refIsLocalRef(*array) && !refIsRemoteRef(*array));
        EXPECT_THAT(ztGetDimensions(array->get()), ElementsAre(0, 0));
        EXPECT_THAT(refGetDimensions(*array), IsEmpty());
        EXPECT_EQ(refGetRefClassName(array->get()), nullptr);
        EXPECT_EQ(display(*array), "Internal_Matrix_Reference____ : empty\n");
        EXPECT_TRUE(equal(throughBytes(*array), empty));
    }
    const ArrayPtr byName = ztCreateClassArray(detail::refOpaqueClassName());
    EXPECT_THAT(ztGetDimensions(byName.get()), ElementsAre(1, 1));
    EXPECT_TRUE(equal(byName, empty));
    EXPECT_FALSE(equal(empty, cleared) || equal(empty, emptyDouble()));
}

TEST_F(MatrixRef, AnElementReferenceNamesOneElementOfTheWholeValue) {
    const ArrayPtr whole = referenceTo(twoByThree());
    const ArrayPtr last = refElementIndexRef(whole, 1, 2);
    EXPECT_TRUE(refIsElementIndexRef(last) && !refIsElementIndexRef(whole));
    EXPECT_THAT(ztGetDimensions(last.get()), ElementsAre(1, 1));
    EXPECT_TRUE(equal(refGetRef(last, false), matrix::createScalar(15.0)));
    EXPECT_TRUE(equal(last, refElementIndexRef(last, 5)));
    EXPECT_FALSE(equal(last, refElementIndexRef(last, 4)) || equal(last, whole));

    ArrayPtr sparse = twoByThree();
    matrix::setFlag(sparse.get(), matrix::ArrayFlag::Sparse);
    EXPECT_EQ(refElementIndexRef(referenceTo(std::move(sparse)), 0), nullptr);
    EXPECT_EQ(refElementIndexRef(throughBytes(referenceTo(functionHandle())), 0), nullptr);
    EXPECT_EQ(refElementIndexRef(whole, 6), nullptr);
    EXPECT_EQ(refElementIndexRef(whole, 0, 1UL << 63), nullptr);
}

TEST_F(MatrixRef, ElementsComeOutOfCellsAndStructs) {
    const auto element = [](ArrayPtr value, std::uint64_t index) {
        return refGetRef(refElementIndexRef(referenceTo(std::move(value)), index), false);
    };
    EXPECT_TRUE(equal(element(cellOf(nullptr, twoByThree()), 1), twoByThree()));
    EXPECT_TRUE(equal(element(cellOf(nullptr, twoByThree()), 0), emptyDouble()));

    const ArrayPtr frames = matrix::createStackStruct(2);
    ztSetField(frames.get(), 1, "line", matrix::createScalar(3.0));
    EXPECT_EQ(ztGetScalar(ztGetField(element(copyOf(frames), 1).get(), 0, "line")), 3);
    EXPECT_EQ(ztGetFieldNumber(element(copyOf(frames), 1).get(), "seen"), -1);
    matrix::setFlag(frames.get(), matrix::ArrayFlag::Heterogeneous);
    EXPECT_EQ(ztGetFieldNumber(element(copyOf(frames), 1).get(), "seen"), 3);
}

TEST_F(MatrixRef, OnlyALocalValueHasProperties) {
    const ArrayPtr local = referenceTo(ztCreateObject("Point", {1, 2}, {"x"}));
    const ArrayPtr remote = throughBytes(local);
    refSetRefProperty(local.get(), 1, "x", twoByThree().get());
    refSetRefProperty(remote.get(), 1, "x", emptyDouble().get());
    EXPECT_TRUE(equal(ArrayPtr(refGetRefProperty(local.get(), 1, "x")), twoByThree()));
    EXPECT_EQ(refGetRefProperty(remote.get(), 1, "x"), nullptr);
}

TEST_F(MatrixRef, TheLastLocalReferenceTurnsIntoTheValueItself) {
    ArrayPtr value = twoByThree();
    const ztArray_tag* address = value.get();
    ArrayPtr reference = refCreateRef(kHolder, kOwner, value, true);
    ArrayPtr copy = copyOf(reference);

    EXPECT_NE(refGetRef(reference, true).get(), address);
    EXPECT_TRUE(equal(refReleaseLocalRef(copy), twoByThree()));
    EXPECT_EQ(counts(), Counts(1, 1));
    EXPECT_EQ(refReleaseLocalRef(reference).get(), address);
    EXPECT_EQ(reference, nullptr);
    EXPECT_EQ(counts(), Counts(0, 0));
}

TEST_F(MatrixRef, ClearingAnOwnerDestroysItsValuesEvenIfTheyHoldReferences) {
    bool destroyed = false;
    const ArrayPtr kept = referenceTo(twoByThree(), kHolder, kOther);
    const ArrayPtr cleared =
        referenceTo(cellOf(functionHandle([&] { destroyed = true; }), refElementIndexRef(kept, 0)));
    EXPECT_EQ(detail::refFindTag(tagOf(cleared)), kOwner);
    detail::refClearAll(kOwner);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(counts(), Counts(1, 1));
}

TEST_F(MatrixRef, IsDisplayed) {
    const ArrayPtr element = refElementIndexRef(referenceTo(twoByThree()), 5);
    const std::string tag = (boost::format("%08x") % tagOf(element)).str();
    EXPECT_EQ(display(element), "Internal_Matrix_Reference____ : local tag 0x" + tag +
                                    "\n    --> double [1, 1]\n    element 5\n");
    EXPECT_EQ(display(throughBytes(element)), "Internal_Matrix_Reference____ : remote tag 0x" +
                                                  tag + "\n    --> double [2, 3]\n    element 5\n");
    EXPECT_EQ(ztGetInfo(element.get())->findMethod("Disp"), nullptr);
}

TEST_F(MatrixRef, TheConstructorMakesAReferenceOfTheCallingContext) {
    contextmgr::ContextRegistry::setDefaultIDs(contextmgr::BlessedQcrID, kOther);
    const matrix::OpaqueClass& type = *matrix::findOpaqueClass(detail::refOpaqueClassName());
    const ArrayPtr value = twoByThree();
    const ArrayPtr reference = type.construct(std::array<const ztArray_tag*, 1>{value.get()});
    EXPECT_EQ(refLocalQvm(reference), kOther);
    EXPECT_EQ(holderOf(reference), kOther);
    EXPECT_TRUE(refIsEmptyRef(type.construct({})));
}

TEST_F(MatrixRef, TheSavedFormHasItsLayoutAndComesBackAsTheValue) {
    const ArrayPtr local = referenceTo(twoByThree());
    const ArrayPtr element = refElementIndexRef(throughBytes(local), 4);
    const auto flag = matrix::createScalar<std::uint8_t>;
    const auto number = matrix::createScalar<std::uint64_t>;
    const ArrayPtr expected =
        cellOf(number(tagOf(local)), flag(0), flag(1), number(4), matrix::create("double"),
               matrix::createArray<std::uint64_t>({2, 1}, {2, 3}), number(kHolder.value), flag(1));
    ztResizeArray(expected.get(), {8, 1});
    EXPECT_TRUE(equal(savedForm(element), expected));

    EXPECT_TRUE(equal(throughBytes(element), matrix::createScalar(14.0)));
    EXPECT_TRUE(equal(throughBytes(throughBytes(local)), twoByThree()));
    EXPECT_EQ(counts(), Counts(2, 2));
}

TEST_F(MatrixRef, ASavedFormThatIsWrongLoadsEmptyAndTakesNoUse) {
    const ArrayPtr local = referenceTo(twoByThree());
    const ArrayPtr remote = throughBytes(local);
    const auto loadsEmptyWith = [](const ArrayPtr& reference, std::size_t slot, ArrayPtr value) {
        const ArrayPtr saved = savedForm(reference);
        ztSetCell(saved.get(), slot, std::move(value));
        const ArrayPtr loaded = loadSavedForm(saved);
        return refIsRef(loaded) && refIsEmptyRef(loaded);
    };
    const auto numbers = [](const std::vector<std::uint64_t>& values) {
        return matrix::createArray({values.size(), 1}, values);
    };
    for (std::size_t slot = 0; slot < 8; ++slot) {
        EXPECT_TRUE(loadsEmptyWith(local, slot, nullptr)) << slot;
        EXPECT_TRUE(loadsEmptyWith(local, slot, numbers({}))) << slot;
    }
    EXPECT_TRUE(loadsEmptyWith(local, 5, numbers({UINT64_MAX, 2})));
    EXPECT_TRUE(loadsEmptyWith(remote, 0, numbers({UINT64_MAX})));
    EXPECT_TRUE(loadsEmptyWith(remote, 4, matrix::create("single")));
    EXPECT_TRUE(loadsEmptyWith(remote, 5, numbers({3, 2})));
    EXPECT_TRUE(refIsEmptyRef(loadSavedForm(cellOf(numbers({1})))));
    EXPECT_TRUE(refIsEmptyRef(loadSavedForm(nullptr)));
    EXPECT_EQ(counts(), Counts(2, 2));
}

TEST_F(MatrixRef, TheLastRemoteReferenceReleasesTheLendersUse) {
    struct Lender : MatrixRefServiceAPI {
        ReplyPtr handleReleaseRef(const ReleaseRefMessage& message) override {
            detail::refReleaseServiceTag(message.serverTag());
            released.countDown();
            return Reply::defaultReply();
        }
        Latch released;
    };
    const auto lender = boost::make_shared<Lender>();
    ExchangeApi::instance()->registerActor<MatrixRefServiceAPI>("QvmServer", lender);
    detail::refRegisterExchange(kHolder, ExchangeApi::instance()->getExchangeName());

    std::string error;
    const auto bytes = bytesOf(convert(functionHandle(), error));
    ArrayPtr first = ztDeserialize(bytes.data(), bytes.size());
    ArrayPtr second = ztDeserialize(bytes.data(), bytes.size());
    EXPECT_EQ(counts(), Counts(2, 3));
    detail::refReleaseServiceTag(tagOf(first) + 1);  // the remote record's, which is not served
    first.reset();
    EXPECT_EQ(counts(), Counts(2, 2));
    second.reset();
    lender->released.wait();
    EXPECT_EQ(counts(), Counts(0, 0));

    detail::refRegisterExchange(kHolder, "not/an/exchange");
    throughBytes(referenceTo(functionHandle())).reset();
    EXPECT_EQ(counts(), Counts(0, 0));
    detail::refReleaseExchange(kHolder);
}

TEST_F(MatrixRef, ConversionReplacesOnlyWhatCannotLeave) {
    extstring::extstrInitExtString();
    const ArrayPtr handle = functionHandle();
    const ArrayPtr external = extstring::extstrCreateString(cellOf(matrix::create("a")));
    const ArrayPtr original =
        cellOf(twoByThree(), copyOf(external), nullptr, cellOf(copyOf(handle)));

    std::string error;
    const ArrayPtr converted = convert(ztCreateReference(original.get()), error);
    EXPECT_EQ(error, "");
    const ArrayPtr reference = ztCreateSharedDataCopy(ztGetCell(ztGetCell(converted.get(), 3), 0));
    EXPECT_TRUE(equal(refGetRef(reference, false), handle));
    EXPECT_TRUE(equal(converted,
                      cellOf(twoByThree(), copyOf(external), nullptr, cellOf(copyOf(reference)))));
    EXPECT_TRUE(ztIsA(ztGetCell(ztGetCell(original.get(), 3), 0), "function_handle"));
    EXPECT_EQ(counts(), Counts(1, 2));

    const ArrayPtr passedOn = convert(copyOf(reference), error, kOther);
    EXPECT_EQ(holderOf(passedOn), kOther);
    EXPECT_EQ(counts(), Counts(1, 4));
}

TEST_F(MatrixRef, ARefusedValueEndsTheConversionAndLeavesNoUseBehind) {
    std::string error;
    EXPECT_EQ(convert(cellOf(functionHandle(), ztCreateObject("Secret", {1, 1}, {})), error),
              nullptr);
    EXPECT_EQ(error, "Data Conversion Error for type: Secret");
    EXPECT_EQ(counts(), Counts(0, 0));
}

TEST_F(MatrixRef, WrappingAndUnwrappingMakeCopies) {
    const ArrayPtr handle = functionHandle();
    const ArrayPtr object = ztCreateObject("Point", {1, 1}, {"f", "absent"});
    ztSetProperty(object.get(), 0, "f", handle.get());

    const ArrayPtr wrapped = refCopyAndWrapArray(object, kHolder, kOwner);
    EXPECT_TRUE(refIsRef(ztGetField(wrapped.get(), 0, "f")));
    EXPECT_FALSE(refIsRef(ztGetField(object.get(), 0, "f")));

    const ArrayPtr expected = matrix::detail::do_create_struct({1, 1}, {"f", "absent"});
    ztSetField(expected.get(), 0, "f", copyOf(handle));
    ztSetField(expected.get(), 0, "absent", emptyDouble());
    EXPECT_TRUE(equal(refUnwrapAndCopyArray(wrapped), expected));
    EXPECT_TRUE(
        equal(refUnwrapAndCopyArray(cellOf(twoByThree(), throughBytes(referenceTo(twoByThree())))),
              cellOf(twoByThree(), nullptr)));
    EXPECT_EQ(counts(), Counts(1, 1));
    EXPECT_EQ(refCopyAndWrapArray(nullptr, kHolder, kOwner), nullptr);
}

}  // namespace
}  // namespace kxutil::matrixref
