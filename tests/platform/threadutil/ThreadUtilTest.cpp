#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/msg_svc/threadutil/ConcurrentMap.hpp"
#include "foundation/msg_svc/threadutil/CountedMutex.hpp"
#include "support/Waiting.hpp"

namespace foundation::msg_svc::threadutil {
namespace {

bool anotherThreadCanLock(CountedMutex& mutex) {
    return std::async(std::launch::async,
                      [&] {
                          EXPECT_FALSE(mutex.isLocked());
                          return std::unique_lock(mutex, std::try_to_lock).owns_lock();
                      })
        .get();
}

TEST(CountedMutex, GuardReleasesAndRestoresTheWholeHold) {
    CountedMutex& mutex = *getBFL();
    mutex.lock();
    ASSERT_TRUE(qcr_mutex->try_lock());
    {
        const ReleaseCountedMutexGuard released(mutex);
        EXPECT_TRUE(anotherThreadCanLock(mutex));
        { const ReleaseCountedMutexGuard withoutAHold(mutex); }
        EXPECT_FALSE(mutex.isLocked());
    }
    mutex.unlock();
    EXPECT_TRUE(mutex.isLocked());
    EXPECT_FALSE(anotherThreadCanLock(mutex));
    mutex.unlock();
    EXPECT_TRUE(anotherThreadCanLock(mutex));
}

TEST(ConcurrentMap, FactoryRunsOncePerKeyAndAFailedOneLeavesNoEntry) {
    ConcurrentMap<int, int> map;
    EXPECT_THROW(map.getOrCreate(0, []() -> int { throw std::range_error("no"); }),
                 std::range_error);
    EXPECT_EQ(map.size(), 0U);

    std::atomic<int> made = 0;
    std::vector<std::jthread> threads(4);
    for (auto& thread : threads) {
        thread = std::jthread([&] {
            for (int key = 0; key < 1000; ++key) {
                EXPECT_EQ(map.getOrCreate(key, [&] { return made++; }), key);
            }
        });
    }
    threads.clear();
    EXPECT_EQ(made, 1000);
    EXPECT_FALSE(map.insert(5, -1));
    EXPECT_EQ(map.erase(5).value(), 5);
    EXPECT_FALSE(map.erase(5));
}

TEST(ConcurrentMap, ForEachIsSafeBesideEraseAndSeesWhatStays) {
    ConcurrentMap<int, std::shared_ptr<int>> map;
    map.insert(-1, std::make_shared<int>(-1));
    std::atomic<bool> done = false;
    const std::jthread churn([&] {
        for (int key = 0; key < 20'000; ++key) {
            map.insert(key, std::make_shared<int>(key));
            map.erase(key >= 50 ? key - 50 : -2);
        }
        done = true;
    });
    while (!done) {
        int stayers = 0;
        map.forEach([&](int key, const std::shared_ptr<int>& value) {
            EXPECT_EQ(*value, key);
            stayers += key == -1 ? 1 : 0;
        });
        ASSERT_EQ(stayers, 1);
    }
}

TEST(ConcurrentMap, VisitorsAndDestructorsMayUseTheMap) {
    ConcurrentMap<int, std::shared_ptr<void>> map;
    int destroyed = 0;
    const auto callsBack = [&](void*) {
        map.forEach([](int, const auto&) {});
        ++destroyed;
    };
    for (int key = 0; key < 4; ++key) {
        map.insert(key % 3, std::shared_ptr<void>(nullptr, callsBack));
    }
    map.erase(0);
    map.forEach([&](int, const auto&) { map.erase(1); });
    map.clear();
    EXPECT_EQ(destroyed, 4);
}

}  // namespace
}  // namespace foundation::msg_svc::threadutil
