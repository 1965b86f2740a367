/*
 * Exercises the Win32 named-mutex calls within one process, across threads and across processes.
 * The in-process tests go through a helper that returns the handle together with the last error,
 * which tells a new name from an existing one. Child programs defined here hold or probe a name
 * and report in one line on standard output, and the parent reads that line before it goes on, so
 * the order of events is fixed. Lock files under run/mutex are counted to see that a name
 * disappears with its last holder.
 */
#include "Mutex.h"
#include "ChildProcess.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

using namespace win;

namespace {

// Creates the mutex and reports whether it already existed.
struct tagCREATED {
    HANDLE h;
    // The last error read straight after creation: 0 for a new name, ERROR_ALREADY_EXISTS for one
    // that was already held.
    DWORD err;
};

tagCREATED Create(const std::string& name, BOOL owner = FALSE)
{
    // A marker value no test expects: an err of 0 then proves that CreateMutexA cleared the last
    // error itself.
    SetLastError(12345);
    HANDLE h = CreateMutexA(nullptr, owner, name.c_str());
    return {h, GetLastError()};
}

std::vector<std::string> LockFiles()
{
    std::vector<std::string> names;
    std::error_code ec;
    // With the error code passed in, a folder that does not exist yet yields an empty list instead
    // of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::Root() + "/run/mutex", ec)) {
        std::string name = entry.path().filename().string();
        // The guard file is not tied to a single mutex and may outlive them, so it is left out of
        // the counts.
        if (name != ".guard")
            names.push_back(name);
    }
    return names;
}

} // namespace

// Holds the named mutex until its standard input closes or says "quit".
TEST_CHILD_MAIN(HoldMutex)
{
    SetLastError(12345);
    HANDLE h = CreateMutexA(nullptr, TRUE, args.at(0).c_str());
    // std::endl flushes the line; without that the parent could wait for it while this process
    // waits for input.
    std::cout << (h ? "held " : "failed ") << GetLastError() << std::endl;
    std::string line;
    // Blocks while the mutex is held. End of input makes getline fail, so closing the write
    // channel is enough to end the child.
    while (std::getline(std::cin, line) && line != "quit") {
    }
    CloseHandle(h);
    return 0;
}

// Creates the named mutex once, reports, and ends.
TEST_CHILD_MAIN(ProbeMutex)
{
    SetLastError(12345);
    HANDLE h = CreateMutexA(nullptr, TRUE, args.at(0).c_str());
    std::cout << (h ? "probe " : "failed ") << GetLastError() << std::endl;
    return 0;
}

TEST(Mutex, SecondHandleInOneProcessSeesTheName)
{
    tagCREATED first = Create("Harnix", TRUE);
    ASSERT_NE(first.h, 0);
    EXPECT_EQ(first.err, 0u);

    tagCREATED second = Create("Harnix");
    ASSERT_NE(second.h, 0);
    EXPECT_NE(second.h, first.h);
    EXPECT_EQ(second.err, static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    // The name lives while any holder keeps it: closing the first is not enough.
    ASSERT_TRUE(CloseHandle(first.h));
    // The second handle is still open here, so the name must be reported as existing.
    tagCREATED third = Create("Harnix");
    EXPECT_EQ(third.err, static_cast<DWORD>(ERROR_ALREADY_EXISTS));

    ASSERT_TRUE(CloseHandle(second.h));
    ASSERT_TRUE(CloseHandle(third.h));
    tagCREATED fresh = Create("Harnix");
    EXPECT_EQ(fresh.err, 0u);
    ASSERT_TRUE(CloseHandle(fresh.h));
    EXPECT_TRUE(LockFiles().empty()) << "the last holder removes the lock file";
}

TEST(Mutex, NamesAreExactAndAnyBytesAreSafe)
{
    // At 300 bytes these exceed the 255 checked below for a file name, and they differ only in the
    // last byte, so plain truncation would make them collide.
    std::string longA(300, 'x');
    std::string longB = longA;
    longB.back() = 'y';
    const std::vector<std::string> names = {
        "Gorlan.exe",
        "gorlan.exe",  // names are case-sensitive, as on Windows
        "C:\\Program Files\\Ostrel\\Gorlan.exe",
        "C:/Program Files/Ostrel/Gorlan.exe",
        "C%3A\\Program Files\\Ostrel\\Gorlan.exe",
        "..\\..\\etc\\passwd",
        "../../escape",
        ".guard",
        std::string("nul\0byte", 8).c_str(),  // a C name ends at its NUL
        longA,
        longB,
    };
    std::vector<HANDLE> handles;
    for (const std::string& name : names) {
        // Handles stay open until the end, so each new name is compared with all the earlier ones
        // while they are live.
        tagCREATED created = Create(name);
        ASSERT_NE(created.h, 0) << name;
        EXPECT_EQ(created.err, 0u) << "'" << name << "' must not collide with an earlier name";
        handles.push_back(created.h);
    }
    for (const std::string& name : names) {
        tagCREATED again = Create(name);
        EXPECT_EQ(again.err, static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << name;
        CloseHandle(again.h);
    }
    // Every lock file stays inside the mutex folder.
    EXPECT_EQ(LockFiles().size(), names.size());
    for (const std::string& file : LockFiles()) {
        EXPECT_EQ(file.find('/'), std::string::npos);
        EXPECT_LE(file.size(), 255u);
    }
    for (HANDLE h : handles)
        CloseHandle(h);
    EXPECT_TRUE(LockFiles().empty());
}

TEST(Mutex, UnnamedMutexesNeverCollide)
{
    tagCREATED a = Create("");
    tagCREATED b = Create("");
    SetLastError(12345);
    // Called directly because Create takes a string and cannot pass a null name.
    HANDLE c = CreateMutexA(nullptr, FALSE, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(a.err, 0u);
    EXPECT_EQ(b.err, 0u);
    EXPECT_TRUE(CloseHandle(a.h));
    EXPECT_TRUE(CloseHandle(b.h));
    EXPECT_TRUE(CloseHandle(c));
}

TEST(Mutex, OwnershipAndHandleErrors)
{
    tagCREATED owned = Create("Owned", TRUE);
    tagCREATED other = Create("Owned", TRUE);  // existed: initialOwner is ignored
    std::atomic<BOOL> releasedElsewhere{TRUE};
    std::atomic<DWORD> errElsewhere{0};
    // Win32 ownership belongs to a thread and so does the last error, hence the error is read
    // inside the same thread that tried the release.
    std::thread([&] {
        releasedElsewhere = ReleaseMutex(owned.h);
        errElsewhere = GetLastError();
    }).join();
    EXPECT_FALSE(releasedElsewhere) << "only the owning thread may release";
    EXPECT_EQ(errElsewhere.load(), static_cast<DWORD>(ERROR_NOT_OWNER));

    // Creation with initial ownership counts as one acquisition, so the first release succeeds and
    // the second finds no owner.
    EXPECT_TRUE(ReleaseMutex(owned.h));
    SetLastError(0);
    EXPECT_FALSE(ReleaseMutex(owned.h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    EXPECT_FALSE(ReleaseMutex(other.h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));

    EXPECT_TRUE(CloseHandle(owned.h));
    SetLastError(0);
    EXPECT_FALSE(CloseHandle(owned.h)) << "a handle closes once";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(ReleaseMutex(owned.h));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(CloseHandle(0));
    EXPECT_FALSE(CloseHandle(INVALID_HANDLE_VALUE));
    EXPECT_TRUE(CloseHandle(other.h));
}

TEST(Mutex, RacingCreatorsSeeExactlyOneNewName)
{
    constexpr int kThreads = 8;
    for (int round = 0; round < 25; ++round) {
        // The barrier lets all eight threads go at the same moment, which makes an overlap in
        // creation likely. Each thread writes only its own element of results, so no lock is
        // needed.
        std::barrier start(kThreads);
        std::vector<tagCREATED> results(kThreads);
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                start.arrive_and_wait();
                results[t] = Create("Race");
            });
        }
        for (auto& t : threads)
            t.join();
        int fresh = 0;
        for (const tagCREATED& r : results) {
            ASSERT_NE(r.h, 0);
            fresh += r.err == 0 ? 1 : 0;
            EXPECT_TRUE(r.err == 0 || r.err == static_cast<DWORD>(ERROR_ALREADY_EXISTS)) << r.err;
        }
        EXPECT_EQ(fresh, 1) << "round " << round;
        // Closing waits until all results are in. A handle closed earlier could free the name and
        // let a second thread see it as new; one left open would leave the next round with no new
        // name at all.
        for (const tagCREATED& r : results)
            CloseHandle(r.h);
    }
}

TEST(Mutex, AnotherProcessHoldingTheNameUntilItExits)
{
    auto child = testsupport::StartChild("HoldMutex", {"C:\\Ostrel\\Gorlan.exe"});
    // Reading this line proves that the child already holds the name before the parent tries it.
    ASSERT_EQ(testsupport::ReadChildLine(*child), "held 0");

    tagCREATED mine = Create("C:\\Ostrel\\Gorlan.exe");
    ASSERT_NE(mine.h, 0);
    EXPECT_EQ(mine.err, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    CloseHandle(mine.h);

    child->write("quit\n");
    child->closeWriteChannel();
    ASSERT_TRUE(child->waitForFinished(10000));
    EXPECT_EQ(child->exitCode(), 0);

    tagCREATED after = Create("C:\\Ostrel\\Gorlan.exe");
    EXPECT_EQ(after.err, 0u) << "the name is free once its holder has ended";
    CloseHandle(after.h);
}

TEST(Mutex, KilledHolderReleasesTheName)
{
    auto child = testsupport::StartChild("HoldMutex", {"Harnix"});
    ASSERT_EQ(testsupport::ReadChildLine(*child), "held 0");
    tagCREATED meanwhile = Create("Harnix");
    EXPECT_EQ(meanwhile.err, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // Closed before the kill, so that the child is the only holder left and its death alone must
    // free the name.
    CloseHandle(meanwhile.h);

    child->kill();  // SIGKILL: no destructor, no clean-up of its own
    ASSERT_TRUE(child->waitForFinished(10000));

    tagCREATED after = Create("Harnix");
    EXPECT_EQ(after.err, 0u);
    CloseHandle(after.h);
}

TEST(Mutex, OtherProcessesSeeOurNameAndRaceFairly)
{
    tagCREATED mine = Create("Harnix", TRUE);
    ASSERT_EQ(mine.err, 0u);
    auto probe = testsupport::StartChild("ProbeMutex", {"Harnix"});
    // 183 is the value of ERROR_ALREADY_EXISTS, printed by the child as a number.
    EXPECT_EQ(testsupport::ReadChildLine(*probe), "probe 183");
    ASSERT_TRUE(probe->waitForFinished(10000));
    CloseHandle(mine.h);

    // Several processes starting at once: exactly one of them is first.
    std::vector<std::unique_ptr<QProcess>> holders;
    for (int i = 0; i < 4; ++i)
        holders.push_back(testsupport::StartChild("HoldMutex", {"Tulvar"}));
    int fresh = 0;
    // Every line is read before any child is told to end. All four therefore hold the name
    // together, and just one may report 0.
    for (auto& holder : holders) {
        std::string line = testsupport::ReadChildLine(*holder);
        EXPECT_TRUE(line == "held 0" || line == "held 183") << line;
        fresh += line == "held 0" ? 1 : 0;
    }
    EXPECT_EQ(fresh, 1);
    for (auto& holder : holders) {
        holder->closeWriteChannel();
        EXPECT_TRUE(holder->waitForFinished(10000));
    }
    EXPECT_EQ(Create("Tulvar").err, 0u);
}
