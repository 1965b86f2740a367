// The capture boards: the device-list rule, the records handed to the driver,
// the library chosen by channel count, every failing open ending closed with
// its message, the state table, and the simulated board's pictures, lost
// channels and live colour until Close returns.

#include "CaptureSession.h"

#include "DevicesTestSupport.h"

#include "SettingUtility.h"
#include "StampFont.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QTest>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using devicestest::CBoardFolder;

// The two variants keep the file name libPelzar_Cap120.so and differ only in their folder, so each
// can be copied into the board folder under the name the session looks for.
const std::string kCap120 = OSTREL_BIN_DIR "/libPelzar_Cap120.so";
const std::string kCap32 = OSTREL_BIN_DIR "/libPelzar_Cap32.so";
const std::string kNoHue = OSTREL_BIN_DIR "/../lib-variants/pelzar-nohue/libPelzar_Cap120.so";
const std::string kNoCode = OSTREL_BIN_DIR "/../lib-variants/pelzar-nocode/libPelzar_Cap120.so";

// Builds the flat device table at its full PELZAR_MAX_DEVICES entries, zero-filled, with each name
// 4 bytes into its entry. Unused entries stay zero, so the number of real names has to be passed
// to CountDevices separately. The caller must not give more than PELZAR_MAX_DEVICES names, as the
// loop has no check of its own.
std::vector<std::uint8_t> DeviceList(const std::vector<std::string>& names)
{
    std::vector<std::uint8_t> list(static_cast<std::size_t>(PELZAR_MAX_DEVICES) * PELZAR_DEVICE_ENTRY_SIZE, 0);
    for (std::size_t i = 0; i < names.size(); ++i)
        std::strncpy(reinterpret_cast<char*>(&list[i * PELZAR_DEVICE_ENTRY_SIZE + 4]), names[i].c_str(), 259);
    return list;
}

// What the frame callback has seen. The callback writes it while a test polls it, so every access
// to the fields goes through the lock. Pictures are counted for all channels, but the bytes and
// the height are kept for channel 0 only.
struct tagFRAMES {
    std::mutex lock;
    int pictures = 0;
    std::set<int> lost;
    std::vector<std::uint8_t> last;
    int height = 0;
};

// The context is the tagFRAMES given to Open, which must live until Close has returned. The pixels
// are copied, so a test can look at them after the callback is over.
void OnFrame(void* context, const tagCAPTUREFRAME* frame)
{
    auto* seen = static_cast<tagFRAMES*>(context);
    std::lock_guard guard(seen->lock);
    // A frame without a picture only marks its channel as lost; returning here keeps it out of the
    // picture count and leaves the last good picture in place.
    if (frame->nNoPicture) {
        seen->lost.insert(frame->nChannel);
        return;
    }
    ++seen->pictures;
    if (frame->nChannel == 0) {
        seen->last.assign(frame->pPicture, frame->pPicture + frame->nSize);
        seen->height = frame->nHeight;
    }
}

// make_unique zeroes the array, so every numeric setting other than the use flag and the
// brightness starts at 0, and a test sets only what it is about.
std::unique_ptr<tagCAMERASETUP[]> Cameras(int use)
{
    auto cameras = std::make_unique<tagCAMERASETUP[]>(MAX_CAMERA);
    for (int i = 0; i < MAX_CAMERA; ++i) {
        cameras[i].nUse = use;
        cameras[i].nBright = 127;
    }
    return cameras;
}

} // namespace

TEST(CaptureSession, DeviceCountTable)
{
    const std::string first = "Pelzar_Capture 1st Device";
    struct Case {
        std::vector<std::string> names;
        int kind;
        int count;
        int firstDevice;
    };
    // Kinds 3 and 1 give 8 and 2 for a single unmatched name, and the last row gives 4 for two
    // names: without a match the count does not follow the list's length.
    const Case cases[] = {
        {{first, "other", "Pelzar_ZN Device", "fourth"}, 2, 3, 0},
        {{first, "other", first, "more"}, 2, 2, 0},
        {{"other", first, "x", "y", "z"}, 2, 4, 1},
        {{"other"}, 3, 8, -1},
        {{"other"}, 1, 2, -1},
        {{"pelzar_capture 1st device", "b"}, 2, 4, -1},  // names compare exactly
    };
    for (const Case& c : cases) {
        const auto list = DeviceList(c.names);
        // 99 is not an expected result in any row, so a call that leaves the output untouched
        // fails the check below.
        int firstDevice = 99;
        EXPECT_EQ(CCaptureSession::CountDevices(list.data(), static_cast<int>(c.names.size()), c.kind, &firstDevice),
                  c.count) << c.names[0];
        EXPECT_EQ(firstDevice, c.firstDevice) << c.names[0];
    }
}

TEST(CaptureSession, RecordsHandedToTheDriver)
{
    auto cameras = Cameras(1);
    // Too large for the record's single byte: 0x1FE is 510, and only the low byte 0xFE (254) is
    // expected in the golden record.
    cameras[2].nBright = 0x1FE;
    cameras[2].nContrast = 10;
    cameras[2].nHue = 20;
    cameras[2].nSaturationU = 30;
    cameras[2].nSaturationV = 40;
    const tagCAMERAINFO info = CCaptureSession::CameraInfo(2, cameras.get(), win::FALSE);
    // Bytes 0 to 3 are the channel and 4 to 7 the enabled flag, both little-endian, then come
    // brightness, contrast, hue and the two saturations. The last three bytes are compared too, so
    // the padding must be zero.
    const std::uint8_t golden[16] = {2, 0, 0, 0, 1, 0, 0, 0, 0xFE, 10, 20, 30, 40, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&info, golden, 16), 0);
    cameras[3].nType = 4;
    EXPECT_EQ(CCaptureSession::CameraInfo(3, cameras.get(), win::FALSE).nEnabled, 0) << "a web camera is off";
    EXPECT_EQ(CCaptureSession::CameraInfo(3, cameras.get(), win::TRUE).nEnabled, 1);
    const tagCAMERAINFO none = CCaptureSession::CameraInfo(5, nullptr, win::FALSE);
    EXPECT_EQ(none.nEnabled, 1);
    EXPECT_EQ(none.bySaturationV, 127);
    EXPECT_EQ(CCaptureSession::ResolutionByte(2, 1), 3);
    EXPECT_EQ(CCaptureSession::ResolutionByte(3, 0), 2);
    // 0x105 is cut to 5 and then gives 4, the same step down by one that turns 3 into 2 above.
    EXPECT_EQ(CCaptureSession::ResolutionByte(0x105, 0), 4) << "the low byte";

    tagCAPTUREDEVICE device{};
    device.nFirstDevice = -1;
    device.nIndex = 2;
    device.byVideoSort = 1;
    device.byFormatFlag = 1;
    device.byResolution = 3;
    // The first device -1 fills four bytes with 0xFF, the index 2 follows in little-endian order,
    // then the three single bytes; the remaining five must be zero.
    const std::uint8_t deviceGolden[16] = {0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 1, 1, 3, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(&device, deviceGolden, 16), 0);
}

TEST(CaptureSession, LibraryByChannelCountAndEveryFailureEndsClosed)
{
    std::vector<std::string> said;
    auto session = std::make_unique<CCaptureSession>();
    session->SetPrompt([&said](const char* text) { said.emplace_back(text); });
    session->SetStopPauses(0, 0);
    auto cameras = Cameras(1);

    struct Case {
        std::vector<std::pair<std::string, std::string>> libraries;
        std::string ini;
        int channels;
        bool opens;
        std::string message;
    };
    // At 16 channels or fewer the rows supply Cap120, at 32 Cap32. A library of the no-hue build
    // already fails to load, while the no-code build gets as far as the channel check. Board code
    // 14 is refused at 8 channels and 12 at 16, but 13 passes at 8 and the unknown 99 at 4. The
    // last row fails without any message.
    const Case cases[] = {
        {{{kCap120, "libPelzar_Cap120.so"}}, "", 16, true, ""},
        {{{kCap32, "libPelzar_Cap32.so"}}, "BoardCode=0\n", 32, true, ""},  // no channel check at 32
        {{{kCap120, "libPelzar_Cap120.so"}}, "", 32, false, CCaptureSession::kTextLoad},  // wants Cap32
        {{{kNoHue, "libPelzar_Cap120.so"}}, "", 16, false, CCaptureSession::kTextLoad},
        {{{kCap120, "libPelzar_Cap120.so"}}, "Devices=\n", 16, false, CCaptureSession::kTextNoDevice},
        {{{kCap120, "libPelzar_Cap120.so"}}, "BoardCode=14\n", 8, false, CCaptureSession::kTextChannels},
        {{{kCap120, "libPelzar_Cap120.so"}}, "BoardCode=12\n", 16, false, CCaptureSession::kTextChannels},
        {{{kCap120, "libPelzar_Cap120.so"}}, "BoardCode=13\n", 8, true, ""},
        {{{kCap120, "libPelzar_Cap120.so"}}, "BoardCode=99\n", 4, true, ""},
        {{{kNoCode, "libPelzar_Cap120.so"}}, "", 16, false, CCaptureSession::kTextChannels},
        {{{kCap120, "libPelzar_Cap120.so"}}, "OpenResult=0\n", 16, false, ""},
    };
    for (const Case& c : cases) {
        said.clear();
        // CBoardFolder leaves its copies behind. Without this, the Cap32 library from the second
        // row would still be there for the third, which expects the load to fail because only
        // Cap120 is present.
        fs::remove_all(testsupport::Root() + "/bin");
        CBoardFolder folder(c.libraries);
        testsupport::WriteFile("pelzar.ini", "[Board]\n" + c.ini);
        tagFRAMES frames;
        const bool opened = session->Open(2, 2, 0, win::FALSE, c.channels, cameras.get(), &frames, OnFrame) != 0;
        EXPECT_EQ(opened, c.opens) << c.ini << " " << c.channels;
        EXPECT_EQ(session->GetState(), c.opens ? CCaptureSession::STATE_OPEN : CCaptureSession::STATE_CLOSED)
            << "a failed open leaves nothing open: " << c.ini;
        // Only the first message counts, and a silent open compares as an empty text because
        // front() may not be called on an empty vector.
        EXPECT_EQ(said.empty() ? std::string() : said.front(), c.message) << c.ini;
        // Closed while this row's frames still exist, since the callback holds a pointer to them.
        session->Close();
        // The library stays loaded until the next open: release it with the session.
        session = std::make_unique<CCaptureSession>();
        // The new session has none of the old one's settings, so the prompt and the pauses are set
        // again for the next row.
        session->SetPrompt([&said](const char* text) { said.emplace_back(text); });
        session->SetStopPauses(0, 0);
    }
}

TEST(CaptureSession, StateTableAndLivePictures)
{
    CBoardFolder folder({{kCap120, "libPelzar_Cap120.so"}});
    // Lost counts cameras from 1, so Lost=3 shows up as channel 2 in the callback. Channel 1 is
    // reported without a picture for another reason: its camera is switched off below.
    testsupport::WriteFile("pelzar.ini", "[Board]\nRate=30\nLost=3\nBoardCode=14\nFormat=2\n");
    auto cameras = Cameras(1);
    cameras[1].nUse = 0;
    cameras[0].nImageResolution = 1;
    CCaptureSession session;
    session.SetStopPauses(0, 0);
    session.SetPrompt([](const char*) {});
    session.Start();
    EXPECT_EQ(session.GetState(), CCaptureSession::STATE_CLOSED) << "Start while closed does nothing";
    session.Stop();
    session.Close();
    tagFRAMES frames;
    ASSERT_TRUE(session.Open(2, 2, 1, win::FALSE, 4, cameras.get(), &frames, OnFrame));  // VideoSort 1: size 1
    // Stop on a session that is open but not capturing must leave it open.
    session.Stop();
    EXPECT_EQ(session.GetState(), CCaptureSession::STATE_OPEN);
    session.Start();
    EXPECT_EQ(session.GetState(), CCaptureSession::STATE_CAPTURING);
    // Polls for about five seconds at most, 500 rounds of 10 ms. The condition runs with the lock
    // held and must not take it again; the inner block releases it before the wait, so that frames
    // can come in meanwhile.
    auto wait = [&frames](auto condition) {
        for (int i = 0; i < 500; ++i) {
            {
                std::lock_guard guard(frames.lock);
                if (condition())
                    return true;
            }
            QTest::qWait(10);
        }
        return false;
    };
    ASSERT_TRUE(wait([&] { return frames.pictures >= 6 && frames.lost.count(2) && frames.lost.count(1); }))
        << "camera 2 is off, camera 3 has no signal";
    std::vector<std::uint8_t> before;
    {
        std::lock_guard guard(frames.lock);
        EXPECT_EQ(frames.height, -288) << "format 2 is top-down at the resolution byte's size";
        EXPECT_EQ(frames.last.size(), 352u * 288u * 3u);
        before = frames.last;
    }
    // The board burns the time in: its stamp reads back and advances.
    auto stampOf = [&frames](std::string& digits) {
        // The false stands for top-down rows, matching the negative height checked above.
        std::lock_guard guard(frames.lock);
        return CStampFont::ReadBgr(frames.last.data(), 352, 288, false, digits);
    };
    std::string first;
    ASSERT_TRUE(stampOf(first));
    std::string later = first;
    // Gives the stamp about three seconds to change, and stops at the first different reading.
    for (int i = 0; i < 300 && later == first; ++i) {
        QTest::qWait(10);
        ASSERT_TRUE(stampOf(later));
    }
    EXPECT_NE(later, first) << "the stamp advances";
    session.SetBrightness(0, 20);
    // Row 280, column 300, first byte of the pixel: (98560 + 300) * 3 = 296580, inside the 304128
    // bytes of a 352 by 288 picture.
    const std::size_t probe = (280u * 352u + 300u) * 3u;  // away from the stamp and the moving block
    ASSERT_TRUE(wait([&] { return frames.last.size() > probe && frames.last[probe] != before[probe]; }))
        << "a brightness change reaches the board at once";
    session.Close();
    EXPECT_EQ(session.GetState(), CCaptureSession::STATE_CLOSED);
    int after;
    {
        std::lock_guard guard(frames.lock);
        // Read only after Close has returned, so a picture delivered during Close is not held
        // against it.
        after = frames.pictures;
    }
    QTest::qWait(100);  // a short look for pictures that must not come
    std::lock_guard guard(frames.lock);
    EXPECT_EQ(frames.pictures, after) << "nothing after Close returned";
}

// Every picture format the installation can be set up for arrives at the size
// and byte count the camera page checks it against, in its row order, without
// the board's own configuration naming it: the open call only flags a non-zero
// format, and the board takes which one from the settings file.
TEST(CaptureSession, EveryInstalledFormatArrivesAtItsSizeAndRowOrder)
{
    CBoardFolder folder({{kCap120, "libPelzar_Cap120.so"}});
    testsupport::WriteFile("pelzar.ini", "[Board]\nRate=30\nBoardCode=14\n");
    // At 352 by 288, format 1 comes to 202752 bytes and the others to 304128. Formats 0 and 3 have
    // equal sizes, so only the sign of the height tells their row order apart.
    const struct {
        int format;
        int bytesPerPixel;
        int height;  // as delivered: negative for top-down rows
    } cases[] = {{0, 3, 288}, {1, 2, 288}, {2, 3, -288}, {3, 3, -288}};
    for (const auto& c : cases) {
        // Must be written before Open, and again for each format, as the [Board] section above
        // names none.
        testsupport::WriteFile("drives/c/windows/CressikCam.dat",
                               "[SYSTEM]\r\nIMAGE_FORMAT=" + std::to_string(c.format) + "\r\n");
        auto cameras = Cameras(1);
        cameras[0].nImageResolution = 1;
        CCaptureSession session;
        session.SetStopPauses(0, 0);
        session.SetPrompt([](const char*) {});
        tagFRAMES frames;
        ASSERT_TRUE(session.Open(2, c.format, 1, win::FALSE, 4, cameras.get(), &frames, OnFrame)) << c.format;
        session.Start();
        bool arrived = false;
        for (int i = 0; i < 500 && !arrived; ++i) {
            QTest::qWait(10);
            std::lock_guard guard(frames.lock);
            arrived = !frames.last.empty();
        }
        // Close comes before the assertion, which leaves the test when it fails: frames is
        // declared after the session and so is destroyed first, and the callback must be finished
        // by then.
        session.Close();
        ASSERT_TRUE(arrived) << c.format;
        std::lock_guard guard(frames.lock);
        EXPECT_EQ(frames.height, c.height) << c.format;
        EXPECT_EQ(frames.last.size(), 352u * 288u * static_cast<unsigned>(c.bytesPerPixel)) << c.format;
        std::string digits;
        // ReadBgr takes three bytes a pixel, so the two-byte format is checked by its first pixel
        // instead.
        if (c.bytesPerPixel == 3) {
            EXPECT_TRUE(CStampFont::ReadBgr(frames.last.data(), 352, 288, c.height > 0, digits))
                << "the time stamp reads back in the rows' own order: " << c.format;
        } else {
            // Two bytes a pixel: a neutral chroma byte, then the brightness
            // (the first stripe is white).
            EXPECT_EQ(frames.last[0], 128);
            EXPECT_GT(frames.last[1], 200);
        }
    }
}
