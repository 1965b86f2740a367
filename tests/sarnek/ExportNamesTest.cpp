/*
 * Checks the names an export gives its files, the comparison that ends a run, and the one-second
 * step used on calendar times. The functions are plain calls without a window or recorder. What
 * carries over between calls is the list of used names, which the caller owns and passes in, so
 * calls within one test build on each other.
 */
#include "ExportNames.h"

#include <gtest/gtest.h>

TEST(ExportNamesTest, RepeatedAviNamesAreNumberedAndMp4NamesNever)
{
    std::vector<std::string> used;
    const ExportRange range{10, 0, 5, 10, 0, 35};
    EXPECT_EQ(NextAviExportName("/clips/", 0, range, used), "/clips/Cam01[10_00_05-10_00_35].avi");
    EXPECT_EQ(NextAviExportName("/clips/", 0, range, used), "/clips/Cam01[10_00_05-10_00_35]2.avi");
    EXPECT_EQ(NextAviExportName("/clips/", 11, range, used), "/clips/Cam12[10_00_05-10_00_35].avi");
    // The number is the name's place in the whole list, not a count of repeats: three names came
    // before, one of them for camera 12, so this one gets 4.
    EXPECT_EQ(NextAviExportName("/clips/", 0, range, used), "/clips/Cam01[10_00_05-10_00_35]4.avi");
    EXPECT_EQ(Mp4ExportName("c:\\", 0, range), "c:\\Cam01[10_00_05-10_00_35].mp4");
}

TEST(ExportNamesTest, TheListKeeps256NamesAndLongFoldersAreRefused)
{
    std::vector<std::string> used;
    // Start times run from 00:00 to 04:59, 300 different names, of which the list keeps 256.
    for (int i = 0; i < 300; ++i)
        NextAviExportName("/c/", 0, ExportRange{i / 60, i % 60, 0, 0, 0, 0}, used);
    EXPECT_EQ(used.size(), 256u);
    const std::string longFolder(256, 'a');
    EXPECT_EQ(NextAviExportName(longFolder, 0, {}, used), "");
    EXPECT_EQ(Mp4ExportName(longFolder, 0, {}), "");
    EXPECT_EQ(used.size(), 256u);
}

TEST(ExportNamesTest, TheEndIsComparedAsOneTime)
{
    struct {
        int m, d, h, mi, s;
        bool reached;
    } table[] = {
        {10, 11, 10, 0, 35, true},  {10, 11, 10, 0, 34, false}, {10, 11, 10, 1, 0, true}, // lower fields smaller
        {10, 11, 11, 0, 0, true},   {10, 12, 0, 0, 0, true},    {10, 11, 9, 59, 59, false},
    };
    for (const auto& t : table)
        EXPECT_EQ(ExportEndReached(t.m, t.d, t.h, t.mi, t.s, 10, 11, 10, 0, 35), t.reached)
            << t.m << "-" << t.d << " " << t.h << ":" << t.mi << ":" << t.s;
}

TEST(ExportNamesTest, OneSecondLaterCarriesIntoTheDate)
{
    struct {
        // Fields run year, month, weekday, day, hour. The expected weekday is the given one moved
        // on when the date changes, not worked out from the date: 11 October 2007 goes in as 0 and
        // comes out as 1.
        win::SYSTEMTIME from, to;
    } table[] = {
        {{2007, 10, 0, 11, 6, 50, 36, 0}, {2007, 10, 0, 11, 6, 50, 37, 0}},
        {{2007, 10, 0, 11, 6, 59, 59, 0}, {2007, 10, 0, 11, 7, 0, 0, 0}},
        {{2007, 10, 0, 11, 23, 59, 59, 0}, {2007, 10, 1, 12, 0, 0, 0, 0}},
        {{2007, 10, 3, 31, 23, 59, 59, 0}, {2007, 11, 4, 1, 0, 0, 0, 0}},
        {{2008, 2, 0, 28, 23, 59, 59, 0}, {2008, 2, 1, 29, 0, 0, 0, 0}},
        {{2007, 12, 1, 31, 23, 59, 59, 0}, {2008, 1, 2, 1, 0, 0, 0, 0}},
    };
    for (const auto& t : table) {
        const win::SYSTEMTIME r = OneSecondLater(t.from);
        EXPECT_EQ(r.wYear, t.to.wYear);
        EXPECT_EQ(r.wMonth, t.to.wMonth);
        EXPECT_EQ(r.wDay, t.to.wDay);
        EXPECT_EQ(r.wHour, t.to.wHour);
        EXPECT_EQ(r.wMinute, t.to.wMinute);
        EXPECT_EQ(r.wSecond, t.to.wSecond);
        EXPECT_EQ(r.wDayOfWeek, t.to.wDayOfWeek);
    }
}
