#include "matrix/ByteForm.hpp"

#include <gmock/gmock.h>

#include "matrix/Opaque.hpp"
#include "support/Arrays.hpp"

namespace matrix {
namespace {

using foundation::korvandata::Array;
using support::bytesOf;
using support::cellOf;
using testing::HasSubstr;
using testing::ThrowsMessage;

using Bytes = std::vector<unsigned char>;

constexpr std::size_t kHeaderSize = 4;

ArrayPtr read(const Bytes& bytes) {
    return ztDeserialize(bytes.data(), bytes.size());
}

ArrayPtr everything() {
    ArrayPtr sparse = createScalar(1.0);
    setFlag(sparse.get(), ArrayFlag::Sparse);
    return cellOf(std::move(sparse), Array::cell(support::arraysOfEveryClass()).toMatrix(), nullptr,
                  createStackStruct(2), createStringArray(cellOf(create("text")).get()));
}

TEST(ByteForm, EveryClassAndNullComeBackEqual) {
    const ArrayPtr loaded = support::throughBytes(everything());
    EXPECT_TRUE(support::equal(loaded, everything()));
    EXPECT_TRUE(ztIsSparse(ztGetCell(loaded.get(), 0)));
    EXPECT_EQ(support::throughBytes(nullptr), nullptr);
}

TEST(ByteForm, HandlesAndObjectsAreRefused) {
    EXPECT_THAT([] { bytesOf(cellOf(support::functionHandle())); },
                ThrowsMessage<std::invalid_argument>(HasSubstr("function_handle")));
    EXPECT_THAT(
        [] {
            bytesOf(ztCreateObject("Point", {1, 1}, {}));
        },
        ThrowsMessage<std::invalid_argument>(HasSubstr("Point")));
}

TEST(ByteForm, EveryTruncationAndAnyExtraByteIsAnError) {
    Bytes bytes = bytesOf(everything());
    for (auto end = bytes.begin(); end != bytes.end(); ++end) {
        EXPECT_THROW(read(Bytes(bytes.begin(), end)), std::runtime_error) << end - bytes.begin();
    }
    bytes.push_back(0);
    EXPECT_THROW(read(bytes), std::runtime_error);
}

// A changed byte makes counts and dimensions absurd: trusting one would end in `std::bad_alloc`.
TEST(ByteForm, AChangedByteGivesAnErrorOrExactlyWhatTheBytesSay) {
    const Bytes good = bytesOf(everything());
    for (std::size_t position = 0; position < good.size(); ++position) {
        for (const int flip : {0x01, 0x80}) {
            Bytes bytes = good;
            bytes[position] ^= flip;
            try {
                EXPECT_EQ(bytesOf(read(bytes)), bytes) << position;
            } catch (const std::runtime_error&) {
                continue;
            }
        }
    }
}

TEST(ByteForm, WhatNoArrayCouldBeIsAnError) {
    Bytes logical = bytesOf(createScalar(true));
    logical.back() = 2;
    EXPECT_THAT([&] { read(logical); }, ThrowsMessage<std::runtime_error>(HasSubstr("logical")));

    Bytes fields = bytesOf(detail::do_create_struct({0, 0}, {"a", "b"}));
    fields.back() = 'a';
    EXPECT_THAT([&] { read(fields); }, ThrowsMessage<std::runtime_error>(HasSubstr("twice")));
}

TEST(ByteForm, EndlessNestingIsAnErrorInBothDirections) {
    Bytes bytes = bytesOf(cellOf(nullptr));
    bytes.pop_back();
    const Bytes level(bytes.begin() + kHeaderSize, bytes.end());
    for (int depth = 0; depth < 100'000; ++depth) {
        bytes.insert(bytes.end(), level.begin(), level.end());
    }
    EXPECT_THAT([&] { read(bytes); }, ThrowsMessage<std::runtime_error>(HasSubstr("nested")));

    ArrayPtr deep;
    for (int depth = 0; depth < 100'000; ++depth) {
        deep = cellOf(std::move(deep));
    }
    EXPECT_THAT([&] { bytesOf(deep); }, ThrowsMessage<std::runtime_error>(HasSubstr("nested")));
}

}  // namespace
}  // namespace matrix
