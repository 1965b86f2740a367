/*
 * Tests the parts of a video pane that record, play sound, save stills and steer a camera.
 * Recorder tests swap in a writer that logs its calls as text, so the order of opening, frames and
 * closing can be compared as one string; another test runs the real writer and reads the clip
 * back. A clip begins with a cached key frame if there is one, and Stop only asks for the close,
 * which the next frame or Tick carries out. Sound and file dialogs are replaced or answered by the
 * test.
 */
#include "pane/PaneRecorder.h"
#include "pane/SnapshotWnd.h"
#include "pane/SoundPlayer.h"
#include "pane/VideoPane.h"

#include "FakeWaveBackend.h"
#include "ModalAnswer.h"
#include "Paths.h"
#include "TempRoot.h"
#include "clip/ClipFileReader.h"
#include "stamp/AuthStamp.h"
#include "WaveBackend.h"

#include <QFileDialog>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

// Defined in RendererTest.cpp, so the two test files must be linked into one program.
void SaveLiveScreenshot(const QImage& image, const char* name);

namespace {

// Logs every call as a letter: O open, K/P a frame by its kind byte (2 for
// the cached key frame), C close.
class CLoggingWriter : public IClipWriter {
public:
    // The log is borrowed: the recorder owns this writer, so the string has to outlive the
    // recorder.
    explicit CLoggingWriter(std::string* log) : m_pLog(log) {}
    win::BOOL OpenAVIFile(const char*) override
    {
        *m_pLog += "O";
        return win::TRUE;
    }
    win::BOOL SaveImage(const tagSAVEPARAM* param, const win::BYTE* frame, const tagTEXT_HEADER*,
                        const char*) override
    {
        *m_pLog += std::to_string(param->byFrameKind) + static_cast<char>(frame[0]);
        // The old value is tested and then decremented. With 1 the first call sees 1 and succeeds,
        // the second sees 0 and fails, and later ones see negative numbers and succeed again.
        // Starting at -1 therefore lets frames through. The frame is logged before this, so a
        // failing one shows in the log too.
        return m_nFailAfter-- != 0;
    }
    void CloseAVIFile() override { *m_pLog += "C"; }
    int m_nFailAfter = -1;

private:
    std::string* m_pLog;
};

win::SYSTEMTIME Now()
{
    win::SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 6;
    t.wDay = 1;
    t.wHour = 12;
    return t;
}

// Feeds frames: 'K' a key frame, 'P' another; the frame's first byte names it
// (a, b, c ... in order) so the log shows which frame went where.
void Feed(CPaneRecorder& r, const std::string& frames, int switching = 0)
{
    // Names start again at 'a' on each call, so a log like 2a0a can hold two different frames from
    // two calls.
    char name = 'a';
    for (char f : frames) {
        win::BYTE frame[4] = {static_cast<win::BYTE>(name++), 0, 0, 0};
        r.RecordFrame(3, Now(), frame, 1, 4, 7, f == 'K' ? 1 : 0, nullptr, nullptr, switching);
    }
}

} // namespace

TEST(RecordingTest, AClipStartsWithTheNewestKeyFrame)
{
    struct Case {
        const char* before; // frames before the start
        const char* after;  // frames after it
        const char* log;
    };
    const Case cases[] = {
        {"", "PPKP", "O1c0d"},        // no key yet: the clip starts at the first key frame
        {"K", "PP", "O2a0b0c"},       // the cached key frame first, then the frames
        {"K", "KP", "O2b1b0c"},       // a key frame first: it is cached at once, so its copy, then itself
        {"KP", "P", "O2a0c"},         // the key frame before the start is the newest
        {"PKPK", "P", "O2d0e"},
    };
    // A key frame arriving after the start is written once, as 1c, when none was cached. With one
    // cached it replaces the cached frame first and so appears twice, as 2b and then 1b.
    for (const Case& c : cases) {
        std::string log;
        CPaneRecorder r(std::make_unique<CLoggingWriter>(&log));
        Feed(r, c.before);
        ASSERT_TRUE(r.Start("x.mp4"));
        // Name frames after the ones fed before the start.
        char name = static_cast<char>('a' + std::strlen(c.before));
        // Feed would start again at 'a', so the loop is repeated here: after "KP" the next frame
        // is 'c'.
        for (char f : std::string(c.after)) {
            win::BYTE frame[4] = {static_cast<win::BYTE>(name++), 0, 0, 0};
            r.RecordFrame(3, Now(), frame, 1, 4, 7, f == 'K' ? 1 : 0, nullptr, nullptr, 0);
        }
        EXPECT_EQ(log, c.log) << c.before << " | " << c.after;
    }
}

TEST(RecordingTest, TakenFramesTellWhetherTheNewestIsTheKeyFrame)
{
    std::string log;
    CPaneRecorder r(std::make_unique<CLoggingWriter>(&log));
    // The totals run on from step to step and count frames even though nothing is being recorded.
    // nKeyAt is the total at the moment the last key frame came, or -1 without one, so the newest
    // frame is the key frame exactly when both numbers are equal, as at 3 and 6.
    const struct {
        const char* frames;
        long long total;
        long long keyAt;
    } steps[] = {{"", 0, -1}, {"PP", 2, -1}, {"K", 3, 3}, {"PP", 5, 3}, {"K", 6, 6}};
    for (const auto& step : steps) {
        Feed(r, step.frames);
        EXPECT_EQ(r.Taken().nFrames, step.total) << step.frames;
        EXPECT_EQ(r.Taken().nKeyAt, step.keyAt) << step.frames;
    }
    r.DropKeyFrame();
    EXPECT_EQ(r.Taken().nKeyAt, -1);
    EXPECT_EQ(r.Taken().nFrames, 6);
    // A frame without bytes is not taken.
    r.RecordFrame(3, Now(), nullptr, 1, 4, 7, 1, nullptr, nullptr, 0);
    EXPECT_EQ(r.Taken().nFrames, 6);
}

TEST(RecordingTest, StopsCloseAtTheNextFrameOrTickAndFailuresEndTheRecording)
{
    std::string log;
    auto writer = std::make_unique<CLoggingWriter>(&log);
    // Ownership moves to the recorder, so this plain pointer is valid only while r lives.
    CLoggingWriter* w = writer.get();
    CPaneRecorder r(std::move(writer));
    Feed(r, "K");
    r.Start("x.mp4");
    Feed(r, "P");
    // Stop ends nothing by itself: the clip stays open until the Tick below closes it.
    r.Stop();
    EXPECT_TRUE(r.IsClipOpen());
    r.Tick();
    EXPECT_FALSE(r.IsClipOpen());
    EXPECT_EQ(log, "O2a0aC");

    log.clear();
    r.Start("y.mp4");
    r.Stop();
    Feed(r, "P");
    // Neither the cached key frame nor the new frame is written, because the stop is seen first.
    EXPECT_EQ(log, "OC") << "the next frame closes a stopped clip";

    log.clear();
    r.Start("z.mp4");
    Feed(r, "P", 1);
    EXPECT_FALSE(r.IsRecording()) << "a cycling position ends the recording";
    EXPECT_EQ(log, "OC");

    log.clear();
    r.Start("w.mp4");
    w->m_nFailAfter = 1; // the cached key goes in, the frame fails
    Feed(r, "P");
    EXPECT_FALSE(r.IsRecording());
    // The failed write closes the clip within the same call; no Tick is needed.
    EXPECT_EQ(log, "O2a0aC");
}

TEST(RecordingTest, CodecAndSizeCodes)
{
    EXPECT_EQ(ClipCodecNumber('D'), 7);
    EXPECT_EQ(ClipCodecNumber('E'), 5);
    EXPECT_EQ(ClipCodecNumber('U'), 6);
    EXPECT_EQ(ClipCodecNumber('L'), 8);
    EXPECT_EQ(ClipCodecNumber('X'), 0);
    struct Case {
        int w, h, board, code;
    };
    // The same size can have different codes by board: 352 x 288 is 1 on board 0 and 24 on board
    // 4. A negative height counts by its magnitude. 0 is a valid code, for 320 x 240, and -1 means
    // the size is not known, as with 577 lines instead of 576.
    const Case cases[] = {
        {352, 288, 0, 1},   {352, 288, 4, 24},  {352, -288, 2, 1}, {352, 240, 1, 7},  {352, 240, 4, 23},
        {704, 288, 2, 13},  {704, 288, 4, 3},   {704, 576, 4, 5},  {720, 576, 0, 12}, {160, 120, 0, 17},
        {180, 112, 0, 22},  {368, 288, 0, 24},  {720, 288, 2, 13}, {640, 480, 0, 4},  {320, 240, 0, 0},
        {100, 100, 0, -1},  {704, 577, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClipSizeCode(c.w, c.h, c.board), c.code) << c.w << "x" << c.h << " board " << c.board;
}

TEST(RecordingTest, TwoStartsInOneSecondMakeTwoFiles)
{
    const std::string folder = testsupport::Root() + "/rec";
    fs::create_directories(folder);
    const win::SYSTEMTIME t = Now();
    const std::string first = RecordingFileName(folder, 4, t);
    EXPECT_EQ(fs::path(first).filename(), "P5_20240601_120000.mp4");
    // The next name depends on which files exist, so the file has to be created before asking
    // again. The temporary stream closes at the end of this statement.
    std::ofstream(first) << "x";
    const std::string second = RecordingFileName(folder, 4, t);
    EXPECT_EQ(fs::path(second).filename(), "P5_20240601_120000_2.mp4");
    std::ofstream(second) << "x";
    EXPECT_EQ(fs::path(RecordingFileName(folder, 4, t)).filename(), "P5_20240601_120000_3.mp4");
}

TEST(RecordingTest, TheRealWriterMakesAClipTheReaderWalks)
{
    const std::string path = testsupport::Root() + "/clip.mp4";
    CPaneRecorder r; // the recording library's writer
    std::vector<win::BYTE> frame(300, 0x11);
    tagTEXT_HEADER text{};
    text.wMagic = TEXT_HEADER_MAGIC;
    text.dwTextLength = 5;
    // This key frame comes before the start and is only cached. It enters the clip as kind 2,
    // ahead of the two kind 0 frames, which gives the three kinds expected below.
    r.RecordFrame(2, Now(), frame.data(), 24, 300, 7, 1, nullptr, nullptr, 0);
    ASSERT_TRUE(r.Start(path));
    r.RecordFrame(2, Now(), frame.data(), 24, 300, 7, 0, &text, "hello", 0);
    r.RecordFrame(2, Now(), frame.data(), 24, 300, 7, 0, nullptr, nullptr, 0);
    r.Stop();
    // The Tick closes the file, which must happen before the reader opens it.
    r.Tick();

    CClipFileReader reader;
    ASSERT_TRUE(reader.Open(path));
    std::vector<int> kinds;
    std::vector<bool> texts;
    tagSAVEPARAM header{};
    std::vector<win::BYTE> payload(CLIP_PAYLOAD_BUFFER_SIZE);
    tagTEXT_HEADER head{};
    char textOut[1024] = {};
    for (bool ok = reader.ReadFirst(&header, payload.data(), &head, textOut); ok;
         ok = reader.ReadNext(&header, payload.data(), &head, textOut)) {
        kinds.push_back(header.byFrameKind);
        // The header's magic is tested along with the text, because textOut is not cleared between
        // frames and may still hold an earlier "hello".
        texts.push_back(head.wMagic == TEXT_HEADER_MAGIC && std::string(textOut) == "hello");
        EXPECT_EQ(header.byChannel, 2);
        EXPECT_EQ(header.byCodec, 7);
        EXPECT_EQ(header.byResolution, 24);
        // Now leaves the weekday at 0; one worked out from 1 June 2024, a Saturday, would be 6.
        EXPECT_EQ(header.stTime.wDayOfWeek, 0);
    }
    EXPECT_EQ(kinds, (std::vector<int>{2, 0, 0}));
    EXPECT_EQ(texts, (std::vector<bool>{false, true, false}));
}

TEST(SoundPlayerTest, OpenTwiceAndBlocksWhileClosed)
{
    auto fake = std::make_shared<win::CFakeWaveBackend>();
    win::SetWaveBackend(fake);
    {
        // The inner scope destroys the player while the fake backend is still installed.
        CSoundPlayer player;
        const win::BYTE block[32] = {1, 2, 3};
        player.Play(block, sizeof block);
        EXPECT_TRUE(fake->WrittenOut().empty()) << "dropped while closed";
        EXPECT_EQ(player.Open(), 1);
        EXPECT_EQ(player.Open(), 0) << "a second open leaves it open";
        EXPECT_EQ(fake->LastOutFormat().nSamplesPerSec, 8000u);
        EXPECT_EQ(fake->LastOutFormat().wBitsPerSample, 16);
        player.Play(block, sizeof block);
        ASSERT_EQ(fake->WrittenOut().size(), 1u);
        EXPECT_EQ(fake->WrittenOut()[0][0], 1);
        player.Close();
        player.Play(block, sizeof block);
        EXPECT_EQ(fake->WrittenOut().size(), 1u);
        fake->FailOpen(win::MMSYSERR_ERROR);
        // Open returns 0 both when it fails and when it was open already, so only IsOpen tells the
        // two apart.
        EXPECT_EQ(player.Open(), 0);
        EXPECT_FALSE(player.IsOpen());
    }
    win::SetWaveBackend(nullptr);
}

namespace {

// A dark CIF picture of the camera, as a pane hands it to its snapshot.
tagPANESNAPSHOT DarkSnapshot(int camera)
{
    tagPANESNAPSHOT data;
    data.nFace = FACE_PICTURE;
    data.nWidth = 352;
    data.nHeight = -288;
    data.picture.assign(352 * 288 * 3, 0x40);
    data.time = Now();
    data.nCamera = camera;
    return data;
}

} // namespace

TEST(SnapshotTest, SavedStillHasThePicturesSizeCaptionAndTrailer)
{
    tagPANESNAPSHOT data = DarkSnapshot(6);
    data.strCaption = "7 Lobby [7] Gate  ";
    CSnapshotWnd wnd;
    wnd.SetPicture(data);
    wnd.resize(500, 400); // the window's size does not matter to the file
    const std::string path = testsupport::Root() + "/snap.jpg";
    std::ofstream(path) << "an older file";
    CSnapshotWnd::SetSavePathFunctionForTesting([&](QWidget*) { return path; });
    SaveLiveScreenshot(wnd.grab().toImage(), "snapshot-window");
    ASSERT_TRUE(wnd.Save());
    // The function captured path by reference, so it is taken out before path goes away.
    CSnapshotWnd::SetSavePathFunctionForTesting(nullptr);
    EXPECT_TRUE(wnd.IsClosed());

    QImage saved;
    ASSERT_TRUE(saved.load(QString::fromStdString(path), "JPG"));
    EXPECT_EQ(saved.size(), QSize(352, 288));
    // The picture is a flat 0x40, which is 64, so pixels above 200 in this corner can only come
    // from the caption. The limit of 90 further down leaves room for JPEG loss.
    int bright = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 120; ++x)
            bright += qGray(saved.pixel(x, y)) > 200;
    EXPECT_GT(bright, 20) << "the caption is in the picture";
    EXPECT_LT(qGray(saved.pixel(300, 250)), 90);

    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t end = FindJpegEnd(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    // The JPEG end marker starts at end and takes two bytes; the trailer follows directly and is
    // the last thing in the file. The stamp begins at end + 8, six bytes into the trailer.
    ASSERT_EQ(bytes.size(), end + 2 + AUTH_TRAILER_SIZE);
    EXPECT_EQ(bytes.substr(end + 2, 2), "XX");
    const tagAUTH_STAMP stamp =
        authstamp::Unmask(authstamp::Parse(reinterpret_cast<const std::uint8_t*>(bytes.data()) + end + 8));
    EXPECT_EQ(stamp.camera, 7);
    EXPECT_EQ(stamp.contentYear, 2024);
    EXPECT_EQ(stamp.contentHour, 12);
}

TEST(SnapshotTest, TheSaveDialogOpensOnDriveCOfTheDataRoot)
{
    CSnapshotWnd wnd;
    wnd.SetPicture(DarkSnapshot(0));
    wnd.resize(352, 288);
    wnd.show();
    const std::string path = win::DriveRoot('c') + "/yard.jpg";
    QString startedIn;
    bool saved = false;
    // Save blocks in its dialog, so the second function answers it from inside: it notes the
    // starting folder, picks the file and accepts.
    const QImage shot = testsupport::AnswerModal<QFileDialog>([&] { saved = wnd.Save(); }, [&](QFileDialog* dialog) {
        startedIn = dialog->directory().absolutePath();
        dialog->selectFile(QString::fromStdString(path));
        // QFileDialog makes accept protected, but it is public in QDialog, hence the cast.
        static_cast<QDialog*>(dialog)->accept();
    });
    EXPECT_TRUE(saved);
    SaveLiveScreenshot(shot, "snapshot-save-dialog");
    EXPECT_EQ(startedIn.toStdString(), win::DriveRoot('c')) << "not the program's folder";
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(PaneTest, PtzRegions)
{
    std::array<win::RECT, 9> r{};
    ASSERT_TRUE(CVideoPane::ComputePtzRegions(100, 50, r));
    // A third of 100 is 33 and of 50 is 16. The last column and row take the remainder, so they
    // run from 66 to 100 and from 32 to 50.
    EXPECT_EQ(r[0].right, 33);
    EXPECT_EQ(r[2].left, 66);
    EXPECT_EQ(r[2].right, 100);
    EXPECT_EQ(r[8].top, 32);
    EXPECT_EQ(r[8].bottom, 50);
    std::array<win::RECT, 9> kept = r;
    EXPECT_FALSE(CVideoPane::ComputePtzRegions(2, 50, kept));
    EXPECT_EQ(kept[2].right, 100) << "unchanged when a third is 0";
    // Regions are numbered row by row. Commands run clockwise from 1 at the top middle to 8 at the
    // top left, while cursors run counterclockwise from 141 at the top left only in part, so each
    // needs its own table; the centre gives 0 in both.
    const int commands[9] = {8, 1, 2, 7, 0, 3, 6, 5, 4};
    const int cursors[9] = {141, 142, 143, 137, 0, 144, 138, 139, 140};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(CVideoPane::PtzCommandOfRegion(i), commands[i]);
        EXPECT_EQ(CVideoPane::CursorOfRegion(i), cursors[i]);
    }
}
