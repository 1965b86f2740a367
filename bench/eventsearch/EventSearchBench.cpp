// A motion search over one hour of one camera (MPEG-4, CIF, 10 pictures a
// second, a key frame every 10: 36,000 frames) in which a block stands in a
// drawn area for two seconds once a minute, through the network library and
// the simulated recorder over loopback: the time from the request to the end
// hit. A recorder searches its own recordings, so the reading, decoding and
// motion test run in recorder-sim, which shares the pinned cores with the
// reference. The reference is the same work a picture on one thread of this
// program, timed before the search and after it (averaged): every frame,
// held in memory, decoded with the library's decoder and put through the
// simulator's own motion test with the search's areas, sensitivity and rate.
// "vs_decode_and_test" is the search's time as a multiple of that;
// "decode_only_s" shows the decoding alone; "frames_per_s" what the search
// covered a second; "hits" the episodes found (60 expected); target:
// vs_decode_and_test at most 1.2.
//
// BM_HitToRow runs the same search from Yarlow's window in this process
// (offscreen, the area drawn over the block's place) and reports the delay
// from each hit's arrival in the window's callback to its row in the list
// (mean and worst, milliseconds; no target), and the search's time.

#include "BenchClips.h"
#include "BenchFrames.h"
#include "BenchRecorder.h"
#include "BenchTarget.h"
#include "ClipGenerator.h"
#include "NetSDK.h"
#include "EventSearchDlg.h"
#include "MotionDetector.h"
#include "PictureDecoder.h"
#include "QtBenchMain.h"
#include "ResultList.h"
#include "clip/ClipFileReader.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 36000;

// The recording is made once into the benchmarks' cache and later runs
// reuse it; the data root around it is this run's own.
fs::path g_root;

fs::path Root()
{
    if (!g_root.empty())
        return g_root;
    tagCLIPPLAN plan;
    plan.nResolution = 1;
    plan.nFrames = kFrames;
    plan.nFps = 10;
    plan.nKeyInterval = 10;
    plan.stStart = {2024, 5, 0, 17, 10, 0, 0, 0};
    plan.bStillBackground = true;
    for (int minute = 0; minute < 60; ++minute)
        plan.objects.push_back({80, 80, 96, 96, minute * 600 + 100, minute * 600 + 120, 0, 0, 235});
    g_root = MakeCachedRecorderRoot("bench_eventsearch", 1, plan);
    WritePrivateFile(g_root / "drives/c/bench.ini",
                     "[Recorder]\nCameraCount=16\nRecordings=D:\\rec\nPictures=recorded\nMotionEvery=5\n"
                     "[Users]\nCount=1\nUser0=bench,bench,1111111,0\n" BENCH_NO_SHARED_PICTURE);
    return g_root;
}

// The search's request: one area over the block's place, sensitivity and
// rate 80.
const int kAreas[32] = {10, 10, 50, 50};
constexpr int kAreaCount = 1;
constexpr int kSensitivity = 80;
constexpr int kRate = 80;

// The work the search does a picture, on one thread with nothing around it:
// every frame of the recording (held in memory) decoded with the library's
// decoder and put through the simulator's own motion test with the
// search's areas. Seconds, and the pictures the test saw move.
struct tagREFERENCE {
    double dDecodeAndTest = 0;
    double dDecodeOnly = 0;
    int nMoved = 0;
};

tagREFERENCE MeasureReference(const tagRECORDEDFRAMES& recorded)
{
    tagREFERENCE out;
    CMotionDetector detector(std::vector<int>(kAreas, kAreas + 4 * kAreaCount), kSensitivity, kRate);
    auto decoder = CreatePictureDecoder(recorded.frames.front());
    std::vector<win::BYTE> picture;
    const auto start = Clock::now();
    for (const auto& frame : recorded.frames) {
        int width = 0, height = 0;
        if (decoder->Decode(frame, picture, width, height) && detector.Feed(picture, width, height))
            ++out.nMoved;
    }
    out.dDecodeAndTest = std::chrono::duration<double>(Clock::now() - start).count();
    out.dDecodeOnly = DecodeOnceSeconds(recorded);
    return out;
}

struct tagSEARCH {
    std::mutex mutex;
    std::condition_variable cv;
    bool bReady = false;
    bool bEnded = false;
    int nHits = 0;
};

void OnSearch(void* owner, int, int code, int, const win::BYTE* info, int infoLength, int, int, const win::BYTE*,
              int, const tagTEXT_HEADER*, const char*, const win::BYTE*, int, char, int)
{
    auto* search = static_cast<tagSEARCH*>(owner);
    std::lock_guard lock(search->mutex);
    if (code == STATEDEFINE_NET_READY)
        search->bReady = true;
    if (code == STATEDEFINE_DATA_MOTIONHIT && info && infoLength >= 2) {
        if (info[0] == 0 && info[1] == 0)
            search->bEnded = true;
        else
            ++search->nHits;
    }
    search->cv.notify_all();
}

void BM_MotionSearchHour(benchmark::State& state)
{
    const fs::path root = Root();
    const tagRECORDEDFRAMES recorded = LoadRecordedFrames((root / "drives/d/rec/cam0.mp4").string());
    if (recorded.frames.empty()) {
        state.SkipWithError("the recording cannot be read");
        return;
    }
    // The reference is timed before the search and again after it, and the
    // two are averaged: a change of load on the machine during the run weighs
    // on both sides alike.
    const tagREFERENCE before = MeasureReference(recorded);
    // The work measured here is the simulator's own: it shares the pinned
    // cores with the reference it is compared with.
    CBenchRecorder recorder(root, (root / "drives/c/bench.ini").string(), 30, false, ERecorderCores::Inherit);
    double seconds = 0;
    int hits = 0;
    for (auto _ : state) {
        tagSEARCH search;
        CNetSDK sdk;
        sdk.Initialize(&search);
        sdk.SetSearchProc2(OnSearch);
        const int site = sdk.AddSiteInfo("127.0.0.1", "127.0.0.1", "bench", "bench", 0, recorder.port, 3001, 8800, 3003);
        sdk.StartSearch(site, nullptr, nullptr);
        {
            std::unique_lock lock(search.mutex);
            search.cv.wait_for(lock, std::chrono::seconds(10), [&] { return search.bReady; });
        }
        const win::SYSTEMTIME from{2024, 5, 0, 17, 10, 0, 0, 0};
        const win::SYSTEMTIME to{0, 0, 0, 0, 10, 59, 59, 0};
        const auto start = Clock::now();
        sdk.RequestMotionSearch(site, &from, &to, 0, kSensitivity, kRate, kAreas, 4 * kAreaCount);
        {
            std::unique_lock lock(search.mutex);
            search.cv.wait_for(lock, std::chrono::minutes(10), [&] { return search.bEnded; });
            hits = search.nHits;
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        sdk.Uninitialize();
        state.SetIterationTime(seconds);
    }
    const tagREFERENCE after = MeasureReference(recorded);
    const double reference = (before.dDecodeAndTest + after.dDecodeAndTest) / 2;
    state.counters["hits"] = hits;
    state.counters["frames_per_s"] = kFrames / seconds;
    state.counters["decode_and_test_s"] = reference;
    state.counters["decode_and_test_before_s"] = before.dDecodeAndTest;
    state.counters["decode_and_test_after_s"] = after.dDecodeAndTest;
    state.counters["decode_only_s"] = (before.dDecodeOnly + after.dDecodeOnly) / 2;
    state.counters["reference_moved_pictures"] = before.nMoved;
    ReportTarget(state,
                 std::string("the search in recorder-sim against one thread here decoding every frame and "
                             "running the same motion test on the same areas; ") +
                     (hits == 60 ? "60 hits" : "WRONG: " + std::to_string(hits) + " hits, 60 expected"),
                 "vs_decode_and_test", seconds / reference, ETarget::AtMost, 1.2);
}

void BM_HitToRow(benchmark::State& state)
{
    const fs::path root = Root();
    CBenchRecorder recorder(root, (root / "drives/c/bench.ini").string());
    // Yarlow keeps its own files in a data root of its own.
    const fs::path viewer = root / "viewer";
    fs::create_directories(viewer);
    ::setenv("OSTREL_ROOT", viewer.c_str(), 1);
    const std::string line =
        "/r127.0.0.1 /h0 /p" + std::to_string(recorder.port) + " /abench /bbench /c0 /t20240517100000";
    tagHITROWDELAYS delays;
    double seconds = 0;
    int rows = 0;
    for (auto _ : state) {
        CEventSearchDlg dlg(ParseClientCommandLine(line));
        std::vector<std::string> messages;
        dlg.Hooks().messageBox = [&](const std::string& text) { messages.push_back(text); };
        dlg.OnInitDialog();
        dlg.show();
        if (!PumpEvents([&] { return dlg.HeldPicture().nCamera == 0; }, std::chrono::seconds(10))) {
            state.SkipWithError("no picture");
            break;
        }
        // The area over the block's place, as a person draws it.
        dlg.OnAreaBegin(40, 40);
        for (int x = 50; x <= 200; x += 30)
            dlg.OnAreaDrag(x, x);
        dlg.OnAreaEnd(200, 200);
        const auto start = Clock::now();
        dlg.OnMotionSearch(true);
        PumpEvents([&] { return !messages.empty(); }, std::chrono::minutes(10));
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        delays = dlg.HitRowDelays();
        rows = dlg.List()->RowCount();
        state.SetIterationTime(seconds);
    }
    fs::remove_all(viewer);
    state.counters["rows"] = rows;
    state.counters["search_s"] = seconds;
    state.counters["hit_to_row_mean_ms"] = delays.nRows ? delays.dTotalMs / delays.nRows : 0;
    state.counters["hit_to_row_worst_ms"] = delays.dWorstMs;
    state.SetLabel(std::to_string(rows) + " rows; hit to row (no target)");
}

} // namespace

BENCHMARK(BM_MotionSearchHour)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_HitToRow)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv, [] {
        if (!g_root.empty())
            fs::remove_all(g_root);
    });
}
