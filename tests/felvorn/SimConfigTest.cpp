// Keys of the simulated recorder's configuration that change what searches
// see: the record kind per camera and the pace of playback.

#include "SimConfig.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

TEST(SimConfig, RecordKindPerCameraAndPlayPace)
{
    testsupport::WriteFile("sim.ini", "[Recorder]\nRecordKind=3\nPlayPace=unpaced\n[Camera1]\nRecordKind=5\n");
    CSimConfig config;
    std::string error;
    ASSERT_TRUE(config.Load(testsupport::Root() + "/sim.ini", error)) << error;
    EXPECT_EQ(config.nRecordKind, 3);
    EXPECT_EQ(config.cameras[0].nRecordKind, 3);
    EXPECT_EQ(config.cameras[1].nRecordKind, 5);
    EXPECT_TRUE(config.bUnpacedPlay);

    testsupport::WriteFile("sim.ini", "[Recorder]\n");
    CSimConfig plain;
    ASSERT_TRUE(plain.Load(testsupport::Root() + "/sim.ini", error)) << error;
    EXPECT_EQ(plain.cameras[7].nRecordKind, 1);
    EXPECT_FALSE(plain.bUnpacedPlay);
}
