/*
 * Binds the capture board driver at run time and runs a capture session on top of it. The driver
 * class resolves a table of entry points by name, and each wrapper looks up its slot and does
 * nothing or returns 0 when the slot is empty. The session moves from closed to open to capturing:
 * Open loads the library, lists the devices, passes on the camera settings, opens the boards and
 * checks the channel count. Start and Stop switch between open and capturing, and Close stops
 * first when needed. The library must stay loaded as long as the driver can still call back.
 */
#include "CaptureSession.h"

#include "Library.h"
#include "SkinMessageBox.h"
#include "System.h"

#include <QThread>

#include <algorithm>
#include <cstring>

namespace {

// These values index m_procs, kNames and kRequired alike, so all three lists must keep the same
// order. For instance E_SETCAMERAINFO is 7, kNames[7] is "Pelzar_SetCameraInfo", and kRequired[7]
// marks it optional. A new entry also needs kEntryPoints raised.
enum EEntry {
    E_GETDEVICELIST, E_OPENCAPTUREDEVICE, E_OPENCAPTUREDEVICEEX, E_CLOSECAPTUREDEVICE, E_STARTCAPTURE,
    E_STOPCAPTURE, E_SETCAPTURECALLBACK, E_SETCAMERAINFO, E_GETCAMERAINFO, E_SETBRIGHTNESS, E_GETBRIGHTNESS,
    E_SETCONTRAST, E_GETCONTRAST, E_SETHUE, E_GETHUE, E_SETSATURATIONU, E_GETSATURATIONU, E_SETSATURATIONV,
    E_GETSATURATIONV, E_ENABLECAMERA, E_ISCAMERAENABLE, E_SELECTRELAYOUT, E_QUERRYSENSORINPUT, E_SETUPWATCHDOG,
    E_ENABLEWATCHDOG, E_SELECTCAMERAOUT, E_SETSHARPNESS, E_GETSHARPNESS, E_ENABLELINECOMPARE, E_SETINTERLACEMODE,
    E_SETVIDEOGAIN, E_GETSUPPORTCHANNEL, E_SETDELAYGAIN,
};

// These names are compared with the driver's device list character for character, so they must
// stay exactly as the driver spells them.
constexpr const char* kFirstDevice = "Pelzar_Capture 1st Device";
constexpr const char* kZnDevice = "Pelzar_ZN Device";

using FnList = int (*)(std::uint8_t*);
using FnOpen = int (*)(tagCAPTUREDEVICE*);
using FnVoid = void (*)();
using FnCallback = void (*)(PELZAR_CAPTURE_PROC, void*);
using FnInfo = void (*)(const tagCAMERAINFO*);
using FnSet = int (*)(int, int);
using FnCode = int (*)();

// Entries lie back to back at a fixed size, and the name starts 4 bytes into each. Entry 2
// therefore has its name at 2 * PELZAR_DEVICE_ENTRY_SIZE + 4.
const char* EntryName(const std::uint8_t* list, int i)
{
    return reinterpret_cast<const char*>(list + static_cast<std::size_t>(i) * PELZAR_DEVICE_ENTRY_SIZE + 4);
}

// The comparison ends at a terminator or after 260 characters, so a name without a terminator is
// not read beyond that.
bool NameIs(const std::uint8_t* list, int i, const char* name)
{
    return std::strncmp(EntryName(list, i), name, 260) == 0;
}

} // namespace

const char* const CCaptureBoardDriver::kNames[kEntryPoints] = {
    "Pelzar_GetDeviceList", "Pelzar_OpenCaptureDevice", "Pelzar_OpenCaptureDeviceEx", "Pelzar_CloseCaptureDevice",
    "Pelzar_StartCapture", "Pelzar_StopCapture", "Pelzar_SetCaptureCallBack", "Pelzar_SetCameraInfo",
    "Pelzar_GetCameraInfo", "Pelzar_SetBrightness", "Pelzar_GetBrightness", "Pelzar_SetContrast",
    "Pelzar_GetContrast", "Pelzar_SetHue", "Pelzar_GetHue", "Pelzar_SetSaturationU", "Pelzar_GetSaturationU",
    "Pelzar_SetSaturationV", "Pelzar_GetSaturationV", "Pelzar_EnableCamera", "Pelzar_IsCameraEnable",
    "Pelzar_SelectRelayOut", "Pelzar_QuerrySensorInput", "Pelzar_SetupWatchDog", "Pelzar_EnableWatchDog",
    "Pelzar_SelectCameraOut", "Pelzar_SetSharpness", "Pelzar_GetSharpness", "Pelzar_EnableLineCompare",
    "Pelzar_SetInterlaceMode", "Pelzar_SetVideoGain", "Pelzar_GetSupportChannel", "Pelzar_SetDelayGain",
};

// A missing entry marked false does not make Load fail; the optional ones are the two camera info
// calls and the last four of the table.
const bool CCaptureBoardDriver::kRequired[kEntryPoints] = {
    true, true, true, true, true, true, true, false, false, true, true, true, true, true, true, true, true,
    true, true, true, true, true, true, true, true, true, true, true, true, false, false, false, false,
};

CCaptureBoardDriver::~CCaptureBoardDriver() { Free(); }

// Clears the table together with the library, because the old addresses point into unloaded code.
// After this the wrappers fall back to doing nothing. It may be called repeatedly.
void CCaptureBoardDriver::Free()
{
    if (m_hModule)
        win::FreeLibrary(m_hModule);
    m_hModule = 0;
    m_procs.fill(nullptr);
}

const char* CCaptureBoardDriver::LibraryFor(int channelCount)
{
    return channelCount == 32 ? "Pelzar_Cap32.Dll" : "Pelzar_Cap120.dll";
}

win::BOOL CCaptureBoardDriver::Load(int channelCount)
{
    // The previous library goes first, so no device may still be open here; CCaptureSession::Open
    // closes its session before it calls this.
    Free();
    m_hModule = win::LoadLibraryA(LibraryFor(channelCount));
    if (!m_hModule)
        return win::FALSE;
    bool all = true;
    // The loop goes on after a missing entry, so every entry point the library does have is filled
    // in even when the result is FALSE.
    for (int i = 0; i < kEntryPoints; ++i) {
        m_procs[static_cast<std::size_t>(i)] = win::GetProcAddress(m_hModule, kNames[i]);
        if (!m_procs[static_cast<std::size_t>(i)] && kRequired[i])
            all = false;
    }
    return all ? win::TRUE : win::FALSE;
}

// Returns 0 when the entry is missing, which Open treats the same as no devices found.
int CCaptureBoardDriver::GetDeviceList(std::uint8_t* buffer)
{
    auto f = reinterpret_cast<FnList>(Entry(E_GETDEVICELIST));
    return f ? f(buffer) : 0;
}

int CCaptureBoardDriver::OpenCaptureDeviceEx(tagCAPTUREDEVICE* devices)
{
    auto f = reinterpret_cast<FnOpen>(Entry(E_OPENCAPTUREDEVICEEX));
    return f ? f(devices) : 0;
}

// Generates a wrapper without arguments; a call on an empty slot is silently skipped.
#define OSTREL_BOARD_VOID(name, entry)                            \
    void CCaptureBoardDriver::name()                              \
    {                                                             \
        if (auto f = reinterpret_cast<FnVoid>(Entry(entry)))      \
            f();                                                  \
    }
// Generates a setter for one camera's value. The 0 for an empty slot cannot be told apart from a 0
// returned by the driver.
#define OSTREL_BOARD_SET(name, entry)                             \
    int CCaptureBoardDriver::name(int camera, int value)          \
    {                                                             \
        auto f = reinterpret_cast<FnSet>(Entry(entry));           \
        return f ? f(camera, value) : 0;                          \
    }
OSTREL_BOARD_VOID(CloseCaptureDevice, E_CLOSECAPTUREDEVICE)
OSTREL_BOARD_VOID(StartCapture, E_STARTCAPTURE)
OSTREL_BOARD_VOID(StopCapture, E_STOPCAPTURE)
OSTREL_BOARD_SET(SetBrightness, E_SETBRIGHTNESS)
OSTREL_BOARD_SET(SetContrast, E_SETCONTRAST)
OSTREL_BOARD_SET(SetHue, E_SETHUE)
OSTREL_BOARD_SET(SetSaturationU, E_SETSATURATIONU)
OSTREL_BOARD_SET(SetSaturationV, E_SETSATURATIONV)
#undef OSTREL_BOARD_VOID
#undef OSTREL_BOARD_SET

void CCaptureBoardDriver::SetCaptureCallBack(PELZAR_CAPTURE_PROC proc, void* context)
{
    // Null for proc and context takes the registration back, as Fail does.
    if (auto f = reinterpret_cast<FnCallback>(Entry(E_SETCAPTURECALLBACK)))
        f(proc, context);
}

void CCaptureBoardDriver::SetCameraInfo(const tagCAMERAINFO* info)
{
    if (auto f = reinterpret_cast<FnInfo>(Entry(E_SETCAMERAINFO)))
        f(info);
}

int CCaptureBoardDriver::GetSupportChannel()
{
    auto f = reinterpret_cast<FnCode>(Entry(E_GETSUPPORTCHANNEL));
    return f ? f() : 0;
}

// ---- Session -------------------------------------------------------------------

CCaptureSession::CCaptureSession()
    : m_prompt([](const char* text) { ShowMessageBox(nullptr, text, win::MB_OK); })
{
}

// Runs before the member m_driver is destroyed, so the device is closed while the library is still
// loaded. The pauses are set to 0 so that destruction does not wait.
CCaptureSession::~CCaptureSession()
{
    SetStopPauses(0, 0);
    Close();
}

void CCaptureSession::SetStopPauses(int beforeMs, int afterMs)
{
    m_nPauseBefore = beforeMs;
    m_nPauseAfter = afterMs;
}

// Counts the entries of the first board only. With the list first device, other, ZN device, first
// device, the count reaches 2: the ZN entry is left out and the second "1st Device" ends the loop.
// firstDevice may be null; it receives the index of the first such entry, or -1.
int CCaptureSession::CountDevices(const std::uint8_t* list, int entries, int boardKind, int* firstDevice)
{
    entries = std::clamp(entries, 0, PELZAR_MAX_DEVICES);
    int first = -1;
    int count = 0;
    for (int i = 0; i < entries; ++i) {
        if (NameIs(list, i, kFirstDevice)) {
            if (first >= 0)
                break;  // a further board starts here
            first = i;
        }
        if (!NameIs(list, i, kZnDevice))
            ++count;
    }
    if (firstDevice)
        *firstDevice = first;
    // The count is used only when the list begins with a first device. Otherwise the board kind
    // decides: 8 for kind 3, 4 for kind 2, and 2 for anything else.
    if (entries > 0 && NameIs(list, 0, kFirstDevice))
        return count;
    return boardKind == 3 ? 8 : boardKind == 2 ? 4 : 2;
}

tagCAMERAINFO CCaptureSession::CameraInfo(int camera, const tagCAMERASETUP* cameras, win::BOOL allCameraTypes)
{
    tagCAMERAINFO info{};
    info.nCamera = camera;
    // Without camera records each channel is enabled, with all colours at 127, the middle of the
    // byte range.
    if (!cameras) {
        info.nEnabled = 1;
        info.byBright = info.byContrast = info.byHue = info.bySaturationU = info.bySaturationV = 127;
        return info;
    }
    const tagCAMERASETUP& c = cameras[camera];
    // A camera must be in use, and must be of type 0 unless all camera types are allowed.
    info.nEnabled = c.nUse != 0 && (allCameraTypes || c.nType == 0) ? 1 : 0;
    // The colour values are cut to their low byte, not clamped: 255 stays 255, but 256 becomes 0.
    info.byBright = static_cast<std::uint8_t>(c.nBright);
    info.byContrast = static_cast<std::uint8_t>(c.nContrast);
    info.byHue = static_cast<std::uint8_t>(c.nHue);
    info.bySaturationU = static_cast<std::uint8_t>(c.nSaturationU);
    info.bySaturationV = static_cast<std::uint8_t>(c.nSaturationV);
    return info;
}

// Bit 0 carries the video sort and the other bits the resolution. A resolution of 6 gives 7 for a
// non-zero sort and 6 for sort 0; a 7 with sort 0 also becomes 6.
std::uint8_t CCaptureSession::ResolutionByte(int imageResolution, int videoSort)
{
    const auto low = static_cast<std::uint8_t>(imageResolution);
    return videoSort != 0 ? static_cast<std::uint8_t>(low | 1) : static_cast<std::uint8_t>(low & ~1);
}

// Every failure after the callback was registered leaves the session closed
// with no callback, so nothing calls into a page that believes it is closed.
win::BOOL CCaptureSession::Fail(const char* text, bool close)
{
    // A null text fails silently. The result is always FALSE, so callers can return it directly.
    if (text && m_prompt)
        m_prompt(text);
    if (close) {
        // The callback is removed before the device is closed. The close flag is for failures
        // after registration; earlier ones have no device to close and the state is already
        // closed.
        m_driver.SetCaptureCallBack(nullptr, nullptr);
        m_driver.CloseCaptureDevice();
        m_nState = STATE_CLOSED;
    }
    return win::FALSE;
}

win::BOOL CCaptureSession::Open(int boardKind, int imageFormat, int videoSort, win::BOOL allCameraTypes,
                                int channelCount, const tagCAMERASETUP* cameras, void* context,
                                PELZAR_CAPTURE_PROC callback)
{
    // Load frees the library, so a session that is still open has to be closed before it.
    if (m_nState != STATE_CLOSED)
        Close();
    // Keeps the camera index in the loop below within MAX_CAMERA records.
    channelCount = std::clamp(channelCount, 0, MAX_CAMERA);
    if (!m_driver.Load(channelCount))
        return Fail(kTextLoad, false);
    // GetDeviceList is given no buffer length, so the buffer has room for the largest number of
    // devices.
    std::vector<std::uint8_t> list(static_cast<std::size_t>(PELZAR_MAX_DEVICES) * PELZAR_DEVICE_ENTRY_SIZE, 0);
    const int n = m_driver.GetDeviceList(list.data());
    if (n <= 0)
        return Fail(kTextNoDevice, false);
    int first = -1;
    const int devices = CountDevices(list.data(), n, boardKind, &first);
    // Every channel's settings are handed over before the boards are opened.
    for (int j = 0; j < channelCount; ++j) {
        const tagCAMERAINFO info = CameraInfo(j, cameras, allCameraTypes);
        m_driver.SetCameraInfo(&info);
    }
    std::vector<tagCAPTUREDEVICE> array(static_cast<std::size_t>(std::max(devices, 1)));
    for (int i = 0; i < devices; ++i) {
        tagCAPTUREDEVICE& d = array[static_cast<std::size_t>(i)];
        d.nFirstDevice = first;
        d.nIndex = i;
        d.byVideoSort = static_cast<std::uint8_t>(videoSort);
        d.byFormatFlag = imageFormat != 0 ? 1 : 0;
        // Devices beyond the camera records, or a call without records, get resolution 0 with only
        // the video sort bit.
        d.byResolution = cameras && i < MAX_CAMERA ? ResolutionByte(cameras[i].nImageResolution, videoSort)
                                                   : static_cast<std::uint8_t>(videoSort != 0 ? 1 : 0);
    }
    // The result is only remembered here, so the channel check below comes first and its message
    // is shown even when opening failed too.
    const bool opened = m_driver.OpenCaptureDeviceEx(array.data()) != 0;
    m_driver.SetCaptureCallBack(callback, context);
    // The state is set before the checks; when one fails, Fail closes the device and sets it back.
    m_nState = STATE_OPEN;
    if (channelCount != 32) {
        // Only the low byte of the answer is the board code. The codes for 4, 8 and 16 channels
        // must match the channel count exactly; an unknown code passes with any count, except 0
        // and 12. With 32 channels there is no check.
        const int code = m_driver.GetSupportChannel() & 0xFF;
        const bool fits = (code == PELZAR_CODE_8 && channelCount == 8) ||
                          (code == PELZAR_CODE_4 && channelCount == 4) ||
                          (code == PELZAR_CODE_16 && channelCount == 16) ||
                          (code != 0 && code != 12 && code != PELZAR_CODE_8 && code != PELZAR_CODE_4 &&
                           code != PELZAR_CODE_16);
        if (!fits)
            return Fail(kTextChannels, true);
    }
    if (!opened)
        return Fail(nullptr, true);
    return win::TRUE;
}

// Works only from the open state, so a second Start, or one after a failed Open, does nothing.
void CCaptureSession::Start()
{
    if (m_nState != STATE_OPEN)
        return;
    m_driver.StartCapture();
    m_nState = STATE_CAPTURING;
}

void CCaptureSession::Stop()
{
    if (m_nState != STATE_CAPTURING)
        return;
    // Both pauses block the calling thread, by default 100 ms before and 500 ms after the driver
    // is stopped.
    QThread::msleep(static_cast<unsigned long>(m_nPauseBefore));
    m_driver.StopCapture();
    QThread::msleep(static_cast<unsigned long>(m_nPauseAfter));
    m_nState = STATE_OPEN;
}

void CCaptureSession::Close()
{
    if (m_nState == STATE_CLOSED)
        return;
    // Stop returns at once, without pauses, when nothing is being captured. A running capture is
    // stopped before the device is closed.
    Stop();
    m_driver.CloseCaptureDevice();
    m_nState = STATE_CLOSED;
}

// The driver has separate U and V saturation; one value is applied to both, and their results are
// dropped.
void CCaptureSession::SetSaturation(int camera, int value)
{
    m_driver.SetSaturationU(camera, value);
    m_driver.SetSaturationV(camera, value);
}
