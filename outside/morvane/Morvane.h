#pragma once

// Morvane, the web-camera library the settings program loads by name
// ("Morvane.dll", here libMorvane.so) and calls through its 38 Trellan_*
// entry points. This header states the contract both sides keep: the entry
// points' C signatures, the picture callback and the 388-byte channel record.
//
// Camera kinds of this build (the texts come from skin\WebcamString.ini):
//   2 "USB camera"   a video device (its address the device's path,
//                    "/dev/video0"), read through libv4l2 at the size of the
//                    resolution list's value (sizes up to 720 x 576; a
//                    device may answer with a size of its own up to that);
//                    status 1 on start, 2 with its first picture, 3 when the
//                    device cannot be opened or set up (tried again every
//                    3 seconds);
//   3 "Test camera"  synthetic; its address names its behaviour: "moving"
//                    (or anything else) delivers a moving picture, "silent"
//                    never answers, "flaky" cycles connecting / connected /
//                    disconnected, "ptz=-2", "ptz=-1", "ptz=0" give that PTZ
//                    use type (other addresses: 1);
//   4 "Video file"   a clip file of the suite (its address the file's path,
//                    "X:\..." on a drive of the data root or an absolute
//                    native path), played in a loop at its own pace through
//                    the suite's decoders. The library draws it itself: into
//                    the surface Trellan_SetContainer gives, at the rectangle
//                    Trellan_SetPosition gives (all zeros: hidden), the
//                    channel's brightness as the level. Status 1 when the
//                    file is opened, 2 with its first picture and whenever
//                    the channel is shown again, 3 when the file is missing
//                    or holds no picture the decoders can make (tried again
//                    every 3 seconds).
// Status kinds of the callback: 0 a picture, 1 connecting, 2 connected,
// 3 disconnected. No callback and no drawing happen after
// Trellan_StopCapture or Trellan_Uninitialize has returned, nor into a
// surface once Trellan_SetContainer or Trellan_SetPosition replaced or hid
// it; none of these may be called from a callback or from a surface's
// Present.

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

// What Trellan_SetContainer takes for a camera the library draws itself: the
// caller's object, whose first member is this record. Present gets width x
// height pixels of 0xFFRRGGBB, rows top-down, valid during the call, to be
// shown with their top-left corner at (left, top) of the surface; it runs on
// a library thread and must not wait for the caller's window thread.
struct tagTRELLAN_SURFACE;
typedef void (*TRELLAN_PRESENT_PROC)(tagTRELLAN_SURFACE* surface, const std::uint32_t* rgb, int width, int height,
                                     int left, int top);
struct tagTRELLAN_SURFACE {
    TRELLAN_PRESENT_PROC Present;
};
}
