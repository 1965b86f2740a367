/*
 * Checks how command lines are split and quoted, and how programs are started through WinExec,
 * CreateProcessA, ShellExecuteA and ShellExecuteExA. The start tests run this same test binary
 * again with "--child ReportArgs <tag>"; that child writes what it saw to reports/<tag> under the
 * data root, and WaitForReport polls for the file and parses it for comparison. Both sides must
 * agree on the order of the fields and on the root, which the child takes from OSTREL_ROOT. Each
 * started child needs a tag of its own, since an existing report counts as the answer.
 */
#include "Process.h"
#include "Paths.h"
#include "System.h"
#include "ChildProcess.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace win;
namespace fs = std::filesystem;

// ---- Splitting -------------------------------------------------------------

TEST(SplitCommandLine, WindowsRuntimeRules)
{
    using Args = std::vector<std::string>;
    struct Case {
        const char* line;
        Args args;
    };
    // Backslashes are special only in front of a quote, and only in arguments. An even run is
    // halved and the quote opens or closes a group; an odd run is halved and the quote is literal.
    // So a\\\"b gives a\"b, while a\\\\"b c" gives a\\b c as one argument. A doubled quote inside
    // a group yields one quote and leaves the group open, which is why a"b"" c d ends as the
    // single argument ab" c d.
    const Case cases[] = {
        {"", {}},
        {" \t ", {}},
        {"prog", {"prog"}},
        {"  prog  a  ", {"prog", "a"}},
        {"prog\ta\t\tb", {"prog", "a", "b"}},
        {"prog a\nb", {"prog", "a\nb"}},
        // The program name: quotes group, backslashes stay.
        {R"("C:\Program Files\App\x.exe" /a)", {R"(C:\Program Files\App\x.exe)", "/a"}},
        {R"("C:\dir\\" arg)", {R"(C:\dir\\)", "arg"}},
        {R"(C:\a\"b c)", {R"(C:\a\b c)"}},
        {R"(C:\a\b.exe\ x)", {R"(C:\a\b.exe\)", "x"}},
        // Arguments.
        {R"(prog "a b c" d e)", {"prog", "a b c", "d", "e"}},
        {R"(prog "ab\"c" "\\" d)", {"prog", R"(ab"c)", R"(\)", "d"}},
        {R"(prog a\\\b d"e f"g h)", {"prog", R"(a\\\b)", "de fg", "h"}},
        {R"(prog a\\\"b c d)", {"prog", R"(a\"b)", "c", "d"}},
        {R"(prog a\\\\"b c" d e)", {"prog", R"(a\\b c)", "d", "e"}},
        {R"(prog a"b"" c d)", {"prog", R"(ab" c d)"}},
        {R"(prog "a""b c")", {"prog", R"(a"b c)"}},
        {R"(prog """")", {"prog", R"(")"}},
        {R"(prog "a"b"c")", {"prog", "abc"}},
        {R"(prog "" x "")", {"prog", "", "x", ""}},
        {R"(prog "unterminated arg)", {"prog", "unterminated arg"}},
        {R"(prog back\slash\ end\)", {"prog", R"(back\slash\)", R"(end\)"}},
        {R"(prog "trail\\" next)", {"prog", R"(trail\)", "next"}},
        {"prog /r192.168.0.5 /h1234 /p9000 /aadmin /bpa ss", {"prog", "/r192.168.0.5", "/h1234", "/p9000", "/aadmin", "/bpa", "ss"}},
    };
    // The brackets around the line in the failure text make leading and trailing blanks visible.
    for (const Case& c : cases)
        EXPECT_EQ(SplitCommandLine(c.line), c.args) << "[" << c.line << "]";
}

// ---- Starting programs -----------------------------------------------------

namespace {

// What a started child saw, written by the child itself.
struct tagREPORT {
    std::string strCwd;
    DWORD dwPid = 0;
    DWORD dwParent = 0;
    DWORD dwSession = 0;
    // The child writes "<unset>" when the variable is absent, so absent and empty stay
    // distinguishable.
    std::string strMark;
    std::string strOpenFiles;  // targets of the open descriptors, one a line
    // Everything after the six fixed fields, including empty arguments.
    std::vector<std::string> vArgv;
};

// Used by the child and by the test, so both arrive at the same path as long as their roots agree.
std::string ReportPath(const std::string& root, const std::string& tag)
{
    return root + "/reports/" + tag;
}

// Returns nullopt if the report does not appear in time or holds fewer than six fields. The
// started program is not the test's child process, so there is no exit to wait for and the file is
// the only signal.
std::optional<tagREPORT> WaitForReport(const std::string& tag, int timeoutMs = 20000)
{
    const std::string path = ReportPath(testsupport::Root(), tag);
    QDeadlineTimer deadline(timeoutMs);
    // Existence is enough to start reading, because the child renames a finished file into place.
    while (!fs::exists(path)) {
        if (deadline.hasExpired())
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::string> fields;
    std::string all = text.str();
    // Each field ends with a NUL rather than being separated by one, so "ab\0\0c\0" gives "ab", ""
    // and "c". Empty fields must be kept, or an empty argument would vanish from the vector; bytes
    // after the last NUL are dropped.
    size_t start = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i] == '\0') {
            fields.push_back(all.substr(start, i - start));
            start = i + 1;
        }
    }
    // Guards the fixed indices below. Exactly six fields pass and leave vArgv empty, so a test
    // that reads vArgv[0] relies on the child's command line having been readable.
    if (fields.size() < 6)
        return std::nullopt;
    tagREPORT report;
    report.strCwd = fields[0];
    report.dwPid = static_cast<DWORD>(std::stoul(fields[1]));
    report.dwParent = static_cast<DWORD>(std::stoul(fields[2]));
    report.dwSession = static_cast<DWORD>(std::stoul(fields[3]));
    report.strMark = fields[4];
    report.strOpenFiles = fields[5];
    report.vArgv.assign(fields.begin() + 6, fields.end());
    return report;
}

// The argument vector a started test child must have seen.
std::vector<std::string> ChildArgv(const std::string& program, const std::string& tag,
                                   const std::vector<std::string>& rest = {})
{
    // These four items lead the command line of each reporting child; rest holds only what follows
    // the tag.
    std::vector<std::string> argv{program, "--child", "ReportArgs", tag};
    argv.insert(argv.end(), rest.begin(), rest.end());
    return argv;
}

// Compares the files themselves and not their spelling, so links and different paths to one file
// count as equal. With the error code a missing path gives false instead of an exception.
bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// Runs for the test's lifetime from the given folder.
class CScopedCwd {
public:
    // The old folder is stored in the initializer, before the change, so the destructor can go
    // back to it. The current folder belongs to the whole process, so other threads see the change
    // too.
    explicit CScopedCwd(const std::string& folder) : m_strOld(fs::current_path().string())
    {
        fs::current_path(folder);
    }
    ~CScopedCwd() { fs::current_path(m_strOld); }

private:
    std::string m_strOld;
};

} // namespace

// Writes what this process was started with to reports/<tag> under the data
// root, whole or not at all, so the test never reads half a report.
TEST_CHILD_MAIN(ReportArgs)
{
    // Without a root or a tag there is nowhere to report to. The exit code 2 reaches nobody here;
    // the waiting test notices only that no report arrives.
    const char* rootEnv = std::getenv("OSTREL_ROOT");
    if (!rootEnv || args.empty())
        return 2;
    const std::string root = rootEnv;
    std::string out;
    // The NUL goes in even after an empty field, which keeps the later fields at the index
    // WaitForReport expects.
    auto add = [&out](const std::string& field) {
        out += field;
        out += '\0';
    };
    // The order of these calls is the file format: WaitForReport reads folder, process, parent,
    // session, mark and open files by position.
    add(fs::current_path().string());
    add(std::to_string(::getpid()));
    add(std::to_string(::getppid()));
    add(std::to_string(::getsid(0)));
    const char* mark = std::getenv("OSTREL_TEST_MARK");
    add(mark ? mark : "<unset>");
    std::string openFiles;
    // The listing also contains the descriptor the iterator itself holds on this folder. That does
    // no harm, as the test looks only for one file name. The error code keeps an unreadable link
    // from ending the child with an exception.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        openFiles += fs::read_symlink(entry.path(), ec).string() + "\n";
    }
    add(openFiles);
    // The kernel already ends each argument here with a NUL, so the bytes are appended as they
    // are. Passing them through add would append one more NUL, and the test would see an extra
    // empty argument.
    std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
    std::ostringstream raw;
    raw << cmdline.rdbuf();
    out += raw.str();

    fs::create_directories(root + "/reports");
    const std::string path = ReportPath(root, args[0]);
    // The temporary file sits in the same folder, so the rename stays within one file system and
    // swaps the name in a single step.
    const std::string temp = path + ".part";
    {
        // The inner block closes the stream, and so flushes it, before the rename makes the file
        // visible.
        std::ofstream file(temp, std::ios::binary | std::ios::trunc);
        file.write(out.data(), static_cast<std::streamsize>(out.size()));
    }
    fs::rename(temp, path);
    return 0;
}

TEST(WinExec, StartsTheProgramBesideTheCallerWithItsArguments)
{
    const std::string self = testsupport::SelfExe();
    const std::string name = fs::path(self).filename().string();
    // With a real "name.exe" beside the caller the lookup would succeed without dropping the
    // extension, and the test would prove nothing.
    ASSERT_FALSE(fs::exists(fs::path(self).parent_path() / (name + ".exe"))) << "the .exe rule is under test";

    // "Name.exe" in any case finds "name" beside the caller.
    std::string upper = name;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string line = upper + ".EXE --child ReportArgs plain" +
                             R"( "two words" "say \"hi\"" "" back\slash "trail\\" tab)" + "\tsep";
    UINT result = WinExec(line.c_str(), SW_SHOW);
    // Values above 31 mean success; smaller ones are error codes, such as the 2 and 3 expected in
    // the failure table below.
    EXPECT_GT(result, 31u);

    auto report = WaitForReport("plain");
    ASSERT_TRUE(report);
    ASSERT_FALSE(report->vArgv.empty());
    // The program path may be spelled differently from self, so it is checked as a file and then
    // overwritten, which lets the whole vector be compared in one step.
    EXPECT_TRUE(SameFile(report->vArgv[0], self)) << report->vArgv[0];
    report->vArgv[0] = self;
    EXPECT_EQ(report->vArgv, ChildArgv(self, "plain",
                                       {"two words", R"(say "hi")", "", R"(back\slash)", R"(trail\)", "tab", "sep"}));
}

TEST(ShellExecuteEx, ShellCharactersArriveAsPlainArguments)
{
    const std::string root = testsupport::Root();
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS;
    info.lpVerb = "open";
    const std::string file = fs::path(testsupport::SelfExe()).filename().string() + ".exe";
    info.lpFile = file.c_str();
    // No quoting rule knows these characters, so only blanks and double quotes shape the result:
    // $(touch pwned2) falls apart into "$(touch" and "pwned2)", and %PATH% stays unexpanded.
    info.lpParameters =
        R"(--child ReportArgs meta "; touch pwned1" $(touch pwned2) | touch pwned3 `touch pwned4` && > out * ~ "%PATH%" 'x y')";
    // The relative names in the parameters, pwned1 to pwned4 and out, would be created in this
    // folder if a shell ever interpreted them. The loop at the end looks for them here.
    info.lpDirectory = root.c_str();
    info.nShow = SW_SHOW;
    ASSERT_TRUE(ShellExecuteExA(&info));
    EXPECT_GT(info.hInstApp, 32);

    auto report = WaitForReport("meta");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->dwPid, info.dwProcessId);
    // Although the mask asks for a process handle, none is given; the started program is known
    // only by dwProcessId.
    EXPECT_EQ(info.hProcess, 0);
    report->vArgv[0] = testsupport::SelfExe();
    EXPECT_EQ(report->vArgv, ChildArgv(testsupport::SelfExe(), "meta",
                                       {"; touch pwned1", "$(touch", "pwned2)", "|", "touch", "pwned3", "`touch",
                                        "pwned4`", "&&", ">", "out", "*", "~", "%PATH%", "'x", "y'"}));
    for (const auto& entry : fs::directory_iterator(root))
        EXPECT_EQ(entry.path().filename(), "reports") << "a shell ran: " << entry.path();
}

TEST(StartProgram, WorkingFolderIsHonoured)
{
    const std::string root = testsupport::Root();
    ASSERT_TRUE(EnsureDirectory(root + "/work"));
    // This is the native place of "C:\Work Dir" used below: drive letters are folders under
    // drives.
    ASSERT_TRUE(EnsureDirectory(root + "/drives/c/Work Dir"));
    const std::string self = testsupport::SelfExe();

    // A native folder through CreateProcess.
    std::string line = "\"" + self + "\" --child ReportArgs native";
    PROCESS_INFORMATION pi{};
    STARTUPINFOA si{};
    si.cb = sizeof(si);
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = SW_SHOWNOACTIVATE;
    // The command line is handed over as a writable buffer, hence line.data() on a non-const
    // string.
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr,
                               (root + "/work").c_str(), &si, &pi));
    auto report = WaitForReport("native");
    ASSERT_TRUE(report);
    // Compared as files, since the folder the child reads back may be spelled differently from the
    // one requested.
    EXPECT_TRUE(SameFile(report->strCwd, root + "/work")) << report->strCwd;
    EXPECT_EQ(report->dwPid, pi.dwProcessId);

    // A drive folder, with a blank in its name, through ShellExecute.
    HINSTANCE result = ShellExecuteA(0, nullptr, self.c_str(), "--child ReportArgs drive", "C:\\Work Dir", SW_SHOWNORMAL);
    EXPECT_GT(result, 32);
    report = WaitForReport("drive");
    ASSERT_TRUE(report);
    EXPECT_TRUE(SameFile(report->strCwd, root + "/drives/c/Work Dir")) << report->strCwd;

    // Without a folder the program starts in the caller's current folder.
    ASSERT_GT(WinExec(("\"" + self + "\" --child ReportArgs inherit").c_str(), SW_SHOW), 31u);
    report = WaitForReport("inherit");
    ASSERT_TRUE(report);
    // Nothing in this test changes the current folder, so its value now is still the one the
    // program started with.
    EXPECT_TRUE(SameFile(report->strCwd, fs::current_path().string()));
}

TEST(StartProgram, StartedProgramIsDetachedAndInheritsNoDescriptors)
{
    // A descriptor without close-on-exec, like a lock file or a listening socket
    // that must not outlive this process.
    const std::string marker = testsupport::Root() + "/held.lock";
    testsupport::WriteFile("held.lock", "x");
    // Opened without O_CLOEXEC, so by default it would survive an exec. Its absence from the
    // report therefore shows that the start code keeps it back.
    int fd = ::open(marker.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);

    ASSERT_GT(WinExec(("\"" + testsupport::SelfExe() + "\" --child ReportArgs detached").c_str(), SW_SHOW), 31u);
    // The descriptor stays open until the report is in, so an early close cannot explain its
    // absence. It is closed before the assertion, because a failed ASSERT leaves the test at once.
    auto report = WaitForReport("detached");
    ::close(fd);
    ASSERT_TRUE(report);
    EXPECT_EQ(report->strOpenFiles.find("held.lock"), std::string::npos) << report->strOpenFiles;
    EXPECT_NE(report->dwParent, static_cast<DWORD>(::getpid())) << "the program must not be our child";
    // A different session means the program does not share this process's controlling terminal.
    EXPECT_NE(report->dwSession, static_cast<DWORD>(::getsid(0)));
}

TEST(StartProgram, ProgramNamesResolveThroughDrivesAndWithoutRegardToCase)
{
    const std::string root = testsupport::Root();
    const std::string self = testsupport::SelfExe();
    ASSERT_TRUE(EnsureDirectory(root + "/drives/c/Tools"));
    // The link has neither the extension nor the letter case used in the command line, so finding
    // it needs both rules. Linking to this binary gives a working child under another name.
    fs::create_symlink(self, root + "/drives/c/Tools/Reporter");

    // "c:\TOOLS\REPORTER.EXE" finds drives/c/Tools/Reporter.
    ASSERT_GT(WinExec("c:\\TOOLS\\REPORTER.EXE --child ReportArgs drivepath", SW_SHOW), 31u);
    auto report = WaitForReport("drivepath");
    ASSERT_TRUE(report);
    // An exact comparison: argv[0] must be the native path in its real spelling, with the link's
    // own name and not its target.
    EXPECT_EQ(report->vArgv[0], root + "/drives/c/Tools/Reporter");

    // A native folder joined with a backslash, as "%s\Name.exe" builds it.
    const std::string joined = fs::path(self).parent_path().string() + "\\" + fs::path(self).filename().string() + ".exe";
    ASSERT_GT(WinExec(("\"" + joined + "\" --child ReportArgs joined").c_str(), SW_SHOW), 31u);
    report = WaitForReport("joined");
    ASSERT_TRUE(report);
    // Compared as a file, because only the program that was found matters here, not how the joined
    // path was rewritten.
    EXPECT_TRUE(SameFile(report->vArgv[0], self));

    // A bare name not beside the caller is looked for in the current folder.
    ASSERT_TRUE(EnsureDirectory(root + "/setup"));
    fs::create_symlink(self, root + "/setup/Setup");
    {
        // The folder is restored as soon as the call returns, before the report is awaited. The
        // lookup must therefore use the folder that was current during the call.
        CScopedCwd cwd(root + "/setup");
        HINSTANCE result = ShellExecuteA(0, "open", "setup.exe", "--child ReportArgs cwdname", nullptr, SW_SHOWNORMAL);
        EXPECT_GT(result, 32);
    }
    report = WaitForReport("cwdname");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->vArgv[0], root + "/setup/Setup");

    // An application name with a command line whose first item is only a label.
    std::string line = "label --child ReportArgs appname \"x y\"";
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA("C:\\tools\\reporter", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &pi));
    report = WaitForReport("appname");
    ASSERT_TRUE(report);
    // The application name decides both the program and argv[0], so "label" appears nowhere in the
    // child's arguments. The name is given without .exe and in other case, and still resolves.
    EXPECT_EQ(report->vArgv, ChildArgv(root + "/drives/c/Tools/Reporter", "appname", {"x y"}));
    EXPECT_EQ(pi.dwProcessId, report->dwPid);
    // Callers get no handles even on success and have to work with dwProcessId.
    EXPECT_EQ(pi.hProcess, 0);
    EXPECT_EQ(pi.hThread, 0);
}

TEST(CreateProcess, EnvironmentBlockReplacesTheCallersEnvironment)
{
    const std::string root = testsupport::Root();
    // The block is a run of NAME=value entries, each ended by a NUL, with one more NUL to close
    // the list. It replaces the whole environment, so OSTREL_ROOT has to be in it: without the
    // root the child exits before writing its report.
    std::string block = "OSTREL_ROOT=" + root;
    block += '\0';
    block += "OSTREL_TEST_MARK=blue";
    block += '\0';
    block += '\0';
    std::string line = "\"" + testsupport::SelfExe() + "\" --child ReportArgs env";
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, block.data(), nullptr, nullptr, &pi));
    auto report = WaitForReport("env");
    ASSERT_TRUE(report);
    EXPECT_EQ(report->strMark, "blue");

    // Without a block the caller's environment is passed on.
    testsupport::ScopedEnv mark("OSTREL_TEST_MARK", "green");
    // A new tag is needed, because the report of "env" already exists and would be returned at
    // once.
    line = "\"" + testsupport::SelfExe() + "\" --child ReportArgs env2";
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
    report = WaitForReport("env2");
    ASSERT_TRUE(report);
    // Only this process's environment holds "green", so the value must have been passed on by the
    // second call.
    EXPECT_EQ(report->strMark, "green");
}

TEST(StartProgram, FailuresDistinguishMissingFileFromMissingFolder)
{
    const std::string root = testsupport::Root();
    ASSERT_TRUE(EnsureDirectory(root + "/drives/c/Tools"));
    testsupport::WriteFile("drives/c/Tools/readme.txt", "not a program");
    testsupport::WriteFile("drives/c/Tools/garbage.exe", "neither ELF nor script");
    // With execute permission the start gets past the access check and fails on the content
    // instead. readme.txt is given no such permission and so ends in ERROR_ACCESS_DENIED.
    fs::permissions(root + "/drives/c/Tools/garbage.exe", fs::perms::owner_all);

    struct Case {
        const char* program;
        DWORD error;       // CreateProcess and ShellExecuteEx's last error
        UINT winExec;      // WinExec's result
        INT_PTR instApp;   // ShellExecute's result
    };
    // A missing last part gives "file not found", and a missing folder or drive before it gives
    // "path not found". A folder named as the program, C:\Tools, counts as a missing file. For
    // garbage.exe the codes differ: CreateProcess reports ERROR_BAD_EXE_FORMAT, the older calls
    // ERROR_BAD_FORMAT.
    const Case cases[] = {
        {"NoSuchProgram.exe", ERROR_FILE_NOT_FOUND, 2, SE_ERR_FNF},
        {"C:\\Tools\\Missing.exe", ERROR_FILE_NOT_FOUND, 2, SE_ERR_FNF},
        {"C:\\NoFolder\\Prog.exe", ERROR_PATH_NOT_FOUND, 3, SE_ERR_PNF},
        {"Q:\\Prog.exe", ERROR_PATH_NOT_FOUND, 3, SE_ERR_PNF},
        {"nofolder\\Prog.exe", ERROR_PATH_NOT_FOUND, 3, SE_ERR_PNF},
        {"/ostrel-no-such-folder/prog", ERROR_PATH_NOT_FOUND, 3, SE_ERR_PNF},
        {"C:\\Tools", ERROR_FILE_NOT_FOUND, 2, SE_ERR_FNF},
        {"C:\\Tools\\readme.txt", ERROR_ACCESS_DENIED, 5, SE_ERR_ACCESSDENIED},
        {"C:\\Tools\\garbage.exe", ERROR_BAD_EXE_FORMAT, ERROR_BAD_FORMAT, ERROR_BAD_FORMAT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        std::string line = std::string("\"") + c.program + "\" /a";
        EXPECT_EQ(WinExec(line.c_str(), SW_SHOW), c.winExec);

        // Cleared before each call, so a code left by the previous one cannot satisfy the check.
        SetLastError(0);
        PROCESS_INFORMATION pi{};
        EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(pi.dwProcessId, 0u);

        SHELLEXECUTEINFOA info{};
        info.cbSize = sizeof(info);
        info.lpFile = c.program;
        info.lpParameters = "/a";
        SetLastError(0);
        EXPECT_FALSE(ShellExecuteExA(&info));
        EXPECT_EQ(info.hInstApp, c.instApp);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(ShellExecuteA(0, "open", c.program, "/a", nullptr, SW_SHOW), c.instApp);
    }
}

TEST(StartProgram, RefusesWhatItCannotDo)
{
    const std::string self = testsupport::SelfExe();

    // A working folder that does not exist.
    std::string line = "\"" + self + "\" --child ReportArgs never";
    SetLastError(0);
    EXPECT_FALSE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, "C:\\Gone", nullptr, nullptr));
    // The same missing folder has two names: ERROR_DIRECTORY from CreateProcess, SE_ERR_PNF from
    // ShellExecute. It is reported differently from a missing program, which would give "file not
    // found".
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
    EXPECT_EQ(ShellExecuteA(0, "open", self.c_str(), "--child ReportArgs never", "/ostrel-gone", SW_SHOW), SE_ERR_PNF);

    // Verbs other than opening a program.
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof(info);
    info.lpVerb = "print";
    info.lpFile = self.c_str();
    SetLastError(0);
    EXPECT_FALSE(ShellExecuteExA(&info));
    EXPECT_EQ(info.hInstApp, SE_ERR_NOASSOC);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_ASSOCIATION));

    // Nothing to start.
    EXPECT_EQ(WinExec(nullptr, SW_SHOW), 2u);
    // A line of blanks splits into no items at all, so it is treated like a null line.
    EXPECT_EQ(WinExec("   ", SW_SHOW), 2u);
    SetLastError(0);
    EXPECT_FALSE(CreateProcessA(nullptr, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(ShellExecuteExA(nullptr));

    // Both requests with the tag "never" were refused, so no child may have reported under it.
    EXPECT_FALSE(fs::exists(testsupport::Root() + "/reports/never"));
}

// Quoting is the inverse of splitting: any argument comes back whole.
TEST(QuoteArgument, RoundTripThroughSplitCommandLine)
{
    const std::vector<std::string> arguments{
        "plain", "", "two words", "tab\there", "a\"quote", "\"", "\\", "ends\\", "ends\\\\",
        "path\\with\\slashes", "\\\"", "x \\\" y", "/a10.0.0.1 /pwned", "\"\"", "trail \\\\"};
    // The leading "prog " matters: the first item follows the program name rules, where
    // backslashes before a quote stay as they are. Only items after it undergo the argument rules
    // that quoting has to invert.
    const std::vector<std::string> back = win::SplitCommandLine("prog " + win::JoinArguments(arguments));
    // Must stop the test on a mismatch, as the loop below indexes back by the number of arguments.
    ASSERT_EQ(back.size(), arguments.size() + 1);
    EXPECT_EQ(back[0], "prog");
    for (std::size_t i = 0; i < arguments.size(); ++i)
        EXPECT_EQ(back[i + 1], arguments[i]) << i;
    // Quotes are added only where needed. A blank forces them, and then trailing backslashes must
    // be doubled: the item ending in a blank and two backslashes needs four before the closing
    // quote to come back as two.
    EXPECT_EQ(win::QuoteArgument("plain"), "plain");
    EXPECT_EQ(win::QuoteArgument("a b"), "\"a b\"");
}
