#include "Profile.h"

#include "Paths.h"
#include "System.h"
#include "internal/AtomicFile.h"
#include "internal/ProfileCache.h"

#include <cerrno>
#include <fcntl.h>
#include <memory>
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

std::shared_ptr<const CIniFile> Load(LPCSTR fileName)
{
    std::string path = ProfilePath(fileName, false);
    if (path.empty())
        return nullptr;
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

} // namespace

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName)
{
    std::string path = ProfilePath(fileName, true);
    if (path.empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!section && !key && !value) {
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
    std::string bytes;
    if (!key) {
        bytes = file->WithoutSection(section, changed);
    } else if (!value) {
        bytes = file->WithoutKey(section, key, changed);
    } else {
        std::string_view text = value;
        text = text.substr(0, text.find_first_of("\r\n"));
        bytes = file->WithValue(section, key, text, changed);
    }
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
        UINT number = 0;
        for (; *p >= '0' && *p <= '9'; ++p)
            number = number * 10u + static_cast<UINT>(*p - '0');
        values[count++] = static_cast<int>(negative ? 0u - number : number);
        if (*p != ',')
            break;
        ++p;
    }
    return count;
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
