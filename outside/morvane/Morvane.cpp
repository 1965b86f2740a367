// The simulated web-camera library: the Trellan_* entry points over a
// synthetic test camera, video files and video devices. One worker thread
// serves every started channel: the test cameras every 40 ms, the video
// files at their own pace, the devices whenever they have a picture.

#include "Morvane.h"

#include "ClipSource.h"
#include "VideoDevice.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define TRELLAN_API extern "C" __attribute__((visibility("default")))

namespace {

enum EBehaviour { MOVING, SILENT, FLAKY };

// What the entry points set for one channel and the worker reads, guarded by g_lock. The worker
// copies the whole record for each channel on each pass and works from the copy, so a setter takes
// effect at a later pass and never halfway through a picture's rendering.
struct tagCHANNEL {
    bool bUsed = false;
    int nType = 0;
    int nResolution = 0;
    int nFormat = TRELLAN_FORMAT_BGR_BOTTOMUP;
    EBehaviour behaviour = MOVING;
    int nPtzUseType = 1;
    int colour[4] = {128, 128, 128, 128};  // bright, contrast, saturation, hue
    void* pContainer = nullptr;
    // Left, top, right and bottom, as Trellan_SetPosition takes them. The zeros at the start make
    // an empty rectangle, which counts as hidden.
    std::array<int, 4> position{};
    std::string strPath;       // kinds 2 and 4: the device or file, empty when refused
    unsigned nGeneration = 0;  // counts set-ups, so the worker starts a new one afresh
    bool bShownAgain = false;  // kind 4: shown since the worker last looked
};

constexpr int kTypeDevice = 2;
constexpr int kTypeTest = 3;
constexpr int kTypeFile = 4;

// value is the number that tagCHANNEL::nResolution is matched against, not the place in the table.
struct tagSIZE {
    int value, width, height;
};
// The test camera's sizes (video devices offer kVideoDeviceSizes). A video
// file is drawn at any size; it offers the test camera's as the sizes it is
// recorded at.
constexpr tagSIZE kTestSizes[] = {{0, 352, 288}, {1, 704, 576}, {2, 176, 144}};
constexpr int kDefaultColour = 128;

std::mutex g_lock;
// Held while drawing into a surface, and by whoever replaces or hides one, so
// that no drawing reaches a surface after the call that took it away. Taken
// before g_lock.
std::mutex g_drawLock;
// Goes up before each use, so the first set-up gets 1. The worker's player records start at 0 and
// therefore see any first set-up as new. Trellan_Uninitialize leaves the count alone.
unsigned g_nGenerations = 0;
void* g_pOwner = nullptr;
TRELLAN_IMAGE_PROC g_pProc = nullptr;
std::array<tagCHANNEL, TRELLAN_MAX_CHANNEL> g_channels;

// Held through the whole join, so a start that comes during a stop waits until the old thread is
// gone.
std::mutex g_workerLock;  // start/stop of the worker
std::thread g_worker;
std::atomic<bool> g_bStop{false};
std::condition_variable g_wake;
std::mutex g_wakeLock;

bool Channel(int ch) { return ch >= 0 && ch < TRELLAN_MAX_CHANNEL; }

// Takes the field up to its NUL, or all size bytes when there is none, so it never reads past the
// field.
std::string Field(const std::uint8_t* record, int offset, int size)
{
    const char* p = reinterpret_cast<const char*>(record + offset);
    return std::string(p, strnlen(p, static_cast<std::size_t>(size)));
}

void SizeOf(const tagCHANNEL& c, int& width, int& height)
{
    // The size used when nResolution matches no entry of the table.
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
    // Of the four colour values only brightness, colour[0], alters the pixels. At 148 each part of
    // a colour goes up by 20.
    const int offset = c.colour[0] - kDefaultColour;
    // The block moves 8 pixels a frame and starts over before it would leave the picture: at width
    // 352 the remainder is taken by 304, so it is back at the left edge after 38 frames.
    const int blockX = static_cast<int>((frame * 8) % std::max(1, width - 48));
    const int blockY = height / 3;
    static const std::uint8_t kStripes[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                                {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};
    for (int y = 0; y < height; ++y) {
        // Rows go out bottom-up for format 0: picture row y is buffer row h-1-y.
        const int row = c.nFormat == TRELLAN_FORMAT_BGR_BOTTOMUP ? height - 1 - y : y;
        std::uint8_t* line = out.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(width * bpp);
        for (int x = 0; x < width; ++x) {
            // Eight stripes of equal width, shifted by the channel so that neighbouring channels
            // look different. At width 352 a stripe is 44 pixels: x = 100 falls in stripe 2, and
            // channel 1 makes that entry 3, green.
            const auto& s = kStripes[(x * 8 / width + channel) % 8];
            int rgb[3] = {s[2], s[1], s[0]};  // r, g, b
            if (x >= blockX && x < blockX + 48 && y >= blockY && y < blockY + 48)
                rgb[0] = rgb[1] = rgb[2] = 40;
            for (int& v : rgb)
                v = std::clamp(v + offset, 0, 255);
            if (packed) {
                // The weights add up to 256, so the shift by 8 keeps white at 255 and the block at
                // 40.
                const int luma = (rgb[0] * 77 + rgb[1] * 150 + rgb[2] * 29) >> 8;
                // 128 is neutral chroma, so the test picture is grey in this format.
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

// Reports a change of state through the image callback, with no picture and zero sizes. Real
// pictures go out as kind 0, so the receiver must look at the kind before it touches the data.
void Status(TRELLAN_IMAGE_PROC proc, void* owner, int ch, int format, int kind)
{
    proc(owner, ch, nullptr, 0, 0, 0, format, 0, kind);
}

// Serves one turn of a test camera. A channel whose type is none of the three known ones also ends
// up here; it gets kind 3 on frame 0 and no picture. frame counts the worker's test turns since it
// started and is shared by all channels.
void ServeTestCamera(int ch, const tagCHANNEL& c, TRELLAN_IMAGE_PROC proc, void* owner, long frame,
                     std::vector<std::uint8_t>& picture)
{
    if (c.nType != kTypeTest) {
        if (frame == 0)
            Status(proc, owner, ch, c.nFormat, 3);
        return;
    }
    if (frame == 0) {
        Status(proc, owner, ch, c.nFormat, 1);
        Status(proc, owner, ch, c.nFormat, 2);
    }
    // A cycle of 30 frames, 1.2 seconds at 40 ms each. Frames 0 to 9 give pictures, 10 to 24 give
    // none, and the kinds 3, 1 and 2 go out at 10, 20 and 25. Frame 55 is phase 25: kind 2 goes
    // out and a picture follows in the same turn.
    if (c.behaviour == FLAKY) {
        const int phase = static_cast<int>(frame % 30);
        if (phase == 10)
            Status(proc, owner, ch, c.nFormat, 3);
        else if (phase == 20)
            Status(proc, owner, ch, c.nFormat, 1);
        else if (phase == 25)
            Status(proc, owner, ch, c.nFormat, 2);
        if (phase >= 10 && phase < 25)
            return;
    }
    int width = 0, height = 0, size = 0;
    Render(c, ch, frame, picture, width, height, size);
    const int signedHeight = c.nFormat == TRELLAN_FORMAT_BGR_TOPDOWN ? -height : height;
    // picture is one buffer shared by the test cameras and overwritten at the next turn, so the
    // callback must copy what it wants to keep. A negative height marks rows that run top-down.
    proc(owner, ch, picture.data(), width, signedHeight, size, c.nFormat, 0, 0);
}

using Clock = std::chrono::steady_clock;

// The worker's state of one video-file channel.
struct tagFILEPLAYER {
    enum EState { OPENING, PLAYING, FAILED };
    unsigned nGeneration = 0;
    std::unique_ptr<CClipSource> pSource;
    EState state = OPENING;
    Clock::time_point retryAt{};
    // Starts at the clock's zero point, which makes the first picture due at once.
    Clock::time_point shownAt{};
    Clock::time_point dueAt{};
    bool bPending = false;  // a decoded picture waits for its time
    std::vector<std::uint8_t> picture;
    int nWidth = 0;
    int nHeight = 0;
    std::vector<std::uint32_t> rgb;
};

constexpr auto kRetry = std::chrono::seconds(3);

// Draws the channel's waiting picture into its surface, when it has one and
// is shown.
void DrawFile(int ch, unsigned generation, tagFILEPLAYER& p)
{
    // Kept until Present has returned. Present therefore must not call an entry point that takes
    // this lock, such as Trellan_SetPosition.
    std::lock_guard draw(g_drawLock);
    void* container;
    std::array<int, 4> position;
    int level;
    {
        std::lock_guard guard(g_lock);
        const tagCHANNEL& c = g_channels[static_cast<std::size_t>(ch)];
        // The channel may have been set up anew since the worker took its copy; a picture of the
        // old clip must not reach the new surface.
        if (!c.bUsed || c.nGeneration != generation)
            return;
        container = c.pContainer;
        position = c.position;
        level = c.colour[0];
    }
    // Subtracted in 64 bits, as two int edges far apart could overflow an int.
    const long long width = static_cast<long long>(position[2]) - position[0];
    const long long height = static_cast<long long>(position[3]) - position[1];
    if (!container || width <= 0 || height <= 0)
        return;
    // DrawClipPicture refuses sides above 4096, so a larger rectangle is cut to that size here
    // instead of staying blank. The level was read just now from the live channel, so a brightness
    // change shows at once, even on a picture decoded earlier.
    DrawClipPicture(p.picture.data(), p.nWidth, p.nHeight, level, static_cast<int>(std::min(width, 4096LL)),
                    static_cast<int>(std::min(height, 4096LL)), p.rgb);
    if (p.rgb.empty())
        return;
    auto* surface = static_cast<tagTRELLAN_SURFACE*>(container);
    if (surface->Present)
        surface->Present(surface, p.rgb.data(), static_cast<int>(std::min(width, 4096LL)),
                         static_cast<int>(std::min(height, 4096LL)), position[0], position[1]);
}

// Moves one video file on by at most one picture per pass. A picture is decoded ahead, waits in p
// with bPending set until dueAt, and is then drawn by DrawFile; the callback gets only status
// kinds, never the picture. Kind 1 goes out for a new set-up, 2 when pictures begin and 3 when
// they fail.
void ServeFile(int ch, const tagCHANNEL& c, bool shownAgain, TRELLAN_IMAGE_PROC proc, void* owner, tagFILEPLAYER& p)
{
    const Clock::time_point now = Clock::now();
    if (p.nGeneration != c.nGeneration || (!p.pSource && p.state != tagFILEPLAYER::FAILED)) {
        // A fresh record drops the old source, any waiting picture and the timing of the clip
        // before it.
        p = tagFILEPLAYER{};
        p.nGeneration = c.nGeneration;
        p.pSource = std::make_unique<CClipSource>(c.strPath);
        Status(proc, owner, ch, c.nFormat, 1);
    }
    if (p.state == tagFILEPLAYER::FAILED) {
        if (now < p.retryAt)
            return;
        p.pSource = std::make_unique<CClipSource>(c.strPath);
    }
    if (!p.bPending) {
        int gap = 0;
        const CClipSource::EResult result = p.pSource->Next(p.picture, p.nWidth, p.nHeight, gap);
        if (result == CClipSource::EResult::Failed) {
            // Sent on the change into FAILED only, so a file that stays missing is tried every 3
            // seconds without a new report each time.
            if (p.state != tagFILEPLAYER::FAILED)
                Status(proc, owner, ch, c.nFormat, 3);
            p.state = tagFILEPLAYER::FAILED;
            p.retryAt = now + kRetry;
            p.pSource.reset();
            return;
        }
        if (result == CClipSource::EResult::Nothing)
            return;
        p.bPending = true;
        // Counted from the moment the last picture was drawn, not from when it was due, so a late
        // picture delays those after it and none are hurried. With a gap of 33 ms and passes 10 ms
        // apart, drawing falls on about the fourth pass.
        p.dueAt = p.shownAt + std::chrono::milliseconds(gap);
        if (p.state != tagFILEPLAYER::PLAYING) {
            p.state = tagFILEPLAYER::PLAYING;
            Status(proc, owner, ch, c.nFormat, 2);
            // Kind 2 has just gone out; this keeps the block below from sending it twice.
            shownAgain = false;
        }
    }
    if (shownAgain && p.state == tagFILEPLAYER::PLAYING)
        Status(proc, owner, ch, c.nFormat, 2);
    if (now < p.dueAt)
        return;
    DrawFile(ch, c.nGeneration, p);
    // Reached even when DrawFile drew nothing, so a hidden clip runs on at its pace and is further
    // along when shown again.
    p.shownAt = now;
    p.bPending = false;
}

// A 24-bit picture with rows top-down in the channel's output format.
void Formatted(const std::vector<std::uint8_t>& bgr, int width, int rows, int format, std::vector<std::uint8_t>& out,
               int& height)
{
    const std::size_t stride = static_cast<std::size_t>(width) * 3u;
    if (format == TRELLAN_FORMAT_UYVY) {
        out.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(rows) * 2u);
        // U Y V Y: U on even pixels, V on odd ones, each pixel its own Y.
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width; ++x) {
                const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x;
                const std::uint8_t* p = bgr.data() + at * 3u;
                const int b = p[0], g = p[1], r = p[2];
                // Each set of weights adds up to 0, so any grey gives 128. Pure red gives U = 86
                // on an even pixel, V = 255 on an odd one and luma 76. The clamp keeps the sum
                // inside a byte.
                const int chroma = x & 1 ? 128 * r - 107 * g - 21 * b : -43 * r - 85 * g + 128 * b;
                out[at * 2u] = static_cast<std::uint8_t>(std::clamp(chroma / 256 + 128, 0, 255));
                out[at * 2u + 1] = static_cast<std::uint8_t>((r * 77 + g * 150 + b * 29) >> 8);
            }
        height = rows;
        return;
    }
    if (format == TRELLAN_FORMAT_BGR_TOPDOWN) {
        out = bgr;
        // The rows are passed on as they are, and the minus sign tells the receiver that they run
        // top-down.
        height = -rows;
        return;
    }
    // Any other format goes out bottom-up: row 0 is copied to row rows - 1, and height stays
    // positive.
    out.resize(bgr.size());
    for (int y = 0; y < rows; ++y)
        std::memcpy(out.data() + static_cast<std::size_t>(rows - 1 - y) * stride,
                    bgr.data() + static_cast<std::size_t>(y) * stride, stride);
    height = rows;
}

// The worker's state of one video-device channel.
struct tagDEVICEPLAYER {
    enum EState { OPENING, PLAYING, FAILED };
    unsigned nGeneration = 0;
    std::unique_ptr<CVideoDevice> pDevice;
    EState state = OPENING;
    Clock::time_point retryAt{};
    std::vector<std::uint8_t> picture;
    std::vector<std::uint8_t> formatted;
};

// Polls one video device and passes its picture straight to the callback, without pacing. The
// status kinds follow the same order as for files: 1 for a new set-up, 2 at the first picture, 3
// on the change to failed.
void ServeDevice(int ch, const tagCHANNEL& c, TRELLAN_IMAGE_PROC proc, void* owner, tagDEVICEPLAYER& p)
{
    const Clock::time_point now = Clock::now();
    if (p.nGeneration != c.nGeneration) {
        p = tagDEVICEPLAYER{};
        p.nGeneration = c.nGeneration;
        Status(proc, owner, ch, c.nFormat, 1);
    }
    if (p.state == tagDEVICEPLAYER::FAILED && now < p.retryAt)
        return;
    // Made on the first pass after a set-up, and again once the wait after a failure is over. The
    // resolution is handed over only here, so a later change reaches the device when it is next
    // created.
    if (!p.pDevice)
        p.pDevice = std::make_unique<CVideoDevice>(c.strPath, c.nResolution);
    int width = 0, height = 0;
    const CVideoDevice::EResult result = p.pDevice->Next(p.picture, width, height);
    if (result == CVideoDevice::EResult::Failed) {
        if (p.state != tagDEVICEPLAYER::FAILED)
            Status(proc, owner, ch, c.nFormat, 3);
        p.state = tagDEVICEPLAYER::FAILED;
        p.retryAt = now + kRetry;
        p.pDevice.reset();
        return;
    }
    // The state is left alone: a device that is still starting stays in OPENING, and one being
    // retried stays in FAILED, so another failure is not reported again.
    if (result == CVideoDevice::EResult::Nothing)
        return;
    if (p.state != tagDEVICEPLAYER::PLAYING) {
        p.state = tagDEVICEPLAYER::PLAYING;
        Status(proc, owner, ch, c.nFormat, 2);
    }
    int signedHeight = 0;
    // Formatted wants a positive count of rows, and Next gives the height of its top-down picture
    // as a negative number.
    Formatted(p.picture, width, -height, c.nFormat, p.formatted, signedHeight);
    proc(owner, ch, p.formatted.data(), width, signedHeight, static_cast<int>(p.formatted.size()), c.nFormat, 0, 0);
}

// Body of the worker thread. Every pass, 10 ms apart, goes over all channels in order and serves
// each from a copy taken under g_lock. The callbacks run on this thread after that lock is
// released, so they may call the setters that take only g_lock; a slow callback holds up all the
// other channels.
void Work()
{
    std::vector<std::uint8_t> picture;
    // The players live as long as this call, so stopping the capture closes the files and devices,
    // and a new start opens them afresh.
    std::array<tagFILEPLAYER, TRELLAN_MAX_CHANNEL> players;
    std::array<tagDEVICEPLAYER, TRELLAN_MAX_CHANNEL> devices;
    constexpr auto kTick = std::chrono::milliseconds(10);
    constexpr int kTestEvery = 4;  // test cameras every 40 ms
    long tick = 0;
    Clock::time_point next = Clock::now();
    while (!g_bStop) {
        const bool testTurn = tick % kTestEvery == 0;
        const long frame = tick / kTestEvery;
        for (int ch = 0; ch < TRELLAN_MAX_CHANNEL && !g_bStop; ++ch) {
            tagCHANNEL c;
            void* owner;
            TRELLAN_IMAGE_PROC proc;
            bool shownAgain;
            {
                std::lock_guard guard(g_lock);
                tagCHANNEL& live = g_channels[static_cast<std::size_t>(ch)];
                c = live;
                shownAgain = live.bShownAgain;
                // Read and cleared under the same lock, so a showing set by Trellan_SetPosition is
                // taken by one pass only.
                live.bShownAgain = false;
                owner = g_pOwner;
                proc = g_pProc;
            }
            if (!c.bUsed || !proc || c.behaviour == SILENT)
                continue;
            if (c.nType == kTypeFile)
                ServeFile(ch, c, shownAgain, proc, owner, players[static_cast<std::size_t>(ch)]);
            else if (c.nType == kTypeDevice)
                ServeDevice(ch, c, proc, owner, devices[static_cast<std::size_t>(ch)]);
            else if (testTurn)
                ServeTestCamera(ch, c, proc, owner, frame, picture);
        }
        ++tick;
        // Advances from the planned time, not from now, so small delays do not add up.
        next += kTick;
        const Clock::time_point now = Clock::now();
        if (next < now - std::chrono::milliseconds(100))
            next = now;  // far behind: no burst to catch up
        std::unique_lock wait(g_wakeLock);
        // Sleeps until the next pass is due, yet returns at once when StopWorker sets the flag.
        g_wake.wait_until(wait, next, [] { return g_bStop.load(); });
    }
}

// Ends the worker and waits for it, so no callback or drawing runs after this returns. Without a
// running worker it does nothing. It must not be called from an image callback, which runs on the
// very thread that is joined here.
void StopWorker()
{
    std::lock_guard guard(g_workerLock);
    if (!g_worker.joinable())
        return;
    {
        // With the flag set under the lock the worker waits on, it cannot change between the
        // worker's check and its sleep, where the notice would be lost.
        std::lock_guard wake(g_wakeLock);
        g_bStop = true;
    }
    g_wake.notify_all();
    g_worker.join();
}

// The pointer leads into g_channels, so the caller must hold g_lock for as long as it uses it.
// Null for a channel out of range; which must be 0 to 3.
int* Colour(int ch, int which)
{
    return Channel(ch) ? &g_channels[static_cast<std::size_t>(ch)].colour[which] : nullptr;
}

// Keeps the low byte only, so the stored value is always 0 to 255: 256 becomes 0 and -1 becomes
// 255. Returns 0 for a channel out of range.
int SetColour(int ch, int which, int value)
{
    std::lock_guard guard(g_lock);
    if (int* c = Colour(ch, which)) {
        *c = value & 0xFF;
        return 1;
    }
    return 0;
}

// 0 is also what a channel out of range gives, so the result alone does not tell the two apart.
int GetColour(int ch, int which)
{
    std::lock_guard guard(g_lock);
    const int* c = Colour(ch, which);
    return c ? *c : 0;
}

} // namespace

// Keeps the pointer that the callback receives as its first argument.
TRELLAN_API int Trellan_Initialize(void* owner)
{
    std::lock_guard guard(g_lock);
    g_pOwner = owner;
    return 1;
}

// Sets up one channel from a raw record, which must reach at least 100 bytes past
// TRELLAN_OFF_ADDRESS. A refused path does not fail the call: it returns 1, and for a file the
// worker reports kind 3 once it fails to open the empty path.
TRELLAN_API int Trellan_InitializeChannel(const std::uint8_t* record)
{
    if (!record)
        return 0;
    std::uint16_t type = 0, channel = 0;
    std::int32_t resolution = 0;
    // Copied byte by byte, since the fields need not be aligned for their types inside the record.
    std::memcpy(&type, record + TRELLAN_OFF_TYPE, 2);
    std::memcpy(&channel, record + TRELLAN_OFF_CHANNEL, 2);
    std::memcpy(&resolution, record + TRELLAN_OFF_RESOLUTION, 4);
    if (!Channel(channel))
        return 0;
    const std::string address = Field(record, TRELLAN_OFF_ADDRESS, 100);
    const char* field = reinterpret_cast<const char*>(record + TRELLAN_OFF_ADDRESS);
    const std::string path = type == kTypeFile     ? ClipSourcePath(field, 100)
                             : type == kTypeDevice ? VideoDevicePath(field, 100)
                                                   : "";
    // Waits for a drawing in progress, because the reset below takes the channel's surface away.
    std::lock_guard draw(g_drawLock);
    std::lock_guard guard(g_lock);
    tagCHANNEL& c = g_channels[channel];
    // Colours, format, container and position go back to their defaults, so they must be set after
    // this call, not before it.
    c = tagCHANNEL{};
    c.bUsed = true;
    c.nType = type;
    c.nResolution = resolution;
    c.strPath = path;
    c.nGeneration = ++g_nGenerations;
    // Test hooks in the address: silent makes the worker skip the channel whatever its type, while
    // flaky matters to test cameras only.
    c.behaviour = address == "silent" ? SILENT : address == "flaky" ? FLAKY : MOVING;
    // "ptz=-1" stores -1, the one value for which Trellan_IsEnablePtzControl answers 1. Text that
    // is no number gives 0.
    if (address.rfind("ptz=", 0) == 0)
        c.nPtzUseType = std::atoi(address.c_str() + 4);
    return 1;
}

TRELLAN_API void Trellan_Uninitialize()
{
    // Comes before the locks, as the worker needs both of them to finish its pass and the join
    // would otherwise wait for ever.
    StopWorker();
    std::lock_guard draw(g_drawLock);
    std::lock_guard guard(g_lock);
    g_pProc = nullptr;
    g_pOwner = nullptr;
    g_channels = {};
}

// Starts the worker, or leaves a running one as it is; both return 1.
TRELLAN_API int Trellan_StartCapture()
{
    std::lock_guard guard(g_workerLock);
    if (g_worker.joinable())
        return 1;
    // StopWorker leaves the flag set, and a new thread would leave its loop at once.
    g_bStop = false;
    g_worker = std::thread(Work);
    return 1;
}

TRELLAN_API void Trellan_StopCapture() { StopWorker(); }

// The worker picks the pointer up anew for each channel, and null silences them all. A call
// already under way may still finish in the earlier function after this returns.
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
// Four separate settings, each with its own lock, so the worker may see some of the new values
// before the others.
TRELLAN_API int Trellan_SetColorValues(int ch, int b, int c, int s, int h)
{
    return SetColour(ch, 0, b) && SetColour(ch, 1, c) && SetColour(ch, 2, s) && SetColour(ch, 3, h);
}

// Takes any value. The test camera looks it up at its next frame, and a number it does not know
// gives 352 x 288.
TRELLAN_API int Trellan_SetResolution(int ch, int value)
{
    std::lock_guard guard(g_lock);
    if (!Channel(ch))
        return 0;
    g_channels[static_cast<std::size_t>(ch)].nResolution = value;
    return 1;
}

// How many sizes a type offers; 0 for an unknown type, which makes every index invalid in the
// function below.
TRELLAN_API int Trellan_GetResolutionRangeByType(int type, int)
{
    return type == kTypeTest || type == kTypeFile ? static_cast<int>(std::size(kTestSizes))
           : type == kTypeDevice                  ? static_cast<int>(std::size(kVideoDeviceSizes))
                                                  : 0;
}

// Returns the number to pass to Trellan_SetResolution, or -1 for a bad index, and fills in the
// size where a pointer is given. For type 3, index 1 returns 1 with 704 x 576.
TRELLAN_API int Trellan_GetResolutionValueByType(int type, int, int index, int* width, int* height)
{
    if (index < 0 || index >= Trellan_GetResolutionRangeByType(type, -1))
        return -1;
    const std::size_t i = static_cast<std::size_t>(index);
    // An unknown type was turned away above by its range of 0, so what is left here is a device.
    const tagSIZE size = type == kTypeTest || type == kTypeFile ? kTestSizes[i]
                                           : tagSIZE{kVideoDeviceSizes[i].nValue, kVideoDeviceSizes[i].nWidth,
                                                     kVideoDeviceSizes[i].nHeight};
    if (width)
        *width = size.width;
    if (height)
        *height = size.height;
    return size.value;
}

// Gives 0 for a channel out of range, a type that offers no sizes. It releases g_lock before
// returning, so the calls that follow in its users may lock again.
static int TypeOf(int ch)
{
    std::lock_guard guard(g_lock);
    return Channel(ch) ? g_channels[static_cast<std::size_t>(ch)].nType : 0;
}

TRELLAN_API int Trellan_GetResolutionRange(int ch) { return Trellan_GetResolutionRangeByType(TypeOf(ch), -1); }

TRELLAN_API int Trellan_GetResolutionValue(int ch, int index, int* width, int* height)
{
    return Trellan_GetResolutionValueByType(TypeOf(ch), -1, index, width, height);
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

// Answers 0 for devices, whose pictures go out without any colour value applied.
TRELLAN_API int Trellan_IsEnableColorControl(int ch)
{
    std::lock_guard guard(g_lock);
    if (!Channel(ch))
        return 0;
    const int type = g_channels[static_cast<std::size_t>(ch)].nType;
    return type == kTypeTest || type == kTypeFile ? 1 : 0;
}

TRELLAN_API int Trellan_IsEnablePtzControl(int ch) { return Trellan_GetPtzUseType(ch) == -1 ? 1 : 0; }

// Needs no lock, as it reads only a constant. Null pointers are skipped.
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

// Once this returns, no drawing is using the earlier surface, so its owner may release it. Null
// stops the drawing while the clip runs on.
TRELLAN_API void Trellan_SetContainer(int ch, void* container)
{
    std::lock_guard draw(g_drawLock);
    std::lock_guard guard(g_lock);
    if (Channel(ch))
        g_channels[static_cast<std::size_t>(ch)].pContainer = container;
}

TRELLAN_API void Trellan_SetPosition(int ch, int l, int t, int r, int b)
{
    std::lock_guard draw(g_drawLock);
    std::lock_guard guard(g_lock);
    if (!Channel(ch))
        return;
    tagCHANNEL& c = g_channels[static_cast<std::size_t>(ch)];
    // Only the step from an empty rectangle to a real one counts as shown again; moving or
    // resizing a visible one makes no new report of kind 2.
    const bool wasShown = c.position[2] > c.position[0] && c.position[3] > c.position[1];
    c.position = {l, t, r, b};
    if (!wasShown && r > l && b > t)
        c.bShownAgain = true;
}

// Shapes the pictures of test cameras and devices. Video files are drawn as 32-bit pixels whatever
// it is, and only pass it along in their status calls.
TRELLAN_API void Trellan_SetOutputFormat(int ch, std::uint16_t format)
{
    std::lock_guard guard(g_lock);
    if (Channel(ch))
        g_channels[static_cast<std::size_t>(ch)].nFormat = format;
}

TRELLAN_API int Trellan_GetIoOutCount(int) { return 0; }
TRELLAN_API int Trellan_GetIoInCount(int) { return 0; }
