#include "matrix/Array.hpp"

#include <gmock/gmock.h>

#include "matrix/Opaque.hpp"
#include "support/Arrays.hpp"

namespace matrix {
namespace {

using support::cellOf;
using support::equal;
using testing::Each;
using testing::ElementsAre;

TEST(MatrixArray, ASharedCopyIsCopiedOnlyWhenWrittenTo) {
    const ArrayPtr original = createArray<double>({1, 2}, {1, 2});
    const ArrayPtr copy = ztCreateSharedDataCopy(original.get());
    EXPECT_EQ(ztGetData(copy.get()).data(), ztGetData(original.get()).data());

    writableElements<double>(copy.get())[0] = 9;
    EXPECT_THAT(elements<double>(original.get()), ElementsAre(1, 2));
    EXPECT_THAT(elements<double>(copy.get()), ElementsAre(9, 2));

    const ArrayPtr cell = cellOf(create("kept"));
    const ArrayPtr other = ztCreateSharedDataCopy(cell.get());
    writableElements<char16_t>(ztDetachCell(other.get(), 0).get())[0] = u'X';
    EXPECT_EQ(get_string(ztGetCell(cell.get(), 0)), "kept");
    EXPECT_EQ(ztGetCell(other.get(), 0), nullptr);
}

TEST(MatrixArray, AReferenceIsTheSameArrayAndKeepsItAlive) {
    int destroyed = 0;
    ArrayPtr handle = support::functionHandle([&] { ++destroyed; });
    const ztArray_tag* address = handle.get();
    EXPECT_NE(ztUnreference(ztCreateReference(address)).get(), address);

    ArrayPtr reference = ztCreateReference(address);
    handle.reset();
    reference = ztUnreference(std::move(reference));
    EXPECT_EQ(reference.get(), address);
    EXPECT_EQ(destroyed, 0);
    reference.reset();
    EXPECT_EQ(destroyed, 1);
}

TEST(MatrixArray, ResizingKeepsTheLeadingElementsAndZeroesTheRest) {
    const ArrayPtr numbers = createArray<std::int32_t>({1, 3}, {1, 2, 3});
    ztResizeArray(numbers.get(), {1, 1});
    ztResizeArray(numbers.get(), {2, 1});
    EXPECT_THAT(elements<std::int32_t>(numbers.get()), ElementsAre(1, 0));

    ztResizeArray(numbers.get(), {1, 600'000});  // from the heap into mapped pages
    EXPECT_EQ(elements<std::int32_t>(numbers.get())[0], 1);
    EXPECT_THAT(elements<std::int32_t>(numbers.get()).subspan(1), Each(0));

    const ArrayPtr cell = cellOf(create("a"));
    ztResizeArray(cell.get(), {1, 2});
    EXPECT_TRUE(equal(cell, cellOf(create("a"), nullptr)));
}

TEST(MatrixArray, AddingAFieldKeepsEachElementsValues) {
    const ArrayPtr records = detail::do_create_struct({2, 1}, {"a", "b"});
    for (std::size_t slot = 0; slot < 4; ++slot) {
        ztSetCell(records.get(), slot, createScalar(slot));
    }
    EXPECT_EQ(ztAddFieldToStruct(records.get(), "c"), 2);
    EXPECT_EQ(ztAddFieldToStruct(records.get(), "a"), 0);
    EXPECT_EQ(records->get_number_of_struct_fields(), 3U);

    const ArrayPtr second = ztSubscriptedReference(records.get(), createScalar(2UL).get());
    EXPECT_EQ(ztGetScalar(ztGetField(second.get(), 0, "a")), 2);
    EXPECT_EQ(ztGetScalar(ztGetField(second.get(), 0, "b")), 3);
    EXPECT_EQ(ztGetField(records.get(), 0, "c"), nullptr);
    EXPECT_EQ(ztGetField(records.get(), 0, "missing"), nullptr);
}

TEST(MatrixArray, EachArrayEqualsItsCopyAndNoOther) {
    const auto build = [] {
        std::vector<ArrayPtr> arrays;
        for (const auto& array : support::arraysOfEveryClass()) {
            arrays.push_back(array.toMatrix());
        }
        arrays.push_back(nullptr);
        arrays.push_back(createArray<double>({1, 2}, {0, 0}));
        arrays.push_back(createArray<double>({2, 1}, {0, 0}));
        arrays.push_back(createArray<double>({2, 1}, {0, 1}));
        arrays.push_back(createArray<std::int64_t>({2, 1}, {0, 0}));
        arrays.push_back(detail::do_create_struct({1, 1}, {"a"}));
        arrays.push_back(detail::do_create_struct({1, 1}, {"b"}));
        arrays.push_back(ztCreateObject("Point", {1, 1}, {"a"}));
        arrays.push_back(ztCreateObject("Line", {1, 1}, {"a"}));
        arrays.push_back(createStringArray(cellOf(create("a")).get()));
        arrays.push_back(createStringArray(cellOf(create("b")).get()));
        return arrays;
    };
    const auto left = build();
    const auto right = build();
    for (std::size_t i = 0; i < left.size(); ++i) {
        for (std::size_t j = 0; j < right.size(); ++j) {
            EXPECT_EQ(equal(left[i], right[j]), i == j) << i << " and " << j;
        }
    }
    const ArrayPtr handle = support::functionHandle();
    EXPECT_TRUE(equal(handle, ztCreateSharedDataCopy(handle.get())));
    EXPECT_FALSE(equal(handle, support::functionHandle()));
}

TEST(MatrixArray, MisuseThrows) {
    const ArrayPtr number = createScalar(1.0);
    const ArrayPtr record = detail::do_create_struct({1, 1}, {"a", "b"});
    EXPECT_THROW(elements<float>(number.get()), std::invalid_argument);
    EXPECT_THROW(elements<std::complex<double>>(number.get()), std::invalid_argument);
    EXPECT_THROW(ztGetDimensions(nullptr), std::invalid_argument);
    EXPECT_THROW(ztGetCell(number.get(), 0), std::invalid_argument);
    EXPECT_THROW(ztGetCell(record.get(), 2), std::out_of_range);
    EXPECT_THROW(ztGetField(record.get(), 1UL << 63, "a"), std::out_of_range);
    EXPECT_THROW(ztSetField(record.get(), 0, "c", nullptr), std::invalid_argument);
    EXPECT_THROW(detail::do_create_struct({1, 1}, {"a", "a"}), std::invalid_argument);
    EXPECT_THROW(createArray<double>({2, 2}, {1}), std::invalid_argument);
    EXPECT_THROW(createUninitialized<double>({1UL << 32, 1UL << 32}), std::length_error);
}

TEST(MatrixArray, AStringArrayGivesBackItsTextsAndItsElements) {
    const ArrayPtr texts = cellOf(create("a"), create("b"));
    const ArrayPtr strings = createStringArray(texts.get());
    EXPECT_TRUE(ztIsA(strings.get(), "string"));
    EXPECT_THAT(ztGetDimensions(strings.get()), ElementsAre(1, 2));
    EXPECT_TRUE(ztDoesArrayContainObjects(cellOf(cellOf(ztCreateReference(strings.get()))).get()));
    EXPECT_FALSE(ztDoesArrayContainObjects(texts.get()));

    const OpaqueClass& type = *ztGetInfo(strings.get());
    ArrayPtr output;
    EXPECT_TRUE(type.callMethod(type.findMethod("cellstr").get(), strings.get(), output));
    EXPECT_TRUE(equal(output, texts));
    EXPECT_TRUE(equal(ztSubscriptedReference(strings.get(), createScalar(2UL).get()),
                      createStringArray(cellOf(create("b")).get())));
    EXPECT_THROW(createStringArray(cellOf(createScalar(1.0)).get()), std::invalid_argument);
}

}  // namespace
}  // namespace matrix
