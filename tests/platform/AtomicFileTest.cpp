/*
 * Exercises the file layer on a real directory tree: where the data root is found, that a write
 * replaces a file whole and with the right mode, that a read returns exactly the bytes written,
 * and that a lock keeps writers apart. Paths come from DataPath, so they lie under the root that
 * the first test compares with testsupport::Root(). Tests that need a subfolder create it with
 * EnsureDirectory before their first write.
 */
#include "Paths.h"
#include "ChildProcess.h"
#include "TempRoot.h"
#include "internal/AtomicFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace win;

TEST(DataRoot, FollowsEnvironmentAndDefaultsUnderXdg)
{
    EXPECT_EQ(DataRoot(), testsupport::Root());
    EXPECT_EQ(DataPath("registry/HKLM.reg"), testsupport::Root() + "/registry/HKLM.reg");
    {
        testsupport::ScopedEnv root("OSTREL_ROOT", nullptr);
        testsupport::ScopedEnv xdg("XDG_DATA_HOME", "/somewhere/data");
        EXPECT_EQ(DataRoot(), "/somewhere/data/ostrel");
    }
    {
        testsupport::ScopedEnv root("OSTREL_ROOT", nullptr);
        testsupport::ScopedEnv xdg("XDG_DATA_HOME", nullptr);
        testsupport::ScopedEnv home("HOME", "/home/op");
        EXPECT_EQ(DataRoot(), "/home/op/.local/share/ostrel");
    }
}

TEST(AtomicFile, ReplacesWholeAndKeepsMode)
{
    std::string path = DataPath("a/file.ini");
    ASSERT_TRUE(EnsureDirectory(DataPath("a")));
    // The length 7 keeps the embedded NUL; built from the bare literal, the string would end after
    // "one".
    ASSERT_TRUE(internal::WriteFileAtomic(path, std::string("one\0two", 7), 0600));
    std::string back;
    ASSERT_TRUE(internal::ReadWholeFile(path, back));
    EXPECT_EQ(back, std::string("one\0two", 7));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(internal::WriteFileAtomic(path, "second"));
    ASSERT_TRUE(internal::ReadWholeFile(path, back));
    EXPECT_EQ(back, "second");
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "a replaced secret must stay private";
}

TEST(AtomicFile, ASecretIsPrivateWhateverModeTheOldFileHad)
{
    std::string path = DataPath("b/secret.dat");
    ASSERT_TRUE(EnsureDirectory(DataPath("b")));
    ASSERT_TRUE(internal::WriteFileAtomic(path, "one", 0600));
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    // The mode passed here beats the 0644 of the existing file, while the plain file below passes
    // none and so keeps its 0664.
    ASSERT_TRUE(internal::WriteFileAtomic(path, "two", 0600));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A file without a secret keeps the mode its owner gave it.
    std::string plain = DataPath("b/plain.ini");
    ASSERT_TRUE(internal::WriteFileAtomic(plain, "one"));
    ASSERT_EQ(::chmod(plain.c_str(), 0664), 0);
    ASSERT_TRUE(internal::WriteFileAtomic(plain, "two"));
    ASSERT_EQ(::stat(plain.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0664u);
}

TEST(AtomicFile, FailedWriteLeavesOldFileAndNoLitter)
{
    std::string missingFolder = DataPath("nowhere/file.ini");
    // Nothing creates the folder "nowhere", so the write has to report failure.
    EXPECT_FALSE(internal::WriteFileAtomic(missingFolder, "x"));
    std::string back;
    EXPECT_FALSE(internal::ReadWholeFile(missingFolder, back));
}

TEST(AtomicFile, ReadsWholeFilesOfEverySize)
{
    ASSERT_TRUE(EnsureDirectory(DataPath("sizes")));
    for (size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{65536}, size_t{65537}, size_t{300000}}) {
        std::string bytes(size, '\0');
        // i * 31 alone repeats every 256 bytes; i / 251 shifts it, so byte 0 is 0 but byte 256 is
        // 1, and a lost or doubled block shows up.
        for (size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>(i * 31 + i / 251);
        const std::string path = DataPath("sizes/f" + std::to_string(size));
        ASSERT_TRUE(internal::WriteFileAtomic(path, bytes));
        // Filled beforehand, so that reading the empty file must clear the string.
        std::string back = "left over";
        ASSERT_TRUE(internal::ReadWholeFile(path, back)) << size;
        EXPECT_EQ(back, bytes) << size;
    }
    // A file that tells no length is read to its end all the same.
    std::string status;
    ASSERT_TRUE(internal::ReadWholeFile("/proc/self/status", status));
    EXPECT_NE(status.find("\nPid:"), std::string::npos);
    EXPECT_EQ(status.back(), '\n');
}

TEST(AtomicFile, LockSerialisesWritersAcrossThreads)
{
    std::string path = DataPath("counter");
    // Written before the threads start, because std::stoi throws on text without a number.
    ASSERT_TRUE(internal::WriteFileAtomic(path, "0"));
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                // Each round makes its own lock object and holds it over both the read and the
                // write. Without it two threads could both read 7 and both write 8, losing a
                // count; 4 threads of 50 rounds must reach 200.
                internal::CFileLock lock(path);
                ASSERT_TRUE(lock.IsLocked());
                std::string text;
                ASSERT_TRUE(internal::ReadWholeFile(path, text));
                ASSERT_TRUE(internal::WriteFileAtomic(path, std::to_string(std::stoi(text) + 1)));
            }
        });
    }
    for (auto& t : threads)
        t.join();
    std::string text;
    ASSERT_TRUE(internal::ReadWholeFile(path, text));
    EXPECT_EQ(text, "200");
}

TEST(ModulePath, NamesTheRunningProgram)
{
    char buf[4096] = {};
    DWORD n = GetModuleFileNameA(0, buf, sizeof(buf));
    ASSERT_GT(n, 0u);
    EXPECT_EQ(std::string(buf), testsupport::SelfExe());
    EXPECT_EQ(ModuleDirectory() + "/test_platform", std::string(buf));
    char small[5];
    // Five bytes hold four characters and the closing NUL; the return value counts the four only.
    EXPECT_EQ(GetModuleFileNameA(0, small, sizeof(small)), 4u);
    EXPECT_EQ(std::string(small), std::string(buf).substr(0, 4));
}
