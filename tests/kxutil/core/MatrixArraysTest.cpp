#include <gmock/gmock.h>

#include "foundation/msg_svc/threadutil/CountedMutex.hpp"
#include "kxutil/core/ExternalString.hpp"
#include "kxutil/core/ZtArrayBytes.hpp"
#include "matrix/Opaque.hpp"
#include "support/Arrays.hpp"

namespace {

using foundation::msg_svc::threadutil::getBFL;
using matrix::ArrayPtr;
using namespace cmddistributor::detail;
using namespace kxutil::extstring;
using namespace support;

/// An opaque class that counts its instances and expects the big lock when it is serialized.
struct Probe {
    static inline int alive = 0;

    static ArrayPtr create() {
        static const matrix::OpaqueClass* type = ztSubclassOpaqueArray(
            "Probe", {.destroy = [](ztArray_tag*) noexcept { --alive; },
                      .toSavedForm = [](const ztArray_tag*) { return underLock(nullptr); },
                      .fromSavedForm = [](const matrix::OpaqueClass&,
                                          const ztArray_tag*) { return underLock(create()); }});
        ++alive;
        return ztCreateOpaqueGiblet(type);
    }

    static ArrayPtr underLock(ArrayPtr result) {
        EXPECT_TRUE(getBFL()->isLocked());
        return result;
    }
};

TEST(ZtArrayBytes, ListsKeepTheirOrderAndTheirNulls) {
    const ArrayPtr text = matrix::create("text");
    const auto byteList = serializeZtArrays({text.get(), nullptr, Probe::create().get()});
    ASSERT_EQ(byteList.size(), 3U);
    EXPECT_EQ(byteList[0], bytesOf(text));

    std::vector<ztArray_tag*> arrays = deserializeZtArrays(byteList);
    ASSERT_EQ(arrays.size(), 3U);
    EXPECT_TRUE(ztAreMatricesEqual(arrays[0], text.get()));
    EXPECT_EQ(arrays[1], nullptr);
    EXPECT_EQ(Probe::alive, 1);

    nullSafeZtVecDestroy(arrays);
    EXPECT_TRUE(arrays.empty());
    EXPECT_EQ(Probe::alive, 0);
}

TEST(ZtArrayBytes, AFailureDestroysWhatWasMadeAndReleasesTheLock) {
    const auto probe = serializeZtArrays({Probe::create().get()}).front();
    EXPECT_THROW(deserializeZtArrays({probe, probe, {1, 2, 3}, probe}), std::runtime_error);
    EXPECT_EQ(Probe::alive, 0);
    EXPECT_THROW(serializeZtArrays({functionHandle().get()}), std::invalid_argument);
    EXPECT_FALSE(getBFL()->isLocked());
}

ArrayPtr texts(const char* text) {
    return cellOf(matrix::create(text));
}

ArrayPtr strings(const char* text) {
    return matrix::createStringArray(texts(text).get());
}

// It needs a process in which nothing has registered the class, and so comes before the others.
TEST(ExternalString, NothingIsConvertedBeforeTheClassIsRegistered) {
    ArrayPtr value = strings("a");
    const ztArray_tag* address = value.get();
    EXPECT_FALSE(extstrIsExternalString(address));
    EXPECT_THROW(extstrCreateString(value), std::logic_error);
    EXPECT_EQ(extstrCreateConvertedStringCopy(value).get(), address);
    EXPECT_EQ(value, nullptr);
}

TEST(ExternalString, WrapsStringsAndCellsAndNothingElse) {
    extstrInitExtString();
    const ArrayPtr external = extstrCreateString(strings("a"));
    extstrInitExtString();
    EXPECT_TRUE(extstrIsExternalString(ztCreateSharedDataCopy(external.get()).get()));
    EXPECT_TRUE(ztIsA(external.get(), "korvan.internal.external.engine.String_"));
    EXPECT_TRUE(extstrIsExternalString(ztCreateClassArray(extstrGetClassName()).get()));
    EXPECT_TRUE(equal(extstrGetStringData(external.get()), texts("a")));

    EXPECT_TRUE(equal(external, extstrCreateString(texts("a"))));
    EXPECT_FALSE(equal(external, extstrCreateString(texts("b"))));
    EXPECT_FALSE(equal(external, strings("a")));

    EXPECT_EQ(extstrCreateString(matrix::create("a")), nullptr);
    EXPECT_THROW(extstrGetStringData(strings("a").get()), std::invalid_argument);
}

TEST(ExternalString, ArrivesAsAString) {
    extstrInitExtString();
    EXPECT_TRUE(equal(throughBytes(extstrCreateString(texts("a"))), strings("a")));
}

TEST(ExternalString, ConversionReachesIntoContainersAndSparesTheirCopies) {
    extstrInitExtString();
    const auto around = [](ArrayPtr leaf) {
        ArrayPtr records = matrix::detail::do_create_struct({2, 1}, {"a", "b"});
        ztSetField(records.get(), 1, "b", std::move(leaf));
        return cellOf(matrix::createScalar(1.0), nullptr, std::move(records));
    };
    const ArrayPtr original = around(strings("a"));
    ArrayPtr value = ztCreateReference(original.get());
    EXPECT_TRUE(
        equal(extstrCreateConvertedStringCopy(value), around(extstrCreateString(texts("a")))));
    EXPECT_EQ(value, nullptr);
    EXPECT_TRUE(equal(original, around(strings("a"))));

    value = strings("a");
    EXPECT_TRUE(extstrIsExternalString(extstrCreateConvertedStringCopy(value).get()));
    EXPECT_TRUE(equal(value, strings("a")));
}

}  // namespace
