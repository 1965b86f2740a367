// The display library of this build: the 15 Tessik_* entry points over
// surfaces attached by handle. Render converts and presents at once.

#include "Tessik.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

// Marks an entry point for lookup by its plain name: C linkage stops the name being mangled and
// default visibility keeps it in the library's dynamic symbol table.
#define TESSIK_API extern "C" __attribute__((visibility("default")))

namespace {

// Draw kind 1 means packed 4:2:2; Tessik_Render treats every other value as 24-bit.
struct tagSURFACE {
    int nDrawKind = 2;
    TESSIK_PRESENT_PROC present = nullptr;
    void* context = nullptr;
};

// Guards the surface map, the open handle and the conversion buffer below.
std::mutex g_lock;
std::map<std::uint32_t, tagSURFACE> g_surfaces;
std::uint32_t g_nOpen = 0;  // the handle of the open display
std::vector<std::uint32_t> g_rgb;

// The colour sums can leave the byte range: luma byte 255 without colour gives (298 * 239 + 128)
// >> 8 = 278, which is held at 255.
std::uint8_t Clamp(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

} // namespace

TESSIK_API int Tessik_AttachSurface(std::uint32_t handle, int drawKind, TESSIK_PRESENT_PROC present, void* context)
{
    std::lock_guard guard(g_lock);
    // A null callback detaches the surface; detaching a handle that was not attached also returns
    // 1.
    if (!present) {
        g_surfaces.erase(handle);
        return 1;
    }
    g_surfaces[handle] = {drawKind, present, context};
    return 1;
}

TESSIK_API int Tessik_Open(const std::uint8_t* record)
{
    if (!record)
        return 0;
    std::lock_guard guard(g_lock);
    // The handle is stored even when no surface has it yet, so a surface attached after Open
    // returned 0 is still found by Render.
    std::memcpy(&g_nOpen, record + 8, 4);
    return g_surfaces.count(g_nOpen) ? 1 : 0;
}

TESSIK_API void Tessik_Close()
{
    std::lock_guard guard(g_lock);
    // Surfaces stay attached, so the same handle can be opened again without a new attach.
    g_nOpen = 0;
}

TESSIK_API int Tessik_SetSplite(int) { return 1; }
TESSIK_API int Tessik_SetSpliteEx(int, int) { return 1; }
TESSIK_API int Tessik_Update(const void*) { return 1; }

TESSIK_API int Tessik_Render(int, int width, int height, const std::uint8_t* picture)
{
    std::unique_lock guard(g_lock);
    const auto it = g_surfaces.find(g_nOpen);
    if (it == g_surfaces.end() || !picture || width <= 0 || height <= 0 || width > 4096 || height > 4096)
        return 0;
    // Copied because the map entry may be replaced or erased once the lock is released.
    const tagSURFACE surface = it->second;
    g_rgb.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint32_t& out = g_rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                       static_cast<std::size_t>(x)];
            if (surface.nDrawKind == 1) {
                // Packed 4:2:2: U Y V Y per two pixels, Y the second byte of each.
                const std::uint8_t* pair = picture + (static_cast<std::size_t>(y) * width + (x & ~1)) * 2;
                const int luma = picture[(static_cast<std::size_t>(y) * width + x) * 2 + 1] - 16;
                const int u = pair[0] - 128;
                const int v = pair[2] - 128;
                // Fixed-point sums scaled by 256, where adding 128 rounds: Y 235 with U and V at
                // 128 gives 65390 >> 8 = 255 in each channel, and Y 16 gives 0.
                const int r = (298 * luma + 409 * v + 128) >> 8;
                const int g = (298 * luma - 100 * u - 208 * v + 128) >> 8;
                const int b = (298 * luma + 516 * u + 128) >> 8;
                out = 0xFF000000u | (Clamp(r) << 16) | (Clamp(g) << 8) | Clamp(b);
            } else {
                const std::uint8_t* p = picture + (static_cast<std::size_t>(y) * width + x) * 3;
                // The bytes are stored blue, green, red: 10, 20, 30 becomes 0xFF1E140A.
                out = 0xFF000000u | (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) |
                      p[0];
            }
        }
    // The callback gets a private copy, since another render may overwrite g_rgb as soon as the
    // lock is free.
    const std::vector<std::uint32_t> rgb = g_rgb;
    guard.unlock();  // the surface takes its own lock
    surface.present(surface.context, rgb.data(), width, height);
    return 1;
}

TESSIK_API int Tessik_FieldRender(int, int, int, const std::uint8_t*) { return 0; }
TESSIK_API int Tessik_BitmapRender(int, const void*) { return 0; }
TESSIK_API int Tessik_ColorRender(int, std::uint32_t) { return 0; }
TESSIK_API int Tessik_LoadBitmap(const char*) { return 0; }
TESSIK_API int Tessik_UnloadBitmap(int) { return 0; }
TESSIK_API int Tessik_SetText(int, const char*) { return 0; }
TESSIK_API int Tessik_ClearText(int) { return 0; }
TESSIK_API int Tessik_GetSurfaceParam(void*) { return 0; }
#ifndef TESSIK_WITHOUT_DEFLATE  // a test variant lacks this required entry point
TESSIK_API int Tessik_DeflateSrcRect(int, int) { return 0; }
#endif
