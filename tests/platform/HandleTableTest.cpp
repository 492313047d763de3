#include <gtest/gtest.h>

#include "platform/Errors.h"
#include "platform/Handles.h"
#include "platform/linux/HandleTable.h"

namespace {

struct Probe : Platform::Detail::HandleObject {
    explicit Probe(int* counter) : counter(counter) {}
    ~Probe() override { ++*counter; }
    int* counter;
};

TEST(HandleTable, CloseReleasesOnceAndCatchesStaleHandles)
{
    int destroyed = 0;
    Platform::HANDLE h = Platform::Detail::RegisterHandle(std::make_shared<Probe>(&destroyed));
    ASSERT_NE(h, nullptr);
    ASSERT_NE(h, Platform::INVALID_HANDLE_VALUE);
    EXPECT_NE(Platform::Detail::LookupHandleAs<Probe>(h), nullptr);

    EXPECT_TRUE(Platform::CloseHandle(h));
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(Platform::CloseHandle(h));
    EXPECT_EQ(Platform::GetLastError(), Platform::ERROR_INVALID_HANDLE);

    // The slot is reused with a new generation: the old value stays dead.
    Platform::HANDLE again = Platform::Detail::RegisterHandle(std::make_shared<Probe>(&destroyed));
    EXPECT_NE(again, h);
    EXPECT_EQ(Platform::Detail::LookupHandle(h), nullptr);
    EXPECT_TRUE(Platform::CloseHandle(again));
    EXPECT_EQ(destroyed, 2);

    EXPECT_FALSE(Platform::CloseHandle(nullptr));
    EXPECT_FALSE(Platform::CloseHandle(Platform::INVALID_HANDLE_VALUE));
}

TEST(HandleTable, LookupKeepsObjectAliveAcrossClose)
{
    int destroyed = 0;
    Platform::HANDLE h = Platform::Detail::RegisterHandle(std::make_shared<Probe>(&destroyed));
    auto held = Platform::Detail::LookupHandleAs<Probe>(h);
    EXPECT_TRUE(Platform::CloseHandle(h));
    EXPECT_EQ(destroyed, 0);
    held.reset();
    EXPECT_EQ(destroyed, 1);
}

}  // namespace
