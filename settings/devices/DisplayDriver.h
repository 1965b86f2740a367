#pragma once

// The binding of the display library Tessik ("Tessik.dll"), loaded by name at
// run time: 15 entry points, all required; a failed load leaves the library
// loaded until Close or the destructor. Call-throughs give 0 without it.

#include "Tessik.h"
#include "WinTypes.h"

#include <array>
#include <cstdint>

using DISPLAYOPENBYTES = std::array<std::uint8_t, TESSIK_OPEN_SIZE>;

// The open record: +4 3, +8 the window handle, +16 1, +20 the key colour
// 0x100010, +24 704, +28 480, +36 33 for 32 channels else 16, +40 0xFF0000,
// +44 the overlay update value, +48 6 for video sort 0 else 0; the rest 0.
DISPLAYOPENBYTES DisplayOpenBytes(std::uint32_t window, int channels, int overlayUpdate, int videoSort);

class CDisplayDriver {
public:
    static constexpr const char* kLibrary = "Tessik.dll";
    static constexpr int kEntryPoints = 15;
    static const char* const kNames[kEntryPoints];

    CDisplayDriver() = default;
    virtual ~CDisplayDriver();
    CDisplayDriver(const CDisplayDriver&) = delete;
    CDisplayDriver& operator=(const CDisplayDriver&) = delete;

    win::BOOL Load();
    int Open(const DISPLAYOPENBYTES& record);
    void Close();
    int Update(const win::RECT* screen);
    int Render(int channel, int width, int height, const std::uint8_t* picture);
    int SetSplite(int n);
    // Ours: where this build's library shows a window's pictures (0 without it).
    int AttachSurface(std::uint32_t handle, int drawKind, TESSIK_PRESENT_PROC present, void* context);

private:
    void Free();
    win::HMODULE m_hModule = 0;
    std::array<void*, kEntryPoints> m_procs{};
    void* m_pAttach = nullptr;
};
