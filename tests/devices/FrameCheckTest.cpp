// The checks a picture passes before any copy: camera, sides, bytes against
// the claimed size and the claimed size against the buffer, in 64 bits.

#include "FrameCheck.h"

#include <gtest/gtest.h>

#include <climits>

// Each row sets a camera number, a signed size and a byte count against a capacity and names the
// one fault expected back. The height -288 passes, so its magnitude is what counts.
TEST(FrameCheck, Table)
{
    // 720 x 576 x 3 is 1244160, so the largest picture leaves 100 bytes of this capacity.
    constexpr long long kShared = 1244260;
    struct Case {
        tagFRAMEINFO frame;
        int channels;
        long long capacity;
        EFrameFault fault;
    };
    // The 721 and 577 rows get a capacity of 2000000: 721 x 576 x 3 = 1245888 is already above
    // kShared, so Dimensions would otherwise compete with TooLarge.
    const Case cases[] = {
        {{0, 704, 576, 704 * 576 * 3, 0}, 16, kShared, EFrameFault::None},
        {{15, 352, -288, 352 * 288 * 3, 2}, 16, kShared, EFrameFault::None},
        {{3, 352, 288, 352 * 288 * 2, 1}, 16, kShared, EFrameFault::None},
        {{16, 352, 288, 352 * 288 * 3, 0}, 16, kShared, EFrameFault::Camera},
        {{-1, 352, 288, 352 * 288 * 3, 0}, 16, kShared, EFrameFault::Camera},
        {{0, 0, 288, 0, 0}, 16, kShared, EFrameFault::Dimensions},
        {{0, 721, 576, 721 * 576 * 3, 0}, 16, 2000000, EFrameFault::Dimensions},
        {{0, 720, -577, 720 * 577 * 3, 0}, 16, 2000000, EFrameFault::Dimensions},
        {{0, 352, INT_MIN, 100, 0}, 16, kShared, EFrameFault::Dimensions},
        {{0, 352, 288, 352 * 288 * 3 - 1, 0}, 16, kShared, EFrameFault::TooShort},
        {{0, 352, 288, 352 * 288 * 2, 0}, 16, kShared, EFrameFault::TooShort},
        {{0, 720, 576, 720 * 576 * 3, 0}, 16, kShared, EFrameFault::None},  // the largest picture fits
        {{0, 704, 576, 704 * 576 * 3, 0}, 16, 1000000, EFrameFault::TooLarge},
        {{0, 352, 288, kShared + 1, 0}, 16, kShared, EFrameFault::TooLarge},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckFrame(c.frame, c.channels, c.capacity), c.fault)
            << c.frame.nCamera << " " << c.frame.nWidth << "x" << c.frame.nHeight << " " << c.frame.nSize;
}

TEST(FrameCheck, GateCountsWhatItDrops)
{
    CFrameGate gate("test source");
    const tagFRAMEINFO good{0, 352, 288, 352 * 288 * 3, 0};
    // 10 bytes stand against the 304128 that 352 x 288 x 3 needs, so both calls refuse and both
    // count, while the good picture leaves the count alone.
    const tagFRAMEINFO bad{0, 352, 288, 10, 0};
    EXPECT_TRUE(gate.Pass(good, 4, 1244260));
    EXPECT_FALSE(gate.Pass(bad, 4, 1244260));
    EXPECT_FALSE(gate.Pass(bad, 4, 1244260));
    EXPECT_EQ(gate.GetDropped(), 2);
}
