#pragma once

// Morvane, the web-camera library the settings program loads by name
// ("Morvane.dll", here libMorvane.so) and calls through its 38 Trellan_*
// entry points. This header states the contract both sides keep: the entry
// points' C signatures, the picture callback and the 388-byte channel record.
//
// Camera kinds of this build (the texts come from skin\WebcamString.ini):
//   2 "USB camera"   a video device; not served by this build (no sizes, no
//                    pictures: it reports "disconnected");
//   3 "Test camera"  synthetic; its address names its behaviour: "moving"
//                    (or anything else) delivers a moving picture, "silent"
//                    never answers, "flaky" cycles connecting / connected /
//                    disconnected, "ptz=-2", "ptz=-1", "ptz=0" give that PTZ
//                    use type (other addresses: 1);
//   4 "Video file"   not served by this build, as kind 2.
// Status kinds of the callback: 0 a picture, 1 connecting, 2 connected,
// 3 disconnected. No callback runs after Trellan_StopCapture or
// Trellan_Uninitialize has returned; neither may be called from a callback.

#include <cstdint>

extern "C" {

// owner, channel, picture, width, signed height (negative: top-down rows),
// size in bytes, picture format, unused, kind.
typedef void (*TRELLAN_IMAGE_PROC)(void* owner, int channel, const std::uint8_t* picture, int width, int height,
                                   int size, int format, int unused, int kind);

// The set-up record of one channel (388 bytes, little-endian).
inline constexpr int TRELLAN_CHANNELINIT_SIZE = 388;
inline constexpr int TRELLAN_OFF_TYPE = 0;         // u16
inline constexpr int TRELLAN_OFF_CHANNEL = 2;      // u16
inline constexpr int TRELLAN_OFF_RESOLUTION = 4;   // i32
inline constexpr int TRELLAN_OFF_ADDRESS = 10;     // char[100]
inline constexpr int TRELLAN_OFF_PORT = 268;       // i32
inline constexpr int TRELLAN_OFF_USER = 288;       // char[50]
inline constexpr int TRELLAN_OFF_PASSWORD = 338;   // char[50]

// Output formats (SetOutputFormat): the settings file's IMAGE_FORMAT.
inline constexpr int TRELLAN_FORMAT_BGR_BOTTOMUP = 0;
inline constexpr int TRELLAN_FORMAT_UYVY = 1;
inline constexpr int TRELLAN_FORMAT_BGR_TOPDOWN = 2;

inline constexpr int TRELLAN_MAX_CHANNEL = 32;
}
