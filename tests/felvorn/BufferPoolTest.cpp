// Buffers handed back for the next message: a buffer comes back with its
// memory and what it held, the pool keeps no more bytes than it may, and a
// buffer it cannot keep stays with the one who gave it.

#include "BufferPool.h"

#include <gtest/gtest.h>

#include <numeric>

TEST(BufferPool, AGivenBufferComesBackWithItsMemory)
{
    CBufferPool pool(1u << 20);
    EXPECT_EQ(pool.Take().capacity(), 0u);
    std::vector<win::BYTE> buffer(5000);
    std::iota(buffer.begin(), buffer.end(), win::BYTE{0});
    buffer.resize(300); // a shorter message read into it last
    const win::BYTE* memory = buffer.data();
    const std::size_t capacity = buffer.capacity();
    pool.Give(std::move(buffer));
    EXPECT_EQ(pool.KeptBytes(), capacity);

    std::vector<win::BYTE> again = pool.Take();
    EXPECT_EQ(again.data(), memory);
    EXPECT_EQ(again.capacity(), capacity);
    ASSERT_EQ(again.size(), 300u);
    for (std::size_t i = 0; i < again.size(); ++i)
        EXPECT_EQ(again[i], static_cast<win::BYTE>(i));
    EXPECT_EQ(pool.KeptBytes(), 0u);
    EXPECT_EQ(pool.Take().capacity(), 0u);
}

TEST(BufferPool, KeepsNoMoreThanItsBytesAndLeavesTheRestWithTheGiver)
{
    CBufferPool pool(2500);
    std::vector<std::vector<win::BYTE>> buffers;
    for (int i = 0; i < 3; ++i)
        buffers.emplace_back(1000, static_cast<win::BYTE>(i + 1));
    for (auto& buffer : buffers)
        pool.Give(std::move(buffer));
    EXPECT_EQ(pool.KeptBytes(), 2000u);
    // The third did not fit: it is still the giver's, whole.
    ASSERT_EQ(buffers[2].size(), 1000u);
    EXPECT_EQ(buffers[2][999], 3);
    // Nothing empty is kept.
    pool.Give(std::vector<win::BYTE>{});
    EXPECT_EQ(pool.KeptBytes(), 2000u);

    int taken = 0;
    for (auto buffer = pool.Take(); buffer.capacity() > 0; buffer = pool.Take()) {
        EXPECT_EQ(buffer.size(), 1000u);
        ++taken;
    }
    EXPECT_EQ(taken, 2);
    EXPECT_EQ(pool.KeptBytes(), 0u);
    // Room again once taken.
    pool.Give(std::move(buffers[2]));
    EXPECT_EQ(pool.KeptBytes(), 1000u);
}
