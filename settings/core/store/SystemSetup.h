#pragma once

// The recorder-wide settings: section SYSTEM of the settings file with the
// mail block, logon account, weekly shutdown, relay hour table, blocked
// addresses (PREVENTIP) and central-monitoring servers (CMSNETSETTING).
// Held in memory only; fields keep the order in which the family is read and
// written. A block is created value-initialised (numbers zero, texts empty,
// owned parts absent). The record is a value: a copy is a deep copy.

#include "EventAction.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

inline constexpr int MAX_PREVENT_IP = 200;
inline constexpr int PREVENT_IP_SIZE = 25;   // 24 characters and the NUL
inline constexpr int MAX_RELAY = 16;
// The server list has no room of its own; this bounds what a file can make
// the store allocate (CMSNETSETTING "COUNTCMSEX").
inline constexpr int MAX_CMS_SERVER = 1000;
inline constexpr int MAIL_PASSWORD_LENGTH = 20;  // "Set2": 20 characters at most

struct tagMAILSETUP {
    int nSendMode;             // "SendMode": 0 MX, 1 no authentication, 2 PLAIN, 3 LOGIN, 4 CRAM-MD5
    char szSmtpServer[50];     // "SMTPServer"
    char szToAddress[255];     // "ToAddressEx", recipients separated by ";"
    char szFromAddress[50];    // "FromAddressEx"
    char szSenderName[50];     // read from "DVR_NAME"; never written by the mail block
    char szUser[50];           // "Set1", scrambled in the file
    char szPassword[MAIL_PASSWORD_LENGTH + 1];  // "Set2", scrambled in the file
};

// The disk-space and date warnings of the recorder.
struct tagDISKWARNSETUP {
    int nUse;                      // "DiskWarning_Use"
    int nValue;                    // "DiskWarning_Value"
    int nOption;                   // "DiskWarning_Option"
    int nSave;                     // "DiskWarning_Save"
    int nDateUse;                  // "DATEWARNING_USE"
    int nDateStart[3];             // "DATEWARNING_STARTDATE": year, month, day
    int nDateTime[2];              // "DATEWARNING_TIME"
    int nDateTerm;                 // "DATEWARNING_TERM"
    int nDateEvent;                // "DATEWARNING_Event": the date warning triggers its actions
};

struct tagSHUTDOWNTIME {
    int nDay;  // 1..7, 0 when the entry is not set
    int nHour;
    int nMinute;
};

struct tagCMSSERVER {
    char szAddress[28];  // at most 24 characters are read
    int nPort;
};

struct tagSYSTEMSETUP {
    std::uint8_t byKillForSetup;   // "KILL_FOR_SETUP", low byte
    int nAutoStart;                // "AUTOSTART"
    std::uint8_t byCctvType;       // "CCTV_TYPE", low byte
    int nOverlay;                  // "BD_OVERLAY"
    int nBoardType;                // "BD_TYPE"
    int nImageFormat;              // "IMAGE_FORMAT"
    int nVideoSort;                // "VideoSort": 0 resolution set 1, else set 2
    int nSensorCount;              // "SensorCount", low byte, at most 32
    int nRelayCount;               // "RelayCount", low byte, at most 16
    int nRelayExCount;             // "RelayExCount", low byte, at most 16
    int nRelayExtendMode;          // "RELAY_EXTEND_MODE"
    char szLocation[50];           // "DVR_Location"
    char szName[50];               // "DVR_NAME"
    std::uint8_t byDateMode;       // "DATE_MODE", low byte
    std::uint8_t byChannel;        // "BD_CHANNEL", low byte (16 or 32)
    int nLineCompare;              // "LineCompare"
    int nVideoLevel;               // "VideoLevel"
    int nVideoDelay;               // "VideoDelay"
    int nLogoffTime;               // "Logoff_time"
    int nInitScreen;               // "INIT_SCR" (8 is read as 9)
    int nFullScreenMode;           // "FULL_SCREEN_Mode"
    int nWatchDogUse;              // "WatchDog_USE"
    int nWatchDogTime;             // "WatchDog_Time"
    int nWatchDogOption;           // "WatchDog_Option"
    int nWatchDogBell;             // "WatchDog_Bell"
    int nAutoShutDown;             // "AutoShutDown"
    int nOutCctvMode;              // "OutCCTVMode"
    int nOutCctvInterval;          // "OutCCTVInterval"
    int nScreenAutoChange;         // "SCR_AutoChange"
    int nRemoteNetUse;             // "RemoteNetUse"
    char szMainCode[20];           // "MainCode"
    int nNotifyUse;                // "NotifyUSE"
    int nNotifyMethod;             // "NotifyMethod" (stored values above 1 read as value - 1)
    char szRasUser[30];            // "RasUser"
    char szRasPassword[30];        // "RasPwd"
    char szNotifyIp[100];          // "NotifyIP"
    int nServerUse;                // "ServerUse"
    char szServerIp[100];          // "ServerIP"
    int nServerIpCheckTime;        // "ServerIPCheckTime", hour * 60 + minute
    int nLogOptions[7];            // "LogOption"
    int nUseEmail;                 // "UseEmail"
    tagMAILSETUP mail;             // read and written only while "UseEmail" is set
    int nSharpness;                // "Sharpness"
    tagDISKWARNSETUP diskWarning;  // "DiskWarning_*", "DATEWARNING_*"
    std::optional<tagEVENTACTION> pDateWarningAction;  // "EVENT_DISK"
    int nDiskError;                // "DiskError"
    int nDiskWarningPopup;         // "DiskWarningPopup"
    int nDiskWarningEvent;         // "DiskWarningEvent"
    std::optional<tagEVENTACTION> pDiskWarningAction;  // "EVENT_DISK_WARNING"
    char szLogFile[260];           // "LogFile"
    char szCdBurn[260];            // "CDBURN"
    int nTestCode;                 // "TestCode"
    int nFrameCount;               // "FrameCount"
    tagSHUTDOWNTIME shutdown[7];   // "AutoShutDown_Time", one entry per weekday 1..7
    int nKeyOnly;                  // "KeyOnly"
    int nKeyInterval;              // "KeyInterval"
    int nReserved;                 // "Reserved"
    int nSoundTime;                // "SoundTime"
    char szMotion1[20];            // "MOTION1"
    char szMotion2[20];            // "MOTION2"
    int nSplits[11];               // "EnableSplits"
    int nResolutions[5];           // "EnableResolutions1" or "2", chosen by "VideoSort"
    int nResolutionNames[5];       // "EnableResolutionStrings1" or "2"
    int nLogSize;                  // "LOGSIZE"
    char szLogUser[50];            // "LOGUSER"
    char szLogPassword[50];        // "LOGPW"
    char szLogName[50];            // "LOGNAME"
    char szLogServer[50];          // "LOGSERVER"
    int nCdBurnXpUse;              // "CDBURN_XP_USE"
    int nLogMode;                  // "LOGMODE"
    int nSpeakOut;                 // "SPEAKOUT"
    int nModemSpeed;               // "ModemSpeed"
    int nStartupEvent;             // "Startup_Event"
    std::optional<tagEVENTACTION> pStartupAction;      // "EVENT_STARTUP"
    int nPreventIpUse;             // PREVENTIP "USE"
    int nPreventIpCount;           // PREVENTIP "COUNT", at most MAX_PREVENT_IP
    // "DATA_%d": one text per entry, present for entries 1..COUNT.
    std::array<std::optional<std::array<char, PREVENT_IP_SIZE>>, MAX_PREVENT_IP> pszPreventIp;
    int nCmsServerCount;           // CMSNETSETTING "COUNTCMSEX", at most MAX_CMS_SERVER
    std::vector<tagCMSSERVER> cmsServers;  // "IP%d", "PORT%d"; nCmsServerCount of them
    int nServiceUse;               // "Service_Use"
    int nServiceLogon;             // "Service_Logon"
    char szServiceId[50];          // "Service_ID", setting-scrambled in the file
    char szServicePassword[50];    // "Service_PW", setting-scrambled in the file
    int nAutoDTime;                // "Auto_DTime"
    int nUseScheduleRelay;         // "USE_SCHRELAY"
    std::vector<std::array<int, 24>> relayHours;  // "SCHRELAY_%d", one row per relay
};
