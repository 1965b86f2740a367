#pragma once

// The smaller record families of the settings file: the 32 alarm sensors
// ("Sensor%d"), the sound switches of section System, the backup schedule
// (BACKUP) with its general values (GENERAL_SETUP and BACKUP), and the
// audio-input values of "AudioCtrl.ini". In memory only; the records are
// values (a copy is a deep copy).

#include "EventAction.h"

#include <optional>

inline constexpr int MAX_SENSOR = 32;
inline constexpr int MAX_BACKUP_ENTRY = 20;

struct tagSENSORSETUP {
    int nUse;               // "SENSOR_USE"
    int nType;              // "SENSOR_TYPE"
    int nCheckInterval;     // "CheckInterval"
    char szPosition[100];   // "SENSOR_POS"
    int nCameraCount;       // number of flags set in nCameras
    int nCameras[32];       // "Sen_Camera", a channel list
    int nForceSave;         // "ForceSave"
    int nSensorEvent;       // "Sensor_Event"
    std::optional<tagEVENTACTION> pAction;  // "EVENT_SENSOR%d"
};

struct tagSOUNDSETUP {
    int nUse;       // "SoundUse"
    int nChannel;   // "SoundChannel"
    int nVolume;    // "SoundVolume"
};

struct tagBACKUPENTRY {
    int nType;             // "TYPE%d", low byte
    int nWeekdays[7];      // "WEEK%d", one flag per weekday 0..6, Sunday first
    int nCameraCount;      // number of flags set in nCameras
    int nCameras[32];      // "CAMERA%d", a channel list
    int nHour;             // "TIME%d"
    int nMinute;
    char szPath[260];      // "PATH%d"
    int nFolderSize;       // "BACKUP_FOLDER_SIZE%d"
    int nMethod;           // "BACKUP_METHOD%d": 0 all cameras, 1 selected cameras
    int nLastPos;          // "BACKUP_LASTPOS%d"
};

struct tagBACKUPSETUP {
    tagBACKUPENTRY entries[MAX_BACKUP_ENTRY];  // "LEN" of them are in use
};

struct tagBACKUPGENERAL {
    int nStartup;          // GENERAL_SETUP "STARTUP"
    int nOverwrite;        // GENERAL_SETUP "OVERWRITE"
    char szBackupExe[260]; // GENERAL_SETUP "BACKUPEXE" (read only)
    char szBackupCap[30];  // GENERAL_SETUP "BACKUPCAP" (read only)
    int nLastPosTotal;     // BACKUP "BACKUP_LASTPOS_TOTAL"
};

// Belongs to its caller, not to the store.
struct tagAUDIOINPUT {
    int nDeviceCount;  // "NUMOFDEVICE": number of capture devices
    int nMode;         // "IDS_00": audio input mode
    int nLevel;        // "IDS_01": input level 0..255
};
