#pragma once

// Pelzar, the capture-board driver the settings program loads by name
// ("Pelzar_Cap120.dll" / "Pelzar_Cap32.Dll", here libPelzar_Cap120.so and
// libPelzar_Cap32.so): the records both sides share and the entry points'
// C signatures. Records are plain little-endian structures; the frame record
// carries a pointer, so its size is the platform's.
//
// The simulated board of this build reads "pelzar.ini" in the data root
// ($OSTREL_ROOT): see outside/pelzar/README.md.

#include <cstdint>

extern "C" {

inline constexpr int PELZAR_MAX_DEVICES = 32;
inline constexpr int PELZAR_DEVICE_ENTRY_SIZE = 264;  // 4 bytes, then a 260-byte name

struct tagCAMERAINFO {
    std::int32_t nCamera;
    std::int32_t nEnabled;
    std::uint8_t byBright;
    std::uint8_t byContrast;
    std::uint8_t byHue;
    std::uint8_t bySaturationU;
    std::uint8_t bySaturationV;
    std::uint8_t reserved[3];
};
static_assert(sizeof(tagCAMERAINFO) == 16);

struct tagCAPTUREDEVICE {
    std::int32_t nFirstDevice;
    std::int32_t nIndex;
    std::uint8_t byVideoSort;
    std::uint8_t byFormatFlag;
    std::uint8_t byResolution;
    std::uint8_t byZero;
    std::uint8_t reserved[4];
};
static_assert(sizeof(tagCAPTUREDEVICE) == 16);

struct tagCAPTUREFRAME {
    std::int32_t nChannel;
    const std::uint8_t* pPicture;
    std::int32_t nSize;
    std::int32_t nReserved;
    std::int32_t nNoPicture;
    std::int32_t nWidth;
    std::int32_t nHeight;  // negative: rows top-down
};

typedef void (*PELZAR_CAPTURE_PROC)(void* context, const tagCAPTUREFRAME* frame);

// Board codes of Pelzar_GetSupportChannel (low 8 bits).
inline constexpr int PELZAR_CODE_8 = 13;
inline constexpr int PELZAR_CODE_4 = 14;
inline constexpr int PELZAR_CODE_16 = 15;
}
