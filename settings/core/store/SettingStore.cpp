/*
 * Reads and writes settings in a private-profile file and keeps optional in-memory blocks of the
 * same settings. Many getters answer from a block once it exists and from the file otherwise, so a
 * block has to be filled after it is created. Writes go through WriteString, which notes failures
 * in the store. A CSaveScope around a group of writes turns them into one batch: the outermost
 * scope commits the batch or abandons it as a whole, and nested scopes only share its outcome
 * through the store's depth and failure counters.
 */
#include "SettingStore.h"

#include "Paths.h"
#include "Profile.h"
#include "StoreLog.h"
#include "StoreText.h"
#include "System.h"
#include "scrambler/ScramblerSettings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace win;

namespace {

const char* const kSystem = "SYSTEM";
constexpr int kNumberTextSize = 255;  // "as a number": up to 254 bytes of text

// Section names count cameras from 1 while the code counts from 0: camera 0 with "Camera%d" gives
// "Camera1".
std::string CameraSection(const char* format, int camera)
{
    char section[32];
    std::snprintf(section, sizeof(section), format, camera + 1);
    return section;
}

bool IsCameraIndex(int camera)
{
    return camera >= 0 && camera < MAX_CAMERA;
}

int LowByte(UINT value)
{
    return static_cast<int>(value & 0xFF);
}

} // namespace

CSettingStore::CSettingStore()
    : m_nOverlayModeCached(-1), m_hRegistryRoot(0), m_nSaveDepth(0), m_nWriteFailures(0)
{
    std::memset(m_szKey, 0, sizeof(m_szKey));
    tagSCRAMBLERSETTINGS settings = GetScramblerSettings();
    std::memcpy(m_szKey, settings.szSettingKey, SCRAMBLER_SETTING_KEY_LENGTH);
}

CSettingStore::~CSettingStore() = default;

void CSettingStore::SetFile(const char* name, int allUsers)
{
    char windows[MAX_PATH];
    UINT length = GetWindowsDirectoryA(windows, sizeof(windows));
    // A result of 0 is a failure, and one that reaches the buffer size means the path did not fit.
    // In both cases the buffer is unusable and the fixed directory takes its place.
    if (length == 0 || length >= sizeof(windows))
        std::strcpy(windows, "C:\\WINDOWS");
    m_strFile = std::string(windows) + "\\" + (name ? name : "");
    m_hRegistryRoot = allUsers ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// ---- Private-profile access ----------------------------------------------------

int CSettingStore::ReadString(const char* section, const char* key, const char* defaultValue, char* buffer, int size,
                              const std::string& file)
{
    if (!buffer || size <= 0)
        return 0;
    // Cleared before the read, so the caller's buffer holds no remains of an earlier value.
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    return static_cast<int>(GetPrivateProfileStringA(section, key, defaultValue, buffer, static_cast<DWORD>(size),
                                                     file.c_str()));
}

int CSettingStore::ReadInt(const char* section, const char* key, int defaultValue, const std::string& file)
{
    return static_cast<int>(GetPrivateProfileIntA(section, key, defaultValue, file.c_str()));
}

BOOL CSettingStore::WriteInt(const char* section, const char* key, int value, const std::string& file)
{
    // The longest 32-bit value, -2147483648, takes 11 characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return WriteString(section, key, text, file);
}

BOOL CSettingStore::WriteString(const char* section, const char* key, const char* text, const std::string& file)
{
    // The refused file is set while the outermost save scope could not open its batch; writes to
    // other files still go through. The error code is set before NoteWriteFailure is called
    // because that method puts GetLastError into its text.
    if (!m_strRefusedFile.empty() && file == m_strRefusedFile) {
        // Written one by one, the values would reach the file up to the first
        // that fails: the file would be left half new, half old.
        SetLastError(ERROR_ACCESS_DENIED);
        NoteWriteFailure(section, key, file);
        return FALSE;
    }
    BOOL written = WritePrivateProfileStringA(section, key, text, file.c_str());
    if (!written)
        NoteWriteFailure(section, key, file);
    return written;
}

void CSettingStore::NoteWriteFailure(const char* section, const char* key, const std::string& file)
{
    char where[160];
    std::snprintf(where, sizeof(where), "[%s] %s (error %u)", section ? section : "", key ? key : "",
                  static_cast<unsigned>(GetLastError()));
    // Outside a save each failure is logged at once. Inside one, failures are counted and only the
    // first is kept in words, so that Commit can report them in a single line.
    if (m_nSaveDepth == 0) {
        storelog::Report("could not write " + std::string(where) + " to " + file);
        return;
    }
    if (m_nWriteFailures++ == 0)
        m_strFirstFailure = std::string(where) + " to " + file;
}

CSettingStore::CSaveScope::CSaveScope(CSettingStore& store, const char* operation, const std::string& file)
    : m_store(store), m_pszOperation(operation), m_strFile(file.empty() ? store.m_strFile : file)
{
    // Only the scope that raises the depth from 0 resets the failure state and opens a batch. A
    // nested scope returns early, and its file argument then opens nothing.
    m_bOutermost = m_store.m_nSaveDepth++ == 0;
    if (!m_bOutermost)
        return;
    m_store.m_nWriteFailures = 0;
    m_store.m_strFirstFailure.clear();
    m_store.m_strRefusedFile.clear();
    if (m_strFile.empty())
        return;
    // The settings file holds passwords (the mail account, the modem
    // logon, the cameras' keys) whichever part of it a save writes, and
    // a replaced file keeps the mode of the one it replaces.
    if (m_strFile == store.m_strFile)
        m_bCreatedFile = ProtectFile(m_strFile);
    // Every value of the save replaces the file once, at the end: a save
    // is all or nothing, and thousands of values (every camera) do not
    // replace the file once each.
    m_pBatch = std::make_unique<CProfileWriteBatch>(m_strFile.c_str());
    // Remembering the path makes WriteString reject each value meant for this file, and those
    // rejections are the failures that Commit later finds.
    if (!m_pBatch->IsActive())
        m_store.m_strRefusedFile = m_strFile;
}

// Leaving the scope commits, even on an early return: values already written are stored unless one
// of them failed. The depth drops only after that, so a failure noted up to then still counts as
// part of a save.
CSettingStore::CSaveScope::~CSaveScope()
{
    Commit();
    --m_store.m_nSaveDepth;
}

bool CSettingStore::CSaveScope::Commit()
{
    // The first outcome is kept, so the destructor does not commit again after an explicit call.
    if (m_bDone)
        return m_bResult;
    // A nested scope writes nothing itself. It tells whether the whole outer save is free of
    // failures so far, including those from before the nested scope began.
    if (!m_bOutermost)
        return m_store.m_nWriteFailures == 0;
    m_bDone = true;
    // Taken before the path is cleared, because the report below still needs to know. Clearing it
    // ends the refusal of writes to that file.
    const bool refused = !m_store.m_strRefusedFile.empty();
    m_store.m_strRefusedFile.clear();
    if (m_store.m_nWriteFailures != 0) {
        // Part of the save cannot be stored: none of it is.
        if (m_pBatch)
            m_pBatch->Abandon();
        char count[64];
        std::snprintf(count, sizeof(count), ": %d value%s could not be written, the first ", m_store.m_nWriteFailures,
                      m_store.m_nWriteFailures == 1 ? "" : "s");
        storelog::Report(std::string(m_pszOperation) + count + m_store.m_strFirstFailure +
                         (refused ? "; the file could not be opened for the save" : ""));
        m_store.m_nWriteFailures = 0;
        m_bResult = false;
    } else if (m_pBatch && !m_pBatch->Commit()) {
        char error[64];
        std::snprintf(error, sizeof(error), " (error %u)", static_cast<unsigned>(GetLastError()));
        storelog::Report(std::string(m_pszOperation) + ": the values could not be written to " + m_strFile + error);
        m_bResult = false;
    }
    // A file this save created for its values goes with them.
    if (!m_bResult && m_bCreatedFile) {
        // The new file is removed only if it is still a regular file of 0 bytes, so one that has
        // received content in the meantime stays.
        const std::string path = NativePath(m_strFile);
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0)
            ::unlink(path.c_str());
    }
    return m_bResult;
}

// Returns true only if this call created the file, which tells Commit whether it may remove it
// after a failed save. O_EXCL makes the open fail on an existing file, which then goes on to the
// mode check.
bool CSettingStore::ProtectFile(const std::string& file)
{
    const std::string path = NativePath(file);
    // Created empty and private before the first value goes in: a replaced
    // file keeps the mode of the file it replaces.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    struct stat st {};
    // Access for group and others is taken away and the owner's bits stay: 0644 becomes 0600,
    // while 0600 is left alone.
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
        ::chmod(path.c_str(), st.st_mode & 0700);
    return false;
}

// The text is read into its own buffer before the field is cleared, so defaultValue may point at
// the field's present content.
void CSettingStore::ReadField(const char* section, const char* key, const char* defaultValue, char* field,
                              std::size_t size)
{
    if (!field || size == 0)
        return;
    // A few bytes more than the field, so that a cut can step back to the
    // start of a character instead of splitting it.
    std::string text = ReadText(section, key, defaultValue, size + 4);
    std::memset(field, 0, size);
    storetext::CopyText(field, size, text);
}

// One of the size bytes goes to the terminator: a 50-byte field read through ReadField asks for 54
// and gets at most 53 characters. A size of 0 gives an empty string.
std::string CSettingStore::ReadText(const char* section, const char* key, const char* defaultValue,
                                    std::size_t size)
{
    std::string buffer(size, '\0');
    int n = ReadString(section, key, defaultValue, buffer.data(), static_cast<int>(size), m_strFile);
    buffer.resize(static_cast<std::size_t>(std::max(n, 0)));
    return buffer;
}

void CSettingStore::WriteField(const char* section, const char* key, const char* field, std::size_t size)
{
    // strnlen stops at the field's size, so a field filled to its last byte without a terminator
    // is not read beyond its end. A null field is written as empty text.
    WriteText(section, key, field ? std::string(field, strnlen(field, size)) : std::string());
}

int CSettingStore::ReadNumberText(const char* section, const char* key, const char* defaultValue)
{
    char text[kNumberTextSize];
    ReadString(section, key, defaultValue, text, sizeof(text), m_strFile);
    return storetext::ToInt(text);
}

// ---- Single values ----------------------------------------------------------------

int CSettingStore::GetOverlayMode()
{
    // The block takes precedence over the file, so a value changed in memory is seen before it is
    // saved.
    if (m_pSystem)
        return m_pSystem->nOverlay;
    return ReadInt(kSystem, "BD_OVERLAY", 0, m_strFile);
}

int CSettingStore::GetOverlayModeCached()
{
    // -1 marks a value not read yet. After the first read the cached mode is returned without
    // looking at the file or the system block, unlike in GetOverlayMode.
    if (m_nOverlayModeCached == -1)
        m_nOverlayModeCached = ReadInt(kSystem, "BD_OVERLAY", 0, m_strFile);
    return m_nOverlayModeCached;
}

int CSettingStore::GetBoardType()
{
    if (m_pSystem)
        return m_pSystem->nBoardType;
    return ReadInt(kSystem, "BD_TYPE", 2, m_strFile);
}

int CSettingStore::GetBoardSubType()
{
    // Comes from the file even when the system block exists, unlike the board type.
    return ReadInt(kSystem, "BD_TYPE_SUB", 2, m_strFile);
}

int CSettingStore::GetImageFormat()
{
    if (m_pSystem)
        return m_pSystem->nImageFormat;
    return ReadInt(kSystem, "IMAGE_FORMAT", 1, m_strFile);
}

int CSettingStore::GetVideoSort()
{
    if (m_pSystem)
        return m_pSystem->nVideoSort;
    return ReadInt(kSystem, "VideoSort", 0, m_strFile);
}

int CSettingStore::GetChannelCount()
{
    if (m_pSystem)
        return m_pSystem->byChannel;
    return LowByte(GetPrivateProfileIntA("System", "BD_CHANNEL", 16, m_strFile.c_str()));
}

int CSettingStore::GetSensorCount()
{
    if (m_pSystem)
        return std::min(m_pSystem->nSensorCount, MAX_SENSOR);
    // The low byte is taken before the cap, so a stored 260 gives 4 and not 32.
    return std::min(LowByte(GetPrivateProfileIntA("System", "SensorCount", 16, m_strFile.c_str())), MAX_SENSOR);
}

int CSettingStore::GetRelayCount(int kind)
{
    int base;
    int extension;
    if (m_pSystem) {
        base = m_pSystem->nRelayCount;
        extension = m_pSystem->nRelayExCount;
    } else {
        base = LowByte(GetPrivateProfileIntA("System", "RelayCount", 4, m_strFile.c_str()));
        extension = LowByte(GetPrivateProfileIntA("System", "RelayExCount", 0, m_strFile.c_str()));
    }
    int count;
    switch (kind) {
    case 0: count = base + extension; break;
    case 1: count = base; break;
    case 2: count = extension; break;
    default: count = 0; break;
    }
    // The limits apply to the chosen figure, for kind 0 to the sum. Kind 0 can therefore be
    // smaller than kinds 1 and 2 added together, and an unknown kind gives 0.
    return std::clamp(count, 0, MAX_RELAY);
}

int CSettingStore::GetEmailUse()
{
    if (m_pSystem)
        return m_pSystem->nUseEmail;
    return ReadInt("System", "UseEmail", 0, m_strFile);
}

BOOL CSettingStore::IsEmailUsed()
{
    return IsEmailUsedIn(m_strFile.c_str());
}

BOOL CSettingStore::IsEmailUsedIn(const char* file)
{
    if (!file)
        return FALSE;
    // Only a stored 1 counts as used. GetEmailUse passes other values on unchanged and prefers the
    // system block, which is not consulted here.
    return GetPrivateProfileIntA(kSystem, "UseEmail", 0, file) == 1 ? TRUE : FALSE;
}

int CSettingStore::GetBackupLen()
{
    return ReadInt("BACKUP", "LEN", 0, m_strFile);
}

int CSettingStore::GetCmsUse()
{
    return ReadNumberText("CMS", "USECMS", "");
}

int CSettingStore::GetWebPtzType(int camera)
{
    if (!IsCameraIndex(camera))
        return 0;
    return ReadNumberText(CameraSection("Camera%d", camera).c_str(), "Web_PT_TYPE", "");
}

int CSettingStore::GetHybridUse()
{
    return ReadNumberText(kSystem, "Hybrid_use", "");
}

int CSettingStore::GetAllUsers()
{
    return ReadNumberText(kSystem, "Alluser", "");
}

int CSettingStore::GetOverlayUpdate()
{
    return ReadNumberText(kSystem, "OVR_INTER_UPDATE", "0");
}

int CSettingStore::GetVersionType(char* buffer, int size)
{
    if (!buffer || size <= 0)
        return 0;
    char text[kNumberTextSize];
    ReadString(kSystem, "Version_type", "", text, sizeof(text), m_strFile);
    // At most 48 bytes of the buffer are offered to the copy, however large it is.
    return static_cast<int>(storetext::CopyText(buffer, static_cast<std::size_t>(std::min(size, 48)), text));
}

// ---- PTZ ------------------------------------------------------------------------

int CSettingStore::IsPtzUsed(int camera)
{
    if (!IsCameraIndex(camera))
        return 0;
    if (m_pPtz)
        return m_pPtz[camera].nUse;
    return ReadInt(CameraSection("CAMERA%d", camera).c_str(), "PT_USE", 0, m_strFile);
}

int CSettingStore::GetPtzId(int camera)
{
    // -1 stands for a bad index or a camera without PTZ, because 0 is a valid position in the
    // protocol list.
    if (!IsCameraIndex(camera) || !IsPtzUsed(camera))
        return -1;
    if (m_pPtz)
        return m_pPtz[camera].nId;
    return ReadInt(CameraSection("CAMERA%d", camera).c_str(), "PT_ID", 0, m_strFile);
}

int CSettingStore::GetPtzName(int camera, char* buffer, int size)
{
    if (!buffer || size < 0 || !IsCameraIndex(camera) || !IsPtzUsed(camera))
        return 0;
    std::string name;
    if (m_pPtz) {
        const tagPTZSETUP& ptz = m_pPtz[camera];
        name.assign(ptz.szName, strnlen(ptz.szName, sizeof(ptz.szName)));
    } else {
        char text[kNumberTextSize];
        ReadString(CameraSection("CAMERA%d", camera).c_str(), "PT_NAME", "NO PANTILT", text, sizeof(text),
                   m_strFile);
        name = text;
    }
    // Here size counts characters without the terminator: a name of exactly size characters is
    // accepted and writes size + 1 bytes, so the buffer needs room for one more. A longer name is
    // not cut; the buffer stays untouched and the result is 0.
    if (name.size() > static_cast<std::size_t>(size))
        return 0;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    return static_cast<int>(name.size());
}

void CSettingStore::GetEnabledResolutions(int secondSet, int count, int* values, int* names)
{
    const int n = std::clamp(count, 0, 5);
    int resolutions[5] = {-1, -1, -1, -1, -1};
    int texts[5] = {0, 0, 0, 0, 0};
    // The block holds a single set, so secondSet matters only when the lists come from the file.
    if (m_pSystem) {
        std::copy_n(m_pSystem->nResolutions, 5, resolutions);
        std::copy_n(m_pSystem->nResolutionNames, 5, texts);
    } else {
        char list[kNumberTextSize];
        ReadString(kSystem, secondSet ? "EnableResolutions2" : "EnableResolutions1", secondSet ? "1,3,5" : "0,2,4",
                   list, sizeof(list), m_strFile);
        ScanIntList(list, resolutions, 5);
        ReadString(kSystem, secondSet ? "EnableResolutionStrings2" : "EnableResolutionStrings1", "0,0,0", list,
                   sizeof(list), m_strFile);
        ScanIntList(list, texts, 5);
    }
    // Either output may be null. Five entries at most are written, and a count of 3 fills just the
    // first three.
    if (values)
        std::copy_n(resolutions, n, values);
    if (names)
        std::copy_n(texts, n, names);
}

// ---- Blocks ---------------------------------------------------------------------

tagSYSTEMSETUP* CSettingStore::CreateSystemBlock()
{
    // A second call returns the existing block with its contents. The store keeps ownership, so
    // callers must not delete the pointer.
    if (!m_pSystem)
        m_pSystem = std::make_unique<tagSYSTEMSETUP>();
    return m_pSystem.get();
}

tagCAMERASETUP* CSettingStore::CreateCameraBlock()
{
    // The array form of make_unique value-initialises: numbers start at 0 and the optional
    // sub-records start empty.
    if (!m_pCameras)
        m_pCameras = std::make_unique<tagCAMERASETUP[]>(MAX_CAMERA);
    return m_pCameras.get();
}

tagPTZSETUP* CSettingStore::CreatePtzBlock()
{
    // From now on the PTZ getters use this block. Its entries start at zero, so each camera counts
    // as having no PTZ until the block is filled.
    if (!m_pPtz)
        m_pPtz = std::make_unique<tagPTZSETUP[]>(MAX_CAMERA);
    return m_pPtz.get();
}

tagSENSORSETUP* CSettingStore::CreateSensorBlock()
{
    if (!m_pSensors)
        m_pSensors = std::make_unique<tagSENSORSETUP[]>(MAX_SENSOR);
    return m_pSensors.get();
}

tagSOUNDSETUP* CSettingStore::CreateSoundBlock()
{
    if (!m_pSound)
        m_pSound = std::make_unique<tagSOUNDSETUP>();
    return m_pSound.get();
}

USERINFO* CSettingStore::CreateUserBlock()
{
    if (!m_pUsers)
        m_pUsers = std::make_unique<USERINFO[]>(MAX_USER);
    return m_pUsers.get();
}

tagBACKUPSETUP* CSettingStore::CreateBackupBlock()
{
    // The entries start zeroed, while GetBackupLen goes on reading the number in use from the
    // file.
    if (!m_pBackup)
        m_pBackup = std::make_unique<tagBACKUPSETUP>();
    return m_pBackup.get();
}

tagBACKUPGENERAL* CSettingStore::CreateBackupGeneralBlock()
{
    if (!m_pBackupGeneral)
        m_pBackupGeneral = std::make_unique<tagBACKUPGENERAL>();
    return m_pBackupGeneral.get();
}

// ---- Channel lists ----------------------------------------------------------------

int CSettingStore::ParseChannelList(int count, const char* text, int* flags)
{
    if (!flags)
        return 0;
    // 32 flags are cleared whatever count is, so the array must have room for 32 even when fewer
    // channels exist.
    std::fill_n(flags, 32, 0);
    int numbers[32];
    int read = text ? ScanIntList(text, numbers, 32) : 0;
    const int limit = std::clamp(count, 0, 32);
    int set = 0;
    // The limit bounds the items examined as well as their values. With count 4, the numbers 0, 1,
    // 1, 2, 3 set flags 0, 1 and 2 and return 3: the repeat uses up an item without being counted,
    // and the fifth number is not looked at.
    for (int i = 0; i < read && i < limit; ++i) {
        int n = numbers[i];
        // A negative number ends the list, whereas one at or above the limit is merely skipped.
        if (n < 0)
            break;
        if (n < limit && !flags[n]) {
            flags[n] = 1;
            ++set;
        }
    }
    return set;
}

std::string CSettingStore::FormatChannelList(int count, const int* flags)
{
    std::string text;
    if (!flags)
        return text;
    // Flags beyond the limit are left out, so the text never holds more numbers than
    // ParseChannelList examines for the same count.
    const int limit = std::clamp(count, 0, 32);
    for (int i = 0; i < limit; ++i) {
        if (!flags[i])
            continue;
        // The separator goes in front of each number but the first: flags 0 and 2 give "0, 2", and
        // no flags give an empty text.
        if (!text.empty())
            text += ", ";
        text += std::to_string(i);
    }
    return text;
}
