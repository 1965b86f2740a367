// Sarnek in this process (offscreen) with the real network library and
// recorder-sim as a child process, each figure beside a reference measured
// in the same run:
//  - BM_MinuteClick: a click on a minute cell to the paint that shows its
//    first picture, in the single view and in 16 tiles (CIF, a key frame
//    every second), in a window painted once before, against the bare
//    library's RequestMoveSecond for the same seeks (second 0 of the minute,
//    a seek a camera, the session warmed up by one seek first, as the
//    window's is by the hour click), its pictures stretched into the same
//    tiles of a screen of the same size and painted by a plain viewer
//    ("vs_library", goal at most 1.5; "library_seek_ms" shows the seek to
//    the first picture's callback alone).
//  - BM_UnpacedPlayback: pictures drawn a second while the recorder sends
//    playback as fast as the link takes it (PlayPace=unpaced), 16 tiles of
//    CIF and the single view of D1, against one thread decoding the same
//    cameras' frames back to back, each camera with its own decoder
//    ("vs_decode", goals at least 0.8 and 0.9; "decode_one_stream_per_s"
//    shows one camera's alone).

#include "BenchClips.h"
#include "BenchFrames.h"
#include "BenchRecorder.h"
#include "BenchSearchSession.h"
#include "BenchTarget.h"
#include "ClipGenerator.h"
#include "NetSDK.h"
#include "PictureDecoder.h"
#include "SearchDlg.h"
#include "VideoScreen.h"
#include "clip/ClipFileReader.h"

#include "NetCodes.h"
#include "WaveBackend.h"
#include "QtBenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEvent>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kCameras = 16;
constexpr int kFps = 30;
const win::SYSTEMTIME kStart{2024, 5, 0, 17, 10, 20, 0, 0};

struct tagROOT {
    fs::path path;
    int resolution = 0;
    bool unpaced = false;
};
std::vector<tagROOT> g_roots;

void RemoveRoots()
{
    for (const tagROOT& r : g_roots)
        fs::remove_all(r.path);
}

fs::path Root(int resolution, bool unpaced)
{
    for (const tagROOT& r : g_roots)
        if (r.resolution == resolution && r.unpaced == unpaced)
            return r.path;
    // Unpaced playback must outlast the measurement (0.3 s, then 3 s) with
    // room to spare at the rate decoding alone reaches on a quiet machine: a
    // recording that ends early makes any player look slow. D1 plays one
    // camera, CIF sixteen.
    const int cameras = unpaced && resolution == 12 ? 1 : kCameras;
    const int seconds = !unpaced ? 20 : resolution == 12 ? 600 : 180;
    tagCLIPPLAN plan;
    plan.nResolution = resolution;
    plan.nFrames = kFps * seconds;
    plan.nFps = kFps;
    plan.nKeyInterval = kFps;
    plan.bReferenceStart = false;
    plan.stStart = kStart;
    const fs::path root = MakeCachedRecorderRoot("bench_search", cameras, plan);
    WritePrivateFile(root / "drives/c/recorder-sim.ini",
                     std::string("[Recorder]\nBoardType=2\nCameraCount=16\nRecordings=D:\\rec\nPictures=recorded\n") +
                         (unpaced ? "PlayPace=unpaced\n" : "") + "[Users]\nCount=1\nUser0=bench,bench,1111111,0\n" BENCH_NO_SHARED_PICTURE);
    g_roots.push_back({root, resolution, unpaced});
    return root;
}

// The simulator reads its configuration under the root.
struct Recorder : CBenchRecorder {
    explicit Recorder(const fs::path& root) : CBenchRecorder(root, {}, 60) {}
};

std::unique_ptr<CSearchDlg> OpenSarnek(const fs::path& root, int port)
{
    ::setenv("OSTREL_ROOT", root.c_str(), 1);
    tagSEARCHCOMMANDLINE line{"bench", "bench", "127.0.0.1", port};
    auto dlg = std::make_unique<CSearchDlg>(line, OSTREL_BIN_DIR);
    dlg->Hooks().messageBox = [](const std::string& text) { std::fprintf(stderr, "message: %s\n", text.c_str()); };
    dlg->LoadSkin();
    dlg->ConnectSite("bench", "bench", "127.0.0.1", port);
    // The session asks for this month; the recordings are of another.
    PumpEvents([&] { return dlg->SessionState() == 2 && dlg->Month() != 0; }, std::chrono::seconds(10));
    dlg->OnMonthChanged(kStart.wYear, kStart.wMonth);
    if (!PumpEvents([&] { return dlg->DayMark(kStart.wDay - 1) == 1; }, std::chrono::seconds(10))) {
        std::fprintf(stderr, "no session\n");
        RemoveRoots();
        std::exit(1);
    }
    dlg->SetPosition(kStart.wYear, kStart.wMonth, kStart.wDay, kStart.wHour, kStart.wMinute, 0);
    return dlg;
}

int DrawnSum(CSearchDlg& dlg)
{
    int sum = 0;
    for (int t = 0; t < 16; ++t)
        sum += dlg.Screen()->DrawCount(t);
    return sum;
}

// ---- The bare library: a seek to the first picture ----

// The plainest viewer of the library's pictures: each stretched on the
// callback thread into a back buffer of the screen's size (nearest pixel,
// as the screen does), in its camera's tile, and the drawn tiles painted by
// the window thread. What any program showing a seek's picture must do.
class CPlainViewer : public QWidget {
public:
    CPlainViewer(QSize size, std::vector<QRect> tiles) : m_tiles(std::move(tiles))
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(size);
        m_back = QImage(size, QImage::Format_RGB32);
        m_back.fill(Qt::black);
    }

    // Called on the library's thread.
    void Draw(int camera, const win::BYTE* picture, int width, int height, int length)
    {
        const int rows = height < 0 ? -height : height;
        if (camera < 0 || camera >= static_cast<int>(m_tiles.size()) || width <= 0 || rows <= 0
            || static_cast<long>(length) != static_cast<long>(width) * rows * 3)
            return;
        {
            std::lock_guard lock(m_mutex);
            CVideoScreen::StretchPicture(m_back, m_tiles[static_cast<std::size_t>(camera)], picture, width, height);
            m_dirty |= m_tiles[static_cast<std::size_t>(camera)];
            ++m_drawn;
        }
        QMetaObject::invokeMethod(
            this,
            [this] {
                QRect dirty;
                {
                    std::lock_guard lock(m_mutex);
                    std::swap(dirty, m_dirty);
                }
                if (!dirty.isEmpty())
                    update(dirty);
            },
            Qt::QueuedConnection);
    }

    int Drawn() const
    {
        std::lock_guard lock(m_mutex);
        return m_drawn;
    }
    int DrawnAtPaint() const { return m_drawnAtPaint; }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter p(this);
        std::lock_guard lock(m_mutex);
        p.drawImage(event->rect(), m_back, event->rect());
        m_drawnAtPaint = m_drawn;
    }

private:
    const std::vector<QRect> m_tiles;
    mutable std::mutex m_mutex;
    QImage m_back;
    QRect m_dirty;
    int m_drawn = 0;
    int m_drawnAtPaint = 0;
};

struct tagFIRST {
    std::mutex mutex;
    std::condition_variable cv;
    int pictures = 0;
    bool ended = false; // the playback reached the end of the recordings
    Clock::time_point firstAt; // when the first picture of a seek came
    CPlainViewer* pViewer = nullptr;
};

void OnSearch(void* owner, int, int code, int camera, const win::BYTE*, int, int width, int height,
              const win::BYTE* picture, int length, const tagTEXT_HEADER*, const char*, const win::BYTE*, int, char,
              int)
{
    auto* first = static_cast<tagFIRST*>(owner);
    if (code == STATEDEFINE_DATA_ENDOFSEARCH) {
        std::lock_guard lock(first->mutex);
        first->ended = true;
    }
    if (code != STATEDEFINE_DATA_IMAGE)
        return;
    {
        std::lock_guard lock(first->mutex);
        if (first->pictures++ == 0)
            first->firstAt = Clock::now();
        first->cv.notify_all();
    }
    if (first->pViewer)
        first->pViewer->Draw(camera, picture, width, height, length);
}

struct tagSEEKTIMES {
    double toCallback = 0; // seconds from the seeks to the first picture's callback
    double toPaint = 0;    // ... to the paint that shows it
};

// The bare library's seeks to second 0 of the minute, one a camera, its
// pictures shown by the plainest viewer: the mean over `repeats` seeks,
// the session warmed up by one untimed seek first.
tagSEEKTIMES LibraryShownSeek(int port, int cameras, QSize screen, const std::vector<QRect>& tiles, int repeats)
{
    CPlainViewer viewer(screen, tiles);
    viewer.show();
    PumpEvents([&] { return viewer.isVisible(); }, std::chrono::seconds(5));
    tagFIRST first;
    first.pViewer = &viewer;
    CBenchSearchSession session(&first, OnSearch, port);
    CNetSDK& sdk = session.Sdk();
    const int site = session.Site();
    tagSEEKTIMES times;
    for (int r = -1; r < repeats; ++r) {
        {
            std::lock_guard lock(first.mutex);
            first.pictures = 0;
        }
        const int before = viewer.Drawn();
        const auto start = Clock::now();
        for (int c = 0; c < cameras; ++c)
            sdk.RequestMoveSecond(site, kStart.wYear, kStart.wMonth, kStart.wDay, kStart.wHour, kStart.wMinute, 0, c);
        PumpEvents([&] { return viewer.DrawnAtPaint() > before; }, std::chrono::seconds(5));
        const auto painted = Clock::now();
        if (r >= 0) {
            std::lock_guard lock(first.mutex);
            times.toCallback += std::chrono::duration<double>(first.firstAt - start).count();
            times.toPaint += std::chrono::duration<double>(painted - start).count();
        }
        // The other cameras' first pictures of this seek arrive before the
        // next one is timed, which comes as far apart as the clicks.
        PumpEvents(
            [&] {
                std::lock_guard lock(first.mutex);
                return first.pictures >= cameras;
            },
            std::chrono::seconds(5));
        PumpEvents({}, std::chrono::milliseconds(50));
    }
    times.toCallback /= repeats;
    times.toPaint /= repeats;
    return times;
}

void BM_MinuteClick(benchmark::State& state)
{
    const int tiles = static_cast<int>(state.range(0));
    const fs::path root = Root(1, false);
    Recorder recorder(root);
    auto dlg = OpenSarnek(root, recorder.port);
    if (tiles == 16)
        dlg->ShowSixteenTiles();
    dlg->OnHourClicked(0, kStart.wHour);
    PumpEvents([&] { return DrawnSum(*dlg) > 0; }, std::chrono::seconds(5));
    // The click ends with the paint that shows its first picture: each
    // paint notes the pictures drawn into the screen by then.
    struct CShown : QObject {
        CSearchDlg* pDlg = nullptr;
        int drawnAtPaint = 0;
        int windowPaints = 0;
        bool eventFilter(QObject* o, QEvent* e) override
        {
            if (e->type() == QEvent::Paint) {
                if (o == pDlg)
                    ++windowPaints;
                else
                    drawnAtPaint = DrawnSum(*pDlg);
            }
            return false;
        }
    } shown;
    shown.pDlg = dlg.get();
    dlg->installEventFilter(&shown);
    dlg->Screen()->installEventFilter(&shown);
    // The window shows itself a moment after its face is loaded; a person
    // clicks on it once it is painted (its first paint sets up the fonts of
    // its texts, as the library's first seek sets up its session).
    PumpEvents([&] { return dlg->Screen()->isVisible() && shown.windowPaints > 0; }, std::chrono::seconds(10));
    // The reference shows its pictures in the same tiles of a screen of the
    // same size, while the window waits.
    std::vector<QRect> rects;
    for (int t = 0; t < tiles; ++t) {
        int x = 0, y = 0, w = 0, h = 0;
        dlg->Screen()->GetTileRect(t, x, y, w, h);
        rects.emplace_back(x, y, w, h);
    }
    const tagSEEKTIMES reference = LibraryShownSeek(recorder.port, tiles, dlg->Screen()->size(), rects, 10);
    double total = 0;
    int clicks = 0;
    for (auto _ : state) {
        const int before = DrawnSum(*dlg);
        const auto start = Clock::now();
        dlg->OnMinuteClicked(0, kStart.wMinute);
        PumpEvents([&] { return shown.drawnAtPaint > before; }, std::chrono::seconds(5));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        total += seconds;
        ++clicks;
        // A person's clicks come further apart than the screen refreshes;
        // the screen settles between them, untimed.
        PumpEvents({}, std::chrono::milliseconds(50));
    }
    dlg->Screen()->removeEventFilter(&shown);
    dlg->removeEventFilter(&shown);
    const double mean = total / clicks;
    state.counters["click_to_picture_ms"] = mean * 1000;
    state.counters["library_seek_ms"] = reference.toCallback * 1000;
    state.counters["library_shown_ms"] = reference.toPaint * 1000;
    ReportTarget(state,
                 std::string(tiles == 1 ? "single view" : "16 tiles") +
                     ", click to its first picture painted against the library's warm seek to its first picture, "
                     "stretched into its tile and painted by a plain viewer",
                 "vs_library", mean / reference.toPaint, ETarget::AtMost, 1.5);
}

// ---- Unpaced playback against decoding alone ----

// Pictures a second one thread decodes from the recorded frames of the
// first `cameras` cameras, each camera's with its own decoder, as the
// library decodes a search's pictures.
double DecodeOnlyRate(const fs::path& root, int cameras)
{
    return DecodeRateOnThreads(LoadCameraFrames(root, cameras, cameras), 1);
}

// Pictures a second the bare library hands its callback in the same
// playback; `ended` tells that the recordings ran out meanwhile.
double LibraryPlaybackRate(int port, int cameras, bool& ended)
{
    tagFIRST first;
    CBenchSearchSession session(&first, OnSearch, port);
    CNetSDK& sdk = session.Sdk();
    const int site = session.Site();
    int play[32] = {};
    int sound[32] = {};
    for (int c = 0; c < cameras; ++c)
        play[c] = 1;
    sdk.RequestSearch(site, kStart.wYear, kStart.wMonth, kStart.wDay, kStart.wHour, kStart.wMinute, 0, play, sound, 0,
                      0, 1, 3, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    int before;
    {
        std::lock_guard lock(first.mutex);
        before = first.pictures;
    }
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    int after;
    {
        std::lock_guard lock(first.mutex);
        after = first.pictures;
        ended = first.ended;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return (after - before) / seconds;
}

void BM_UnpacedPlayback(benchmark::State& state)
{
    const int tiles = static_cast<int>(state.range(0));
    const int resolution = tiles == 1 ? 12 : 1; // D1 single, CIF in 16 tiles
    const fs::path root = Root(resolution, true);
    const double decodeOnly = DecodeOnlyRate(root, tiles);
    const double decodeOneStream = DecodeOnlyRate(root, 1);
    Recorder recorder(root);
    bool ended = false;
    const double library = LibraryPlaybackRate(recorder.port, tiles, ended);
    auto dlg = OpenSarnek(root, recorder.port);
    if (tiles == 16)
        dlg->ShowSixteenTiles();
    dlg->OnHourClicked(0, kStart.wHour);
    PumpEvents([&] { return DrawnSum(*dlg) > 0; }, std::chrono::seconds(5));
    double drawnPerSecond = 0;
    for (auto _ : state) {
        dlg->PlayCommand(CSearchDlg::PLAY_FORWARD);
        PumpEvents([] { return false; }, std::chrono::milliseconds(300));
        const int before = DrawnSum(*dlg);
        const auto start = Clock::now();
        PumpEvents([] { return false; }, std::chrono::seconds(3));
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        drawnPerSecond = (DrawnSum(*dlg) - before) / seconds;
        dlg->PlayCommand(CSearchDlg::PLAY_FORWARD); // stop
        state.SetIterationTime(seconds);
    }
    state.counters["drawn_per_s"] = drawnPerSecond;
    state.counters["decode_only_per_s"] = decodeOnly;
    state.counters["decode_one_stream_per_s"] = decodeOneStream;
    ReportTarget(state,
                 std::string(tiles == 1 ? "D1, single view" : "CIF, 16 tiles") +
                     ", pictures drawn against one thread decoding the cameras' frames (one thread: a busy"
                     " process sharing one of the two cores leaves the reference its own core)" +
                     (ended ? " INVALID: the recordings ran out within the measurement" : ""),
                 "vs_decode", drawnPerSecond / decodeOnly,
                 ETarget::AtLeast, tiles == 1 ? 0.9 : 0.8);
    // What the library alone hands over in the same playback, for telling
    // the window's share from the library's.
    state.counters["library_per_s"] = library;
}

} // namespace

BENCHMARK(BM_MinuteClick)->Arg(1)->Arg(16)->ArgName("tiles")->Iterations(10)->UseManualTime()->Unit(
    benchmark::kMillisecond);
BENCHMARK(BM_UnpacedPlayback)->Arg(16)->Arg(1)->ArgName("tiles")->Iterations(1)->UseManualTime()->Unit(
    benchmark::kSecond);

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv, RemoveRoots);
}
