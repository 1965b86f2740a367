// The running recorder's shared-memory picture against recorder-sim as a real
// process: pictures of each camera, only newer ones read, the record's bytes,
// state 1, top-down rows, and a record claiming more than the buffer copies
// no more than the buffer holds.

#include "Quellan.h"

#include "FrameCheck.h"
#include "SimHarness.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cstring>

#include <vector>

namespace {

// Polls as the camera page's reader does, with a deadline.
bool ReadWithin(int camera, tagSHAREDIMAGEINFO& info, std::vector<std::uint8_t>& buffer, int ms = 10000)
{
    std::uint8_t record[QUELLAN_INFO_SIZE];
    // The wait is counted in 5 ms steps, not measured by a clock: the default of 10000 allows 2000
    // attempts, and time spent inside the read call comes on top.
    for (int waited = 0; waited < ms; waited += 5) {
        // The vector's size is passed as the capacity, so the caller must size the buffer first.
        // On a timeout info keeps whatever an earlier read left in it.
        if (ZVQ_ReadCurrentImageInfoEx(camera, record, buffer.data(), static_cast<int>(buffer.size()), 0, 0)) {
            info = SharedImageFromBytes(record);
            return true;
        }
        QTest::qWait(5);
    }
    return false;
}

} // namespace

TEST(SharedPicture, RecordBytes)
{
    // The six values land as little-endian 32-bit fields from byte 16 on: 1000 is 0x3E8 and gives
    // E8 03, 352 is 0x160 and gives 60 01, and -288 is 0xFFFFFEE0 and gives E0 FE FF FF.
    const SHAREDIMAGEBYTES bytes = SharedImageToBytes({2, 1, 1000, 352, -288, 7});
    const std::uint8_t golden[48] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                     2, 0, 0, 0, 1, 0, 0, 0, 0xE8, 3, 0, 0, 0x60, 1, 0, 0,
                                     0xE0, 0xFE, 0xFF, 0xFF, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), golden, 48), 0);
    const tagSHAREDIMAGEINFO back = SharedImageFromBytes(bytes.data());
    EXPECT_EQ(back.nHeight, -288);
    EXPECT_EQ(back.nCamera, 7);
}

TEST(SharedPicture, FromTheRunningRecorder)
{
    Quellan_SetDataRootForTesting(testsupport::Root().c_str());
    felvorntest::CSimProcess sim;
    std::string error;
    // The values of State1, Oversize and SizeZero are camera indexes counted from 0: the reads
    // below expect state 1 from camera 1, the oversized claim from camera 2 and the zero size from
    // camera 3.
    ASSERT_TRUE(sim.Start("[Recorder]\nCameraCount=4\nLiveWidth=352\nLiveHeight=288\n"
                          "[SharedPicture]\nFps=20\nState1=1\nOversize=2\nSizeZero=3\n",
                          error))
        << error;
    std::vector<std::uint8_t> buffer(QUELLAN_SLOT_BYTES);
    tagSHAREDIMAGEINFO info{};
    ASSERT_TRUE(ReadWithin(0, info, buffer)) << "camera 1's picture";
    EXPECT_EQ(info.nState, 0);
    EXPECT_EQ(info.nCamera, 0);
    EXPECT_EQ(info.nWidth, 352);
    EXPECT_EQ(info.nHeight, 288) << "bottom-up rows";
    EXPECT_EQ(info.nSize, 352 * 288 * 3);
    EXPECT_EQ(CheckFrame({info.nCamera, info.nWidth, info.nHeight, info.nSize, info.nFormat}, 4, QUELLAN_SLOT_BYTES),
              EFrameFault::None);
    std::uint8_t record[QUELLAN_INFO_SIZE];
    // This must follow the successful read directly: at 20 pictures a second the next one is due
    // about 50 ms later, and a pause here could let it arrive.
    EXPECT_EQ(ZVQ_ReadCurrentImageInfoEx(0, record, buffer.data(), static_cast<int>(buffer.size()), 0, 0), 0)
        << "nothing newer at once after a read";

    ASSERT_TRUE(ReadWithin(1, info, buffer));
    EXPECT_EQ(info.nState, 1) << "no picture";

    // A record claiming more than the buffer: the reader copies the buffer's
    // room only (the guard bytes after it stay), and the checks drop it.
    std::vector<std::uint8_t> small(1000 + 16, 0xAB);
    std::uint8_t rec[QUELLAN_INFO_SIZE];
    bool got = false;
    // ReadWithin would offer all 1016 bytes as capacity, so the loop is repeated here with 1000,
    // keeping the last 16 bytes as guards.
    for (int i = 0; i < 2000 && !got; ++i) {
        got = ZVQ_ReadCurrentImageInfoEx(2, rec, small.data(), 1000, 0, 0) != 0;
        if (!got)
            QTest::qWait(5);
    }
    ASSERT_TRUE(got);
    info = SharedImageFromBytes(rec);
    // The record keeps the size it claimed, not the number of bytes copied, which is how
    // CheckFrame can tell that the picture is too large.
    EXPECT_GT(info.nSize, QUELLAN_SLOT_BYTES);
    EXPECT_EQ(small[1000], 0xAB) << "no byte beyond the capacity";
    EXPECT_EQ(CheckFrame({info.nCamera, info.nWidth, info.nHeight, info.nSize, info.nFormat}, 4, QUELLAN_SLOT_BYTES),
              EFrameFault::TooLarge);

    ASSERT_TRUE(ReadWithin(3, info, buffer));
    EXPECT_EQ(info.nSize, 0);
    EXPECT_NE(CheckFrame({info.nCamera, info.nWidth, info.nHeight, info.nSize, info.nFormat}, 4, QUELLAN_SLOT_BYTES),
              EFrameFault::None);
    EXPECT_EQ(sim.Stop(), 0);
    Quellan_SetDataRootForTesting(nullptr);
}

TEST(SharedPicture, TopDownRows)
{
    Quellan_SetDataRootForTesting(testsupport::Root().c_str());
    felvorntest::CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start("[Recorder]\nCameraCount=1\n[SharedPicture]\nFps=20\nTopDown=1\n", error)) << error;
    std::vector<std::uint8_t> buffer(QUELLAN_SLOT_BYTES);
    tagSHAREDIMAGEINFO info{};
    ASSERT_TRUE(ReadWithin(0, info, buffer));
    EXPECT_LT(info.nHeight, 0);
    EXPECT_EQ(info.nFormat, 2);
    sim.Stop();
    Quellan_SetDataRootForTesting(nullptr);
}
