#pragma once

// The rules of the event-action editor that need no window: which controls
// an event source disables, how the lists of seconds and intervals are filled
// and matched, where the relay boxes go, how many cameras the PTZ rows offer,
// and which presets a camera's protocol calls.

#include "WinTypes.h"

#include <set>
#include <string>
#include <vector>

namespace eventaction {

// Event sources (the dialog's mode).
inline constexpr int MODE_DISK = 1;      // disk-space and date warnings
inline constexpr int MODE_LOSS = 2;      // video loss
inline constexpr int MODE_CAMERA = 3;    // motion or camera move
inline constexpr int MODE_SENSOR = 4;    // sensor input
inline constexpr int MODE_STARTUP = 5;   // start-up of the recorder
inline constexpr int MODE_TEXTRULE = 6;  // POS text rule

// The camera-move event (with MODE_CAMERA).
inline constexpr int EVENT_KIND_MOVE = 6;

inline constexpr int kMaxRelays = 16;
inline constexpr int kMaxCameras = 32;
// The protocol that calls presets 1..20 only.
inline constexpr int kShortPresetProtocol = 14;

// The controls the source disables once the lists are filled, before the
// record is shown (the record then disables more, never enables these but
// 9518 for a sensor without cameras, which is in the set's complement).
std::set<int> InitiallyDisabled(int mode, bool hasCamera, int eventKind, bool remote);

// "5", "10", ... "600": the lists of seconds.
const std::vector<int>& SecondsValues();
// The send intervals in milliseconds, and their captions ("30 <secText>",
// "1 <minText>", ...).
const std::vector<int>& SendIntervalValues();
std::vector<std::string> SendIntervalCaptions(const char* secText, const char* minText);

// The entry whose value equals value exactly, or -1. A value that is not
// listed never selects a neighbour whose text merely begins with it.
int FindEntry(const std::vector<int>& values, int value);

// Relay box i (from 0) of a box the size of `box`: four to a row, the first
// at (48, 180), 2 pixels apart in a row, rows 18 pixels apart.
win::RECT RelayBoxRect(int index, const win::RECT& box);
// Relay rows for a count (rounded up), and the count itself kept to 0..16.
int ClampRelayCount(int count);
int RelayRows(int count);

// Cameras the PTZ rows offer: the channel count when it is 4, 6, 8, 16 or
// 32, else 4.
int PtzCameraCount(int channelCount);

// What a PTZ row's preset list offers for its camera's protocol.
struct tagPRESETCHOICE {
    int nCount;     // entries after "none": 0, 20 or 999
    bool bEnabled;  // whether the list may be used
};
tagPRESETCHOICE PresetChoice(bool cameraChosen, int protocol, bool remote, bool hasPresets);

// "%d %s" without trusting a skin text as a format.
std::string NumberAndText(int number, const char* text);

} // namespace eventaction
