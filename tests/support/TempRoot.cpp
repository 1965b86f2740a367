/*
 * Gives each test a data root of its own and lets a test change the process around it for a while.
 * A Google Test listener creates the folder and publishes its path in OSTREL_ROOT; Root() reads
 * that variable again on each call, and the file helpers resolve relative paths against it, so
 * they belong inside a running test. The scoped classes change process-wide state (environment,
 * file-size limit, handling of a signal) in the constructor and put it back in the destructor, so
 * nested objects must end in reverse order.
 */
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

class TempRootListener : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override
    {
        fs::path base = fs::temp_directory_path();
        std::string pattern = (base / "ostrel-test-XXXXXX").string();
        // mkdtemp replaces the six X characters in the buffer itself, so the pattern must be a
        // writable string, and the returned pointer points into it.
        char* made = ::mkdtemp(pattern.data());
        if (!made) {
            std::fprintf(stderr, "cannot create a temporary data root\n");
            std::abort();
        }
        m_strRoot = made;
        ::setenv("OSTREL_ROOT", m_strRoot.c_str(), 1);
        std::error_code ec;
        m_cwd = fs::current_path(ec);
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        std::error_code ec;
        // A test that made its root the current folder must not leave the
        // next one standing in a folder that is about to go.
        if (!m_cwd.empty())
            fs::current_path(m_cwd, ec);
        fs::remove_all(m_strRoot, ec);
        ::unsetenv("OSTREL_ROOT");
        m_strRoot.clear();
    }

private:
    std::string m_strRoot;
    fs::path m_cwd;
};

} // namespace

void InstallTempRootListener()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new TempRootListener);
}

std::string Root()
{
    const char* root = std::getenv("OSTREL_ROOT");
    return root ? root : std::string();
}

void WriteFile(const std::string& relativePath, const std::string& bytes)
{
    fs::path path = fs::path(Root()) / relativePath;
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& relativePath)
{
    std::ifstream in(fs::path(Root()) / relativePath, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_strName(name)
{
    const char* old = std::getenv(name);
    m_bHadOld = old != nullptr;
    if (old)
        m_strOld = old;
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (m_bHadOld)
        ::setenv(m_strName.c_str(), m_strOld.c_str(), 1);
    else
        ::unsetenv(m_strName.c_str());
}

ScopedFileSizeLimit::ScopedFileSizeLimit(unsigned long long bytes)
{
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return;
    m_nOldCur = limit.rlim_cur;
    // Ignored before the limit is lowered, because the default action of SIGXFSZ ends the process.
    m_pOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit changes. The hard limit stays, so the destructor may raise the soft one
    // again without privileges.
    limit.rlim_cur = bytes;
    m_bSet = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    struct rlimit limit {};
    if (m_bSet && ::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
        limit.rlim_cur = m_nOldCur;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::signal(SIGXFSZ, m_pOldHandler ? m_pOldHandler : SIG_DFL);
}

ScopedFullDisk::ScopedFullDisk(unsigned long long room)
{
    struct statvfs disk {};
    // f_bavail counts blocks of f_frsize bytes: 200 free blocks of 4096 bytes give 819200, below
    // 1048576, so the disk itself is used; 256 such blocks give exactly 1048576 and the limit is
    // set instead.
    if (::statvfs(Root().c_str(), &disk) == 0 &&
        static_cast<unsigned long long>(disk.f_bavail) * disk.f_frsize < 1024ull * 1024ull) {
        m_bReal = true;
        return;
    }
    m_pLimit = std::make_unique<ScopedFileSizeLimit>(room);
}

ScopedFullDisk::~ScopedFullDisk() = default;

} // namespace testsupport
