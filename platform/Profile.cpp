#include "Profile.h"
#include "ReportOnce.h"

#include "Paths.h"
#include "System.h"
#include "internal/AtomicFile.h"
#include "internal/ProfileCache.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace win {

using internal::CIniFile;
using internal::CProfileCache;

namespace {

bool HasFolder(std::string_view name)
{
    if (name.find_first_of("\\/") != std::string_view::npos)
        return true;
    return name.size() >= 2 && name[1] == ':';
}

// The native path of a profile file; empty for no name.
std::string ProfilePath(LPCSTR fileName, bool forWriting)
{
    if (!fileName || !*fileName)
        return {};
    // Windows' own folder always exists, whichever way a writer names it.
    if (forWriting)
        GetWindowsDirectoryA(nullptr, 0);
    std::string name = fileName;
    if (HasFolder(name))
        return NativePath(name);
    return NativePath("C:\\WINDOWS\\" + name);
}

// The batch open on this thread, if any.
thread_local CProfileWriteBatch::tagSTATE* t_pBatch = nullptr;

} // namespace

struct CProfileWriteBatch::tagSTATE {
    std::string strPath;                          // native path of the file
    std::unique_ptr<internal::CFileLock> pLock;   // held for the batch's life
    std::shared_ptr<const CIniFile> pFile;        // content with the values applied so far
    std::vector<CIniFile::tagVALUE> values;       // values not yet applied
    bool bDirty = false;                          // pFile differs from the file on disk

    // The content with every value so far.
    const std::shared_ptr<const CIniFile>& Current()
    {
        if (!values.empty()) {
            bool changed = false;
            std::string bytes = pFile->WithValues(values, changed);
            values.clear();
            if (changed) {
                pFile = std::make_shared<const CIniFile>(std::move(bytes));
                bDirty = true;
            }
        }
        return pFile;
    }
};

namespace {

CProfileWriteBatch::tagSTATE* BatchFor(const std::string& path)
{
    return (t_pBatch && t_pBatch->strPath == path) ? t_pBatch : nullptr;
}

std::shared_ptr<const CIniFile> Load(LPCSTR fileName)
{
    std::string path = ProfilePath(fileName, false);
    if (path.empty())
        return nullptr;
    if (CProfileWriteBatch::tagSTATE* batch = BatchFor(path))
        return batch->Current();
    int error = 0;
    return CProfileCache::Instance().Get(path, error);
}

std::string_view StripQuotes(std::string_view value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

std::string_view TrimDefault(LPCSTR defaultValue)
{
    std::string_view text = defaultValue ? defaultValue : "";
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// A NUL-separated list ending in a second NUL, cut as Windows cuts it.
DWORD CopyList(const std::vector<std::string_view>& names, LPSTR out, DWORD size)
{
    std::string list;
    for (std::string_view name : names) {
        list.append(name);
        list += '\0';
    }
    if (list.size() + 1 <= size) {
        std::memcpy(out, list.data(), list.size());
        out[list.size()] = '\0';
        if (list.empty() && size >= 2)
            out[1] = '\0';
        return static_cast<DWORD>(list.size());
    }
    if (size < 2) {
        out[0] = '\0';
        return 0;
    }
    std::memcpy(out, list.data(), size - 2);
    out[size - 2] = '\0';
    out[size - 1] = '\0';
    return size - 2;
}

// The default as an answer to a list request: a list of one, when it fits.
DWORD CopyDefault(std::string_view text, LPSTR out, DWORD size, bool asList)
{
    DWORD n = static_cast<DWORD>(CopyCut(out, size, text));
    if (asList && n + 1 < size)
        out[n + 1] = '\0';
    return n;
}

} // namespace

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR returnedString, DWORD size,
                               LPCSTR fileName)
{
    if (!returnedString || size == 0)
        return 0;
    std::string_view fallback = TrimDefault(defaultValue);
    std::shared_ptr<const CIniFile> file = Load(fileName);

    if (!section) {
        if (!file)
            return CopyDefault(fallback, returnedString, size, true);
        return CopyList(file->SectionNames(), returnedString, size);
    }
    if (!key) {
        std::vector<std::string_view> names;
        if (file)
            names = file->KeyNames(section);
        if (names.empty())
            return CopyDefault(fallback, returnedString, size, true);
        return CopyList(names, returnedString, size);
    }
    std::string_view value;
    if (file && file->FindValue(section, key, value))
        return static_cast<DWORD>(CopyCut(returnedString, size, StripQuotes(value)));
    return static_cast<DWORD>(CopyCut(returnedString, size, fallback));
}

UINT GetPrivateProfileIntA(LPCSTR section, LPCSTR key, INT defaultValue, LPCSTR fileName)
{
    if (!section || !key)
        return static_cast<UINT>(defaultValue);
    std::shared_ptr<const CIniFile> file = Load(fileName);
    std::string_view value;
    if (!file || !file->FindValue(section, key, value))
        return static_cast<UINT>(defaultValue);
    value = StripQuotes(value);
    if (value.empty())
        return static_cast<UINT>(defaultValue);

    size_t i = 0;
    while (i < value.size() && static_cast<unsigned char>(value[i]) <= ' ')
        ++i;
    bool negative = false;
    if (i < value.size() && (value[i] == '-' || value[i] == '+'))
        negative = value[i++] == '-';
    UINT number = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        number = number * 10u + static_cast<UINT>(value[i] - '0');
    return negative ? 0u - number : number;
}

namespace {

// Pushes the file's bytes to the disk; Windows' "flush the cached copy".
void SyncFile(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

bool IsFolder(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool HasLineBreak(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

// Writes a batch's content to its file; the batch goes on.
bool WriteBatch(CProfileWriteBatch::tagSTATE& batch)
{
    const std::shared_ptr<const CIniFile>& file = batch.Current();
    if (!batch.bDirty)
        return true;
    if (!internal::WriteFileAtomic(batch.strPath, file->Bytes())) {
        CProfileCache::Instance().Forget(batch.strPath);
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    batch.bDirty = false;
    CProfileCache::Instance().Put(batch.strPath, file);
    return true;
}

// A value is stored up to its first line break.
std::string_view FirstLine(LPCSTR value)
{
    std::string_view text = value;
    return text.substr(0, text.find_first_of("\r\n"));
}

// The file's bytes after the write: no key removes the section, no value
// removes the key.
std::string Edited(const CIniFile& file, LPCSTR section, LPCSTR key, LPCSTR value, bool& changed)
{
    if (!key)
        return file.WithoutSection(section, changed);
    if (!value)
        return file.WithoutKey(section, key, changed);
    return file.WithValue(section, key, FirstLine(value), changed);
}

} // namespace

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName)
{
    std::string path = ProfilePath(fileName, true);
    if (path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!section && !key && !value) {
        if (CProfileWriteBatch::tagSTATE* batch = BatchFor(path); batch && !WriteBatch(*batch))
            return FALSE;
        SyncFile(path);
        CProfileCache::Instance().Forget(path);
        return TRUE;
    }
    // A name that breaks a line or holds the key's '=' could never be read back
    // and would write lines of its own into the file.
    bool badSection = !section || HasLineBreak(section);
    bool badKey = key && (CIniFile::Trim(key).empty() || HasLineBreak(key) || std::strchr(key, '='));
    if (badSection || badKey) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }

    std::string folder = path.substr(0, path.rfind('/'));
    if (!IsFolder(folder.empty() ? std::string("/") : folder)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }

    if (CProfileWriteBatch::tagSTATE* batch = BatchFor(path)) {
        if (key && value && CIniFile::WritesAsKey(key)) {
            batch->values.push_back({section, key, std::string(FirstLine(value))});
            return TRUE;
        }
        // Deletions, and names that do not read back as keys, one at a time.
        bool changed = false;
        std::string bytes = Edited(*batch->Current(), section, key, value, changed);
        if (changed) {
            batch->pFile = std::make_shared<const CIniFile>(std::move(bytes));
            batch->bDirty = true;
        }
        return TRUE;
    }

    internal::CFileLock lock(path);
    if (!lock.IsLocked()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    // Under the lock the file is taken as it is now: another program may have
    // written it since this process last looked.
    int error = 0;
    std::shared_ptr<const CIniFile> file = CProfileCache::Instance().Get(path, error);
    if (!file && error != 0) {
        SetLastError(error == EACCES || error == EPERM || error == EISDIR ? ERROR_ACCESS_DENIED : ERROR_READ_FAULT);
        return FALSE;
    }
    if (!file)
        file = std::make_shared<const CIniFile>(std::string());

    bool changed = false;
    std::string bytes = Edited(*file, section, key, value, changed);
    if (!changed)
        return TRUE;
    if (!internal::WriteFileAtomic(path, bytes)) {
        CProfileCache::Instance().Forget(path);
        SetLastError(ERROR_WRITE_FAULT);
        return FALSE;
    }
    CProfileCache::Instance().Put(path, std::make_shared<const CIniFile>(std::move(bytes)));
    return TRUE;
}

CProfileWriteBatch::CProfileWriteBatch(LPCSTR fileName)
{
    if (t_pBatch)
        return;
    std::string path = ProfilePath(fileName, true);
    if (path.empty())
        return;
    std::string folder = path.substr(0, path.rfind('/'));
    if (!IsFolder(folder.empty() ? std::string("/") : folder))
        return;
    auto batch = std::make_unique<tagSTATE>();
    batch->pLock = std::make_unique<internal::CFileLock>(path);
    if (!batch->pLock->IsLocked())
        return;
    int error = 0;
    batch->pFile = CProfileCache::Instance().Get(path, error);
    if (!batch->pFile && error != 0)
        return;
    if (!batch->pFile)
        batch->pFile = std::make_shared<const CIniFile>(std::string());
    batch->strPath = std::move(path);
    m_pBatch = std::move(batch);
    t_pBatch = m_pBatch.get();
}

CProfileWriteBatch::~CProfileWriteBatch()
{
    Commit();
}

BOOL CProfileWriteBatch::Commit()
{
    if (!m_pBatch)
        return TRUE;
    bool written = WriteBatch(*m_pBatch);
    t_pBatch = nullptr;
    m_pBatch.reset();  // releases the lock
    return written ? TRUE : FALSE;
}

void CProfileWriteBatch::Abandon()
{
    if (!m_pBatch)
        return;
    // The cache may hold nothing of the batch: it only learns a content that
    // reached the file.
    t_pBatch = nullptr;
    m_pBatch.reset();
}

int ScanIntList(const char* text, int* values, int max)
{
    if (!text || !values || max <= 0)
        return 0;
    const char* p = text;
    int count = 0;
    while (count < max) {
        while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
            ++p;
        bool negative = false;
        if (*p == '-' || *p == '+')
            negative = *p++ == '-';
        if (*p < '0' || *p > '9')
            break;
        // A number that does not fit an int is malformed: wrapped, it would
        // pass for a small one (4294968022 for 726).
        long long number = 0;
        bool fits = true;
        for (; *p >= '0' && *p <= '9'; ++p) {
            number = number * 10 + (*p - '0');
            if (number > 2147483648LL) {
                fits = false;
                number = 2147483648LL;
            }
        }
        if (negative)
            number = -number;
        if (!fits || number > 2147483647LL)
            break;
        values[count++] = static_cast<int>(number);
        if (*p != ',')
            break;
        ++p;
    }
    return count;
}

bool ReportOnce(const std::string& line)
{
    static std::mutex lock;
    static std::set<std::string> reported;
    {
        std::lock_guard guard(lock);
        if (!reported.insert(line).second)
            return false;
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    return true;
}

std::string FormatIntList(const int* values, int count, std::string_view separator)
{
    std::string text;
    for (int i = 0; values && i < count; ++i) {
        if (i)
            text.append(separator);
        text += std::to_string(values[i]);
    }
    return text;
}

} // namespace win
