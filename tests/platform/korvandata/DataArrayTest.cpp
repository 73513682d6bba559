#include <cmath>
#include <sstream>
#include <thread>

#include <gmock/gmock.h>

#include "foundation/korvandata/Array.hpp"
#include "foundation/korvandata/Workspace.hpp"
#include "matrix/Opaque.hpp"
#include "support/Arrays.hpp"

namespace foundation::korvandata {
namespace {

using ::korvandata::boost_serialization::getKORVANDataArraySerializationService;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::ThrowsMessage;

TEST(DataArray, IsBuiltAndReadInALine) {
    const Array point = Array::structure({{"x", 2.5},
                                          {"tags", Array::cell({"p\u00E9ak", true})},
                                          {"table", Array::of<std::int16_t>({2, 1}, {1, 2})}});
    EXPECT_THAT(point.fieldNames(), ElementsAre("x", "tags", "table"));
    EXPECT_EQ(point.field("x").as<double>(), 2.5);
    EXPECT_EQ(point.field("tags")[0].u16text(), u"p\u00E9ak");
    EXPECT_TRUE(point.field("tags")[1].as<bool>());
    EXPECT_THAT(point.field("table").dimensions(), ElementsAre(2, 1));
    EXPECT_THAT(point.field("table").elements<std::int16_t>(), ElementsAre(1, 2));

    EXPECT_THROW(point.field("y"), std::out_of_range);
    EXPECT_THROW(point.field("tags")[2], std::out_of_range);
    EXPECT_THROW(point.field("x").text(), std::invalid_argument);
    EXPECT_THROW(point.field("table").as<int>(), std::invalid_argument);
}

TEST(DataArray, OnlyTheDefaultOneIsNoValue) {
    EXPECT_EQ(static_cast<int>(Array().getType()), 0);
    EXPECT_EQ(Array(), Array::fromMatrix(nullptr));
    EXPECT_NE(Array(), Array::of<double>({0, 0}, {}));
    EXPECT_THROW(Array().as<double>(), std::invalid_argument);
}

TEST(DataArray, AnIntegerIsReadExactlyOrNotAtAll) {
    EXPECT_EQ(Array(3.0).as<int>(), 3);
    EXPECT_EQ(Array(UINT64_MAX - 1).as<std::uint64_t>(), UINT64_MAX - 1);
    for (const Array& number : std::vector<Array>{3.5, -1, 256, std::nan("")}) {
        EXPECT_THROW(number.as<std::uint8_t>(), std::range_error);
    }
}

TEST(DataArray, SharesWithMatrixArraysButNeverChanges) {
    const matrix::ArrayPtr source = matrix::createScalar(1.0);
    const Array array = Array::fromMatrix(ztCreateReference(source.get()));
    EXPECT_EQ(array.elements<double>().data(), matrix::elements<double>(source.get()).data());

    matrix::writableElements<double>(source.get())[0] = 2;
    std::jthread writer(
        [array] { matrix::writableElements<double>(array.toMatrix().get())[0] = 3; });
    EXPECT_EQ(array, 1.0);
    writer.join();
    EXPECT_EQ(array, 1.0);

    EXPECT_THROW(Array::fromMatrix(support::cellOf(ztCreateClassArray("string"))),
                 std::invalid_argument);
}

TEST(DataArrayService, RefusesBeforeWritingAnything) {
    const auto service = getKORVANDataArraySerializationService();
    std::ostringstream out;
    EXPECT_THAT([&] { service->save(support::arrayOverTwoGigabytes(), out); },
                ThrowsMessage<std::runtime_error>(HasSubstr("2 GB")));
    const Array handle = Array::fromMatrix(support::functionHandle());
    EXPECT_THROW(service->save(Array::cell({1.0, handle}), out), std::invalid_argument);
    EXPECT_EQ(out.str(), "");
}

TEST(DataArrayService, ReadsOneArrayAtATimeAndNoOpaqueOne) {
    const auto service = getKORVANDataArraySerializationService();
    std::stringstream stream;
    service->save("first", stream);
    service->save(Array(), stream);
    for (const unsigned char byte : support::bytesOf(ztCreateClassArray("string"))) {
        stream << byte;
    }
    EXPECT_EQ(service->load(stream), "first");
    EXPECT_EQ(service->load(stream), Array());
    EXPECT_THROW(service->load(stream), std::runtime_error);
}

TEST(CustomWorkspace, ReadsSeveralVariablesThroughReadingOne) {
    struct OnlyX : ICustomWorkspace {
        Array getVariable(const char* name) const override {
            return std::string_view(name) == "x" ? Array(1.0) : Array();
        }
        void setVariables(std::vector<const char*>, std::vector<Array>) override {}
        void clearVariable(const char*) override {}
        std::vector<std::string> getVariableNames() const override { return {"x"}; }
    };
    std::vector<const char*> names{"y", "x"};
    const VariableInfo info = OnlyX().getVariables(names);
    EXPECT_EQ(info.getStatus(0), IVariableInfo::NOT_A_VARIABLE);
    EXPECT_EQ(info.getStatus(1), IVariableInfo::VARIABLE_WITH_VALUE);
    EXPECT_EQ(info.getValue(1), 1.0);
    EXPECT_THROW(info.getValue(2), std::out_of_range);
}

}  // namespace
}  // namespace foundation::korvandata
