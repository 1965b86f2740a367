/*
 * Starts other programs the Windows way on a POSIX system: a command line or file name comes in,
 * and a detached process comes out. The entry points at the end differ in how they take their
 * input apart and report results; all of them pass through StartProgram, which resolves the name
 * to a native path, checks the working folder and hands over to StartDetached. That forks twice
 * and learns the outcome through a pipe, since a failed exec shows only in the child. Errors
 * travel as Windows codes with 0 for success, and each entry point turns them into its own return
 * convention. The splitting and quoting functions follow one set of backslash and quote rules, so
 * quoted arguments survive being split again.
 */
#include "Process.h"

#include "Paths.h"
#include "System.h"
#include "internal/Ascii.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace win {

namespace {

bool IsBlank(char c)
{
    // Only space and tab part items; a line break stays inside its argument.
    return c == ' ' || c == '\t';
}

// The C runtime's rules for every item after the program name.
void SplitArguments(std::string_view text, std::vector<std::string>& out)
{
    size_t i = 0;
    const size_t n = text.size();
    for (;;) {
        while (i < n && IsBlank(text[i]))
            ++i;
        if (i >= n)
            return;
        std::string arg;
        bool bInQuotes = false;
        while (i < n) {
            // Backslashes are counted first because their meaning depends on what follows. Before
            // a quote each pair gives one backslash and an odd one left over makes the quote
            // literal; elsewhere they all stay. So \\\" gives \" while C:\a\b is unchanged.
            size_t backslashes = 0;
            while (i < n && text[i] == '\\') {
                ++backslashes;
                ++i;
            }
            if (i < n && text[i] == '"') {
                arg.append(backslashes / 2, '\\');
                if (backslashes % 2 == 1) {
                    // Inside quotes a doubled quote gives one literal quote and the quoted part
                    // goes on: "a""b c" is the single argument a"b c.
                    arg += '"';
                } else if (bInQuotes && i + 1 < n && text[i + 1] == '"') {
                    arg += '"';
                    ++i;
                } else {
                    bInQuotes = !bInQuotes;
                }
                ++i;
                continue;
            }
            arg.append(backslashes, '\\');
            // A blank ends the argument only outside quotes, so an unclosed quote takes everything
            // up to the end of the text. The argument is stored even when empty, which is how ""
            // passes an empty one.
            if (i >= n || (!bInQuotes && IsBlank(text[i])))
                break;
            arg += text[i++];
        }
        out.push_back(std::move(arg));
    }
}

std::string Join(const std::string& folder, const std::string& name)
{
    // An empty folder gives the bare name, and a folder ending in a slash gets no second one, so
    // the base "/" yields "/usr" and not "//usr".
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + '/' + name;
}

bool IsDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsNonDirectory(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The entry of `folder` called `name`: the exact spelling when it exists,
// else the first spelling (in byte order) that differs only in case.
template <typename Accept>
bool FindEntry(const std::string& folder, const std::string& name, Accept accept, std::string& found)
{
    if (name == "." || name == "..") {
        found = Join(folder, name);
        return IsDirectory(found) && accept(found);
    }
    std::string exact = Join(folder, name);
    // The accept test decides as well as the spelling: when a file is wanted and "Tools" is a
    // folder, the search goes on and can still find a file "tools".
    if (accept(exact)) {
        found = exact;
        return true;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir)
        return false;
    std::vector<std::string> matches;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (internal::EqualNoCase(entry->d_name, name))
            matches.emplace_back(entry->d_name);
    }
    // The order of readdir is not defined; sorting makes the same name resolve to the same entry
    // each time.
    std::sort(matches.begin(), matches.end());
    for (const std::string& match : matches) {
        std::string candidate = Join(folder, match);
        if (accept(candidate)) {
            found = candidate;
            return true;
        }
    }
    return false;
}

// Maps "X:\rest" onto the data root's drives/<x>/rest.
bool HasDrive(const std::string& path)
{
    return path.size() >= 2 && path[1] == ':' &&
           ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
}

std::string CurrentFolder()
{
    std::vector<char> buf(4096);
    for (;;) {
        if (::getcwd(buf.data(), buf.size()))
            return buf.data();
        // ERANGE means the buffer is too small, so it doubles from 4096 bytes and gives up after a
        // try with 2 MiB. Any other error gives an empty string, which the caller takes as no
        // current folder.
        if (errno != ERANGE || buf.size() > (1u << 20))
            return {};
        buf.resize(buf.size() * 2);
    }
}

// Resolves `components` below `base`: 0 and the native path, or the error.
DWORD ResolveBelow(const std::string& base, const std::vector<std::string>& components, std::string& program)
{
    if (!IsDirectory(base))
        return ERROR_PATH_NOT_FOUND;  // a drive without a folder behind it
    std::string folder = base;
    // All components but the last must be folders, and each is looked up in the spelling found for
    // the one before. The list must not be empty, since the last one is read below; ResolveProgram
    // checks that.
    for (size_t i = 0; i + 1 < components.size(); ++i) {
        std::string next;
        if (!FindEntry(folder, components[i], IsDirectory, next))
            return ERROR_PATH_NOT_FOUND;
        folder = next;
    }
    const std::string& name = components.back();
    if (FindEntry(folder, name, IsNonDirectory, program))
        return 0;
    // A native program usually has no extension, so a name that is not found is tried again
    // without it: "Player.EXE" falls back to "Player". The length check keeps a bare ".exe" from
    // becoming an empty name.
    if (internal::EndsWithNoCase(name, ".exe") && name.size() > 4 &&
        FindEntry(folder, name.substr(0, name.size() - 4), IsNonDirectory, program))
        return 0;
    return ERROR_FILE_NOT_FOUND;
}

DWORD ResolveProgram(const std::string& name, std::string& program)
{
    if (name.empty())
        return ERROR_FILE_NOT_FOUND;

    std::vector<std::string> bases;
    std::string rest;
    if (HasDrive(name)) {
        bases.push_back(DriveRoot(name[0]));
        rest = name.substr(2);
    } else if (name[0] == '/' || name[0] == '\\') {
        bases.emplace_back("/");
        rest = name;
    } else {
        // A name without drive or leading separator is tried in the running program's folder
        // first, then in the current one, unless both are the same. This also holds for names with
        // folders in them, such as "tools\a.exe".
        bases.push_back(ModuleDirectory());
        std::string current = CurrentFolder();
        if (!current.empty() && current != bases.front())
            bases.push_back(current);
        rest = name;
    }

    std::vector<std::string> components;
    size_t start = 0;
    // The loop runs one step past the end so that the last component is stored too. Doubled
    // separators leave no empty component: "\a\\b" gives a and b.
    for (size_t i = 0; i <= rest.size(); ++i) {
        if (i == rest.size() || rest[i] == '/' || rest[i] == '\\') {
            if (i > start)
                components.push_back(rest.substr(start, i - start));
            start = i + 1;
        }
    }
    // "C:\" or "tools\" names a folder, not a program.
    if (components.empty() || rest.back() == '/' || rest.back() == '\\')
        return ERROR_FILE_NOT_FOUND;

    // "File not found" outranks "path not found": it is reported as soon as one base had the
    // folder but not the program, whichever base was tried last.
    DWORD error = ERROR_PATH_NOT_FOUND;
    for (const std::string& base : bases) {
        DWORD result = ResolveBelow(base, components, program);
        if (result == 0)
            return 0;
        if (result == ERROR_FILE_NOT_FOUND)
            error = ERROR_FILE_NOT_FOUND;
    }
    return error;
}

DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
        return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case ETXTBSY:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case ENOEXEC:
    case ELIBBAD:
        return ERROR_BAD_EXE_FORMAT;
    case ENOMEM:
    case EAGAIN:
    case EMFILE:
    case ENFILE:
        return ERROR_NOT_ENOUGH_MEMORY;
    case E2BIG:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_ACCESS_DENIED;
    }
}

// What the start reports through its pipe.
struct tagSTARTREPORT {
    std::int32_t nKind;
    // The process id for START_PID, an errno value for the other kinds.
    std::int32_t nValue;
};
constexpr std::int32_t START_PID = 1;      // the program's process id
constexpr std::int32_t START_ERRNO = 2;    // fork or exec failed with this errno
constexpr std::int32_t START_NOFOLDER = 3; // the working folder could not be entered

void Report(int fd, std::int32_t kind, std::int32_t value)
{
    // A report is 8 bytes, well below the size up to which pipe writes are atomic, so reports from
    // the two child processes cannot mix. A failed write is ignored because the child has no other
    // way to tell anyone.
    tagSTARTREPORT report{kind, value};
    ssize_t ignored = ::write(fd, &report, sizeof(report));
    (void)ignored;
}

// Moves a descriptor above the standard three so the child's stdio stays its own.
int AboveStdio(int fd)
{
    if (fd > 2)
        return fd;
    // The original is closed whether or not the copy succeeded, so the caller owns only the
    // returned descriptor, or nothing when it is -1. The copy keeps close-on-exec, which the end
    // of the pipe depends on.
    int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

// Starts the resolved program detached: a first child starts a new session
// and forks the program, then ends at once, so the program is never our
// child and leaves no zombie behind. Between fork and exec only
// async-signal-safe calls run; everything they need is prepared before.
// Every descriptor beyond stdio is closed in the program, because an
// inherited lock or socket would keep our mutexes and windows alive.
DWORD StartDetached(const std::string& program, const std::vector<std::string>& argv,
                    const std::string& directory, const std::vector<std::string>* environment,
                    DWORD& processId)
{
    // These arrays point into the caller's strings, which must stay unchanged until the fork.
    // Building them here keeps memory allocation out of the children.
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    if (environment) {
        for (const std::string& entry : *environment)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
    }
    // No environment given means ours is inherited; a given but empty one starts the program with
    // no variables at all.
    char** const childEnv = environment ? envp.data() : environ;
    const char* const path = program.c_str();
    const char* const folder = directory.empty() ? nullptr : directory.c_str();

    struct rlimit limit {};
    // Upper bound for closing descriptors one by one, used only when close_range fails. It is the
    // soft limit, capped at 1048576, or 65536 when there is no usable limit.
    unsigned int maxFd = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        maxFd = static_cast<unsigned int>(std::min<rlim_t>(limit.rlim_cur, 1u << 20));

    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return ERROR_NOT_ENOUGH_MEMORY;
    int readFd = AboveStdio(fds[0]);
    int writeFd = AboveStdio(fds[1]);
    if (readFd < 0 || writeFd < 0) {
        if (readFd >= 0)
            ::close(readFd);
        if (writeFd >= 0)
            ::close(writeFd);
        return ERROR_NOT_ENOUGH_MEMORY;
    }

    // Signals stay blocked across the fork so that none of our handlers can run in a child. The
    // program's mask is cleared only after its handlers have been reset.
    sigset_t all, old;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &old);

    // _Fork skips the pthread_atfork handlers, which plain fork would run and which need not be
    // async-signal-safe.
    pid_t first = ::_Fork();
    if (first == 0) {
        ::setsid();
        pid_t second = ::_Fork();
        if (second < 0) {
            Report(writeFd, START_ERRNO, errno);
            ::_exit(1);
        }
        if (second > 0) {
            // Sent as soon as the second fork succeeds, so it does not yet mean that the program
            // runs. It may reach the pipe before or after an error from the second child.
            Report(writeFd, START_PID, second);
            ::_exit(0);
        }
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        // exec resets caught signals by itself but keeps ignored ones ignored, so all are set to
        // default here. SIGKILL and SIGSTOP cannot be changed.
        for (int sig = 1; sig < NSIG; ++sig) {
            if (sig != SIGKILL && sig != SIGSTOP)
                ::sigaction(sig, &dfl, nullptr);
        }
        // Done in the child, so our own current directory never moves.
        if (folder && ::chdir(folder) != 0) {
            Report(writeFd, START_NOFOLDER, errno);
            ::_exit(127);
        }
        // Closes all from 3 up except the pipe, which must stay open to report a failed exec and
        // closes by itself when exec succeeds. With writeFd 7 that is 3 to 6 here and 8 upward
        // below; with writeFd 3 there is nothing before it.
        if (writeFd > 3) {
            if (::close_range(3, static_cast<unsigned int>(writeFd) - 1, 0) != 0) {
                for (int fd = 3; fd < writeFd; ++fd)
                    ::close(fd);
            }
        }
        if (::close_range(static_cast<unsigned int>(writeFd) + 1, ~0u, 0) != 0) {
            for (unsigned int fd = static_cast<unsigned int>(writeFd) + 1; fd < maxFd; ++fd)
                ::close(static_cast<int>(fd));
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::execve(path, args.data(), childEnv);
        Report(writeFd, START_ERRNO, errno);
        ::_exit(127);
    }
    // Saved at once, because the calls that follow may overwrite errno.
    int forkError = errno;
    // The parent gets its old mask back, then drops its own write end; while that stayed open, the
    // read loop below would never see the end of the pipe.
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    ::close(writeFd);
    if (first < 0) {
        ::close(readFd);
        return ErrorFromErrno(forkError);
    }

    // The pipe ends when the program has exec'd (close on exec) or failed.
    pid_t started = 0;
    int startErrno = 0;
    bool bNoFolder = false;
    tagSTARTREPORT report{};
    size_t have = 0;
    for (;;) {
        ssize_t n = ::read(readFd, reinterpret_cast<char*>(&report) + have, sizeof(report) - have);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // A read may return part of a report, so bytes are gathered until all 8 are there. The
        // loop then goes on to the end of the pipe instead of stopping at the process id, since an
        // error may still follow.
        have += static_cast<size_t>(n);
        if (have < sizeof(report))
            continue;
        have = 0;
        if (report.nKind == START_PID)
            started = report.nValue;
        else if (report.nKind == START_ERRNO && startErrno == 0)
            startErrno = report.nValue;
        else if (report.nKind == START_NOFOLDER)
            bNoFolder = true;
    }
    ::close(readFd);
    int status = 0;
    // Reaps the first child, which exits right after its fork. The program itself is adopted by
    // another process and is not waited for.
    while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }

    // Errors are checked before the process id, because a program whose chdir or exec failed has
    // usually had its id reported as well.
    if (bNoFolder)
        return ERROR_DIRECTORY;
    if (startErrno != 0)
        return ErrorFromErrno(startErrno);
    // No report at all means the children ended before they could send one.
    if (started <= 0)
        return ERROR_NOT_ENOUGH_MEMORY;
    processId = static_cast<DWORD>(started);
    return 0;
}

// The one way every entry point starts a program.
DWORD StartProgram(const std::string& name, const std::vector<std::string>& arguments, const char* directory,
                   const std::vector<std::string>* environment, DWORD& processId)
{
    std::string program;
    if (DWORD error = ResolveProgram(name, program))
        return error;
    // Catches a file without execute permission before anything is forked.
    if (::access(program.c_str(), X_OK) != 0)
        return ERROR_ACCESS_DENIED;

    std::string folder;
    // Null or empty leaves the folder unset, and the program inherits our current directory.
    if (directory && *directory) {
        folder = NativePath(directory);
        if (!IsDirectory(folder))
            return ERROR_DIRECTORY;
    }

    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 1);
    // The program sees its resolved native path as argv[0], not the name the caller wrote.
    argv.push_back(program);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return StartDetached(program, argv, folder, environment, processId);
}

// Result codes at or below 32, shared by WinExec and ShellExecute.
INT_PTR SmallResult(DWORD error)
{
    // Errors without a code of their own, such as lack of memory, become 0, which still counts as
    // failure because success is above 32.
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
        return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED:
        return SE_ERR_ACCESSDENIED;
    case ERROR_BAD_EXE_FORMAT:
        return ERROR_BAD_FORMAT;
    case ERROR_NO_ASSOCIATION:
        return SE_ERR_NOASSOC;
    default:
        return 0;
    }
}

} // namespace

std::vector<std::string> SplitCommandLine(const std::string& commandLine)
{
    std::vector<std::string> out;
    std::string_view text(commandLine);
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i >= text.size())
        return out;

    // The program name has simpler rules than the arguments: quotes only switch blanks on and off,
    // and backslashes are plain characters, as paths need. "C:\My Tools\a.exe" "b c" gives C:\My
    // Tools\a.exe and b c. A blank line gives an empty list, while "" gives one empty name.
    std::string program;
    bool bInQuotes = false;
    for (; i < text.size(); ++i) {
        char c = text[i];
        if (c == '"') {
            bInQuotes = !bInQuotes;
            continue;
        }
        if (!bInQuotes && IsBlank(c))
            break;
        program += c;
    }
    out.push_back(std::move(program));
    if (i < text.size())
        SplitArguments(text.substr(i), out);
    return out;
}

std::string QuoteArgument(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos)
        return argument;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            // Each backslash before a quote is doubled and one more escapes the quote itself, so
            // a\"b becomes "a\\\"b".
            out.append(backslashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(backslashes, '\\');
            out += c;
        }
        backslashes = 0;
    }
    // Backslashes before the closing quote are doubled so it still closes.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

std::string JoinArguments(const std::vector<std::string>& arguments)
{
    std::string out;
    for (const std::string& a : arguments) {
        // An empty result can only mean the first argument, because QuoteArgument returns at least
        // two quotes even for an empty one.
        if (!out.empty())
            out += ' ';
        out += QuoteArgument(a);
    }
    return out;
}

UINT WinExec(LPCSTR cmdLine, UINT)
{
    // Null is treated like an empty command line and ends as "file not found".
    std::vector<std::string> items = SplitCommandLine(cmdLine ? cmdLine : "");
    if (items.empty())
        return ERROR_FILE_NOT_FOUND;
    std::vector<std::string> arguments(items.begin() + 1, items.end());
    DWORD processId = 0;
    DWORD error = StartProgram(items.front(), arguments, nullptr, nullptr, processId);
    // Any value above 32 tells the caller that the start succeeded.
    if (error == 0)
        return 33;
    return static_cast<UINT>(SmallResult(error));
}

BOOL ShellExecuteExA(SHELLEXECUTEINFOA* info)
{
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Cleared first so that a failed call leaves no process id from earlier use of the structure.
    info->hProcess = 0;
    info->dwProcessId = 0;

    DWORD error = 0;
    // A missing or empty verb counts as "open", in any case of letters; other verbs are refused
    // before the file is looked up.
    if (info->lpVerb && *info->lpVerb && !internal::EqualNoCase(info->lpVerb, "open")) {
        error = ERROR_NO_ASSOCIATION;
    } else {
        std::vector<std::string> arguments;
        // The parameters hold no program name, so the argument rules apply from the first item on.
        // The file is taken whole, so blanks in its path need no quotes.
        if (info->lpParameters)
            SplitArguments(info->lpParameters, arguments);
        DWORD processId = 0;
        error = StartProgram(info->lpFile ? info->lpFile : "", arguments, info->lpDirectory, nullptr, processId);
        if (error == 0)
            info->dwProcessId = processId;
    }
    if (error != 0) {
        info->hInstApp = SmallResult(error);
        SetLastError(error);
        return FALSE;
    }
    info->hInstApp = 42;
    return TRUE;
}

HINSTANCE ShellExecuteA(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT show)
{
    SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof(info);
    info.hwnd = hwnd;
    info.lpVerb = verb;
    info.lpFile = file;
    info.lpParameters = parameters;
    info.lpDirectory = directory;
    info.nShow = show;
    // The result is not checked because hInstApp is set on success and on failure alike.
    ShellExecuteExA(&info);
    return info.hInstApp;
}

BOOL CreateProcessA(LPCSTR applicationName, LPSTR commandLine, LPVOID, LPVOID, BOOL, DWORD, LPVOID environment,
                    LPCSTR currentDirectory, STARTUPINFOA*, PROCESS_INFORMATION* processInformation)
{
    if (processInformation)
        *processInformation = PROCESS_INFORMATION{};

    std::vector<std::string> items = SplitCommandLine(commandLine ? commandLine : "");
    std::string name;
    if (applicationName) {
        name = applicationName;
        // With an application name given, the first item of the command line only stands for the
        // program name, so it is dropped and the rest become the arguments.
        if (!items.empty())
            items.erase(items.begin());
    } else if (!items.empty()) {
        name = items.front();
        items.erase(items.begin());
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    std::vector<std::string> block;
    if (environment) {
        // The block is a run of NUL-terminated strings closed by an empty one: A=1, NUL, B=2, NUL,
        // NUL gives two entries.
        for (const char* entry = static_cast<const char*>(environment); *entry; entry += std::strlen(entry) + 1)
            block.emplace_back(entry);
    }

    DWORD processId = 0;
    // The block is passed on whenever the caller gave one, even without entries, so that an empty
    // environment is not mistaken for an inherited one.
    DWORD error = StartProgram(name, items, currentDirectory, environment ? &block : nullptr, processId);
    if (error != 0) {
        SetLastError(error);
        return FALSE;
    }
    if (processInformation) {
        processInformation->dwProcessId = processId;
        // On Linux the main thread's id equals the process id. The handles keep the zero set at
        // the start.
        processInformation->dwThreadId = processId;
    }
    return TRUE;
}

} // namespace win
