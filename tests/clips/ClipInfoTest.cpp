/*
 * Checks how a clip gets its title from mp4info.txt in its own folder: InfoPathFor derives that
 * path, Load picks the site and camera names, and GetTitle joins them with a colon. The clip
 * itself need not exist, so the tests write the text file alone.
 */
#include "clip/ClipInfo.h"

#include "Paths.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

TEST(ClipInfo, FileBesideTheClip)
{
    EXPECT_EQ(CClipInfo::InfoPathFor("/data/clips/P1_20240517.mp4"), "/data/clips/mp4info.txt");
    // Slash and backslash both count as separators here, whatever the platform.
    EXPECT_EQ(CClipInfo::InfoPathFor("D:\\Backup\\P1.mp4"), "D:\\Backup\\mp4info.txt");
    EXPECT_EQ(CClipInfo::InfoPathFor("P1.mp4"), "mp4info.txt");
    EXPECT_EQ(CClipInfo::InfoPathFor("\\P1.mp4"), "mp4info.txt") << "no separator after the first character";
    EXPECT_EQ(CClipInfo::InfoPathFor("/P1.mp4"), "/mp4info.txt");
}

TEST(ClipInfo, SiteAndCameraMakeTheTitle)
{
    // Section and key match regardless of case and surrounding spaces, and entries of other
    // sections are passed over.
    testsupport::WriteFile("clips/mp4info.txt", "; recorder export\r\n"
                                                "[other]\r\nSITENAME=Wrong\r\n"
                                                "[ info ]\r\n"
                                                "  sitename = Main Gate \r\n"
                                                "CAMERA_NAME03=\"Loading Bay\"\r\n"
                                                "CAMERA_NAME03=Second\r\n"
                                                "CAMERA_NAME32=Roof\r\n");
    const std::string clip = win::DataPath("clips/P3.mp4");
    CClipInfo info;
    // Channels count from 0 and camera entries from 01, so channel 2 reads CAMERA_NAME03.
    info.Load(clip, 2);
    EXPECT_EQ(info.GetSiteName(), "Main Gate");
    EXPECT_EQ(info.GetCameraName(), "Loading Bay") << "quotes stripped, first entry wins";
    EXPECT_EQ(info.GetTitle(), "Main Gate : Loading Bay");
    info.Load(clip, 31);
    EXPECT_EQ(info.GetTitle(), "Main Gate : Roof");
    info.Load(clip, 0);
    EXPECT_EQ(info.GetTitle(), "Main Gate : ") << "a site alone still makes a title";

    testsupport::WriteFile("clips/mp4info.txt", "[INFO]\nSITENAME=" + std::string(400, 's') + "\n");
    info.Load(clip, 0);
    // Longer names are cut to 259 characters.
    EXPECT_EQ(info.GetSiteName().size(), 259u);

    // Names from the previous Load must not linger here.
    info.Load(win::DataPath("elsewhere/P1.mp4"), 0);
    EXPECT_EQ(info.GetTitle(), "") << "no file, no title";
}

TEST(ClipInfo, BareNameReadsTheCurrentDirectory)
{
    testsupport::WriteFile("cwd/mp4info.txt", "[INFO]\nCAMERA_NAME01=Door\n");
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(win::DataPath("cwd"));
    CClipInfo info;
    info.Load("P1.mp4", 0);
    // The directory belongs to the whole process, so it is put back before the check.
    std::filesystem::current_path(old);
    EXPECT_EQ(info.GetTitle(), " : Door");
}
