// The simulated capture board: the Pelzar_* entry points over a picture
// generator. Configured by "pelzar.ini" in the data root (README.md); one
// worker thread delivers a picture per enabled camera at the configured rate.

#include "Pelzar.h"

#include "Profile.h"
#include "StampFont.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// extern "C" keeps the names unmangled so that they can be looked up by name; the attribute
// exports them even when the build hides symbols by default.
#define PELZAR_API extern "C" __attribute__((visibility("default")))

namespace {

// The initial values hold for each key the file leaves out, and for the whole record until
// Pelzar_GetDeviceList has read the file.
struct tagCONFIG {
    std::vector<std::string> devices{"Pelzar_Capture 1st Device", "Pelzar_Capture Device", "Pelzar_Capture Device",
                                     "Pelzar_Capture Device"};
    int nBoardCode = PELZAR_CODE_16;
    int nOpenResult = 1;
    int nRate = 10;
    std::set<int> lost;  // 1-based cameras without signal
    int nFormat = -1;    // -1: the installation's, as the open call flags it
};

// The root is OSTREL_ROOT, else XDG_DATA_HOME, else HOME; an empty value of the first two counts
// as unset. A missing file ends the loop at once and leaves the defaults.
tagCONFIG ReadConfig()
{
    tagCONFIG config;
    std::string root;
    if (const char* r = std::getenv("OSTREL_ROOT"); r && *r)
        root = r;
    else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x)
        root = std::string(x) + "/ostrel";
    else if (const char* h = std::getenv("HOME"))
        root = std::string(h) + "/.local/share/ostrel";
    std::ifstream in(root + "/pelzar.ini");
    std::string line;
    while (std::getline(in, line)) {
        // Files with CRLF line ends give the same values as files with plain LF.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto eq = line.find('=');
        // The test for '=' comes first, so line[0] exists when it is read. Section headers are
        // skipped, so a key counts whatever section it stands in.
        if (eq == std::string::npos || line[0] == ';' || line[0] == '[')
            continue;
        // Nothing is trimmed: "Rate =5" yields the key "Rate " and is ignored.
        const std::string key = line.substr(0, eq);
        const std::string value = line.substr(eq + 1);
        if (key == "Devices") {
            // The line replaces the default names: "A|B" gives two devices, an empty value none.
            config.devices.clear();
            std::stringstream parts(value);
            std::string name;
            while (std::getline(parts, name, '|'))
                config.devices.push_back(name);
        } else if (key == "BoardCode") {
            config.nBoardCode = std::atoi(value.c_str());
        } else if (key == "OpenResult") {
            config.nOpenResult = std::atoi(value.c_str());
        } else if (key == "Rate") {
            // The lower bound also keeps the division by the rate in Work away from zero; text
            // that is no number reads as 0 and becomes 1.
            config.nRate = std::clamp(std::atoi(value.c_str()), 1, 60);
        } else if (key == "Lost") {
            // "1,3" takes the signal from channels 0 and 2, since Work looks up ch + 1.
            std::stringstream parts(value);
            std::string n;
            while (std::getline(parts, n, ','))
                config.lost.insert(std::atoi(n.c_str()));
        } else if (key == "Format") {
            config.nFormat = std::atoi(value.c_str());
        }
    }
    return config;
}

struct tagSIZE {
    int width, height;
};
// The first rows of the camera page's picture-size table, by resolution byte.
constexpr tagSIZE kSizes[] = {{320, 240}, {352, 288}, {640, 240}, {704, 288}, {640, 480}, {704, 576}};

// The open call only flags whether the picture format is non-zero, as a real
// board is told; which non-zero format the recorder was set up for comes from
// the installation's settings file, where the board's own set-up would find
// it.
int InstalledFormat(int formatFlag)
{
    if (formatFlag == 0)
        return 0;
    const int installed = static_cast<int>(
        win::GetPrivateProfileIntA("SYSTEM", "IMAGE_FORMAT", 1, "C:\\WINDOWS\\CressikCam.dat"));
    // The caller's flag said non-zero, so a stored 0 is overridden with 1, the same value a
    // missing entry gives.
    return installed == 0 ? 1 : installed;
}

// The layout a format stands for: 1 two bytes a pixel; 0 three, bottom-up;
// any other three, top-down (what the picture window and the motion test
// expect of each).
int DeliveredFormat(int format)
{
    // 0 and 1 pass through and the rest folds to 2, so a format of 5 is delivered as 2.
    return format == 0 || format == 1 ? format : 2;
}

// Guards the state from here down to g_pContext. Work copies what it needs under it and lets go
// before drawing or calling back.
std::mutex g_lock;
tagCONFIG g_config;
std::array<tagCAMERAINFO, 32> g_cameras{};
// Set by Pelzar_SetCameraInfo and cleared on close. A channel not marked here gets no callback at
// all, not even one that reports a lost picture.
std::array<bool, 32> g_known{};
bool g_bOpen = false;
int g_nFormat = 0;
tagSIZE g_size{352, 288};
PELZAR_CAPTURE_PROC g_pProc = nullptr;
void* g_pContext = nullptr;

// Serialises starting and stopping, and is held while the worker is joined. The worker itself does
// not take it.
std::mutex g_workerLock;
std::thread g_worker;
std::atomic<bool> g_bStop{false};
std::condition_variable g_wake;
std::mutex g_wakeLock;

// The local time of day burned in as "HHMMSSmmm" (the clips' stamp): drawn
// once a round into a luma plane that starts out as a value the stamp never
// uses, so the pixels it drew are known; every camera of the round carries
// it. Only the rectangle the stamp covers is gone through per picture.
constexpr std::uint8_t kUntouched = 1;

struct tagSTAMP {
    std::vector<std::uint8_t> luma;
    tagSIZE size{0, 0};
    int left = 0, top = 0, right = 0, bottom = 0;  // the pixels drawn
};

// Finds the stamp's rectangle by scanning the plane after drawing. A time of 14:05:09.037 is drawn
// as "140509037".
void Stamp(tagSTAMP& stamp, tagSIZE size)
{
    stamp.size = size;
    // Refilling the whole plane wipes the digits of the round before.
    stamp.luma.assign(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height), kUntouched);
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    const int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    win::SYSTEMTIME st{};
    st.wHour = static_cast<win::WORD>(local.tm_hour);
    st.wMinute = static_cast<win::WORD>(local.tm_min);
    st.wSecond = static_cast<win::WORD>(local.tm_sec);
    st.wMilliseconds = static_cast<win::WORD>(ms);
    CStampFont::Draw(stamp.luma.data(), size.width, size.height, size.width, CStampFont::FormatTime(st));
    // The bounds start inverted so that the first drawn pixel sets all four. If nothing was drawn,
    // right and bottom stay 0 and the stamp loops in Render do not run.
    stamp.left = size.width;
    stamp.top = size.height;
    stamp.right = stamp.bottom = 0;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            if (stamp.luma[static_cast<std::size_t>(y) * size.width + x] != kUntouched) {
                stamp.left = std::min(stamp.left, x);
                // right and bottom are exclusive: drawn columns 10 to 19 give left 10 and right
                // 20.
                stamp.right = std::max(stamp.right, x + 1);
                stamp.top = std::min(stamp.top, y);
                stamp.bottom = std::max(stamp.bottom, y + 1);
            }
}

// One picture's pixel in the delivered layout.
void Put(std::uint8_t* line, int x, int bpp, int r, int g, int b)
{
    // Two bytes a pixel: a neutral chroma of 128, then the luma, so this layout shows greys only.
    // The weights add up to 256, which the shift divides out: white stays 255, and pure green
    // gives 150 * 255 >> 8 = 149.
    if (bpp == 2) {
        line[x * 2] = 128;
        line[x * 2 + 1] = static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
    } else {
        line[x * 3] = static_cast<std::uint8_t>(b);
        line[x * 3 + 1] = static_cast<std::uint8_t>(g);
        line[x * 3 + 2] = static_cast<std::uint8_t>(r);
    }
}

// A camera's colour stripes at its brightness, kept until one of them changes.
struct tagBASE {
    // -1 matches no real camera, so the first call to MakeBase builds the picture.
    int nCamera = -1, nFormat = -1, nBright = -1;
    tagSIZE size{0, 0};
    std::vector<std::uint8_t> picture;
};

void MakeBase(tagBASE& base, const tagCAMERAINFO& info, int format, tagSIZE size)
{
    // Only these values shape the stripes. Contrast, hue and saturation are stored for a camera
    // but do not alter its picture.
    if (base.nCamera == info.nCamera && base.nFormat == format && base.nBright == info.byBright &&
        base.size.width == size.width && base.size.height == size.height)
        return;
    base.nCamera = info.nCamera;
    base.nFormat = format;
    base.nBright = info.byBright;
    base.size = size;
    const int bpp = format == 1 ? 2 : 3;
    base.picture.resize(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height) *
                        static_cast<std::size_t>(bpp));
    // Brightness 127 is neutral; 200 adds 73 to each component before clamping.
    const int offset = static_cast<int>(info.byBright) - 127;
    static const std::uint8_t kStripes[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                                {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    const std::size_t stride = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(bpp);
    for (int x = 0; x < size.width; ++x) {
        // The camera number shifts the stripes so that neighbouring channels differ: at width 352,
        // x = 100 falls in stripe 2, and camera 1 takes entry 3, green. Entries are stored blue,
        // green, red, hence s[2] is passed as red.
        const auto& s = kStripes[(x * 8 / size.width + info.nCamera) % 8];
        Put(base.picture.data(), x, bpp, std::clamp(s[2] + offset, 0, 255), std::clamp(s[1] + offset, 0, 255),
            std::clamp(s[0] + offset, 0, 255));
    }
    // The rows are all alike, so row 0 is copied down, and the row order of the format does not
    // matter here.
    for (int y = 1; y < size.height; ++y)
        std::memcpy(base.picture.data() + stride * static_cast<std::size_t>(y), base.picture.data(), stride);
}

// The camera's stripes, the block moving across and the round's stamp.
void Render(const tagCAMERAINFO& info, tagBASE& base, const tagSTAMP& stamp, long frame, int format, tagSIZE size,
            std::vector<std::uint8_t>& out)
{
    MakeBase(base, info, format, size);
    // Drawing goes onto a copy; the kept stripes must stay free of the block and the stamp.
    out.assign(base.picture.begin(), base.picture.end());
    const int bpp = format == 1 ? 2 : 3;
    const std::size_t stride = static_cast<std::size_t>(size.width) * static_cast<std::size_t>(bpp);
    auto line = [&](int y) {
        // Format 0 stores the bottom row first: at height 288, picture row 0 lands in buffer row
        // 287. Drawing the block and the stamp through line() keeps them upright in each layout.
        const int row = format == 0 ? size.height - 1 - y : y;
        return out.data() + static_cast<std::size_t>(row) * stride;
    };
    const int offset = static_cast<int>(info.byBright) - 127;
    const int block = std::clamp(30 + offset, 0, 255);
    // The block moves 6 pixels a round and wraps before its 40 pixels pass the right edge: at
    // width 352 the start runs over 0 to 311 and repeats after 52 rounds. The lower limit of 1
    // keeps the modulo from dividing by zero.
    const int blockX = static_cast<int>((frame * 6) % std::max(1, size.width - 40));
    const int blockY = size.height / 2;
    for (int y = blockY; y < std::min(size.height, blockY + 40); ++y)
        for (int x = blockX; x < std::min(size.width, blockX + 40); ++x)
            Put(line(y), x, bpp, block, block, block);
    // The size can change between the round's stamp and this channel's turn. The stamp's
    // coordinates would then index a plane of another size, so this picture goes without one.
    if (stamp.size.width != size.width || stamp.size.height != size.height)
        return;
    for (int y = stamp.top; y < stamp.bottom; ++y)
        for (int x = stamp.left; x < stamp.right; ++x) {
            const std::uint8_t v = stamp.luma[static_cast<std::size_t>(y) * size.width + x];
            // Untouched pixels are skipped, so the stripes show through around the digits.
            if (v != kUntouched)
                Put(line(y), x, bpp, v, v, v);
        }
}

// Each round draws one stamp, then goes through the channels in order and calls the callback for
// each known one on this thread. A slow callback therefore delays the channels after it.
void Work()
{
    using Clock = std::chrono::steady_clock;
    std::vector<std::uint8_t> picture;
    // One entry per channel, so cameras do not push out each other's kept stripes.
    std::array<tagBASE, 32> bases;
    tagSTAMP stamp;
    long frame = 0;
    // Rounds start on a fixed beat, whatever the round's own work took, so
    // that the rate is the configured one.
    Clock::time_point next = Clock::now();
    while (!g_bStop) {
        int rate;
        tagSIZE size;
        {
            std::lock_guard guard(g_lock);
            size = g_size;
        }
        Stamp(stamp, size);
        for (int ch = 0; ch < 32 && !g_bStop; ++ch) {
            tagCAMERAINFO info;
            PELZAR_CAPTURE_PROC proc;
            void* context;
            bool lost;
            int format;
            {
                // Everything for this channel is copied in one go and the lock released before the
                // callback, which may thus call the setters without a deadlock. A callback that
                // was just replaced can still be called once more from such a copy.
                std::lock_guard guard(g_lock);
                if (!g_known[static_cast<std::size_t>(ch)])
                    continue;
                info = g_cameras[static_cast<std::size_t>(ch)];
                proc = g_pProc;
                context = g_pContext;
                lost = !info.nEnabled || g_config.lost.count(ch + 1) != 0;
                format = g_nFormat;
                size = g_size;
            }
            if (!proc)
                continue;
            tagCAPTUREFRAME f{};
            f.nChannel = ch;
            if (lost) {
                // A disabled or lost camera is still reported in each round, but without a
                // picture.
                f.nNoPicture = 1;
            } else {
                Render(info, bases[static_cast<std::size_t>(ch)], stamp, frame, format, size, picture);
                // The buffer is reused for the next channel, so the receiver must copy what it
                // wants to keep before returning.
                f.pPicture = picture.data();
                f.nSize = static_cast<std::int32_t>(picture.size());
                f.nWidth = size.width;
                // Only format 2 signals its top-down rows by a negative height; format 1 is
                // written top-down as well but reports a positive one.
                f.nHeight = format == 2 ? -size.height : size.height;
            }
            proc(context, &f);
        }
        {
            std::lock_guard guard(g_lock);
            // Read again each round, so a changed rate applies without restarting the worker.
            rate = g_config.nRate;
        }
        ++frame;
        // Adding to the planned time rather than to the current one keeps delays from piling up; a
        // rate of 10 gives steps of 100,000 microseconds. Up to 200 ms of lateness is made up by
        // shorter waits.
        next += std::chrono::microseconds(1000000 / rate);
        const Clock::time_point now = Clock::now();
        if (next < now - std::chrono::milliseconds(200))
            next = now;  // far behind: no burst to catch up
        std::unique_lock wait(g_wakeLock);
        // The predicate ends the wait early on a stop and sends a spurious wake-up back to sleep.
        g_wake.wait_until(wait, next, [] { return g_bStop.load(); });
    }
}

// Once this returns, no callback is running or will follow until the next start. It must not be
// called from the capture callback, because the worker would then join itself. A second call finds
// nothing to join and returns.
void StopWorker()
{
    std::lock_guard guard(g_workerLock);
    if (!g_worker.joinable())
        return;
    {
        // Setting the flag under the wait's mutex keeps it from falling between the worker's test
        // and its sleep, where the notification would be missed and the stop would last until the
        // next beat.
        std::lock_guard wake(g_wakeLock);
        g_bStop = true;
    }
    g_wake.notify_all();
    g_worker.join();
}

// which picks the field by its place in the array below and is not checked, so callers must pass 0
// to 4. The value is cut to its low 8 bits: 256 is stored as 0.
int SetColour(int camera, int which, int value)
{
    std::lock_guard guard(g_lock);
    if (camera < 0 || camera >= 32)
        return 0;
    tagCAMERAINFO& c = g_cameras[static_cast<std::size_t>(camera)];
    std::uint8_t* fields[] = {&c.byBright, &c.byContrast, &c.byHue, &c.bySaturationU, &c.bySaturationV};
    *fields[which] = static_cast<std::uint8_t>(value);
    return 1;
}

} // namespace

PELZAR_API int Pelzar_GetDeviceList(std::uint8_t* buffer)
{
    std::lock_guard guard(g_lock);
    // The file is read here and nowhere else, so this call must come before the open for its
    // settings to count. It is read even when the buffer is null.
    g_config = ReadConfig();
    if (!buffer)
        return 0;
    const int n = std::min<int>(static_cast<int>(g_config.devices.size()), PELZAR_MAX_DEVICES);
    for (int i = 0; i < n; ++i) {
        std::uint8_t* entry = buffer + static_cast<std::size_t>(i) * PELZAR_DEVICE_ENTRY_SIZE;
        // Zeroing first leaves bytes 0 to 3 of the entry at 0; the name follows from byte 4, cut
        // to 259 characters.
        std::memset(entry, 0, PELZAR_DEVICE_ENTRY_SIZE);
        std::strncpy(reinterpret_cast<char*>(entry + 4), g_config.devices[static_cast<std::size_t>(i)].c_str(), 259);
    }
    return n;
}

PELZAR_API int Pelzar_OpenCaptureDevice() { return 0; }

// Needs at least one record, as only devices[0] is looked at. A configured OpenResult of 0 plays a
// failed open and leaves the state as it was; other values are returned as they are.
PELZAR_API int Pelzar_OpenCaptureDeviceEx(tagCAPTUREDEVICE* devices)
{
    std::lock_guard guard(g_lock);
    if (!devices || g_config.nOpenResult == 0)
        return 0;
    g_bOpen = true;
    // A Format of 0 or more in the file wins over the caller's flag; -1 falls back to the
    // installation's setting.
    g_nFormat = DeliveredFormat(g_config.nFormat >= 0 ? g_config.nFormat : InstalledFormat(devices[0].byFormatFlag));
    // Resolution bytes above 5 take the last row, 704 x 576.
    g_size = kSizes[std::min<int>(devices[0].byResolution, 5)];
    return g_config.nOpenResult;
}

PELZAR_API void Pelzar_StopCapture() { StopWorker(); }

PELZAR_API void Pelzar_CloseCaptureDevice()
{
    // Must come before g_lock is taken: the worker needs that lock to finish its round, so joining
    // it with the lock held could wait forever.
    StopWorker();
    std::lock_guard guard(g_lock);
    g_bOpen = false;
    g_pProc = nullptr;
    g_pContext = nullptr;
    // Cameras have to be announced again after a close before they deliver; their stored records
    // stay.
    g_known.fill(false);
}

PELZAR_API void Pelzar_StartCapture()
{
    std::lock_guard guard(g_workerLock);
    // Starting twice keeps the running worker.
    if (g_worker.joinable())
        return;
    // Cleared before the thread exists; a flag left over from the last stop would end Work at
    // once.
    g_bStop = false;
    g_worker = std::thread(Work);
}

PELZAR_API void Pelzar_SetCaptureCallBack(PELZAR_CAPTURE_PROC proc, void* context)
{
    // Both values change under one lock, so the worker does not pair a new function with an old
    // context. A null function silences delivery while the rounds go on.
    std::lock_guard guard(g_lock);
    g_pProc = proc;
    g_pContext = context;
}

PELZAR_API void Pelzar_SetCameraInfo(const tagCAMERAINFO* info)
{
    std::lock_guard guard(g_lock);
    if (!info || info->nCamera < 0 || info->nCamera >= 32)
        return;
    // Replaces the whole record, including colour values set earlier through the single setters.
    g_cameras[static_cast<std::size_t>(info->nCamera)] = *info;
    g_known[static_cast<std::size_t>(info->nCamera)] = true;
}

PELZAR_API void Pelzar_GetCameraInfo(tagCAMERAINFO*) {}
// The middle argument is the field's index in SetColour, so these calls must follow the order of
// its array.
PELZAR_API int Pelzar_SetBrightness(int camera, int value) { return SetColour(camera, 0, value); }
PELZAR_API int Pelzar_SetContrast(int camera, int value) { return SetColour(camera, 1, value); }
#ifndef PELZAR_WITHOUT_HUE  // a test variant lacks this required entry point
PELZAR_API int Pelzar_SetHue(int camera, int value) { return SetColour(camera, 2, value); }
#endif
PELZAR_API int Pelzar_SetSaturationU(int camera, int value) { return SetColour(camera, 3, value); }
PELZAR_API int Pelzar_SetSaturationV(int camera, int value) { return SetColour(camera, 4, value); }
// The colour getters do not read back the stored values; they answer 0 for each camera.
PELZAR_API int Pelzar_GetBrightness(int) { return 0; }
PELZAR_API int Pelzar_GetContrast(int) { return 0; }
PELZAR_API int Pelzar_GetHue(int) { return 0; }
PELZAR_API int Pelzar_GetSaturationU(int) { return 0; }
PELZAR_API int Pelzar_GetSaturationV(int) { return 0; }
PELZAR_API int Pelzar_EnableCamera(int, int) { return 0; }
PELZAR_API int Pelzar_IsCameraEnable(int) { return 0; }
PELZAR_API int Pelzar_SelectRelayOut(int, int) { return 0; }
PELZAR_API int Pelzar_QuerrySensorInput() { return 0; }
PELZAR_API int Pelzar_SetupWatchDog(int) { return 0; }
PELZAR_API int Pelzar_EnableWatchDog(int) { return 0; }
PELZAR_API int Pelzar_SelectCameraOut(int, int) { return 0; }
PELZAR_API int Pelzar_SetSharpness(int, int) { return 0; }
PELZAR_API int Pelzar_GetSharpness(int) { return 0; }
PELZAR_API int Pelzar_EnableLineCompare(int) { return 0; }
PELZAR_API int Pelzar_SetInterlaceMode(int) { return 0; }
PELZAR_API int Pelzar_SetVideoGain(int, int) { return 0; }
#ifndef PELZAR_WITHOUT_CHANNEL_CODE  // a test variant lacks this optional entry point
PELZAR_API int Pelzar_GetSupportChannel()
{
    std::lock_guard guard(g_lock);
    // The default code is returned until Pelzar_GetDeviceList has read the file.
    return g_config.nBoardCode;
}
#endif
PELZAR_API int Pelzar_SetDelayGain(int, int) { return 0; }
