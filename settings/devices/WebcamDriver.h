#pragma once

// The binding of the web-camera library Morvane, loaded by name at run time:
// 38 Trellan_* entry points, all required. Load fails, freeing the library
// again, when the file or any entry point is missing; Load twice loads once.
// Each call-through returns the entry point's result, or 0 without it.
//
// The channel record carries the camera's password in clear (the library
// takes it so): it is never logged.

#include "CameraSetup.h"
#include "Morvane.h"
#include "WinTypes.h"

#include <array>
#include <cstdint>
#include <string>

using CHANNELINITBYTES = std::array<std::uint8_t, TRELLAN_CHANNELINIT_SIZE>;

// The 388-byte set-up record of camera `channel`: type, channel, its
// Web_Resolution and, from its source, address, port (0 for kind 4), user and
// password, each text NUL-terminated within its field.
CHANNELINITBYTES ChannelInitBytes(const tagCAMERASETUP& camera, int channel);

class CWebcamDriver {
public:
    static constexpr const char* kLibrary = "Morvane.dll";
    static constexpr int kEntryPoints = 38;

    CWebcamDriver() = default;
    virtual ~CWebcamDriver();
    CWebcamDriver(const CWebcamDriver&) = delete;
    CWebcamDriver& operator=(const CWebcamDriver&) = delete;

    win::BOOL Load();
    bool IsLoaded() const { return m_hModule != 0; }
    // How many times a library file was opened; for tests.
    int GetLoadCount() const { return m_nLoads; }

    int Initialize(void* owner);
    int InitializeChannel(const CHANNELINITBYTES& record);
    int Uninitialize();
    int StartCapture();
    int StopCapture();
    int SetImageDataProc(TRELLAN_IMAGE_PROC proc);
    int SetBright(int channel, int value);
    int SetContrast(int channel, int value);
    int SetSaturation(int channel, int value);
    int SetHue(int channel, int value);
    int GetBright(int channel);
    int GetContrast(int channel);
    int GetSaturation(int channel);
    int GetHue(int channel);
    int SetResolution(int channel, int value);
    int GetResolutionRangeByType(int type, int any);
    int GetResolutionValueByType(int type, int any, int index, int* width, int* height);
    int GetPtzUseType(int channel);
    int IsEnableColorControl(int channel);
    int GetDefaultColorValue(int channel, int* bright, int* contrast, int* saturation, int* hue);
    int SetDefaultColorValue(int channel);
    int SetContainer(int channel, void* container);
    int SetPosition(int channel, int left, int top, int right, int bottom);
    int SetOutputFormat(int channel, std::uint16_t format);

    // The entry points' names in the order they are resolved.
    static const char* const kNames[kEntryPoints];

private:
    template <class F>
    F Entry(int index) const
    {
        return reinterpret_cast<F>(m_procs[static_cast<std::size_t>(index)]);
    }

    win::HMODULE m_hModule = 0;
    std::array<void*, kEntryPoints> m_procs{};
    int m_nLoads = 0;
};

// The camera-kind texts of the source list, from skin\WebcamString.ini beside
// the program: [MORVANE_STRING] Len and DATA1..DATA<Len>.
class CWebcamStrings {
public:
    CWebcamStrings();
    virtual ~CWebcamStrings() = default;
    int GetCount() const;
    // Clears `out`; for index >= 1 copies DATA<index> (empty when absent).
    void GetText(int index, char* out, unsigned size) const;

private:
    std::string m_strPath;
};
