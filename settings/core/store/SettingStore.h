#pragma once

// The settings program's data model over its settings file, "CressikCam.dat"
// in the Windows folder, an INI file that the recorder main program reads as
// well, and over the registry user list.
//
// Every page and popup owns one store. A store loads the record families its
// owner edits into blocks, hands out pointers to them, and writes one family
// back on Apply or OK; nothing is shared between stores but the file. Each
// family lives in a source file of its own (SettingStore<Family>.cpp) and
// creates its block through the Create...Block helpers below.
//
// Indices are 0-based (camera 0..31, sensor 0..31); section names built from
// them are 1-based ("Camera%d" with index + 1). A store reports no errors: a
// missing file or key reads as the defaults.

#include "CameraSetup.h"
#include "SensorSetup.h"
#include "SystemSetup.h"
#include "UserInfo.h"
#include "WinTypes.h"

#include <memory>
#include <string>
#include <string_view>

class CSettingStore {
public:
    CSettingStore();
    virtual ~CSettingStore();
    CSettingStore(const CSettingStore&) = delete;
    CSettingStore& operator=(const CSettingStore&) = delete;

    // ---- Life and file -----------------------------------------------------

    // File path = the Windows folder and the name joined by "%s\%s"; the user
    // list lives under HKEY_LOCAL_MACHINE when allUsers is non-zero, else
    // under HKEY_CURRENT_USER.
    void SetFile(const char* name, int allUsers);
    const std::string& GetFilePath() const { return m_strFile; }
    win::HKEY GetRegistryRoot() const { return m_hRegistryRoot; }

    // ---- Private-profile access (every family reads and writes through these)

    // Zero-fills the buffer, then reads the value (cut to size - 1 bytes);
    // returns the bytes copied.
    int ReadString(const char* section, const char* key, const char* defaultValue, char* buffer, int size,
                   const std::string& file);
    // The value as a number; a missing key gives the default, a value that is
    // not a number 0.
    int ReadInt(const char* section, const char* key, int defaultValue, const std::string& file);
    // The value as signed decimal text.
    win::BOOL WriteInt(const char* section, const char* key, int value, const std::string& file);
    win::BOOL WriteString(const char* section, const char* key, const char* text, const std::string& file);

    // ---- Single values ------------------------------------------------------
    // Marked "block": from the loaded system block when there is one, from
    // the file otherwise.

    int GetOverlayMode();              // SYSTEM "BD_OVERLAY" (0); block
    int GetOverlayModeCached();        // the same, read from the file once per store
    int GetBoardType();                // SYSTEM "BD_TYPE" (2); block
    int GetBoardSubType();             // SYSTEM "BD_TYPE_SUB" (2); always the file
    int GetImageFormat();              // SYSTEM "IMAGE_FORMAT" (1); block
    int GetVideoSort();                // SYSTEM "VideoSort" (0); block
    int GetChannelCount();             // SYSTEM "BD_CHANNEL" (16), low byte; block
    int GetSensorCount();              // SYSTEM "SensorCount" (16), low byte, at most 32; block
    // "RelayCount" (4) and "RelayExCount" (0), low bytes: kind 0 the sum,
    // 1 the base count, 2 the extension count, any other kind 0; at most 16;
    // block.
    int GetRelayCount(int kind);
    int GetEmailUse();                 // SYSTEM "UseEmail" (0); block
    win::BOOL IsEmailUsed();           // the file's "UseEmail" is 1
    win::BOOL IsEmailUsedIn(const char* file);  // the same for another file path
    int GetBackupLen();                // BACKUP "LEN" (0): number of scheduled backups
    int GetCmsUse();                   // CMS "USECMS" ("") as a number
    int GetWebPtzType(int camera);     // "Camera%d" "Web_PT_TYPE" ("") as a number; 0 out of range
    int GetHybridUse();                // SYSTEM "Hybrid_use" ("") as a number
    int GetAllUsers();                 // SYSTEM "Alluser" ("") as a number
    int GetOverlayUpdate();            // SYSTEM "OVR_INTER_UPDATE" ("0") as a number
    // SYSTEM "Version_type" (""): at most 47 bytes (and size - 1) and a NUL;
    // returns the length.
    int GetVersionType(char* buffer, int size = 48);

    // ---- PTZ (from the PTZ block when it exists, else "CAMERA%d") ----------

    int IsPtzUsed(int camera);         // "PT_USE"; 0 out of range
    int GetPtzId(int camera);          // "PT_ID" when used; -1 when not or out of range
    // "PT_NAME" ("NO PANTILT") when used: copies the name and its NUL into a
    // buffer of size + 1 bytes and returns its length; 0 when not used, out of
    // range, or the name is longer than size.
    int GetPtzName(int camera, char* buffer, int size);

    // The resolutions a camera may choose and the texts for them, at most
    // five of each: min(count, 5) of each are copied. From the system block's
    // set when it is loaded; else SYSTEM "EnableResolutions1" ("0,2,4") or,
    // with secondSet, "EnableResolutions2" ("1,3,5"), and
    // "EnableResolutionStrings1"/"2" ("0,0,0"); unread entries are -1 and 0.
    void GetEnabledResolutions(int secondSet, int count, int* values, int* names);

    // ---- Blocks (null until their family is loaded) ------------------------

    tagSYSTEMSETUP* GetSystem() { return m_pSystem.get(); }
    tagCAMERASETUP* GetCameras() { return m_pCameras.get(); }
    tagSENSORSETUP* GetSensors() { return m_pSensors.get(); }
    tagPTZSETUP* GetPtz() { return m_pPtz.get(); }
    tagSOUNDSETUP* GetSound() { return m_pSound.get(); }
    USERINFO* GetUsers() { return m_pUsers.get(); }
    tagBACKUPSETUP* GetBackup() { return m_pBackup.get(); }
    tagBACKUPGENERAL* GetBackupGeneral() { return m_pBackupGeneral.get(); }

    // ---- Users (registry) ---------------------------------------------------

    // Reads the user list into the user block (created when absent); returns
    // the number of users read.
    int LoadUsers(int channelCount);
    // 1 when "TotalUser" and "DefaultUser" were written; 0 when the block was
    // never loaded, userCount is outside 0..202, a user cannot be stored (a
    // comma in the name, or a password that would scramble to a NUL or a
    // comma; nothing is written then) or the counts could not be written.
    int SaveUsers(int userCount, int channelCount);

    // ---- Setting scrambler (logon account values of the settings file) -----

    // Three decimal digits per byte: K[(i + L mod 39) mod 39] XOR s[i].
    std::string EncodeSetting(std::string_view text) const;
    // The inverse; empty when a group of three holds a non-digit. One or two
    // characters beyond the last full group are ignored; a zero byte adds
    // nothing.
    std::string DecodeSetting(std::string_view code) const;

    // ---- Channel lists ("%d" then ", %d") -----------------------------------

    // Reads up to 32 numbers of a comma list (sscanf rules: "2 , 5" is 2),
    // clears 32 flags, and for the numbers in order while they are not
    // negative, at most count of them, sets flags[n] for 0 <= n < count.
    // Returns the number of flags set (a repeated number counts once).
    static int ParseChannelList(int count, const char* text, int* flags);
    // The indices below count whose flag is set, rising: "0, 3, 6"; "" for none.
    static std::string FormatChannelList(int count, const int* flags);

protected:
    // Blocks are created value-initialised on first use and kept until the
    // store is destroyed; a later load overwrites what it reads.
    tagSYSTEMSETUP* CreateSystemBlock();
    tagCAMERASETUP* CreateCameraBlock();    // MAX_CAMERA records
    tagPTZSETUP* CreatePtzBlock();          // MAX_CAMERA records
    tagSENSORSETUP* CreateSensorBlock();    // MAX_SENSOR records
    tagSOUNDSETUP* CreateSoundBlock();
    USERINFO* CreateUserBlock();            // MAX_USER records
    tagBACKUPSETUP* CreateBackupBlock();
    tagBACKUPGENERAL* CreateBackupGeneralBlock();

    // A SYSTEM value read as text of up to 254 bytes and converted like atoi.
    int ReadNumberText(const char* section, const char* key, const char* defaultValue);

private:
    int m_nOverlayModeCached;  // -1 until read
    std::unique_ptr<tagSYSTEMSETUP> m_pSystem;
    std::unique_ptr<tagCAMERASETUP[]> m_pCameras;
    std::unique_ptr<tagSENSORSETUP[]> m_pSensors;
    std::unique_ptr<tagPTZSETUP[]> m_pPtz;
    std::unique_ptr<tagSOUNDSETUP> m_pSound;
    std::unique_ptr<USERINFO[]> m_pUsers;
    std::unique_ptr<tagBACKUPSETUP> m_pBackup;
    std::unique_ptr<tagBACKUPGENERAL> m_pBackupGeneral;
    win::HKEY m_hRegistryRoot;
    char m_szKey[100];         // the setting scrambler's key text
    std::string m_strFile;
};
