#pragma once

// Tessik, the display library the picture window loads by name ("Tessik.dll",
// here libTessik.so) for pictures of draw kinds 1 (packed 4:2:2, Y second)
// and 2 (24-bit, rows top-down). Tessik_Open takes the 64-byte open record,
// whose window handle at +8 is a 32-bit number; this build's library shows
// pictures on a surface attached to that number with Tessik_AttachSurface
// (ours, beside the 15 entry points): Tessik_Render converts the picture to
// 32-bit RGB and hands it to the surface on the calling thread.

#include <cstdint>

extern "C" {

inline constexpr int TESSIK_OPEN_SIZE = 64;

// rgb: width x height pixels of 0xFFRRGGBB, rows top-down, valid during the call.
typedef void (*TESSIK_PRESENT_PROC)(void* context, const std::uint32_t* rgb, int width, int height);
typedef int (*TESSIK_ATTACH_PROC)(std::uint32_t handle, int drawKind, TESSIK_PRESENT_PROC present, void* context);
}
