#pragma once

// Per-camera settings: section "Camera%d" (the camera's PTZ keys share it),
// the camera source in "CameraEx%d" and the camera's holidays. In memory only;
// fields keep the order in which the family is read and written. The records
// are values: a copy is a deep copy (camera source, holidays, event actions).

#include "EventAction.h"
#include "WinTypes.h"

#include <optional>
#include <vector>

inline constexpr int MAX_CAMERA = 32;
inline constexpr int MAX_MOTION_AREA = 50;
inline constexpr int MAX_MASK_AREA = 30;
inline constexpr int MAX_MASK_RECT = 6;
// The holiday list has no room of its own; this bounds what a file can make
// the store allocate ("Holiday_Count").
inline constexpr int MAX_HOLIDAY = 1000;
inline constexpr int HOLIDAY_DATE_SIZE = 12;

struct tagPTZSETUP {
    int nUse;          // "PT_USE"
    int nMode;         // "PT_MODE"
    char szName[50];   // "PT_NAME", protocol name as the list showed it
    int nNo;           // "PT_NO", receiver address - 1
    char cParity;      // "PT_PARITY", first character of the stored text
    int nPort;         // "PT_PORT", COM number - 1
    int nId;           // "PT_ID", position in the PTZ library's protocol list
    int nSpeed;        // "PT_SPEED", baud rate
    int nDataBit;      // "PT_DATABIT"
    int nStopBit;      // "PT_STOPBIT"
};

// The camera source's parameters; the source dialogs give the keys their
// meaning per source kind (KEY1 a path or an address, KEY2 a level or a port,
// KEY7 and KEY8 a user and a password).
struct tagCAMERAEX {
    char szKey1[100];  // "KEY1"
    int nKey2;         // "KEY2"
    int nKey3;         // "KEY3"
    int nKey4;         // "KEY4"
    int nKey5;         // "KEY5"
    int nKey6;         // "KEY6"
    char szKey7[50];   // "KEY7"
    char szKey8[50];   // "KEY8"
    int nCelPosPort;   // "Cel_PosPort"
    int nCelPtzPort;   // "Cel_PTZPort"
};

struct tagHOLIDAY {
    char szDate[HOLIDAY_DATE_SIZE];  // at most 10 characters, "yyyy-mm-dd" ("0000" = every year)
    int nHours[24];                  // recording kind of each hour
};

struct tagCAMERASETUP {
    int nUse;                          // "USE"
    char szName[50];                   // "CAMERA_NAME"
    int nType;                         // "TYPE": camera source kind
    int nNetworkRecord;                // from "System" "RemoteNetUse" and "StoreImageOnlyNetwork"
    int nStoreImageOnlyNetwork;        // "StoreImageOnlyNetwork"
    int nStoreImageOnly;               // "StoreImageOnly"
    int nStoreImageOnlyTv;             // "StoreImageOnlyTV"
    int nPictureMode;                  // "PICTUREMODE"
    int nCompressRate;                 // "COMPRESS_RATE"
    int nCompressBitrate;              // "COMPRESS_BITRATE"
    int nCompressMaxBitrate;           // "COMPRESS_MAXBITRATE"
    int nCompressMinBitrate;           // "COMPRESS_MINBITRATE"
    int nPreSave;                      // "PreSave", at most 10
    int nPostSave;                     // "PostSave"
    int nSaveSpeedCtrl;                // "SaveSpeedCtrl"
    int nNormalSaveFrame;              // "NormalSaveFrame"
    int nEventSaveFrame;               // "EventSaveFrame"
    int nPreSkips;                     // "PreSkips"
    int nSchedule[7][24];              // "ScheduleDay%d"
    int nNotify[7][24];                // "NotifyDay%d"
    int nBright;                       // "Bright"
    int nContrast;                     // "Contrast"
    int nHue;                          // "Hue"
    int nSaturationU;                  // "SaturationU"
    int nSaturationV;                  // "SaturationV"
    int nBrightOv;                     // "BrightOV"
    int nContrastOv;                   // "ContrastOV"
    int nHueOv;                        // "HueOV"
    int nSaturationOv;                 // "SaturationOV"
    int nDefaultBright;                // "DBright"
    int nDefaultContrast;              // "DContrast"
    int nDefaultHue;                   // "DHue"
    int nDefaultSaturation;            // "DSaturation"
    int nImageResolution;              // "Image_Resolution"
    int nWebResolution;                // "Web_Resolution"
    int nUseSound;                     // "UseSound"
    int nReserved;                     // "System" "Reserved"
    int nMdCompare;                    // "MD_Compare"
    int nMdCount;                      // "MD_Count", at most MAX_MOTION_AREA
    int nMdValue;                      // "MD_Value"
    int nMdPercent;                    // "MD_Percent"
    int nMdBase[2];                    // "MD_Base": width, height
    win::RECT mdAreas[MAX_MOTION_AREA];     // "MD_POS%d"
    int nMotionEvent;                  // "Motion_Event"
    std::optional<tagEVENTACTION> pMotionAction;      // "EVENT_MOTION%d"
    int nMaskAreaCount;                // "MASK_RCount", at most MAX_MASK_AREA
    win::RECT maskAreas[MAX_MASK_AREA];     // "MASK_POS%d"
    int nLossEvent;                    // "Loss_Event"
    std::optional<tagEVENTACTION> pLossAction;        // "EVENT_LOSS%d"
    std::optional<tagCAMERAEX> pSource;     // present while "TYPE" is not 0
    int nCheckCheat;                   // "CheckCheat": camera-move detection
    int nUsePriority;                  // "USE_PRIORITY"
    int nSelectFrame;                  // "SELECTFRAME"
    std::optional<tagEVENTACTION> pCameraMoveAction;  // "CAMERA_MOVE_EVENT_%d"
    int nMaskCount;                    // "MASK_Count", at most MAX_MASK_RECT
    int nMaskErase;                    // "Mask_Erase"
    int nMaskWidth;                    // "Mask_Width"
    int nMaskHeight;                   // "Mask_Height"
    win::RECT maskRects[MAX_MASK_RECT];     // "Mask_Rect_%d"
    int nHolidayCount;                 // "Holiday_Count"
    std::vector<tagHOLIDAY> holidays;  // "Holiday_Data_%d"; nHolidayCount of them
};
