/*
 * Exercises DynMemPool through its public calls. The tests cover how capacity grows as the size is
 * set, that appended bytes survive growth and a shrink, and that a maximum size and 32-bit
 * overflow are refused without changing the size. They also check that a detached block outlives
 * the pool's reset and is freed separately.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "cx/util/DynMemPool.h"
#include "platform/Heap.h"

namespace {

using CX::Util::DynMemPool;

TEST(DynMemPool, GrowsGeometricallyFrom4096)
{
    struct Step {
        std::uint32_t size;
        std::uint32_t capacity;
    };
    // Capacity starts at 4096 and doubles until it covers the size: 4097 gives 8192, and 10000
    // gives 16384 (4096, 8192, 16384). Then 70000 gives 131072, while shrinking to 100 keeps
    // 16384.
    const Step steps[] = {{1, 4096}, {4096, 4096}, {4097, 8192}, {10000, 16384}, {100, 16384}, {70000, 131072}};
    DynMemPool pool;
    EXPECT_EQ(pool.GetData(), nullptr);
    EXPECT_EQ(pool.GetMaxSize(), 0xFFFFFFFFu);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.size);
        ASSERT_TRUE(pool.Resize(step.size).IsOk());
        EXPECT_EQ(pool.GetSize(), step.size);
        EXPECT_EQ(pool.GetCapacity(), step.capacity);
    }

    // Starting from 4096, growing to 10000 doubles twice to 16384 rather than stopping at the
    // requested size.
    DynMemPool fromMid;
    ASSERT_TRUE(fromMid.Resize(4096).IsOk());
    ASSERT_TRUE(fromMid.Resize(10000).IsOk());
    EXPECT_EQ(fromMid.GetCapacity(), 16384u);
}

TEST(DynMemPool, AppendKeepsContentsAcrossGrowthAndShrink)
{
    DynMemPool pool;
    std::string expected;
    for (int i = 0; i < 700; ++i) {
        std::string piece = "piece-" + std::to_string(i) + ";";
        ASSERT_TRUE(pool.Append(piece.data(), static_cast<std::uint32_t>(piece.size())).IsOk());
        expected += piece;
    }
    ASSERT_EQ(pool.GetSize(), expected.size());
    EXPECT_EQ(std::string(static_cast<const char*>(pool.GetData()), pool.GetSize()), expected);

    std::uint32_t capacity = pool.GetCapacity();
    // Shrinking keeps both the capacity and the leading bytes.
    ASSERT_TRUE(pool.Resize(10).IsOk());
    EXPECT_EQ(pool.GetCapacity(), capacity);
    EXPECT_EQ(std::string(static_cast<const char*>(pool.GetData()), 10), expected.substr(0, 10));

    ASSERT_TRUE(pool.Append(nullptr, 0).IsOk());
    EXPECT_EQ(pool.GetSize(), 10u);
    ASSERT_TRUE(pool.Grow(5).IsOk());
    EXPECT_EQ(pool.GetSize(), 15u);
}

TEST(DynMemPool, MaximumSizeAndOverflowAreRefused)
{
    DynMemPool pool;
    ASSERT_TRUE(pool.SetMaxSize(6000).IsOk());
    ASSERT_TRUE(pool.Resize(5000).IsOk());
    EXPECT_EQ(pool.GetCapacity(), 6000u);  // doubling stops at the maximum

    // 6001 is over the 6000 maximum, so the call fails with LimitExceeded and the size stays 5000.
    // A maximum below the current size is refused as InvalidArgument.
    CX::Status status = pool.Resize(6001);
    EXPECT_EQ(status.code, CX::StatusCode::LimitExceeded);
    EXPECT_STREQ(status.message, "Dynamic mem pool max size will be exceeded");
    EXPECT_EQ(pool.GetSize(), 5000u);
    EXPECT_EQ(pool.SetMaxSize(100).code, CX::StatusCode::InvalidArgument);

    // A size plus extra beyond 32 bits must not wrap around to a small size.
    DynMemPool unlimited;
    ASSERT_TRUE(unlimited.Resize(16).IsOk());
    // 16 + 0xFFFFFFF8 is 0x100000008, which would wrap to 8 in 32 bits.
    EXPECT_EQ(unlimited.Grow(0xFFFFFFF8u).code, CX::StatusCode::LimitExceeded);
    EXPECT_EQ(unlimited.GetSize(), 16u);
    // Likewise 16 + 0xFFFFFFF0 is 0x100000000, which would wrap to 0.
    EXPECT_EQ(unlimited.Append("x", 0xFFFFFFF0u).code, CX::StatusCode::LimitExceeded);
}

TEST(DynMemPool, DetachHandsTheBlockOver)
{
    DynMemPool pool;
    ASSERT_TRUE(pool.Append("hello", 6).IsOk());
    void* block = pool.GetData();
    // After Detach the pool owns nothing, and the block belongs to the caller, who returns it with
    // FreeDetached.
    ASSERT_TRUE(pool.Detach().IsOk());
    EXPECT_EQ(pool.GetData(), nullptr);
    EXPECT_EQ(pool.GetSize(), 0u);
    EXPECT_EQ(pool.GetCapacity(), 0u);
    EXPECT_STREQ(static_cast<const char*>(block), "hello");

    ASSERT_TRUE(pool.Append("again", 6).IsOk());  // the pool starts over with a fresh block
    EXPECT_NE(pool.GetData(), block);
    EXPECT_TRUE(pool.FreeDetached(block).IsOk());
}

}  // namespace
