#pragma once

// The status codes of the network library, as every client of the suite
// receives them in its callbacks' code argument.

#include <span>

inline constexpr int STATEDEFINE_DATA_IMAGE = 0;
inline constexpr int STATEDEFINE_DATA_VIDEOLOSS = 1;
inline constexpr int STATEDEFINE_DATA_FRAMEONLY = 2;
inline constexpr int STATEDEFINE_NET_SITELOST = 3;
inline constexpr int STATEDEFINE_DATA_DATETABLE = 10;
inline constexpr int STATEDEFINE_DATA_TIMETABLE = 11;
inline constexpr int STATEDEFINE_DATA_MINUTETABLE = 12;
inline constexpr int STATEDEFINE_TOOLS_IMAGEINFO = 20;
inline constexpr int STATEDEFINE_TOOLS_RELAYINFO = 21;
inline constexpr int STATEDEFINE_DATA_SOUND = 30;
inline constexpr int STATEDEFINE_DATA_POSTEXT = 31;
inline constexpr int STATEDEFINE_DATA_TEXTHIT = 32;
inline constexpr int STATEDEFINE_DATA_MOTIONHIT = 34;
inline constexpr int STATEDEFINE_SETUP_DATA1 = 40;
inline constexpr int STATEDEFINE_SETUP_DONE16 = 41;
inline constexpr int STATEDEFINE_SETUP_DONE32 = 42;
inline constexpr int STATEDEFINE_EVENT_CAMERA = 50;
inline constexpr int STATEDEFINE_EVENT_INPUT = 51;
inline constexpr int STATEDEFINE_EVENT_STATE = 52;
inline constexpr int STATEDEFINE_LIVE_NOTICE60 = 60;
inline constexpr int STATEDEFINE_LIVE_NOTICE61 = 61;
inline constexpr int STATEDEFINE_LIVE_NOTICE62 = 62;
inline constexpr int STATEDEFINE_LIVE_NOTICE63 = 63;
inline constexpr int STATEDEFINE_DATA_NODATA = 94;
inline constexpr int STATEDEFINE_DATA_NOTSUPPORTED = 96;
inline constexpr int STATEDEFINE_DATA_ENDOFSEARCH = 97;
inline constexpr int STATEDEFINE_DATA_ERROR = 98;
inline constexpr int STATEDEFINE_NET_NOTUSED = 99;
inline constexpr int STATEDEFINE_NET_CONNECTED = 110;
inline constexpr int STATEDEFINE_NET_DISCONNECTED = 111;
inline constexpr int STATEDEFINE_NET_LOGINFAIL = 112;
inline constexpr int STATEDEFINE_NET_NOAUTHORITY = 113;
inline constexpr int STATEDEFINE_NET_READY = 114;
inline constexpr int STATEDEFINE_SETUP_PERMITTED = 115;
inline constexpr int STATEDEFINE_SETUP_LOGIN = 116;
inline constexpr int STATEDEFINE_NET_UNKNOWNERROR = 999;

struct tagSTATEDEFINENAME {
    int nCode;
    const char* pszName;
};

// Every code with its name, in code order; for traces and the code table test.
std::span<const tagSTATEDEFINENAME> GetStateDefineNames();

// The name of a code, or null for a number that is no code.
const char* GetStateDefineName(int nCode);

// The word a window shows for a connection's state, as the pop-up player
// draws it: "NOT USED", "CONNECTED", "DISCONNECTED", "LOGIN FAIL",
// "NO AUTHORITY", "UNKNOWN ERROR"; null for every other code.
const char* GetStatusWord(int nCode);
