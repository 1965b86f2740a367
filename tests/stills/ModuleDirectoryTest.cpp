/*
 * Checks that a program path is cut at its last slash or backslash, first with a table of literal
 * paths, then against the path Linux reports for the running test.
 */
#include "folder/ModuleDirectory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(ModuleDirectory, CutsAtTheLastSeparator)
{
    struct Case {
        std::string file;
        int result;
        const char* folder;  // what out holds afterwards
    } cases[] = {
        {"C:\\X\\prog.exe", 1, "C:\\X"},
        {"/opt/ostrel/bin/sarnek", 1, "/opt/ostrel/bin"},
        {"a\\b", 1, "a"},
        {"/a/b/", 1, "/a/b"},
        {"prog.exe", 0, "untouched"},
        {"\\prog.exe", 0, "untouched"},
        {"/sarnek", 0, "untouched"},
        {"", 0, "untouched"},
        {"/" + std::string(254, 'x'), 0, "untouched"},
        {"/d/" + std::string(252, 'x'), 1, "/d"},  // 255 characters: fits
        {"/d/" + std::string(253, 'x'), 0, "untouched"},  // 256: does not
    };
    for (const Case& c : cases) {
        // The marker shows that a refused path leaves the output alone. The size limit is on the
        // whole path, not the folder: "/d" is short, yet its 256-character path is refused.
        char out[256] = "untouched";
        EXPECT_EQ(ModuleDirectoryOf(c.file.c_str(), out), c.result) << c.file;
        EXPECT_STREQ(out, c.folder) << c.file;
    }
}

TEST(ModuleDirectory, IsTheRunningProgramsFolder)
{
    char out[256] = {};
    ASSERT_EQ(GetModuleDirectory(out), 1);
    EXPECT_EQ(std::string(out), std::filesystem::read_symlink("/proc/self/exe").parent_path().string());
}
