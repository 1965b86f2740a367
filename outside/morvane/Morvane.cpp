// The simulated web-camera library: the Trellan_* entry points over a
// synthetic test camera. One worker thread serves every started channel.

#include "Morvane.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define TRELLAN_API extern "C" __attribute__((visibility("default")))

namespace {

enum EBehaviour { MOVING, SILENT, FLAKY };

struct tagCHANNEL {
    bool bUsed = false;
    int nType = 0;
    int nResolution = 0;
    int nFormat = TRELLAN_FORMAT_BGR_BOTTOMUP;
    EBehaviour behaviour = MOVING;
    int nPtzUseType = 1;
    int colour[4] = {128, 128, 128, 128};  // bright, contrast, saturation, hue
    void* pContainer = nullptr;
    std::array<int, 4> position{};
};

struct tagSIZE {
    int value, width, height;
};
// The test camera's sizes; the other kinds of this build have none.
constexpr tagSIZE kTestSizes[] = {{0, 352, 288}, {1, 704, 576}, {2, 176, 144}};
constexpr int kDefaultColour = 128;

std::mutex g_lock;
void* g_pOwner = nullptr;
TRELLAN_IMAGE_PROC g_pProc = nullptr;
std::array<tagCHANNEL, TRELLAN_MAX_CHANNEL> g_channels;

std::mutex g_workerLock;  // start/stop of the worker
std::thread g_worker;
std::atomic<bool> g_bStop{false};
std::condition_variable g_wake;
std::mutex g_wakeLock;

bool Channel(int ch) { return ch >= 0 && ch < TRELLAN_MAX_CHANNEL; }

std::string Field(const std::uint8_t* record, int offset, int size)
{
    const char* p = reinterpret_cast<const char*>(record + offset);
    return std::string(p, strnlen(p, static_cast<std::size_t>(size)));
}

void SizeOf(const tagCHANNEL& c, int& width, int& height)
{
    width = 352;
    height = 288;
    for (const tagSIZE& s : kTestSizes)
        if (s.value == c.nResolution) {
            width = s.width;
            height = s.height;
        }
}

// Colour stripes, a block moving across, the colour setters applied.
void Render(const tagCHANNEL& c, int channel, long frame, std::vector<std::uint8_t>& out, int& width, int& height,
            int& size)
{
    SizeOf(c, width, height);
    const bool packed = c.nFormat == TRELLAN_FORMAT_UYVY;
    const int bpp = packed ? 2 : 3;
    size = width * height * bpp;
    out.resize(static_cast<std::size_t>(size));
    const int offset = c.colour[0] - kDefaultColour;
    const int blockX = static_cast<int>((frame * 8) % std::max(1, width - 48));
    const int blockY = height / 3;
    static const std::uint8_t kStripes[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                                {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    for (int y = 0; y < height; ++y) {
        // Rows go out bottom-up for format 0: picture row y is buffer row h-1-y.
        const int row = c.nFormat == TRELLAN_FORMAT_BGR_BOTTOMUP ? height - 1 - y : y;
        std::uint8_t* line = out.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width * bpp);
        for (int x = 0; x < width; ++x) {
            const auto& s = kStripes[(x * 8 / width + channel) % 8];
            int rgb[3] = {s[2], s[1], s[0]};  // r, g, b
            if (x >= blockX && x < blockX + 48 && y >= blockY && y < blockY + 48)
                rgb[0] = rgb[1] = rgb[2] = 40;
            for (int& v : rgb)
                v = std::clamp(v + offset, 0, 255);
            if (packed) {
                const int luma = (rgb[0] * 77 + rgb[1] * 150 + rgb[2] * 29) >> 8;
                line[x * 2] = 128;
                line[x * 2 + 1] = static_cast<std::uint8_t>(luma);
            } else {
                line[x * 3] = static_cast<std::uint8_t>(rgb[2]);
                line[x * 3 + 1] = static_cast<std::uint8_t>(rgb[1]);
                line[x * 3 + 2] = static_cast<std::uint8_t>(rgb[0]);
            }
        }
    }
}

void Work()
{
    std::vector<std::uint8_t> picture;
    long frame = 0;
    while (!g_bStop) {
        for (int ch = 0; ch < TRELLAN_MAX_CHANNEL && !g_bStop; ++ch) {
            tagCHANNEL c;
            void* owner;
            TRELLAN_IMAGE_PROC proc;
            {
                std::lock_guard guard(g_lock);
                c = g_channels[static_cast<std::size_t>(ch)];
                owner = g_pOwner;
                proc = g_pProc;
            }
            if (!c.bUsed || !proc || c.behaviour == SILENT)
                continue;
            if (c.nType != 3) {
                if (frame == 0)
                    proc(owner, ch, nullptr, 0, 0, 0, c.nFormat, 0, 3);
                continue;
            }
            if (frame == 0) {
                proc(owner, ch, nullptr, 0, 0, 0, c.nFormat, 0, 1);
                proc(owner, ch, nullptr, 0, 0, 0, c.nFormat, 0, 2);
            }
            if (c.behaviour == FLAKY) {
                const int phase = static_cast<int>(frame % 30);
                if (phase == 10)
                    proc(owner, ch, nullptr, 0, 0, 0, c.nFormat, 0, 3);
                else if (phase == 20)
                    proc(owner, ch, nullptr, 0, 0, 0, c.nFormat, 0, 1);
                else if (phase == 25)
                    proc(owner, ch, nullptr, 0, 0, 0, c.nFormat, 0, 2);
                if (phase >= 10 && phase < 25)
                    continue;
            }
            int width = 0, height = 0, size = 0;
            Render(c, ch, frame, picture, width, height, size);
            const int signedHeight = c.nFormat == TRELLAN_FORMAT_BGR_TOPDOWN ? -height : height;
            proc(owner, ch, picture.data(), width, signedHeight, size, c.nFormat, 0, 0);
        }
        ++frame;
        std::unique_lock wait(g_wakeLock);
        g_wake.wait_for(wait, std::chrono::milliseconds(40), [] { return g_bStop.load(); });
    }
}

void StopWorker()
{
    std::lock_guard guard(g_workerLock);
    if (!g_worker.joinable())
        return;
    {
        std::lock_guard wake(g_wakeLock);
        g_bStop = true;
    }
    g_wake.notify_all();
    g_worker.join();
}

int* Colour(int ch, int which)
{
    return Channel(ch) ? &g_channels[static_cast<std::size_t>(ch)].colour[which] : nullptr;
}

int SetColour(int ch, int which, int value)
{
    std::lock_guard guard(g_lock);
    if (int* c = Colour(ch, which)) {
        *c = value & 0xFF;
        return 1;
    }
    return 0;
}

int GetColour(int ch, int which)
{
    std::lock_guard guard(g_lock);
    const int* c = Colour(ch, which);
    return c ? *c : 0;
}

} // namespace

TRELLAN_API int Trellan_Initialize(void* owner)
{
    std::lock_guard guard(g_lock);
    g_pOwner = owner;
    return 1;
}

TRELLAN_API int Trellan_InitializeChannel(const std::uint8_t* record)
{
    if (!record)
        return 0;
    std::uint16_t type = 0, channel = 0;
    std::int32_t resolution = 0;
    std::memcpy(&type, record + TRELLAN_OFF_TYPE, 2);
    std::memcpy(&channel, record + TRELLAN_OFF_CHANNEL, 2);
    std::memcpy(&resolution, record + TRELLAN_OFF_RESOLUTION, 4);
    if (!Channel(channel))
        return 0;
    const std::string address = Field(record, TRELLAN_OFF_ADDRESS, 100);
    std::lock_guard guard(g_lock);
    tagCHANNEL& c = g_channels[channel];
    c = tagCHANNEL{};
    c.bUsed = true;
    c.nType = type;
    c.nResolution = resolution;
    c.behaviour = address == "silent" ? SILENT : address == "flaky" ? FLAKY : MOVING;
    if (address.rfind("ptz=", 0) == 0)
        c.nPtzUseType = std::atoi(address.c_str() + 4);
    return 1;
}

TRELLAN_API void Trellan_Uninitialize()
{
    StopWorker();
    std::lock_guard guard(g_lock);
    g_pProc = nullptr;
    g_pOwner = nullptr;
    g_channels = {};
}

TRELLAN_API int Trellan_StartCapture()
{
    std::lock_guard guard(g_workerLock);
    if (g_worker.joinable())
        return 1;
    g_bStop = false;
    g_worker = std::thread(Work);
    return 1;
}

TRELLAN_API void Trellan_StopCapture() { StopWorker(); }

TRELLAN_API void Trellan_SetImageDataProc(TRELLAN_IMAGE_PROC proc)
{
    std::lock_guard guard(g_lock);
    g_pProc = proc;
}

TRELLAN_API void Trellan_SetImageColorProc(void*) {}
TRELLAN_API void Trellan_SetIoProc(void*) {}
TRELLAN_API int Trellan_SetBright(int ch, int v) { return SetColour(ch, 0, v); }
TRELLAN_API int Trellan_SetContrast(int ch, int v) { return SetColour(ch, 1, v); }
TRELLAN_API int Trellan_SetSaturation(int ch, int v) { return SetColour(ch, 2, v); }
#ifndef MORVANE_WITHOUT_HUE  // a test variant lacks this required entry point
TRELLAN_API int Trellan_SetHue(int ch, int v) { return SetColour(ch, 3, v); }
#endif
TRELLAN_API int Trellan_GetBright(int ch) { return GetColour(ch, 0); }
TRELLAN_API int Trellan_GetContrast(int ch) { return GetColour(ch, 1); }
TRELLAN_API int Trellan_GetSaturation(int ch) { return GetColour(ch, 2); }
TRELLAN_API int Trellan_GetHue(int ch) { return GetColour(ch, 3); }
TRELLAN_API int Trellan_SetColorValues(int ch, int b, int c, int s, int h)
{
    return SetColour(ch, 0, b) && SetColour(ch, 1, c) && SetColour(ch, 2, s) && SetColour(ch, 3, h);
}

TRELLAN_API int Trellan_SetResolution(int ch, int value)
{
    std::lock_guard guard(g_lock);
    if (!Channel(ch))
        return 0;
    g_channels[static_cast<std::size_t>(ch)].nResolution = value;
    return 1;
}

TRELLAN_API int Trellan_GetResolutionRangeByType(int type, int)
{
    return type == 3 ? static_cast<int>(std::size(kTestSizes)) : 0;
}

TRELLAN_API int Trellan_GetResolutionValueByType(int type, int, int index, int* width, int* height)
{
    if (type != 3 || index < 0 || index >= static_cast<int>(std::size(kTestSizes)))
        return -1;
    if (width)
        *width = kTestSizes[index].width;
    if (height)
        *height = kTestSizes[index].height;
    return kTestSizes[index].value;
}

TRELLAN_API int Trellan_GetResolutionRange(int ch)
{
    std::lock_guard guard(g_lock);
    return Channel(ch) && g_channels[static_cast<std::size_t>(ch)].nType == 3 ? static_cast<int>(std::size(kTestSizes))
                                                                              : 0;
}

TRELLAN_API int Trellan_GetResolutionValue(int, int index, int* width, int* height)
{
    return Trellan_GetResolutionValueByType(3, -1, index, width, height);
}

TRELLAN_API int Trellan_GetPtzUseType(int ch)
{
    std::lock_guard guard(g_lock);
    return Channel(ch) ? g_channels[static_cast<std::size_t>(ch)].nPtzUseType : 0;
}

TRELLAN_API int Trellan_GetIoUseType(int) { return 0; }
TRELLAN_API int Trellan_SendPtzCommand(int, int, int) { return 0; }
TRELLAN_API int Trellan_SendPtzData(int, const void*, int) { return 0; }
TRELLAN_API int Trellan_SendPtzRepeatData(int, const void*, int, int) { return 0; }
TRELLAN_API int Trellan_SendIoCommand(int, int, int) { return 0; }
TRELLAN_API int Trellan_SendIoData(int, const void*, int) { return 0; }

TRELLAN_API int Trellan_IsEnableColorControl(int ch)
{
    std::lock_guard guard(g_lock);
    return Channel(ch) && g_channels[static_cast<std::size_t>(ch)].nType == 3 ? 1 : 0;
}

TRELLAN_API int Trellan_IsEnablePtzControl(int ch) { return Trellan_GetPtzUseType(ch) == -1 ? 1 : 0; }

TRELLAN_API int Trellan_GetDefaultColorValue(int ch, int* b, int* c, int* s, int* h)
{
    if (!Channel(ch))
        return 0;
    for (int* p : {b, c, s, h})
        if (p)
            *p = kDefaultColour;
    return 1;
}

TRELLAN_API int Trellan_SetDefaultColorValue(int ch)
{
    return Trellan_SetColorValues(ch, kDefaultColour, kDefaultColour, kDefaultColour, kDefaultColour);
}

TRELLAN_API void Trellan_SetContainer(int ch, void* container)
{
    std::lock_guard guard(g_lock);
    if (Channel(ch))
        g_channels[static_cast<std::size_t>(ch)].pContainer = container;
}

TRELLAN_API void Trellan_SetPosition(int ch, int l, int t, int r, int b)
{
    std::lock_guard guard(g_lock);
    if (Channel(ch))
        g_channels[static_cast<std::size_t>(ch)].position = {l, t, r, b};
}

TRELLAN_API void Trellan_SetOutputFormat(int ch, std::uint16_t format)
{
    std::lock_guard guard(g_lock);
    if (Channel(ch))
        g_channels[static_cast<std::size_t>(ch)].nFormat = format;
}

TRELLAN_API int Trellan_GetIoOutCount(int) { return 0; }
TRELLAN_API int Trellan_GetIoInCount(int) { return 0; }
