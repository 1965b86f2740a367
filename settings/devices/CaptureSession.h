#pragma once

// The capture boards behind the camera page's live board preview: the
// binding of the board driver Pelzar, loaded by name at run time (33 entry
// points, 27 required), and the capture session that opens the boards for
// the channel count, hands every camera's colours to the driver, registers
// the frame callback, checks the board code and applies colours live.

#include "CameraSetup.h"
#include "Pelzar.h"
#include "WinTypes.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

class CCaptureBoardDriver {
public:
    static constexpr int kEntryPoints = 33;
    static const char* const kNames[kEntryPoints];
    static const bool kRequired[kEntryPoints];

    CCaptureBoardDriver() = default;
    virtual ~CCaptureBoardDriver();
    CCaptureBoardDriver(const CCaptureBoardDriver&) = delete;
    CCaptureBoardDriver& operator=(const CCaptureBoardDriver&) = delete;

    // "Pelzar_Cap32.Dll" for 32 channels, else "Pelzar_Cap120.dll"; TRUE when
    // every required entry point was found. A library missing one stays
    // loaded until the next Load or the destructor.
    win::BOOL Load(int channelCount);
    static const char* LibraryFor(int channelCount);

    int GetDeviceList(std::uint8_t* buffer);
    int OpenCaptureDeviceEx(tagCAPTUREDEVICE* devices);
    void CloseCaptureDevice();
    void StartCapture();
    void StopCapture();
    void SetCaptureCallBack(PELZAR_CAPTURE_PROC proc, void* context);
    void SetCameraInfo(const tagCAMERAINFO* info);
    int SetBrightness(int camera, int value);
    int SetContrast(int camera, int value);
    int SetHue(int camera, int value);
    int SetSaturationU(int camera, int value);
    int SetSaturationV(int camera, int value);
    int GetSupportChannel();

private:
    void* Entry(int index) const { return m_procs[static_cast<std::size_t>(index)]; }
    void Free();

    win::HMODULE m_hModule = 0;
    std::array<void*, kEntryPoints> m_procs{};
};

class CCaptureSession {
public:
    enum EState { STATE_CLOSED = 0, STATE_OPEN = 1, STATE_CAPTURING = 2 };
    // How messages reach the user (a message box by default).
    using Prompt = std::function<void(const char* text)>;

    static constexpr const char* kTextLoad = "Library loading error!";
    static constexpr const char* kTextNoDevice = "Devices are not found!";
    static constexpr const char* kTextChannels = "Channel Infomation Error!";

    CCaptureSession();
    // Closes a session still open: freeing the library under a running
    // driver thread would crash.
    virtual ~CCaptureSession();

    win::BOOL Open(int boardKind, int imageFormat, int videoSort, win::BOOL allCameraTypes, int channelCount,
                   const tagCAMERASETUP* cameras, void* context, PELZAR_CAPTURE_PROC callback);
    void Start();
    void Stop();
    void Close();
    int SetBrightness(int camera, int value) { return m_driver.SetBrightness(camera, value); }
    int SetContrast(int camera, int value) { return m_driver.SetContrast(camera, value); }
    int SetHue(int camera, int value) { return m_driver.SetHue(camera, value); }
    void SetSaturation(int camera, int value);

    int GetState() const { return m_nState; }
    void SetPrompt(Prompt prompt) { m_prompt = std::move(prompt); }
    // The pauses around stopping (100 ms and 500 ms); tests shorten them.
    void SetStopPauses(int beforeMs, int afterMs);

    // The device entries Open hands to the driver, for a device list.
    static int CountDevices(const std::uint8_t* list, int entries, int boardKind, int* firstDevice);
    static tagCAMERAINFO CameraInfo(int camera, const tagCAMERASETUP* cameras, win::BOOL allCameraTypes);
    static std::uint8_t ResolutionByte(int imageResolution, int videoSort);

private:
    win::BOOL Fail(const char* text, bool close);

    CCaptureBoardDriver m_driver;
    int m_nState = STATE_CLOSED;
    Prompt m_prompt;
    int m_nPauseBefore = 100;
    int m_nPauseAfter = 500;
};
