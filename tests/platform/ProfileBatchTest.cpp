#include "Paths.h"
#include "Profile.h"
#include "System.h"
#include "TempRoot.h"
#include "internal/IniFile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <random>
#include <sys/stat.h>
#include <thread>

using namespace win;
using win::internal::CIniFile;

namespace {

const char* const kFile = "C:\\WINDOWS\\Batch.ini";
const char* const kNative = "drives/c/windows/Batch.ini";

std::string ApplyOneByOne(const std::string& start, const std::vector<CIniFile::tagVALUE>& values)
{
    std::string bytes = start;
    for (const CIniFile::tagVALUE& v : values) {
        CIniFile file(bytes);
        bool changed = false;
        bytes = file.WithValue(v.section, v.key, v.value, changed);
    }
    return bytes;
}

} // namespace

// Many values in one pass give the bytes of setting them one at a time:
// the same lines replaced, new keys after their section's last key in the
// order set, new sections at the end, names matched without regard to case.
TEST(ProfileBatchTest, OnePassEqualsValueByValue)
{
    const std::vector<std::string> starts = {
        "",
        "[A]\r\nk1=1\r\nk2=2\r\n",
        "[A]\r\nk1=1\r\n\r\n[B]\r\n; note\r\nK3 = three \r\n\r\n",
        "[a]\r\nk1=1\r\n[A]\r\nk1=dup\r\n[c]",  // duplicate section; last line without its end
        "[B]\nk2=x\nk2=y\nplain line\n",      // LF only, duplicate key, a line of no kind
        "\r\n\r\n",
        "[C]\r\nk1=1",
        "   ",
    };
    const char* const sections[] = {"A", "a", "B", " b ", "C", "New", "NEW", "other"};
    const char* const keys[] = {"k1", "K1", "k2", "k3", " k4 ", "k5", "Key"};
    std::mt19937 random(20240521);
    for (int round = 0; round < 400; ++round) {
        const std::string& start = starts[static_cast<std::size_t>(round) % starts.size()];
        std::vector<CIniFile::tagVALUE> values;
        int count = 1 + static_cast<int>(random() % 30);
        for (int i = 0; i < count; ++i) {
            std::string value = random() % 5 == 0 ? "" : std::to_string(random() % 4);
            values.push_back({sections[random() % std::size(sections)], keys[random() % std::size(keys)], value});
        }
        bool changed = false;
        CIniFile file(start);
        std::string batched = file.WithValues(values, changed);
        std::string expected = ApplyOneByOne(start, values);
        ASSERT_EQ(batched, expected) << "round " << round;
        EXPECT_EQ(changed, expected != start);
    }
}

TEST(ProfileBatchTest, NamesThatDoNotReadBackAsKeysAreAppliedOneAtATime)
{
    EXPECT_TRUE(CIniFile::WritesAsKey("Key"));
    EXPECT_FALSE(CIniFile::WritesAsKey("[x]"));
    EXPECT_FALSE(CIniFile::WritesAsKey(" ;x"));
    EXPECT_FALSE(CIniFile::WritesAsKey(""));

    // "[S]=1" is a section header once written: a second write of that name
    // is a new line, exactly as without a batch.
    auto run = [](bool batch) {
        testsupport::WriteFile(kNative, "[S]\r\na=1\r\n");
        std::optional<CProfileWriteBatch> scope;
        if (batch)
            scope.emplace(kFile);
        WritePrivateProfileStringA("S", "[T]", "1", kFile);
        WritePrivateProfileStringA("S", "b", "2", kFile);
        WritePrivateProfileStringA("S", "[T]", "3", kFile);
        WritePrivateProfileStringA("T", ";c", "4", kFile);
        scope.reset();
        return testsupport::ReadFile(kNative);
    };
    EXPECT_EQ(run(true), run(false));
}

TEST(ProfileBatchTest, FileChangesOnceAtTheEndAndTheBatchReadsItsOwnValues)
{
    testsupport::WriteFile(kNative, "[Camera1]\r\nUSE=0\r\n");
    {
        CProfileWriteBatch batch(kFile);
        ASSERT_TRUE(batch.IsActive());
        EXPECT_TRUE(WritePrivateProfileStringA("Camera1", "USE", "1", kFile));
        EXPECT_TRUE(WritePrivateProfileStringA("camera1", "Bright", "100", kFile));
        EXPECT_TRUE(WritePrivateProfileStringA("Camera2", "USE", "1", kFile));
        // Nothing reaches the file before the end ...
        EXPECT_EQ(testsupport::ReadFile(kNative), "[Camera1]\r\nUSE=0\r\n");
        // ... but this thread reads what it wrote.
        EXPECT_EQ(GetPrivateProfileIntA("CAMERA1", "bright", 0, kFile), 100u);
        EXPECT_EQ(GetPrivateProfileIntA("Camera2", "USE", 0, kFile), 1u);
        // A deletion takes its place among the values.
        EXPECT_TRUE(WritePrivateProfileStringA("Camera1", "USE", nullptr, kFile));
        EXPECT_TRUE(WritePrivateProfileStringA("Camera1", "Hue", "94", kFile));
        // A bad name fails at once, as it would without a batch.
        SetLastError(0);
        EXPECT_FALSE(WritePrivateProfileStringA("Camera1", "a=b", "1", kFile));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
        // A second batch on this thread adds nothing.
        CProfileWriteBatch inner(kFile);
        EXPECT_FALSE(inner.IsActive());
    }
    EXPECT_EQ(testsupport::ReadFile(kNative), "[Camera1]\r\nBright=100\r\nHue=94\r\n\r\n[Camera2]\r\nUSE=1\r\n");
}

TEST(ProfileBatchTest, UnchangedValuesLeaveTheFileAlone)
{
    testsupport::WriteFile(kNative, "[A]\r\nk=1\r\n");
    struct stat before {};
    ASSERT_EQ(::stat(NativePath(kFile).c_str(), &before), 0);
    {
        CProfileWriteBatch batch(kFile);
        WritePrivateProfileStringA("A", "k", "2", kFile);
        WritePrivateProfileStringA("A", "k", "1", kFile);
        EXPECT_TRUE(batch.Commit());
        EXPECT_FALSE(batch.IsActive());
    }
    struct stat after {};
    ASSERT_EQ(::stat(NativePath(kFile).c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);  // not replaced
}

TEST(ProfileBatchTest, OtherFilesAndOtherThreadsWriteAsUsual)
{
    testsupport::WriteFile(kNative, "");
    const char* const other = "C:\\WINDOWS\\Other.ini";
    std::atomic<bool> done{false};
    std::thread writer;
    {
        CProfileWriteBatch batch(kFile);
        ASSERT_TRUE(batch.IsActive());
        EXPECT_TRUE(WritePrivateProfileStringA("S", "mine", "1", kFile));
        EXPECT_TRUE(WritePrivateProfileStringA("S", "x", "1", other));
        EXPECT_EQ(testsupport::ReadFile("drives/c/windows/Other.ini"), "[S]\r\nx=1\r\n");

        // Another thread's write waits for the batch, so neither is lost.
        writer = std::thread([&] {
            WritePrivateProfileStringA("S", "theirs", "2", kFile);
            done = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // a short look: it must not finish
        EXPECT_FALSE(done);
    }
    writer.join();
    EXPECT_EQ(GetPrivateProfileIntA("S", "mine", 0, kFile), 1u);
    EXPECT_EQ(GetPrivateProfileIntA("S", "theirs", 0, kFile), 2u);
}

TEST(ProfileBatchTest, AFileThatCannotBeReplacedFailsTheCommit)
{
    testsupport::WriteFile(kNative, "[A]\r\nk=1\r\n");
    CProfileWriteBatch batch(kFile);
    ASSERT_TRUE(batch.IsActive());
    WritePrivateProfileStringA("A", "k", "2", kFile);
    // The Windows folder goes away under the batch.
    std::filesystem::remove_all(testsupport::Root() + "/drives/c/windows");
    SetLastError(0);
    EXPECT_FALSE(batch.Commit());
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_WRITE_FAULT));
}

TEST(ProfileBatchTest, NoFolderNoBatch)
{
    const char* const missing = "D:\\NoSuchFolder\\x.ini";
    CProfileWriteBatch batch(missing);
    EXPECT_FALSE(batch.IsActive());
    SetLastError(0);
    EXPECT_FALSE(WritePrivateProfileStringA("A", "k", "1", missing));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
    EXPECT_TRUE(batch.Commit());
}

TEST(ProfileBatchTest, FlushWritesWhatTheBatchHoldsSoFar)
{
    testsupport::WriteFile(kNative, "");
    CProfileWriteBatch batch(kFile);
    WritePrivateProfileStringA("A", "k", "1", kFile);
    EXPECT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, kFile));
    EXPECT_EQ(testsupport::ReadFile(kNative), "[A]\r\nk=1\r\n");
    WritePrivateProfileStringA("A", "j", "2", kFile);
    EXPECT_TRUE(batch.Commit());
    EXPECT_EQ(testsupport::ReadFile(kNative), "[A]\r\nk=1\r\nj=2\r\n");
}
