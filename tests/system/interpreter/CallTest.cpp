#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>

#include "kxutil/cmddistributor/LockBFLHelper.hpp"
#include "kxutil/feval/FEvalCmdRequest.hpp"
#include "kxutil/matrixref/MatrixRef.hpp"
#include "support/Arrays.hpp"
#include "support/Interpreter.hpp"

namespace {

using namespace cmddistributor;
using namespace support;
using foundation::korvandata::Array;
using kxutil::cmddistributor::LockBFLHelper;
using kxutil::contextmgr::BlessedQvmID;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::ThrowsMessage;
namespace matrixref = kxutil::matrixref;

constexpr kxutil::contextmgr::QvmID kCaller{77};

class Call : public Scenario {
protected:
    Call() {
        lua.evaluate("function identity(...) return ... end");
        matrixref::detail::refInitMatrixReferences({}, {});
        matrixref::detail::refRegisterExchange(kCaller, lua.distributor().getExchangeName());
    }

    template <class Outputs = DataArrays, class Inputs = DataArrays>
    auto call(const std::string& function, std::size_t outputs, const Inputs& inputs = {}) {
        return await(lua.distributor().enqueue(boost::make_shared<FEvalCmdRequest<Outputs, Inputs>>(
            function, outputs, inputs, nullptr, nullptr, kCaller, BlessedQvmID)));
    }

    /// What `code` returns when it has `inputs` as its `...`.
    Array returnedBy(const std::string& code, const DataArrays& inputs = {}) {
        lua.evaluate("function f(...) " + code + " end");
        return call("f", 1, inputs).at(0);
    }

    static std::uint64_t referencesHere() {
        const LockBFLHelper lock;
        ztArray_tag* count = nullptr;
        matrixref::detail::refMetrics(1, &count, 0, nullptr);
        return Array::fromMatrix(matrix::ArrayPtr(count)).as<std::uint64_t>();
    }
};
KXUTIL_RUN_BOTH_WAYS(Call);

DataArrays awkwardArrays() {
    matrix::ArrayPtr square = ztCreateCellArray({2, 2});
    ztSetCell(square.get(), 1, matrix::createScalar<std::int8_t>(1));
    matrix::ArrayPtr records = matrix::detail::do_create_struct({1, 2}, {"b", "a"});
    ztSetField(records.get(), 1, "a", matrix::create("text"));

    DataArrays arrays = arraysOfEveryClass();
    arrays.insert(arrays.end(), {Array::fromMatrix(std::move(square)),
                                 Array::fromMatrix(std::move(records)), Array::cell({1.0, 2.0}),
                                 Array::structure({}), Array::of<char16_t>({1, 1}, {0xD800}),
                                 Array::of<char16_t>({2, 1}, {u'a', u'b'}), true, 3.0});
    arrays.push_back(Array::cell(arrays));
    return arrays;
}

TEST_P(Call, ArraysOfEveryClassComeBackEqual) {
    const DataArrays arrays = awkwardArrays();
    const DataArrays asData = call("identity", arrays.size(), arrays);

    std::vector<const ztArray_tag*> views;
    for (const Array& array : arrays) {
        views.push_back(array.view());
    }
    const MatrixArrays asMatrices = call<MatrixArrays>("identity", views.size(), views).take();

    ASSERT_EQ(asData.size(), arrays.size());
    ASSERT_EQ(asMatrices->size(), arrays.size());
    for (std::size_t i = 0; i < arrays.size(); ++i) {
        EXPECT_TRUE(asData[i] == arrays[i]) << i;
        EXPECT_TRUE(ztAreMatricesEqual((*asMatrices)[i].get(), views[i])) << i;
    }
}

TEST_P(Call, ValuesAreAtHomeInLua) {
    using Integers = std::vector<std::int64_t>;
    const Array row = std::vector{1.0, 2.0, 3.0};
    const Array point = Array::structure({{"y", 1}, {"x", 2.0}, {"gone", true}});
    const struct {
        std::string code;
        DataArrays inputs;
        Array expected;
    } cases[] = {
        {"return string.rep(...)", {"\u00E9", 2}, "\u00E9\u00E9"},
        {"return 6 * 7", {}, std::int64_t{42}},
        {"return ... + 1", {std::int8_t{1}}, std::int8_t{2}},
        {"return ... + 1", {std::int8_t{127}}, std::int64_t{128}},
        {"return nil", {}, Array::of<double>({0, 0}, {})},
        {"return '\\xFF'", {}, std::uint8_t{255}},
        {"return {1, 2}", {}, Integers{1, 2}},
        {"return {1, 2.5}", {}, std::vector{1.0, 2.5}},
        {"return {true, false}", {}, std::vector{true, false}},
        {"return {b = {}, a = {1.0, 'x'}}",
         {},
         Array::structure({{"a", Array::cell({1.0, "x"})}, {"b", Array::cell({})}})},
        {"local a = ... a[1] = #a + a[3] return a", {row}, std::vector{6.0, 2.0, 3.0}},
        {"return table.concat(..., ' ') .. ': ' .. tostring(...)",
         {row},
         "1.0 2.0 3.0: 1x3 double array"},
        {"local p = ... p.y, p.gone, p.new = 5, nil, 'n' return p",
         {point},
         Array::structure({{"y", 5}, {"x", 2.0}, {"new", "n"}})},
    };
    for (const auto& [code, inputs, expected] : cases) {
        EXPECT_TRUE(returnedBy(code, inputs) == expected) << code;
    }
    EXPECT_EQ(row.elements<double>()[0], 1.0);
    EXPECT_THAT(call("math.max", 3, {2.0, 7.0}), ElementsAre(Array(7.0)));
}

TEST_P(Call, WhatCannotBeDoneIsAnError) {
    const struct {
        std::string code, message;
    } cases[] = {
        {"local t = {} t[1], t[2] = t, t return t", "contains itself"},
        {"local t = {} for i = 1, 100000 do t = {t} end return t", "nested more than"},
        {"return {1, x = 2}", "both names and numbers"},
        {"return {[1 << 40] = 1}", "holes"},
        {"return {[true] = 1}", "keys"},
        {"return coroutine.create(print)", "cannot convert a thread"},
        {"(...)[3] = 1", "no element 3"},
        {"(...)[1] = 256", "cannot store 256 in a 1x2 uint8 array"},
    };
    for (const auto& test : cases) {
        EXPECT_THAT(
            [&] {
                returnedBy(test.code, {std::vector<std::uint8_t>{1, 2}});
            },
            ThrowsMessage<RuntimeException>(HasSubstr(test.message)));
    }
    for (const std::string name : {"missing", "math.pi.x", "os.exit(3)", ""}) {
        EXPECT_THAT([&] { call(name, 0); },
                    ThrowsMessage<RuntimeException>("there is no function named '" + name + "'"));
    }
}

TEST_P(Call, OutputsAreCheckedForCountTypeAndSize) {
    using Pair = std::tuple<double, std::string>;
    EXPECT_EQ(call<Pair>("identity", 2, {2.5, "kg"}), Pair(2.5, "kg"));

    const auto failureWith = [&](const DataArrays& outputs) {
        return [=, this] { call<Pair>("identity", 2, outputs); };
    };
    EXPECT_THAT(failureWith({2.5}),
                ThrowsMessage<std::runtime_error>("feval expected 2 outputs, found 1"));
    EXPECT_THAT(failureWith({"kg", "kg"}),
                ThrowsMessage<std::runtime_error>("Unexpected ztArray type returned from feval.  "
                                                  "Expected double but found char."));
    EXPECT_THAT(failureWith({std::vector{1.0, 2.0}, "kg"}),
                ThrowsMessage<std::runtime_error>(
                    "Incorrect ztArray size returned from feval.  Expected size >= 1 and size <= 1 "
                    "but size == 2."));
}

TEST_P(Call, OnlyWhatLeavesTheProcessIsLimitedToTwoGigabytes) {
    lua.evaluate(R"(
        function count(cell) called = true return #cell end
        function repeated(array)
            local cell = {}
            for i = 1, 2048 do cell[i] = array end
            return cell
        end)");
    const auto passIn = [&] { return call("count", 1, {arrayOverTwoGigabytes()}); };
    const auto passOut = [&] { return call("repeated", 1, {std::vector<std::uint8_t>(1 << 20)}); };
    if (isRemote()) {
        EXPECT_THAT(passIn, ThrowsMessage<RuntimeException>(HasSubstr("larger than 2 GB")));
        EXPECT_EQ(lua.evaluate("print(called)"), "nil\n");
        EXPECT_THAT(passOut, ThrowsMessage<RuntimeException>(
                                 "Error: At least one return argument is larger than 2 GB."));
    } else {
        EXPECT_EQ(passIn().at(0).as<int>(), 2048);
        EXPECT_EQ(passOut().at(0).size(), 2048);
    }
}

TEST_P(Call, FunctionGoesToTheCallerAndBackAndIsDestroyedOnce) {
    lua.evaluate(R"(
        destroyed = 0
        function makeCounter()
            local state = setmetatable({count = 0}, {__gc = function() destroyed = destroyed + 1 end})
            local function counter() state.count = state.count + 1 return state.count end
            return counter, {nested = counter}
        end
        function callBoth(f, holder) assert(f == holder.nested) f() return holder.nested() end)");
    const auto status = [&] {
        return lua.evaluate("collectgarbage() collectgarbage() print(destroyed, refMetrics() > 0)");
    };

    MatrixArrays counter = call<MatrixArrays>("makeCounter", 2).take();
    EXPECT_EQ(matrixref::refIsRef((*counter)[0].get()), isRemote());
    EXPECT_EQ(call("callBoth", 1, counter).at(0).as<int>(), 2);
    EXPECT_EQ(call("callBoth", 1, counter).at(0).as<int>(), 4);
    EXPECT_EQ(status(), isRemote() ? "0\ttrue\n" : "0\tfalse\n");

    counter.reset();
    EXPECT_TRUE(eventually([&] { return status() == "1\tfalse\n"; })) << status();
    EXPECT_EQ(referencesHere(), 0);

    call<MatrixArrays>("makeCounter", 2);  // never taken
    EXPECT_TRUE(eventually([&] { return status() == "2\tfalse\n"; })) << status();
}

TEST_P(Call, DataArrayHoldsAFunctionWithinItsProcessOnly) {
    if (isRemote()) {
        EXPECT_THAT([&] { returnedBy("return math.max"); },
                    ThrowsMessage<RuntimeException>(HasSubstr("only as a reference")));
        return;
    }
    const auto handle = std::make_shared<Array>(returnedBy("return math.max"));
    EXPECT_TRUE(call("identity", 1, {*handle}).at(0) == *handle);
    EXPECT_THAT(await(lua.distributor().enqueue(
                    boost::make_shared<FEvalCmdRequest<>>(handle, 1, DataArrays{1.0, 2.0}))),
                ElementsAre(Array(2.0)));
}

}  // namespace

// A host's successor counts its own references from scratch, and must not answer to the tags of
// the references that the caller still holds from the host before.
TEST(Successor, DoesNotTakeAReferenceFromTheHostBefore) {
    matrixref::detail::refInitMatrixReferences({}, {});
    const auto lend = [](const Interpreter& host, const std::string& word) {
        matrixref::detail::refRegisterExchange(kCaller, host.distributor().getExchangeName());
        host.evaluate("function lend() return function() return '" + word +
                      "' end end function callIt(f) return f() end");
        return await(host.distributor().enqueue(boost::make_shared<FEvalCmdRequest<MatrixArrays>>(
                         "lend", 1, DataArrays{}, nullptr, nullptr, kCaller, BlessedQvmID)))
            .take();
    };
    const auto callIt = [](const Interpreter& host, const MatrixArrays& function) {
        return await(host.distributor().enqueue(
                         boost::make_shared<FEvalCmdRequest<DataArrays, MatrixArrays>>(
                             "callIt", 1, function, nullptr, nullptr, kCaller, BlessedQvmID)))
            .at(0);
    };

    Interpreter first(Where::InKxhost);
    MatrixArrays stale = lend(first, "first");
    first.stop();
    Interpreter second(Where::InKxhost);
    const MatrixArrays own = lend(second, "second");

    EXPECT_THROW(callIt(second, stale), RuntimeException);
    stale.reset();
    EXPECT_TRUE(callIt(second, own) == Array("second"));
    matrixref::detail::refReleaseExchange(kCaller);
}
