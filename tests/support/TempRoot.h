#pragma once

#include <memory>
#include <string>

namespace testsupport {

// Every test runs with OSTREL_ROOT pointing at a fresh folder of its own,
// created before the test starts and removed after it ends.
void InstallTempRootListener();

// The current test's data root (the value of OSTREL_ROOT).
std::string Root();

// Writes bytes to a file below the current root, creating folders as needed.
void WriteFile(const std::string& relativePath, const std::string& bytes);

// Reads a whole file below the current root; empty when it does not exist.
std::string ReadFile(const std::string& relativePath);

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_strName;
    std::string m_strOld;
    bool m_bHadOld;
};

// For the object's lifetime no file this process writes grows past `bytes`,
// as on a full disk (root included): writes fail with EFBIG, the signal
// that would end the process is ignored. Both are restored at the end.
class ScopedFileSizeLimit {
public:
    explicit ScopedFileSizeLimit(unsigned long long bytes);
    ~ScopedFileSizeLimit();
    ScopedFileSizeLimit(const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator=(const ScopedFileSizeLimit&) = delete;
    bool IsSet() const { return m_bSet; }

private:
    unsigned long long m_nOldCur = 0;
    void (*m_pOldHandler)(int) = nullptr;
    bool m_bSet = false;
};

// A disk too full for the saves of a test. When the data root already lies
// on a small file system with less than 1 MB free (the tests run with TMPDIR
// on such a mount), that disk is the real one and nothing is changed;
// otherwise a file-size limit of `room` bytes stands in for it.
class ScopedFullDisk {
public:
    explicit ScopedFullDisk(unsigned long long room);
    ~ScopedFullDisk();
    ScopedFullDisk(const ScopedFullDisk&) = delete;
    ScopedFullDisk& operator=(const ScopedFullDisk&) = delete;
    bool IsSet() const { return m_bReal || (m_pLimit && m_pLimit->IsSet()); }
    bool IsRealDisk() const { return m_bReal; }

private:
    bool m_bReal = false;
    std::unique_ptr<ScopedFileSizeLimit> m_pLimit;
};

} // namespace testsupport
