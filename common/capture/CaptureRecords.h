#pragma once

// The capture-source records that the text-capture page keeps per channel
// and the outside capture program reads from the registry: one entry per
// serial port (COM1 is entry 0), per network source and per camera.

#include "WinTypes.h"

#include <cstdint>

struct tagCAPTURECOM {
    win::BYTE byParity;    // 0 None, 1 Odd, 2 Even, 3 Mark, 4 Space
    win::BYTE byBaud;      // 0..9 = 2400 .. 921600
    win::BYTE byStopBits;  // 0 = 1, 1 = 1.5, 2 = 2
    win::BYTE byFlow;      // 0 None, 1 Hardware, 2 Xon/Xoff
    win::BYTE byDataBits;  // 0..3 = 5..8
    std::int32_t nDeviceType;      // device number, 0 = none
    std::int32_t nStartPollingID;  // 0 = not selected, else 1..29
    std::int32_t nEndPollingID;
};

inline constexpr int CAPTURE_ADDRESS_SIZE = 100;

struct tagCAPTURELAN {
    win::BYTE byProtocolType;  // 0..2
    std::int32_t nPort;
    std::int32_t nDeviceType;
    std::int32_t nStartPollingID;
    std::int32_t nEndPollingID;
    char szAddress[CAPTURE_ADDRESS_SIZE];
};

struct tagCAPTURECAM {
    std::int32_t nUseOverlay;  // 0..2
    win::LOGFONTA lf;
    win::COLORREF crColor;
    win::BYTE byYPos;
    win::BYTE byXPos;
    win::BYTE byLines;         // 0 when the lines box is ticked
    std::int32_t nDwellTime;
    std::int32_t nSaveTime;
    win::BYTE byConnectType;   // 0 none, 1 serial port, 2 network source
    win::BYTE byConnectIndex;  // entry index in the COM or LAN table
    std::int32_t nDeviceID;
    std::int32_t nSubDeviceID;
};

// The speeds, parities and sizes that the indexes stand for.
inline constexpr int kCaptureBauds[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
inline constexpr const char* kCaptureParities[] = {"None", "Odd", "Even", "Mark", "Space"};
inline constexpr const char* kCaptureStopBits[] = {"1", "1.5", "2"};
inline constexpr const char* kCaptureFlows[] = {"None", "Hardware", "Xon/Xoff"};
inline constexpr const char* kCaptureDataBits[] = {"5", "6", "7", "8"};
