// The web-camera binding against the real simulated library loaded by name
// from a program folder: every entry point required (a variant without one
// fails and is freed), Load twice loads once, the 388-byte channel record,
// the camera-kind texts, the test camera delivering statuses and pictures
// through the callback until StopCapture returns, and video files drawn by
// the library from real clips.

#include "WebcamDriver.h"

#include "ClipGenerator.h"
#include "ClipSource.h"
#include "HarnixTestSupport.h"
#include "Library.h"
#include "SettingUtility.h"
#include "StampFont.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A program folder holding one build of the library.
class CLibraryFolder {
public:
    // Builds bin under the test root, copies the given build in as libMorvane.so and points the
    // module path at it. An empty argument skips the copy. The module path names a file called
    // harnix in that folder, which this code never creates.
    explicit CLibraryFolder(const std::string& library)
    {
        m_strPath = testsupport::Root() + "/bin";
        fs::create_directories(m_strPath);
        if (!library.empty())
            fs::copy_file(library, m_strPath + "/libMorvane.so", fs::copy_options::overwrite_existing);
        SetModulePathForTesting((m_strPath + "/harnix").c_str());
    }
    // The path is meant for one scope. Declare the folder before the driver: locals are destroyed
    // in reverse order, so the driver goes first and this reset runs after it.
    ~CLibraryFolder() { SetModulePathForTesting(nullptr); }
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
};

const std::string kLibrary = OSTREL_BIN_DIR "/libMorvane.so";
const std::string kNoHue = OSTREL_BIN_DIR "/../lib-variants/nohue/libMorvane.so";

// Shared between the library's callback and the test body, so both take the lock. Statuses are
// kept in order of arrival, while pictures are only counted and just the last size is remembered.
struct tagSEEN {
    std::mutex lock;
    std::vector<int> kinds;
    int pictures = 0;
    int width = 0;
    int height = 0;
};

// The owner is the pointer the test gave to Initialize. It is cast without a check, so a test that
// installs this callback must pass a tagSEEN there.
void Receive(void* owner, int, const std::uint8_t* picture, int width, int height, int size, int, int, int kind)
{
    auto* seen = static_cast<tagSEEN*>(owner);
    std::lock_guard guard(seen->lock);
    if (kind != 0) {
        seen->kinds.push_back(kind);
        return;
    }
    // Two bytes per pixel are required, as for 352 by 288: 352 * 288 * 2 = 202752 bytes. The
    // height is negative for top-down rows, hence abs; without it the product would be negative
    // and a picture of any size would pass. Short pictures are not counted, so the waiting test
    // times out.
    if (picture && size >= width * std::abs(height) * 2) {
        ++seen->pictures;
        seen->width = width;
        seen->height = height;
    }
}

} // namespace

TEST(WebcamDriver, LoadsOnceAndNeedsEveryEntryPoint)
{
    {
        // Each block has its own folder and driver, so a library loaded in one block is not
        // carried by the driver object into the next.
        CLibraryFolder folder(kLibrary);
        CWebcamDriver driver;
        EXPECT_TRUE(driver.Load());
        EXPECT_TRUE(driver.Load());
        EXPECT_EQ(driver.GetLoadCount(), 1) << "the second Load loads nothing";
        // Camera kind 3 offers three sizes, numbered from 0. Number 1 is read below as 704 by 576,
        // and number 7 lies past the range and must give a negative result.
        EXPECT_EQ(driver.GetResolutionRangeByType(3, -1), 3);
        int w = 0, h = 0;
        EXPECT_EQ(driver.GetResolutionValueByType(3, -1, 1, &w, &h), 1);
        EXPECT_EQ(w, 704);
        EXPECT_EQ(h, 576);
        EXPECT_LT(driver.GetResolutionValueByType(3, -1, 7, &w, &h), 0);
    }
    {
        CLibraryFolder folder(kNoHue);
        CWebcamDriver driver;
        EXPECT_FALSE(driver.Load()) << "Trellan_SetHue is missing";
        EXPECT_FALSE(driver.IsLoaded()) << "and the library is freed";
        EXPECT_EQ(driver.GetHue(0), 0) << "call-throughs give 0 without the library";
    }
    {
        CLibraryFolder folder("");
        CWebcamDriver driver;
        EXPECT_FALSE(driver.Load());
    }
}

TEST(WebcamDriver, LibraryNamesMapToSharedObjects)
{
    // The ending is recognised in any letter case and replaced, while the case of the name itself
    // is kept. A name without an ending gets the prefix and suffix too. Anything with a folder in
    // it, with either kind of slash, maps to an empty name.
    EXPECT_EQ(win::SharedObjectName("Morvane.dll"), "libMorvane.so");
    EXPECT_EQ(win::SharedObjectName("Pelzar_Cap32.Dll"), "libPelzar_Cap32.so");
    EXPECT_EQ(win::SharedObjectName("Tessik"), "libTessik.so");
    EXPECT_EQ(win::SharedObjectName("..\\evil.dll"), "");
    EXPECT_EQ(win::SharedObjectName("/tmp/libx.so"), "");
    // A library in the current folder is never taken.
    CLibraryFolder folder("");
    const std::string elsewhere = testsupport::Root() + "/cwd";
    fs::create_directories(elsewhere);
    fs::copy_file(kLibrary, elsewhere + "/libMorvane.so");
    // The current folder belongs to the whole process. It is put back before the result is
    // checked, so a failed expectation cannot leave later relative paths pointing at the wrong
    // place.
    const fs::path old = fs::current_path();
    fs::current_path(elsewhere);
    const win::HMODULE module = win::LoadLibraryA("MORVANE.DLL");
    fs::current_path(old);
    EXPECT_EQ(module, 0);
}

TEST(WebcamDriver, ChannelRecordBytes)
{
    tagCAMERASETUP camera{};
    camera.nType = 3;
    // Four different bytes make the order visible: the record must hold 04 03 02 01 at offsets 4
    // to 7, lowest byte first.
    camera.nWebResolution = 0x01020304;
    camera.pSource = tagCAMERAEX{};
    std::strcpy(camera.pSource->szKey1, "10.0.0.7");
    camera.pSource->nKey2 = 8080;
    std::strcpy(camera.pSource->szKey7, "viewer");
    std::strcpy(camera.pSource->szKey8, "secret");
    const CHANNELINITBYTES bytes = ChannelInitBytes(camera, 5);
    // Starts as all zeros and gets only the fields that are set, so the comparison of the whole
    // array also proves that the bytes between the fields and after each text are zero.
    CHANNELINITBYTES golden{};
    golden[0] = 3;
    golden[2] = 5;
    golden[4] = 0x04, golden[5] = 0x03, golden[6] = 0x02, golden[7] = 0x01;
    std::memcpy(&golden[10], "10.0.0.7", 8);
    // The port is stored low byte first: 8080 is 0x1F90, so offset 268 holds 0x90 and offset 269
    // holds 0x1F.
    golden[268] = 8080 & 0xFF, golden[269] = 8080 >> 8;
    std::memcpy(&golden[288], "viewer", 6);
    std::memcpy(&golden[338], "secret", 6);
    EXPECT_EQ(bytes, golden);

    // The port is still set in the source record, and its low byte is not zero. A zero at offset
    // 268 therefore shows that the kind decides whether the port is written.
    camera.nType = 4;
    EXPECT_EQ(ChannelInitBytes(camera, 5)[268], 0) << "a video file has no port";
    // Fills the source text up to its last byte, which stays zero. The address field begins at
    // offset 10 and byte 109 is its hundredth, so a long address has to be cut to 99 characters
    // and a zero.
    std::memset(camera.pSource->szKey1, 'a', sizeof(camera.pSource->szKey1) - 1);
    EXPECT_EQ(ChannelInitBytes(camera, 5)[10 + 99], 0) << "the address ends inside its field";
}

TEST(WebcamStrings, EmptyEntriesKeepTheirNumbers)
{
    CLibraryFolder folder("");
    // The second entry has a number but no text. If it were dropped, the third text would move to
    // number 2 and the count would be 2.
    testsupport::WriteFile("bin/skin/WebcamString.ini", "[MORVANE_STRING]\r\nLen=3\r\nDATA1=Cam A\r\nDATA2=\r\nDATA3=Cam C\r\n");
    CWebcamStrings strings;
    EXPECT_EQ(strings.GetCount(), 3);
    // The buffer starts with other text, so an empty result proves that GetText wrote to it. The
    // same holds for number 0 below, which finds the third entry's text still in the buffer;
    // numbers start at 1.
    char text[16] = "junk";
    strings.GetText(2, text, sizeof(text));
    EXPECT_STREQ(text, "");
    strings.GetText(3, text, sizeof(text));
    EXPECT_STREQ(text, "Cam C");
    strings.GetText(0, text, sizeof(text));
    EXPECT_STREQ(text, "");
}

TEST(WebcamDriver, TestCameraDeliversUntilStopped)
{
    CLibraryFolder folder(kLibrary);
    CWebcamDriver driver;
    ASSERT_TRUE(driver.Load());
    tagSEEN seen;
    tagCAMERASETUP camera{};
    camera.nType = 3;
    camera.pSource = tagCAMERAEX{};
    std::strcpy(camera.pSource->szKey1, "moving");
    // The order matters to the test: the owner, the channel, the format and the callback are all
    // in place before StartCapture, so the first status is already recorded.
    driver.Initialize(&seen);
    driver.InitializeChannel(ChannelInitBytes(camera, 0));
    driver.SetOutputFormat(0, 2);
    driver.SetImageDataProc(Receive);
    driver.StartCapture();
    // The predicate takes the lock on each try and releases it in between, which lets the callback
    // add pictures while the test waits.
    ASSERT_TRUE(harnixtest::WaitUntil([&] {
        std::lock_guard guard(seen.lock);
        return seen.pictures >= 3;
    }));
    driver.StopCapture();
    int after;
    {
        std::lock_guard guard(seen.lock);
        // Packs the first two statuses into one number, 1 and 2 giving 12. With fewer than two
        // statuses it yields 0 and does not read past the end of the vector.
        EXPECT_EQ(seen.kinds.size() >= 2 ? seen.kinds[0] * 10 + seen.kinds[1] : 0, 12) << "connecting, connected";
        EXPECT_EQ(seen.width, 352);
        EXPECT_EQ(seen.height, -288) << "format 2 rows go top-down";
        // The count is taken after StopCapture has returned, so a picture that was still being
        // delivered during the call is allowed and one that comes later is not.
        after = seen.pictures;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // a short look: nothing may come
    {
        std::lock_guard guard(seen.lock);
        EXPECT_EQ(seen.pictures, after) << "nothing after StopCapture returned";
    }
    EXPECT_EQ(driver.IsEnableColorControl(0), 1);
    driver.SetBright(0, 300);
    // The level is kept as one byte: 300 comes back as 300 - 256 = 44, neither refused nor limited
    // to 255.
    EXPECT_EQ(driver.GetBright(0), 300 & 0xFF);
    driver.Uninitialize();
}

// ---- Video files ----------------------------------------------------------------

namespace {

// A surface the library draws video files into: the stamps it showed, in
// order, and how often it drew.
struct tagDRAWN {
    // Must stay the first member. The library hands Present a pointer to this base, and Present
    // casts that same address to tagDRAWN; a member placed before it would shift every field.
    tagTRELLAN_SURFACE base{&tagDRAWN::Present};
    std::mutex lock;
    int presents = 0;
    std::vector<std::string> stamps;
    // The places start at -1 because 0 is a real left or top edge, so a surface that was never
    // drawn can be told from one drawn in the corner.
    int width = 0, height = 0, left = -1, top = -1;
    int meanLuma = -1;

    static void Present(tagTRELLAN_SURFACE* surface, const std::uint32_t* rgb, int width, int height, int left,
                        int top)
    {
        auto* self = reinterpret_cast<tagDRAWN*>(surface);
        // The stamp and the brightness are worked out from local data before the lock is taken, so
        // a test that polls the surface is not held up while a picture is being read.
        std::vector<std::uint8_t> luma(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (std::size_t i = 0; i < luma.size(); ++i) {
            const std::uint32_t p = rgb[i];
            // Green counts twice in this grey value: red 90, green 80 and blue 70 give (90 + 160 +
            // 70) / 4 = 80. The top byte of the pixel is ignored.
            luma[i] = static_cast<std::uint8_t>((((p >> 16) & 0xFF) + 2 * ((p >> 8) & 0xFF) + (p & 0xFF)) / 4);
        }
        long long sum = 0;
        for (std::uint8_t v : luma)
            sum += v;
        std::string digits;
        const bool stamped = CStampFont::Read(luma.data(), width, height, width, digits);
        std::lock_guard guard(self->lock);
        ++self->presents;
        // A picture drawn several times in a row is noted once, so draws of A, A, B, A leave A, B,
        // A. The loop check below relies on this, since it compares the list with the clip picture
        // by picture.
        if (stamped && (self->stamps.empty() || self->stamps.back() != digits))
            self->stamps.push_back(digits);
        self->width = width;
        self->height = height;
        self->left = left;
        self->top = top;
        self->meanLuma = static_cast<int>(sum / static_cast<long long>(luma.size()));
    }
    int Presents()
    {
        std::lock_guard guard(lock);
        return presents;
    }
};

// A short clip on drive D: of the data root; the stamps of its shown pictures.
std::vector<std::string> MakeClip(const std::string& relative, int codec, int frames)
{
    // Writes the clip below drives/d of the root, the folder that addresses starting with d: refer
    // to. It returns the stamps in record order, the list that the drawn stamps are later compared
    // with.
    tagCLIPPLAN plan;
    plan.nVideoCodec = codec;
    plan.nResolution = codec == CLIP_VIDEO_FIELD ? 24 : 1;
    plan.nFrames = frames;
    plan.nFps = 25;
    plan.nKeyInterval = 4;
    CClipGenerator generator;
    std::string error;
    const std::string path = testsupport::Root() + "/drives/d/" + relative;
    fs::create_directories(fs::path(path).parent_path());
    // A function that returns a value cannot use ASSERT, so a failed generation is reported here
    // and the function goes on.
    EXPECT_TRUE(generator.Generate(plan, path, error)) << error;
    std::vector<std::string> stamps;
    // Sound records and reference frames are left out because they are never shown. Six frames of
    // the MPEG-4 clip therefore give five stamps.
    for (const tagGENRECORD& r : generator.GetRecords())
        if (r.param.byAudio == CLIP_RECORD_VIDEO && r.param.byFrameKind != CLIP_FRAME_REFERENCE)
            stamps.push_back(r.stamp);
    return stamps;
}

CHANNELINITBYTES FileChannel(int channel, const char* address)
{
    tagCAMERASETUP camera{};
    camera.nType = 4;
    camera.pSource = tagCAMERAEX{};
    // Copies at most one byte less than the field into a zeroed record, so a long address is cut
    // and still ends in a zero.
    std::strncpy(camera.pSource->szKey1, address, sizeof(camera.pSource->szKey1) - 1);
    return ChannelInitBytes(camera, channel);
}

// Ends the library's work however the test ends: a worker left running would
// outlive the library.
struct tagUNINITIALIZE {
    // Declare this after the driver, the status record and the surfaces. Being destroyed first, it
    // ends the library's work while the objects that its callbacks and drawing write to still
    // exist.
    CWebcamDriver& driver;
    ~tagUNINITIALIZE() { driver.Uninitialize(); }
};

// One record serves all channels of a driver, so each status is stored with its channel number.
// Kinds picks out one channel's statuses in order and returns a copy, which can be compared
// without holding the lock.
struct tagSTATUS {
    std::mutex lock;
    std::vector<std::pair<int, int>> seen;  // channel, kind
    int pictures = 0;
    std::vector<int> Kinds(int channel)
    {
        std::lock_guard guard(lock);
        std::vector<int> kinds;
        for (auto [ch, kind] : seen)
            if (ch == channel)
                kinds.push_back(kind);
        return kinds;
    }
    // Adds statuses and pictures together, so a callback of either sort changes the number. The
    // checks for silence after a stop rest on that.
    std::size_t Count()
    {
        std::lock_guard guard(lock);
        return seen.size() + static_cast<std::size_t>(pictures);
    }
};

void Note(void* owner, int channel, const std::uint8_t*, int, int, int, int, int, int kind)
{
    // Needs a tagSTATUS as the owner given to Initialize. Unlike Receive it does not look at the
    // picture or its size, since these tests only ask whether one was handed over.
    auto* status = static_cast<tagSTATUS*>(owner);
    std::lock_guard guard(status->lock);
    if (kind == 0)
        ++status->pictures;
    else
        status->seen.emplace_back(channel, kind);
}

} // namespace

TEST(WebcamVideoFile, PlaysTheClipsDecodedPicturesInALoopAndStopsDrawingWhenHidden)
{
    CLibraryFolder folder(kLibrary);
    CWebcamDriver driver;
    ASSERT_TRUE(driver.Load());
    // Both decoders of the suite: MPEG-4 on camera 1, the field decoder on camera 3.
    const std::vector<std::string> mpeg4 = MakeClip("clips/cam one.clp", CLIP_VIDEO_MPEG4_A, 6);
    const std::vector<std::string> field = MakeClip("clips/Field.clp", CLIP_VIDEO_FIELD, 6);
    ASSERT_EQ(mpeg4.size(), 5u) << "the first key frame is a reference, decoded and never shown";
    tagSTATUS status;
    tagDRAWN one, three;
    driver.Initialize(&status);
    const tagUNINITIALIZE end{driver};
    // The two channels use both forms of address: a drive letter with a folder in a different
    // letter case than on disk, and a full path of the host system.
    driver.InitializeChannel(FileChannel(1, "d:\\CLIPS\\cam one.clp"));
    driver.InitializeChannel(FileChannel(3, (testsupport::Root() + "/drives/d/clips/Field.clp").c_str()));
    driver.SetImageDataProc(Note);
    driver.SetContainer(1, &one);
    // The four numbers are left, top, right and bottom: 353 - 1 = 352 wide and 289 - 1 = 288 high,
    // one pixel away from both edges.
    driver.SetPosition(1, 1, 1, 353, 289);
    driver.SetContainer(3, &three);
    driver.SetPosition(3, 0, 0, 352, 288);
    EXPECT_EQ(driver.IsEnableColorControl(1), 1);
    driver.StartCapture();

    // Every picture of the clip in order, then the first again: the loop.
    auto looped = [](tagDRAWN& drawn, const std::vector<std::string>& clip) {
        std::lock_guard guard(drawn.lock);
        // Starts at the clip's first stamp wherever it appears. For a clip of five it needs six
        // entries from there, five in order and the first once more. The length is tested first,
        // because the comparison would otherwise read past the end.
        const auto first = std::find(drawn.stamps.begin(), drawn.stamps.end(), clip.front());
        if (first == drawn.stamps.end() || drawn.stamps.end() - first < static_cast<long>(clip.size()) + 1)
            return false;
        return std::equal(clip.begin(), clip.end(), first) && *(first + static_cast<long>(clip.size())) == clip.front();
    };
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return looped(one, mpeg4) && looped(three, field); }, 20000))
        << "stamps drawn: " << one.stamps.size() << " and " << three.stamps.size();
    {
        std::lock_guard guard(one.lock);
        EXPECT_EQ(one.width, 352);
        EXPECT_EQ(one.height, 288);
        EXPECT_EQ(one.left, 1) << "drawn where the position puts it";
        EXPECT_EQ(one.top, 1);
    }
    // The clip has already started over by now, so exactly two entries also show that a new round
    // of the loop sends no further status.
    EXPECT_EQ(status.Kinds(1), (std::vector<int>{1, 2})) << "connecting, connected";
    EXPECT_EQ(status.Kinds(3), (std::vector<int>{1, 2}));
    EXPECT_EQ(status.pictures, 0) << "a video file is drawn, not handed over";

    // Hidden: nothing more is drawn once the call returned; shown again, the
    // channel says so and draws on.
    driver.SetPosition(1, 0, 0, 0, 0);
    const int hidden = one.Presents();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // a short look: nothing may come
    EXPECT_EQ(one.Presents(), hidden);
    driver.SetPosition(1, 0, 0, 176, 144);
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return one.Presents() > hidden; }));
    EXPECT_EQ(status.Kinds(1), (std::vector<int>{1, 2, 2}));

    // The brightness is the level the library draws at.
    int before;
    {
        std::lock_guard guard(three.lock);
        before = three.meanLuma;
    }
    // The grey value cannot fall below 0, so the drop of more than 60 awaited below is possible
    // only if the picture starts brighter than that.
    ASSERT_GT(before, 60);
    driver.SetBright(3, 0);
    EXPECT_TRUE(harnixtest::WaitUntil([&] {
        std::lock_guard guard(three.lock);
        return three.meanLuma < before - 60;
    })) << "128 taken from every colour: from " << before << " to " << three.meanLuma;

    driver.StopCapture();
    const int stopped = one.Presents() + three.Presents();
    const std::size_t said = status.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // a short look: nothing may come
    EXPECT_EQ(one.Presents() + three.Presents(), stopped) << "no drawing after StopCapture returned";
    EXPECT_EQ(status.Count(), said) << "no callback after StopCapture returned";
    driver.StartCapture();
    // Another way to write that both counts together exceed the total at the stop, so new drawing
    // on either channel ends the wait.
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return three.Presents() > stopped - one.Presents(); }));
    // The guard calls Uninitialize once more at the end of the scope, so the driver has to accept
    // the call twice.
    driver.Uninitialize();
    const int ended = one.Presents() + three.Presents();
    const std::size_t saidLast = status.Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // a short look: nothing may come
    EXPECT_EQ(one.Presents() + three.Presents(), ended) << "no drawing after Uninitialize returned";
    EXPECT_EQ(status.Count(), saidLast) << "no callback after Uninitialize returned";
}

TEST(WebcamVideoFile, AFileThatCannotBePlayedSaysDisconnected)
{
    CLibraryFolder folder(kLibrary);
    CWebcamDriver driver;
    ASSERT_TRUE(driver.Load());
    const std::vector<std::string> good = MakeClip("clips/good.clp", CLIP_VIDEO_MPEG4_A, 4);
    const std::string clip = testsupport::ReadFile("drives/d/clips/good.clp");
    // Only the header and the first record's head: the record runs past the end.
    testsupport::WriteFile("drives/d/clips/cut.clp", clip.substr(0, CLIP_FIRST_RECORD + 60));
    // Keeps the length and the file header of the good clip and overwrites 40 bytes, offsets 16 to
    // 55 of the first record.
    std::string damaged = clip;
    // The first record's frame header.
    for (std::size_t i = CLIP_FIRST_RECORD + 16; i < CLIP_FIRST_RECORD + 56 && i < damaged.size(); ++i)
        damaged[i] = static_cast<char>(0xEE);
    testsupport::WriteFile("drives/d/clips/damaged.clp", damaged);
    testsupport::WriteFile("drives/d/clips/text.clp", std::string(4096, 'x'));
    const std::string fifo = testsupport::Root() + "/drives/d/clips/pipe.clp";
    // Opening a pipe for reading normally waits until someone opens it for writing, and nobody
    // does here. A library that opened it that way would hang and never report the channel as
    // disconnected.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The position in this list is the channel number. The absent file must stay first, because
    // the end of the test creates it and then watches channel 0.
    const char* const addresses[] = {"d:\\clips\\missing.clp", "d:\\clips\\cut.clp", "d:\\clips\\damaged.clp",
                                     "d:\\clips\\text.clp",    "d:\\clips\\pipe.clp", "clips\\good.clp",
                                     "d:\\clips"};
    const int count = static_cast<int>(std::size(addresses));
    tagSTATUS status;
    // The surfaces hold a mutex and cannot be moved, and the driver is given their addresses.
    // Behind pointers they stay where they are when the vector grows.
    std::vector<std::unique_ptr<tagDRAWN>> drawn;
    driver.Initialize(&status);
    const tagUNINITIALIZE end{driver};
    driver.SetImageDataProc(Note);
    for (int ch = 0; ch < count; ++ch) {
        drawn.push_back(std::make_unique<tagDRAWN>());
        driver.InitializeChannel(FileChannel(ch, addresses[ch]));
        driver.SetContainer(ch, drawn.back().get());
        driver.SetPosition(ch, 0, 0, 352, 288);
    }
    // The relative address names a good clip in the current folder: never taken.
    const fs::path old = fs::current_path();
    fs::current_path(testsupport::Root() + "/drives/d");
    driver.StartCapture();
    // Waits for exactly connecting and disconnected on each channel. A channel that repeated its
    // status on later tries would have a longer list and fail the comparison.
    const bool said = harnixtest::WaitUntil([&] {
        for (int ch = 0; ch < count; ++ch)
            if (status.Kinds(ch) != std::vector<int>{1, 3})
                return false;
        return true;
    });
    fs::current_path(old);
    EXPECT_TRUE(said);
    for (int ch = 0; ch < count; ++ch) {
        EXPECT_EQ(status.Kinds(ch), (std::vector<int>{1, 3})) << addresses[ch];
        EXPECT_EQ(drawn[static_cast<std::size_t>(ch)]->Presents(), 0) << addresses[ch];
    }
    // A file that turns up is played at the next try, without a restart.
    fs::copy_file(testsupport::Root() + "/drives/d/clips/good.clp", testsupport::Root() + "/drives/d/clips/missing.clp");
    EXPECT_TRUE(harnixtest::WaitUntil([&] { return drawn[0]->Presents() > 0; }, 15000));
    // The later success adds a single connected status: the new try does not announce connecting
    // again.
    EXPECT_EQ(status.Kinds(0), (std::vector<int>{1, 3, 2}));
    driver.Uninitialize();
}

TEST(WebcamVideoFile, AddressesBecomePathsOnlyWhenAbsolute)
{
    const std::string root = testsupport::Root();
    fs::create_directories(root + "/drives/d/Clips");
    struct tagCASE {
        std::string address;
        // The drive letter turns into a folder below the root, and clips finds the existing folder
        // Clips whatever its case. Steps upward are dropped, so the third address still ends below
        // drives/d. A path with a leading slash is passed on unchanged, while relative, empty and
        // control-character addresses are refused.
        std::string path;  // empty: refused
    } const cases[] = {
        {"d:\\clips\\a.clp", root + "/drives/d/Clips/a.clp"},
        {"D:/Clips/a.clp", root + "/drives/d/Clips/a.clp"},
        {"d:\\..\\..\\etc\\passwd", root + "/drives/d/etc/passwd"},
        {"/var/clips/a.clp", "/var/clips/a.clp"},
        {"clips\\a.clp", ""},
        {"a.clp", ""},
        {"", ""},
        {"d:\\clips\\a\x01.clp", ""},
        {"d:\\clips\\a\n.clp", ""},
    };
    for (const tagCASE& c : cases) {
        // The array is zeroed and each address is shorter than it, so the copy needs no terminator
        // of its own.
        char field[100] = {};
        std::memcpy(field, c.address.data(), c.address.size());
        EXPECT_EQ(ClipSourcePath(field, sizeof(field)), c.path) << c.address;
    }
    char full[100];
    std::memset(full, 'a', sizeof(full));
    // With the leading slash the text would count as absolute, so the refusal can come only from
    // the absent terminator.
    full[0] = '/';
    EXPECT_EQ(ClipSourcePath(full, sizeof(full)), "") << "no terminating zero inside the field";
}

TEST(WebcamVideoFile, PicturesAreStretchedToThePlaceAtTheLevel)
{
    // Two by two, bottom-up rows: the first row in memory is the bottom one.
    const std::uint8_t bottomUp[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};
    std::vector<std::uint32_t> out;
    // Level 128 leaves the colours alone. Each source pixel covers two by two places, and the
    // bytes are stored as blue, green, red: 70, 80, 90 become 0x5A5046 below a full top byte.
    DrawClipPicture(bottomUp, 2, 2, 128, 4, 4, out);
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(out[0], 0xFF5A5046u) << "top left is the top row's first pixel (B 70, G 80, R 90)";
    EXPECT_EQ(out[1], out[0]) << "nearest pixel";
    EXPECT_EQ(out[15], 0xFF3C3228u) << "bottom right";
    // A negative height means that the first row in memory is the top one, so the same bytes now
    // begin with 10, 20, 30, which is 0x1E140A.
    DrawClipPicture(bottomUp, 2, -2, 128, 2, 2, out);
    EXPECT_EQ(out[0], 0xFF1E140Au) << "top-down rows";
    DrawClipPicture(bottomUp, 2, -2, 228, 1, 1, out);
    EXPECT_EQ(out[0], 0xFF82786Eu) << "level 228 adds 100";
    DrawClipPicture(bottomUp, 2, -2, 0, 1, 1, out);
    EXPECT_EQ(out[0], 0xFF000000u) << "level 0 takes 128 away, down to black";
    // The vector still holds the pixel of the previous call, so this also proves that a refused
    // size clears old output.
    DrawClipPicture(bottomUp, 2, 2, 128, 0, 4, out);
    EXPECT_TRUE(out.empty());
    DrawClipPicture(bottomUp, 2, 2, 128, 5000, 4, out);
    EXPECT_TRUE(out.empty());
}

// ---- Video devices --------------------------------------------------------------

namespace {

CHANNELINITBYTES DeviceChannel(int channel, const char* address, int resolution)
{
    // Kind 2 carries the device path in the address field and the number of a picture size, unlike
    // the video files above, which leave the size at zero.
    tagCAMERASETUP camera{};
    camera.nType = 2;
    camera.nWebResolution = resolution;
    camera.pSource = tagCAMERAEX{};
    std::strncpy(camera.pSource->szKey1, address, sizeof(camera.pSource->szKey1) - 1);
    return ChannelInitBytes(camera, channel);
}

} // namespace

TEST(WebcamUsbCamera, SizesAndWhatIsNoCameraSaysDisconnected)
{
    CLibraryFolder folder(kLibrary);
    CWebcamDriver driver;
    ASSERT_TRUE(driver.Load());
    const int sizes = driver.GetResolutionRangeByType(2, -1);
    ASSERT_GT(sizes, 0);
    for (int i = 0; i < sizes; ++i) {
        int width = 0, height = 0;
        EXPECT_GE(driver.GetResolutionValueByType(2, -1, i, &width, &height), 0);
        EXPECT_TRUE(width > 0 && width <= 720 && height > 0 && height <= 576) << width << "x" << height;
    }
    testsupport::WriteFile("plain.file", "not a device");
    // Kept in a named string because the address list stores a pointer into it, which is used
    // until the channels are set up.
    const std::string plain = testsupport::Root() + "/plain.file";
    // Four ways of not being a camera: a device of another sort, an ordinary file, a name without
    // a folder and a path that does not exist.
    const char* const addresses[] = {"/dev/null", plain.c_str(), "video0", "/dev/no-such-video"};
    const int count = static_cast<int>(std::size(addresses));
    tagSTATUS status;
    driver.Initialize(&status);
    const tagUNINITIALIZE end{driver};
    driver.SetImageDataProc(Note);
    for (int ch = 0; ch < count; ++ch)
        driver.InitializeChannel(DeviceChannel(ch, addresses[ch], 1));
    driver.StartCapture();
    EXPECT_TRUE(harnixtest::WaitUntil([&] {
        for (int ch = 0; ch < count; ++ch)
            if (status.Kinds(ch) != std::vector<int>{1, 3})
                return false;
        return true;
    }));
    for (int ch = 0; ch < count; ++ch)
        EXPECT_EQ(status.Kinds(ch), (std::vector<int>{1, 3})) << addresses[ch];
    // Taken only after the last call of Kinds, which locks the same mutex and would block here. It
    // is also declared after the guard object, so it is released before Uninitialize runs.
    std::lock_guard guard(status.lock);
    EXPECT_EQ(status.pictures, 0);
}

TEST(WebcamUsbCamera, ARealCameraDeliversPicturesUntilStopped)
{
    std::string device;
    // Takes the first entry whose name begins with video; the order of the entries is not defined,
    // so with several devices any of them may be used.
    for (const auto& entry : fs::directory_iterator("/dev"))
        if (entry.path().filename().string().rfind("video", 0) == 0) {
            device = entry.path().string();
            break;
        }
    if (device.empty())
        GTEST_SKIP() << "no video device (/dev/video*) on this machine: the USB camera kind needs a real camera";
    CLibraryFolder folder(kLibrary);
    CWebcamDriver driver;
    ASSERT_TRUE(driver.Load());
    tagSEEN seen;
    driver.Initialize(&seen);
    const tagUNINITIALIZE end{driver};
    driver.InitializeChannel(DeviceChannel(0, device.c_str(), 1));
    driver.SetOutputFormat(0, 2);
    driver.SetImageDataProc(Receive);
    driver.StartCapture();
    ASSERT_TRUE(harnixtest::WaitUntil([&] {
        std::lock_guard guard(seen.lock);
        return seen.pictures >= 3;
    })) << device << " gave no picture";
    driver.StopCapture();
    // StopCapture has returned before the lock is taken and held to the end, so the call is never
    // made while the callback could be waiting for this mutex.
    std::lock_guard guard(seen.lock);
    EXPECT_EQ(seen.kinds.size() >= 2 ? seen.kinds[0] * 10 + seen.kinds[1] : 0, 12) << "connecting, connected";
    EXPECT_TRUE(seen.width > 0 && seen.width <= 720);
    EXPECT_TRUE(seen.height < 0 && seen.height >= -576) << "format 2 rows go top-down";
}
