/*
 * Tests how the live view program starts and how it ends: command line parsing, the text block
 * written at a crash, real crashes, and a start without the skin. The crash test runs this same
 * executable again as a child, which enters through TEST_CHILD_MAIN and dies in FaultNow. Parent
 * and child meet in files: the parent writes ostrel.ini and the notice script first, then starts
 * the children one after another and reads the log and the notices they leave. The start-up test
 * changes the current directory of the test process itself and has to put it back.
 */
#include "app/CommandLine.h"
#include "app/LiveViewApp.h"
#include "SkinMessageBox.h"

#include "ChildProcess.h"
#include "Paths.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

TEST(CommandLineTest, OptionsValuesAndFlags)
{
    // IsDirect() is expected to be true just in the rows where name, address, user and password
    // all come out non-empty.
    struct Case {
        const char* line;
        const char* name;
        const char* address;
        const char* user;
        const char* password;
        int port1, port7;
        bool direct;
    };
    // An option is a slash, one letter or digit in either case, and a value that ends at a blank
    // or the next slash. So "/14000/54007" gives port 4000 to /1 and 4007 to /5, "/Pmy secret"
    // keeps "my", and "/P /DX" leaves the password empty instead of swallowing the next option.
    // The 23 digit name is cut to 19 characters.
    const Case cases[] = {
        {"", "", "", "", "", 3000, 3007, false},
        {"/DLobby /A10.0.0.5 /Uadmin /Psecret", "Lobby", "10.0.0.5", "admin", "secret", 3000, 3007, true},
        {"/DLobby /A10.0.0.5 /Uadmin", "Lobby", "10.0.0.5", "admin", "", 3000, 3007, false},
        {"/dLobby/a10.0.0.5/uadmin/psecret/14000/54007", "Lobby", "10.0.0.5", "admin", "secret", 4000, 4007, true},
        {"/Pmy secret /DX /AY /UZ", "X", "Y", "Z", "my", 3000, 3007, true},
        {"/P /DX /AY /UZ", "X", "Y", "Z", "", 3000, 3007, false},
        {"/Xjunk /DX", "X", "", "", "", 3000, 3007, false},
        {"/D12345678901234567890123 /A", "1234567890123456789", "", "", "", 3000, 3007, false},
    };
    for (const Case& c : cases) {
        const tagLIVECOMMANDLINE p = ParseLiveCommandLine(c.line);
        EXPECT_STREQ(p.szName, c.name) << c.line;
        EXPECT_STREQ(p.szAddress, c.address) << c.line;
        EXPECT_STREQ(p.szUser, c.user) << c.line;
        EXPECT_STREQ(p.szPassword, c.password) << c.line;
        EXPECT_EQ(p.nPort1, c.port1) << c.line;
        EXPECT_EQ(p.nPort7, c.port7) << c.line;
        EXPECT_EQ(p.IsDirect(), c.direct) << c.line;
    }
    // With /5 given twice, the result is the last value, 9999.
    const tagLIVECOMMANDLINE five = ParseLiveCommandLine("/5 9 /59999");
    EXPECT_EQ(five.nPort7, 9999) << "/5 sets the fifth port of the site";
    EXPECT_EQ(five.nPort4, 3003);
    // The 301 character argument must be cut to 49 characters and still end in a terminator.
    const std::string longAddress = "/A" + std::string(300, 'a');
    EXPECT_EQ(std::strlen(ParseLiveCommandLine(longAddress.c_str()).szAddress), 49u);
    EXPECT_EQ(JoinArguments({"/DX", "/AY"}), "/DX /AY");
}

TEST(CrashLogTest, BlockFormat)
{
    char out[256];
    // The return value is the length without the terminator: 28 characters up to the line break
    // after "boom", then 60 equals signs and a line break, 89 in all.
    const std::size_t n = FormatCrashBlock(out, sizeof out, 2024, 3, 9, 7, 5, 4, "boom");
    const std::string expected = "\n[2024-03-09 07:05:04] boom\n" + std::string(60, '=') + "\n";
    EXPECT_EQ(std::string(out, n), expected);
    // A buffer too small gives the count really written, 9 characters plus the terminator in 10
    // bytes, and not the 89 a full block would take.
    char small[10];
    EXPECT_EQ(FormatCrashBlock(small, sizeof small, 2024, 3, 9, 7, 5, 4, "boom"), 9u);
    EXPECT_EQ(std::strlen(small), 9u);
    // Message names are compared without regard to case, registered numbers start at 0xC000, and
    // an empty name yields 0.
    EXPECT_EQ(win::RegisterWindowMessageA("TaskbarCreated"), win::RegisterWindowMessageA("taskbarcreated"));
    EXPECT_GE(win::RegisterWindowMessageA("TaskbarCreated"), 0xC000u);
    EXPECT_EQ(win::RegisterWindowMessageA(""), 0u);
}

namespace {

// Sets up the log and the crash filter before it faults, since the filter has to be in place when
// the signal arrives. An unknown word falls through to return 0, which the parent notices because
// the child then exits normally.
int FaultNow(const std::string& how)
{
    CLiveViewApp& app = CLiveViewApp::Instance();
    app.PrepareCrashLog();
    app.InstallCrashFilter();
    if (how == "segv") {
        // An address in the never-mapped first page (not null, so that the
        // sanitizer build faults for real instead of reporting it).
        volatile std::uintptr_t address = 16;
        // The volatile pointer and address keep the compiler from dropping or precomputing the
        // read.
        volatile int* p = reinterpret_cast<volatile int*>(address);
        return *p;
    }
    if (how == "abort")
        std::abort();
    if (how == "thread") {
        // An exception that leaves a thread's function calls std::terminate, which aborts; that is
        // why the parent expects SIGABRT for this case.
        std::thread t([] { throw std::runtime_error("escaped"); });
        t.join();
    }
    return 0;
}

} // namespace

TEST_CHILD_MAIN(liveview_crash)
{
    return FaultNow(args.empty() ? "" : args[0]);
}

// A child of this test executable crashes for real; its block lands in the
// configured log and the notice program (a fake) is started.
TEST(CrashLogTest, AFaultingChildAppendsOneBlockAndEndsByItsSignal)
{
    const std::string root = testsupport::Root();
    const std::string log = root + "/crash/err_net.log";
    const std::string notice = root + "/notice.sh";
    ASSERT_TRUE(win::EnsureDirectory(root + "/crash"));
    {
        // The inner block closes the stream, so the script is complete on disk before it is made
        // executable and run.
        std::ofstream script(notice);
        script << "#!/bin/sh\nprintf '%s' \"$1\" >> \"" << root << "/notices.txt\"\necho >> \"" << root
               << "/notices.txt\"\n";
    }
    ::chmod(notice.c_str(), 0755);
    testsupport::WriteFile("ostrel.ini", "[Tulvar]\r\nCrashLog=" + log + "\r\nCrashNotice=" + notice + "\r\n");

    struct Case {
        const char* how;
        int signal;
        const char* reason;
    };
    const Case cases[] = {{"segv", SIGSEGV, "SIGSEGV"}, {"abort", SIGABRT, "SIGABRT"}, {"thread", SIGABRT, "SIGABRT"}};
    int blocks = 0;
    for (const Case& c : cases) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // The forked child replaces itself with a fresh copy of the program, so the crash
            // filter is never installed in the parent. If execl fails, _exit leaves without
            // running the parent's exit handlers, and the WIFSIGNALED check fails.
            const std::string self = testsupport::SelfExe();
            ::execl(self.c_str(), self.c_str(), "--child", "liveview_crash", c.how, static_cast<char*>(nullptr));
            ::_exit(126);
        }
        ASSERT_GT(pid, 0);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The child must die by the signal itself; a crash filter that ended the process with an
        // exit code would fail here.
        ASSERT_TRUE(WIFSIGNALED(status)) << c.how;
        EXPECT_EQ(WTERMSIG(status), c.signal) << c.how;
        ++blocks;

        std::ifstream in(log);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::size_t count = 0;
        // Counts the closing lines of 60 equals signs, stepping 60 on after a hit so that one line
        // is not counted twice.
        for (std::size_t at = text.find(std::string(60, '=')); at != std::string::npos;
             at = text.find(std::string(60, '='), at + 60))
            ++count;
        EXPECT_EQ(count, static_cast<std::size_t>(blocks)) << "one block per crash, the earlier ones kept";
        EXPECT_NE(text.rfind(c.reason), std::string::npos) << text;
        EXPECT_NE(text.find(" - Registers\n\n"), std::string::npos);
    }
    struct stat st{};
    ASSERT_EQ(::stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The notices run on their own; give them a bounded time.
    std::string notices;
    // Waits at most 200 times 20 ms, about 4 seconds, and stops early at three exclamation marks.
    for (int i = 0; i < 200; ++i) {
        notices = testsupport::ReadFile("notices.txt");
        if (std::count(notices.begin(), notices.end(), '!') >= 3)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_NE(notices.find(CRASH_BOX_TEXT), std::string::npos);
}

TEST(StartUpTest, WithoutItsSkinTheProgramSaysSoAndEnds)
{
    // StartUp moves the process to the program folder, so the old folder is kept for the tests
    // that follow.
    char before[4096] = {};
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    std::vector<std::string> shown;
    // The sink holds a reference to the local vector, so it is taken out again before the test
    // ends.
    SetMessageSinkForTesting([&](const std::string& text) { shown.push_back(text); });
    // The test program's folder has no skin\Dovrane.ini.
    EXPECT_EQ(CLiveViewApp::Instance().StartUp("/DX /AY /UZ /Pw"), CLiveViewApp::START_NO_SKIN);
    SetMessageSinkForTesting(nullptr);
    char now[4096] = {};
    ASSERT_NE(::getcwd(now, sizeof now), nullptr);
    EXPECT_EQ(std::string(now), win::ModuleDirectory()) << "the program folder became the current directory";
    // Goes back before the checks on the messages, since a failed ASSERT leaves the test at once.
    ASSERT_EQ(::chdir(before), 0);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Resource file not found");
}
