// A motion search over one hour of one camera (MPEG-4, CIF, 10 pictures a
// second, a key frame every 10: 36,000 frames) in which a block stands in a
// drawn area for two seconds once a minute, through the network library and
// the simulated recorder over loopback: the time from the request to the end
// hit, beside decoding the same frames on one thread with the library's
// decoder in the same run (timed before the search and after it, averaged).
// A recorder searches its own recordings, so the decoding and the motion
// test of the search run in recorder-sim (reading and decoding on one of its
// threads, the test on another), not in this program: the row compares the
// simulated recorder's search, a hit at a time over the network library,
// with one thread of this program decoding alone. "vs_decode" is the
// search's time as a multiple of that decoding; "frames_per_s" what the search covered a second; "hits" the
// episodes found (60 expected); target: vs_decode at most 1.2.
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

// The recording is made once into a cache that later runs reuse.
fs::path Root()
{
    const fs::path root = fs::temp_directory_path() / "bench_eventsearch_cache";
    const fs::path clip = root / "drives/d/rec/cam0.mp4";
    if (!fs::exists(clip)) {
        fs::create_directories(clip.parent_path());
        tagCLIPPLAN plan;
        plan.nResolution = 1;
        plan.nFrames = kFrames;
        plan.nFps = 10;
        plan.nKeyInterval = 10;
        plan.stStart = {2024, 5, 0, 17, 10, 0, 0, 0};
        plan.bStillBackground = true;
        for (int minute = 0; minute < 60; ++minute)
            plan.objects.push_back({80, 80, 96, 96, minute * 600 + 100, minute * 600 + 120, 0, 0, 235});
        CClipGenerator generator;
        std::string error;
        const fs::path partial = clip.string() + ".part";
        if (!generator.Generate(plan, partial.string(), error)) {
            std::fprintf(stderr, "cannot make the recording: %s\n", error.c_str());
            std::exit(1);
        }
        fs::rename(partial, clip);
    }
    fs::create_directories(root / "drives/c");
    WritePrivateFile(root / "drives/c/bench.ini",
                     "[Recorder]\nCameraCount=16\nRecordings=D:\\rec\nPictures=recorded\nMotionEvery=5\n"
                     "[Users]\nCount=1\nUser0=bench,bench,1111111,0\n" BENCH_NO_SHARED_PICTURE);
    return root;
}

// Seconds one thread takes to decode every frame of the recording.
double DecodeSeconds(const fs::path& root)
{
    const tagRECORDEDFRAMES recorded = LoadRecordedFrames((root / "drives/d/rec/cam0.mp4").string());
    if (recorded.frames.empty())
        std::exit(1);
    return DecodeOnceSeconds(recorded);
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
    // The decoding is timed before the search and again after it, and the
    // two are averaged: a change of load on the machine during the run weighs
    // on both sides alike.
    const double decodeBefore = DecodeSeconds(root);
    // The work measured here is the simulator's own: it shares the pinned
    // cores with the decoding it is compared with.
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
        const int areas[32] = {10, 10, 50, 50};
        const auto start = Clock::now();
        sdk.RequestMotionSearch(site, &from, &to, 0, 80, 80, areas, 4);
        {
            std::unique_lock lock(search.mutex);
            search.cv.wait_for(lock, std::chrono::minutes(10), [&] { return search.bEnded; });
            hits = search.nHits;
        }
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        sdk.Uninitialize();
        state.SetIterationTime(seconds);
    }
    const double decodeAfter = DecodeSeconds(root);
    const double decode = (decodeBefore + decodeAfter) / 2;
    state.counters["hits"] = hits;
    state.counters["frames_per_s"] = kFrames / seconds;
    state.counters["decode_only_s"] = decode;
    state.counters["decode_only_before_s"] = decodeBefore;
    state.counters["decode_only_after_s"] = decodeAfter;
    ReportTarget(state,
                 std::string("the search in recorder-sim (decoding and test there) against one thread decoding here; ") +
                     (hits == 60 ? "60 hits" : "WRONG: " + std::to_string(hits) + " hits, 60 expected"),
                 "vs_decode",
                 seconds / decode, ETarget::AtMost, 1.2);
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
    return RunQtBenchmarks(argc, argv);
}
