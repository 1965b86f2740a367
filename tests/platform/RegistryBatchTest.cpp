// Registry write batches: one replacement of the hive for many writes, the
// same file as writing value by value, other threads and programs kept out
// until the end.

#include "Registry.h"

#include "ChildProcess.h"
#include "Paths.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <future>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using namespace win;
namespace fs = std::filesystem;

namespace {

// Writes registry values while a CRegWriteBatch holds a root key, then compares what the API
// returns with the hive file underneath. SetText and GetText open and close their own key on each
// call, so their work falls into whatever batch the calling thread has open. Hive and HiveInode
// look past the API at the file itself: its text shows what was written, its inode whether the
// file was replaced. Batches mostly sit in an inner block, because leaving it ends them and lets
// waiting readers and writers go on before the final checks.
LONG SetText(HKEY root, const std::string& path, const char* name, const std::string& text)
{
    HKEY key = 0;
    LONG rc = RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;
    // The size leaves out the terminating NUL, and GetText builds its string from the size it gets
    // back, so texts compare equal after the round trip.
    rc = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                        static_cast<DWORD>(text.size()));
    RegCloseKey(key);
    return rc;
}

std::string GetText(HKEY root, const std::string& path, const char* name)
{
    HKEY key = 0;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return "<no key>";
    char data[256];
    DWORD size = sizeof data;
    const LONG rc = RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? std::string(data, size) : "<none>";
}

// A mix of what a profile save does: new keys, new values, changed values, a
// value and a key deleted, a value set to what it holds.
void Writes()
{
    for (int s = 0; s < 6; ++s) {
        const std::string site = "SOFTWARE\\Batch\\Site" + std::to_string(s);
        ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, site, "Key", "Site " + std::to_string(s)), ERROR_SUCCESS);
        ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, site, "Address", "10.0.0." + std::to_string(s)), ERROR_SUCCESS);
        // Repeated in each of the six rounds: the first creates the value, the other five set it
        // to what it already holds.
        ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Batch", "Old", "kept"), ERROR_SUCCESS);
    }
    ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Batch\\Site2", "Address", "changed"), ERROR_SUCCESS);
    HKEY key = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Batch", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(key, "Old"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(key, "Site4"), ERROR_SUCCESS);
    RegCloseKey(key);
}

std::string Hive() { return testsupport::ReadFile("registry/HKLM.reg"); }

// Returns 0 when the file cannot be read by stat. Replacing a file by renaming a new one over it
// changes the inode, which shows a replacement even where the text is the same.
ino_t HiveInode()
{
    struct stat st {};
    return ::stat(DataPath("registry/HKLM.reg").c_str(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

TEST(RegistryBatch, LeavesTheFileAsValueByValueWouldInOneReplacement)
{
    // Makes sure the hive file exists before its text is taken as the common start for both runs.
    ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Before", "Here", "yes"), ERROR_SUCCESS);
    const std::string start = Hive();
    Writes();
    const std::string oneByOne = Hive();

    // The same writes in a batch, from the same start, in a new data root.
    const std::string other = testsupport::Root() + "-batch";
    fs::remove_all(other);
    fs::create_directories(other + "/registry");
    // From here to the end of the test DataPath leads to the new root, so the helpers work on the
    // second hive.
    testsupport::ScopedEnv env("OSTREL_ROOT", other.c_str());
    testsupport::WriteFile("registry/HKLM.reg", start);
    // Set before the batch so that the mode check after Commit can show that the replacement file
    // took over the old one's mode.
    ASSERT_EQ(::chmod(DataPath("registry/HKLM.reg").c_str(), 0600), 0);
    const ino_t before = HiveInode();
    {
        CRegWriteBatch batch(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(batch.IsActive());
        Writes();
        EXPECT_EQ(Hive(), start) << "nothing reaches the file before the end";
        EXPECT_EQ(HiveInode(), before);
        EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Batch\\Site2", "Address"), "changed")
            << "the batch's thread reads its own writes";
        EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Batch", "Old"), "<none>");
        EXPECT_EQ(batch.Commit(), ERROR_SUCCESS);
        EXPECT_EQ(batch.Commit(), ERROR_SUCCESS) << "a second end does nothing";
    }
    EXPECT_EQ(Hive(), oneByOne);
    EXPECT_NE(HiveInode(), before);
    struct stat st {};
    ASSERT_EQ(::stat(DataPath("registry/HKLM.reg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "the hive keeps its mode";

    // A batch that changes nothing leaves the file alone.
    const ino_t after = HiveInode();
    {
        // No Commit here: leaving the block ends the batch. Writes already stored "Site 0" for s =
        // 0, so this write changes nothing and the inode must stay.
        CRegWriteBatch batch(HKEY_LOCAL_MACHINE);
        ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Batch\\Site0", "Key", "Site 0"), ERROR_SUCCESS);
    }
    EXPECT_EQ(HiveInode(), after);
    fs::remove_all(other);
}

TEST(RegistryBatch, AnAbandonedBatchLeavesTheFileAndTheValuesAsTheyWere)
{
    ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Before", "Here", "yes"), ERROR_SUCCESS);
    const std::string start = Hive();
    const ino_t before = HiveInode();
    {
        CRegWriteBatch batch(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(batch.IsActive());
        Writes();
        ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Before", "Here", "no"), ERROR_SUCCESS);
        batch.Abandon();
        EXPECT_EQ(batch.Commit(), ERROR_SUCCESS) << "an abandoned batch has nothing left to write";
    }
    EXPECT_EQ(Hive(), start);
    EXPECT_EQ(HiveInode(), before);
    EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Before", "Here"), "yes") << "reads come from the file again";
    // Needs a data root with no SOFTWARE\Batch left from another test; otherwise the key would be
    // found.
    EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Batch\\Site2", "Address"), "<no key>");
}

TEST(RegistryBatch, ABatchInsideABatchJoinsItAndOnlyRootsStartOne)
{
    CRegWriteBatch outer(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(outer.IsActive());
    {
        CRegWriteBatch inner(HKEY_LOCAL_MACHINE);
        EXPECT_FALSE(inner.IsActive());
        ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nested", "v", "1"), ERROR_SUCCESS);
    }
    EXPECT_EQ(Hive().find("Nested"), std::string::npos) << "the inner end wrote nothing";
    // The other hive is written at once.
    ASSERT_EQ(SetText(HKEY_CURRENT_USER, "Software\\Now", "v", "1"), ERROR_SUCCESS);
    EXPECT_NE(testsupport::ReadFile("registry/HKCU.reg").find("Now"), std::string::npos);
    EXPECT_EQ(outer.Commit(), ERROR_SUCCESS);
    EXPECT_NE(Hive().find("Nested"), std::string::npos);

    HKEY key = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The outer batch has already been committed, so it is the subkey that keeps this one
    // inactive, not nesting.
    CRegWriteBatch notRoot(key);
    EXPECT_FALSE(notRoot.IsActive());
    RegCloseKey(key);
}

TEST(RegistryBatch, AnotherThreadWaitsForTheEndAndSeesTheWholeBatch)
{
    ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Seen", "a", "old"), ERROR_SUCCESS);
    std::atomic<bool> finished{false};
    std::promise<void> started;
    std::string seenA, seenB;
    // Declared outside the block because the join must come after the batch ends. Joining inside
    // would deadlock: the reader waits for the batch and the batch for the reader.
    std::thread reader;
    {
        CRegWriteBatch batch(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(batch.IsActive());
        ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Seen", "a", "new"), ERROR_SUCCESS);
        reader = std::thread([&] {
            // Signalled before the first read, so the 50 ms pause starts only once the thread is
            // running and a slow thread start cannot pass for waiting.
            started.set_value();
            seenA = GetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Seen", "a");
            seenB = GetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Seen", "b");
            finished = true;
        });
        started.get_future().wait();
        // A reader that did not wait would be done by now with half a batch.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(finished.load());
        ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Seen", "b", "second"), ERROR_SUCCESS);
    }
    reader.join();
    // Read only after the join, which makes the plain strings safe to share between the threads.
    // "old" here would mean the reader got in before the batch ended.
    EXPECT_EQ(seenA, "new");
    EXPECT_EQ(seenB, "second");
}

// Another program writes while a batch holds the hive: it waits, and neither
// loses anything. (The writer is the child of RegistryTest.cpp.)
TEST(RegistryBatch, AnotherProgramsWritesWaitAndNothingIsLost)
{
    ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", "Before", "1"), ERROR_SUCCESS);
    std::unique_ptr<QProcess> child;
    {
        CRegWriteBatch batch(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(batch.IsActive());
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", ("mine" + std::to_string(i)).c_str(), "x"),
                      ERROR_SUCCESS);
        child = testsupport::StartChild("RegistryWriter", {"theirs", "20"});
        ASSERT_TRUE(child->waitForStarted(20000));
        EXPECT_FALSE(child->waitForFinished(200)) << "the other program waits for the batch";
        // Written while the child is already waiting. If the child worked from a hive it had
        // loaded earlier, its own write would drop this value.
        ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", "last", "x"), ERROR_SUCCESS);
    }
    // Must follow the block, since the child can finish only after the batch lets go of the hive.
    ASSERT_TRUE(child->waitForFinished(60000));
    EXPECT_EQ(child->exitCode(), 0);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", ("mine" + std::to_string(i)).c_str()), "x");
        HKEY key = 0;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", 0, KEY_READ, &key), ERROR_SUCCESS);
        // 99 lies outside the expected 0 to 19, so a query that leaves the value unfilled cannot
        // pass the comparison.
        DWORD value = 99, size = sizeof value;
        EXPECT_EQ(RegQueryValueExA(key, ("theirs" + std::to_string(i)).c_str(), nullptr, nullptr,
                                   reinterpret_cast<BYTE*>(&value), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(value, static_cast<DWORD>(i));
        RegCloseKey(key);
    }
    EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", "last"), "x");
}

TEST(RegistryBatch, AFailedReplacementIsReportedAndTheOldFileStays)
{
    ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Limit", "Kept", "old"), ERROR_SUCCESS);
    const std::string before = Hive();
    LONG committed = ERROR_SUCCESS;
    {
        CRegWriteBatch batch(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(batch.IsActive());
        // Each write alone fits; the file they make together does not.
        for (int i = 0; i < 8; ++i)
            ASSERT_EQ(SetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Limit", ("Big" + std::to_string(i)).c_str(),
                              std::string(200, 'x')),
                      ERROR_SUCCESS);
        struct rlimit old {};
        ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
        // Going over the file size limit raises SIGXFSZ, which ends the process by default.
        // Ignored, it lets the write fail with an error that Commit can report.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = old;
        // Eight texts of 200 bytes make 1600, over the 1024 allowed. Only the soft limit is
        // lowered; the hard limit stays as copied, so the old value can be put back.
        small.rlim_cur = 1024;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
        committed = batch.Commit();
        ::setrlimit(RLIMIT_FSIZE, &old);
        // The limit covers the whole process, so it is lifted first and the handler restored after
        // it, both before the checks below.
        std::signal(SIGXFSZ, oldHandler);
    }
    EXPECT_EQ(committed, ERROR_CANTWRITE);
    EXPECT_EQ(Hive(), before);
    EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Limit", "Big0"), "<none>") << "no phantom value";
    EXPECT_EQ(GetText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Limit", "Kept"), "old");
    // Only the hive and its lock file may remain, so a partly written replacement must have been
    // removed.
    for (const auto& entry : fs::directory_iterator(DataPath("registry")))
        EXPECT_TRUE(entry.path().filename() == "HKLM.reg" || entry.path().filename() == "HKLM.reg.lock")
            << entry.path() << " left behind";
}
