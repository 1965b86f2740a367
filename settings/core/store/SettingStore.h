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
// them are 1-based ("Camera%d" with index + 1). A missing file or key reads
// as the defaults. A save reaches the file whole or not at all: its values are
// gathered and replace the file once (CSaveScope). A save that could not
// write returns 0, leaves the file as it was and is reported to the store's
// log (StoreLog.h), one report per save; the page tells the user.

#include "CameraSetup.h"
#include "EventAction.h"
#include "SensorSetup.h"
#include "SystemSetup.h"
#include "UserInfo.h"
#include "WinTypes.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace win {
class CProfileWriteBatch;
}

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
    // The settings file holds account passwords: it is kept readable by its
    // owner only. Creates it empty and private when it does not exist; takes
    // the group's and others' rights from one that does.
    // Returns true when it created the file.
    static bool ProtectFile(const std::string& file);

    // ---- Saves ---------------------------------------------------------------

    // One save: the values of every family saved while it lasts reach the
    // file together, in one replacement of the file, when the outermost scope
    // commits (a page saving all its cameras, a system save writing event
    // sections through SaveEventAction). Until then nothing of it is on disk,
    // so a full disk leaves the file as it was instead of half written. A
    // scope that ends without Commit commits.
    class CSaveScope {
    public:
        // file: the file the save writes; empty for the settings file.
        CSaveScope(CSettingStore& store, const char* operation, const std::string& file = std::string());
        ~CSaveScope();
        CSaveScope(const CSaveScope&) = delete;
        CSaveScope& operator=(const CSaveScope&) = delete;

        // The outermost scope writes the file: true when every value of the
        // save is in it; false when nothing of the save was written (the
        // file keeps its content, the failure is reported to the log once).
        // An inner scope writes nothing yet: false when a value of the save
        // has already failed. Later calls repeat the answer.
        bool Commit();

    private:
        CSettingStore& m_store;
        const char* m_pszOperation;
        std::string m_strFile;
        std::unique_ptr<win::CProfileWriteBatch> m_pBatch;
        bool m_bOutermost = false;
        bool m_bCreatedFile = false;  // the save made the (empty) file
        bool m_bDone = false;
        bool m_bResult = true;
    };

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

    // ---- System record (SettingStoreSystem.cpp) -----------------------------

    // Reads section SYSTEM with PREVENTIP, CMSNETSETTING (while CMS "USECMS"
    // is 1) and the date-warning, start-up and disk-warning event actions.
    void LoadSystem();
    // 0 without writing when the block was never loaded, 0 when the save
    // could not be written (nothing of it was), else 1.
    int SaveSystem();

    // ---- Cameras (SettingStoreCamera.cpp) -----------------------------------

    // Creates the camera and PTZ blocks when absent, then reads "Camera%d"
    // (its PTZ keys, event actions, camera source and holidays) for a camera
    // 0..31.
    void LoadCamera(int camera);
    // 0 when the camera block is absent, the camera is outside 0..31 or the
    // save could not be written.
    int SaveCamera(int camera);
    // The ten keys of "CameraEx%d"; nothing (0) for a null record or a camera
    // outside 0..31.
    void LoadCameraEx(int camera, tagCAMERAEX* record);
    int SaveCameraEx(int camera, const tagCAMERAEX* record);
    // "Holiday_Count" and "Holiday_Data_%d" of "Camera%d"; each returns the
    // number of holidays read or written (0 without a camera block; -1 when
    // the save could not be written).
    int LoadHolidays(int camera);
    int SaveHolidays(int camera);

    // ---- Sensors, sound, backup, audio input --------------------------------

    // Sensor 0..31; channelCount bounds the linked-camera list.
    // (SettingStoreSensor.cpp)
    void LoadSensor(int channelCount, int sensor);
    int SaveSensor(int channelCount, int sensor);
    // System "SoundUse", "SoundChannel", "SoundVolume"; the channel count is
    // not used. (SettingStoreSound.cpp)
    void LoadSound(int channelCount = 0);
    int SaveSound(int channelCount = 0);
    // The backup schedule (section BACKUP, at most MAX_BACKUP_ENTRY entries);
    // returns the number of entries read. (SettingStoreBackup.cpp)
    int LoadBackup(int channelCount);
    int SaveBackup(int channelCount, int entryCount);
    // GENERAL_SETUP "STARTUP", "OVERWRITE", "BACKUPEXE", "BACKUPCAP" and
    // BACKUP "BACKUP_LASTPOS_TOTAL"; the save writes the first two and the last.
    void LoadBackupGeneral();
    int SaveBackupGeneral();
    // Section SOUND_IN of "AudioCtrl.ini" beside the settings file; nothing
    // (0) for a null record or while the store has no file.
    // (SettingStoreSound.cpp)
    void LoadAudioInput(tagAUDIOINPUT* record);
    int SaveAudioInput(const tagAUDIOINPUT* record);
    // The settings file's drive and folder followed by "AudioCtrl.ini";
    // empty while the store has no file.
    std::string GetAudioInputFile() const;

    // ---- Event actions (SettingStoreEventAction.cpp) ------------------------

    // The section of an event kind (EVENT_KIND_*) with index + 1 where the
    // kind has one per camera or sensor; empty for an unknown kind.
    static std::string EventSection(int kind, int index);
    // Reads the record from its section. With enabled 0 the sub-records are
    // dropped and nothing is read; the e-mail action is read only while the
    // recorder's e-mail setting is on (GetEmailUse), and kept otherwise.
    void LoadEventAction(int kind, int index, tagEVENTACTION* record, int enabled);
    // 0 without writing for a null record or an unknown kind, 0 when the
    // save could not be written, else 1.
    int SaveEventAction(int kind, int index, const tagEVENTACTION* record);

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

    // A text field of the settings file: cut to size - 1 bytes at a
    // character boundary and zero-filled behind.
    void ReadField(const char* section, const char* key, const char* defaultValue, char* field, std::size_t size);
    template <std::size_t N>
    void ReadField(const char* section, const char* key, const char* defaultValue, char (&field)[N])
    {
        ReadField(section, key, defaultValue, field, N);
    }
    // A value read as text of up to size - 1 bytes (as the settings file's
    // lists and codes are).
    std::string ReadText(const char* section, const char* key, const char* defaultValue, std::size_t size = 255);
    // Writes a text field up to its NUL or its end, whichever comes first.
    void WriteField(const char* section, const char* key, const char* field, std::size_t size);
    template <std::size_t N>
    void WriteField(const char* section, const char* key, const char (&field)[N])
    {
        WriteField(section, key, field, N);
    }
    void WriteValue(const char* section, const char* key, int value) { WriteInt(section, key, value, m_strFile); }
    void WriteText(const char* section, const char* key, const std::string& text)
    {
        WriteString(section, key, text.c_str(), m_strFile);
    }

private:
    void NoteWriteFailure(const char* section, const char* key, const std::string& file);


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
    int m_nSaveDepth;          // nested saves in progress
    int m_nWriteFailures;      // failed writes of the save in progress
    std::string m_strFirstFailure;
    // The file of the save in progress, while it could not be gathered for
    // one replacement: its values are refused rather than written one by one.
    std::string m_strRefusedFile;
};
