/*
 * Stores named pairs of key blobs, one text file per container, and maps file errors to provider
 * codes. Public calls check the name, derive the path from it and work through LoadLocked and
 * StoreLocked, which turn a KeyContainerData into four text lines and back. Calls that store a
 * container take the file's lock first and keep it from the read to the write, so that changes to
 * one container follow each other. Buffers that held key text or key bytes are overwritten once
 * they are done with.
 */
#include "KeyContainer.h"

#include "Ascii.h"
#include "AtomicFile.h"
#include "Crypt.h"
#include "Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace win::internal {

namespace {

constexpr char kMagic[] = "OstrelKeyContainer 1";
// At three characters per escaped byte, 64 bytes become at most 192; with ".key" and ".lock" added
// that is 201, within the usual 255-byte limit for a file name.
constexpr size_t kMaxNameLength = 64;       // Windows allows longer; ours must fit a file name
constexpr size_t kMaxFileSize = 16 * 1024;  // a container file is a few hundred bytes
// Two blobs of 1024 bytes take 4096 hex digits, so a container filled to this limit still loads
// under kMaxFileSize. Raise the two limits together.
constexpr size_t kMaxMaterial = 1024;

// explicit_bzero is used because a plain memset before clear() could be optimized away. It covers
// the current size only, so call it before the vector is shrunk.
void Wipe(std::vector<BYTE>& bytes)
{
    if (!bytes.empty())
        explicit_bzero(bytes.data(), bytes.size());
    bytes.clear();
}

std::string Folder(bool bMachine)
{
    return DataPath(bMachine ? "crypto/machine" : "crypto/user");
}

// The modes are set on every call, not just on creation, so folders that already existed with
// wider access are narrowed too.
bool EnsurePrivateFolder(bool bMachine)
{
    std::string top = DataPath("crypto");
    std::string folder = Folder(bMachine);
    if (!EnsureDirectory(folder))
        return false;
    ::chmod(top.c_str(), 0700);
    ::chmod(folder.c_str(), 0700);
    return true;
}

// "a.b" becomes "a%2Eb" and "/" becomes "%2F". Since '%' itself is written as "%25", two different
// names never share an encoded form.
std::string EncodeName(std::string_view name)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

std::string ToHex(const std::vector<BYTE>& bytes)
{
    return internal::ToHex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), false);
}

bool FromHex(std::string_view text, std::vector<BYTE>& out)
{
    std::string bytes;
    if (!internal::FromHex(text, bytes, kMaxMaterial))
        return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

std::string Serialize(const KeyContainerData& data)
{
    std::string text = kMagic;
    text += "\nName=" + EncodeName(data.strName);
    text += "\nSignature=" + ToHex(data.vecSignature);
    text += "\nExchange=" + ToHex(data.vecExchange);
    text += "\n";
    return text;
}

// Accepts exactly the layout Serialize writes: four lines in fixed order. The final newline adds
// no fifth line, because the remaining text is then empty and the loop ends. An empty value after
// "Signature=" or "Exchange=" stands for a missing pair.
bool Parse(const std::string& text, const std::string& expectedName, KeyContainerData& data)
{
    std::vector<std::string_view> lines;
    std::string_view rest(text);
    while (!rest.empty()) {
        size_t nl = rest.find('\n');
        lines.push_back(rest.substr(0, nl));
        rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
    }
    if (lines.size() != 4 || lines[0] != kMagic)
        return false;
    // Hands back a view into the text after the prefix, without copying, so the text must outlive
    // every view taken here.
    auto value = [](std::string_view line, std::string_view key, std::string_view& out) {
        if (line.substr(0, key.size()) != key)
            return false;
        out = line.substr(key.size());
        return true;
    };
    std::string_view name, sig, exch;
    if (!value(lines[1], "Name=", name) || !value(lines[2], "Signature=", sig) ||
        !value(lines[3], "Exchange=", exch))
        return false;
    // The names are compared in encoded form, so a container file copied to another container's
    // path is rejected as damaged.
    if (name != EncodeName(expectedName))
        return false;
    data.strName = expectedName;
    return FromHex(sig, data.vecSignature) && FromHex(exch, data.vecExchange);
}

DWORD FileSystemError(int err)
{
    return (err == EACCES || err == EPERM || err == EROFS) ? NTE_PERM : NTE_FAIL;
}

// Reads the container; writers hold its lock around a read and a store.
DWORD LoadLocked(const std::string& path, const std::string& name, KeyContainerData& data)
{
    struct stat st {};
    // A missing file gets its own code, NTE_BAD_KEYSET, because the creating calls take that one
    // as leave to write a new container; any other error stops them.
    if (::stat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? NTE_BAD_KEYSET : FileSystemError(errno);
    // Checked before reading, so that a folder, a device or an oversized file is never pulled into
    // memory.
    if (!S_ISREG(st.st_mode) || static_cast<size_t>(st.st_size) > kMaxFileSize)
        return NTE_KEYSET_ENTRY_BAD;
    // A container opened up by hand (a copy, an unpacked backup) is made
    // private again before its keys are read.
    if ((st.st_mode & 077) != 0)
        ::chmod(path.c_str(), st.st_mode & 0700);
    std::string text;
    if (!ReadWholeFile(path, text))
        return FileSystemError(errno);
    // The text still holds the keys in hex, so it is overwritten whether or not parsing succeeded.
    bool ok = Parse(text, name, data);
    explicit_bzero(text.data(), text.size());
    return ok ? ERROR_SUCCESS : NTE_KEYSET_ENTRY_BAD;
}

DWORD StoreLocked(const std::string& path, const KeyContainerData& data)
{
    std::string text = Serialize(data);
    // Cleared first so that a failure that sets no errno comes out as NTE_FAIL and not as the code
    // of some earlier call. The value is saved before the wipe can disturb it.
    errno = 0;
    bool ok = WriteFileAtomic(path, text, 0600);
    int err = errno;
    explicit_bzero(text.data(), text.size());
    return ok ? ERROR_SUCCESS : FileSystemError(err);
}

} // namespace

bool FillRandomBytes(BYTE* out, size_t size)
{
    size_t done = 0;
    while (done < size) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so the loop
        // goes on from where it stopped until the buffer is full.
        const ssize_t n = ::getrandom(out + done, size - done, 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// Runs on every return path of the functions that load a container, so their early returns need no
// wipe of their own.
KeyContainerData::~KeyContainerData()
{
    Wipe(vecSignature);
    Wipe(vecExchange);
}

std::string DefaultKeyContainerName()
{
    struct passwd pw {};
    struct passwd* result = nullptr;
    char buf[1024];
    // pw_name points into the local buffer; the conversion to std::string copies it before the
    // buffer goes away.
    if (::getpwuid_r(::geteuid(), &pw, buf, sizeof(buf), &result) == 0 && result && result->pw_name &&
        *result->pw_name)
        return result->pw_name;
    if (const char* user = std::getenv("USER"); user && *user)
        return user;
    return "default";
}

DWORD CheckKeyContainerName(std::string_view name)
{
    return (name.empty() || name.size() > kMaxNameLength) ? NTE_BAD_KEYSET_PARAM : ERROR_SUCCESS;
}

std::string KeyContainerPath(bool bMachine, const std::string& name)
{
    return Folder(bMachine) + "/" + EncodeName(name) + ".key";
}

DWORD LoadKeyContainer(bool bMachine, const std::string& name, KeyContainerData& data)
{
    if (DWORD err = CheckKeyContainerName(name))
        return err;
    // Writers replace the file whole by renaming, so a reader needs no lock.
    return LoadLocked(KeyContainerPath(bMachine, name), name, data);
}

DWORD CreateKeyContainer(bool bMachine, const std::string& name)
{
    if (DWORD err = CheckKeyContainerName(name))
        return err;
    if (!EnsurePrivateFolder(bMachine))
        return NTE_FAIL;
    std::string path = KeyContainerPath(bMachine, name);
    CFileLock lock(path);
    if (!lock.IsLocked())
        return FileSystemError(errno);
    KeyContainerData data;
    DWORD err = LoadLocked(path, name, data);
    // A damaged container counts as existing, so creating one never overwrites a file whose keys
    // might still be recovered by hand.
    if (err == ERROR_SUCCESS || err == NTE_KEYSET_ENTRY_BAD)
        return NTE_EXISTS;
    if (err != NTE_BAD_KEYSET)
        return err;
    data.strName = name;
    return StoreLocked(path, data);
}

DWORD DeleteKeyContainer(bool bMachine, const std::string& name)
{
    if (DWORD err = CheckKeyContainerName(name))
        return err;
    std::string path = KeyContainerPath(bMachine, name);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return NTE_BAD_KEYSET;
    {
        CFileLock lock(path);
        // The file can vanish between the stat above and this call, so ENOENT here also means that
        // there is no such container.
        if (::unlink(path.c_str()) != 0)
            return errno == ENOENT ? NTE_BAD_KEYSET : FileSystemError(errno);
    }
    ::unlink((path + ".lock").c_str());
    return ERROR_SUCCESS;
}

DWORD StoreContainerKeyPair(bool bMachine, const std::string& name, DWORD dwKeySpec,
                            const std::vector<BYTE>& material)
{
    if (DWORD err = CheckKeyContainerName(name))
        return err;
    if (material.empty() || material.size() > kMaxMaterial)
        return NTE_BAD_LEN;
    std::string path = KeyContainerPath(bMachine, name);
    CFileLock lock(path);
    if (!lock.IsLocked())
        return NTE_BAD_KEYSET;
    KeyContainerData data;
    // The whole container is loaded and one slot replaced, so storing a signature pair keeps the
    // exchange pair and the reverse. The container must already exist; NTE_BAD_KEYSET is passed on
    // otherwise.
    if (DWORD err = LoadLocked(path, name, data))
        return err;
    if (dwKeySpec == AT_SIGNATURE)
        data.vecSignature = material;
    else if (dwKeySpec == AT_KEYEXCHANGE)
        data.vecExchange = material;
    else
        return NTE_BAD_ALGID;
    return StoreLocked(path, data);
}

DWORD LoadOrCreateContainerSecret(bool bMachine, const std::string& name, size_t size, std::vector<BYTE>& secret)
{
    // Emptied before any check, so the caller never finds an old secret in it after a failure.
    Wipe(secret);
    if (DWORD err = CheckKeyContainerName(name))
        return err;
    if (size == 0 || size > kMaxMaterial)
        return NTE_BAD_LEN;
    if (!EnsurePrivateFolder(bMachine))
        return NTE_FAIL;
    const std::string path = KeyContainerPath(bMachine, name);
    // One lock around the read and the first store: two programs starting at
    // once end up with the same secret.
    CFileLock lock(path);
    if (!lock.IsLocked())
        return FileSystemError(errno);
    KeyContainerData data;
    DWORD err = LoadLocked(path, name, data);
    // The secret lives in the exchange slot. A container that exists with that slot empty falls
    // through to the creation below and keeps its signature pair.
    if (err == ERROR_SUCCESS && !data.vecExchange.empty()) {
        if (data.vecExchange.size() != size) {
            Wipe(data.vecExchange);
            return NTE_KEYSET_ENTRY_BAD;
        }
        secret = std::move(data.vecExchange);
        return ERROR_SUCCESS;
    }
    if (err != ERROR_SUCCESS && err != NTE_BAD_KEYSET)
        return err;
    data.strName = name;
    data.vecExchange.resize(size);
    if (!FillRandomBytes(data.vecExchange.data(), size)) {
        Wipe(data.vecExchange);
        return NTE_FAIL;
    }
    // The secret is handed out only after it has been stored; otherwise the caller could protect
    // data with a key that no later run can read.
    if (DWORD stored = StoreLocked(path, data)) {
        Wipe(data.vecExchange);
        return stored;
    }
    secret = std::move(data.vecExchange);
    return ERROR_SUCCESS;
}

} // namespace win::internal
