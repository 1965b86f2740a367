// The clip export of Sarnek in this process (offscreen), with the real
// network library and recorder-sim as a child process: a 2-minute recording
// of one camera with sound, CIF and D1, exported as an AVI file (into a local
// folder) and as a clip in the recorder's format, in pictures a second of
// wall time. The reference, measured in the same run: reading and decoding
// the same recording alone on one thread (CClipFileReader + CViewPicture):
// "vs_decode" is the export's time a picture over the decoding's, at most
// 1.3 for the clip export. A clip export ends with the fixed half-second
// wait after the recorder is told to stop; the row shows its time with that
// wait ("export_s", "vs_decode_with_wait") and judges the time without it.
// The AVI export writes uncompressed pictures and is judged against its
// floor, measured beside every export: the slower of (a) the same bytes
// written into the same folder as the export writes its file (1 MiB writes,
// the data synced every 64 MiB on a second thread beside the writing, a
// final sync, then the rename), on a settled disk (the export's own file
// removed and every dirty page written back first, as the export itself
// starts on a settled disk), and (b) the recording's pictures read and
// decoded on one thread (before and after the export, the mean, for the
// pictures it fed): a pipelined export can beat neither. "vs_floor" is the
// floor's time over the export's, at least 0.8. The AVI export is timed
// from its start until its files are on the disk: once it shows its end,
// every file it wrote is synced inside the timed span (the export syncs its
// AVI file before naming it, so this finds little left). "vs_disk" shows
// the export's bytes a second over those of dd bs=1M conv=fsync of the same
// bytes on the settled disk (which fills the page cache and then writes it
// back, one after the other).

#include "BenchClips.h"
#include "BenchRecorder.h"
#include "BenchSearchSession.h"
#include "BenchTarget.h"

#include "ClipGenerator.h"
#include "NetCodes.h"
#include "NetSDK.h"
#include "SearchDlg.h"
#include "SkinComboBox.h"
#include "ViewPicture.h"
#include "clip/ClipFileReader.h"
#include "QtBenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Pictures a second: 25 of CIF, and 6 of D1, which keeps two minutes of
// uncompressed D1 below the AVI file's 1 GiB.
int FpsOf(int resolution)
{
    return resolution == 12 ? 6 : 25;
}
constexpr int kSeconds = 120;
const win::SYSTEMTIME kStart{2024, 5, 0, 17, 10, 0, 0, 0};

struct tagROOT {
    fs::path path;
    int resolution = 0;
};
std::vector<tagROOT> g_roots;

fs::path Root(int resolution)
{
    for (const tagROOT& r : g_roots)
        if (r.resolution == resolution)
            return r.path;
    char pattern[] = "/tmp/bench_export.XXXXXX";
    if (!mkdtemp(pattern))
        std::exit(1);
    const fs::path root = pattern;
    fs::create_directories(root / "drives/d/rec");
    fs::create_directories(root / "drives/c");
    fs::create_directories(root / "out");
    tagCLIPPLAN plan;
    plan.nChannel = 0;
    plan.nResolution = resolution;
    plan.nFrames = FpsOf(resolution) * kSeconds;
    plan.nFps = FpsOf(resolution);
    plan.nKeyInterval = FpsOf(resolution);
    plan.audio = ClipAudio::G721;
    plan.stStart = kStart;
    CClipGenerator generator;
    std::string error;
    if (!generator.Generate(plan, (root / "drives/d/rec/cam0.mp4").string(), error)) {
        std::fprintf(stderr, "cannot make the clip: %s\n", error.c_str());
        std::exit(1);
    }
    WritePrivateFile(root / "drives/c/recorder-sim.ini",
                     "[Recorder]\nBoardType=2\nCameraCount=16\nRecordings=D:\\rec\nPictures=recorded\n"
                     "[Users]\nCount=1\nUser0=bench,bench,1111111,0\n" BENCH_NO_SHARED_PICTURE);
    g_roots.push_back({root, resolution});
    return root;
}

// Reading and decoding the recording alone: seconds, and pictures decoded.
double DecodeOnlySeconds(const fs::path& root, int& pictures)
{
    CClipFileReader reader;
    if (!reader.Open((root / "drives/d/rec/cam0.mp4").string()))
        std::exit(1);
    CViewPicture view;
    std::vector<win::BYTE> payload(CLIP_PAYLOAD_BUFFER_SIZE);
    tagSAVEPARAM param{};
    pictures = 0;
    const auto start = Clock::now();
    for (bool ok = reader.ReadFirst(&param, payload.data(), nullptr, nullptr); ok;
         ok = reader.ReadNext(&param, payload.data(), nullptr, nullptr))
        if (param.byAudio == CLIP_RECORD_VIDEO)
            pictures += view.DecodeFrame(param, payload.data(), nullptr, nullptr, true) == 1 ? 1 : 0;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Waits until the page cache holds no more than a few MB waiting to be
// written (at most 60 s), so that a measurement does not pay for the
// writing of what came before it.
void SettleDisk()
{
    ::sync();
    const auto end = Clock::now() + std::chrono::seconds(60);
    while (Clock::now() < end) {
        std::ifstream meminfo("/proc/meminfo");
        std::string key;
        long long kb = 0, pending = 0;
        while (meminfo >> key >> kb) {
            if (key == "Dirty:" || key == "Writeback:")
                pending += kb;
            meminfo.ignore(64, '\n');
        }
        if (pending < 8 * 1024)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// Every regular file in the folder synced to the disk.
void SyncFiles(const fs::path& folder)
{
    for (const auto& e : fs::directory_iterator(folder)) {
        if (!e.is_regular_file())
            continue;
        const int fd = ::open(e.path().c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::fsync(fd);
        ::close(fd);
    }
}

// The disk's reference for an export of `bytes`: the same number of bytes
// written into the same folder in 1 MiB blocks and synced before the file is
// closed, as `dd bs=1M conv=fsync` does. Bytes a second.
double DiskRate(const fs::path& folder, std::uint64_t bytes)
{
    const fs::path path = folder / "disk-reference.bin";
    std::vector<char> block(1 << 20, 'x');
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    for (std::uint64_t done = 0; done < bytes;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), bytes - done));
        const ssize_t w = ::write(fd, block.data(), n);
        if (w <= 0)
            break;
        done += static_cast<std::uint64_t>(w);
    }
    ::fsync(fd);
    ::close(fd);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fs::remove(path);
    return static_cast<double>(bytes) / seconds;
}

// The export's own writing of `bytes` into the folder, as the AVI file is
// written: 1 MiB writes, the file's data synced every 64 MiB on a second
// thread beside the writing (each sync asked for once the writing has gone
// 64 MiB past the last), a final sync before the file takes its name.
// Seconds.
double ExportPatternSeconds(const fs::path& folder, std::uint64_t bytes)
{
    constexpr std::uint64_t kBlock = 1u << 20, kSyncStep = 64u << 20;
    const fs::path temporary = folder / "writer-reference.tmp";
    const fs::path path = folder / "writer-reference.avi";
    std::vector<char> block(kBlock, 'x');
    const auto start = Clock::now();
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return 0;
    std::mutex mutex;
    std::condition_variable cv;
    std::uint64_t asked = 0, synced = 0;
    bool stop = false;
    std::thread syncer([&] {
        std::unique_lock lock(mutex);
        for (;;) {
            cv.wait(lock, [&] { return stop || asked > synced; });
            if (asked <= synced)
                return;
            const std::uint64_t to = asked;
            lock.unlock();
            ::fdatasync(fd);
            lock.lock();
            synced = to;
        }
    });
    std::uint64_t done = 0, lastAsked = 0;
    while (done < bytes) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, bytes - done));
        const ssize_t w = ::write(fd, block.data(), n);
        if (w <= 0)
            break;
        done += static_cast<std::uint64_t>(w);
        if (done - lastAsked >= kSyncStep) {
            lastAsked = done;
            {
                std::lock_guard lock(mutex);
                asked = done;
            }
            cv.notify_one();
        }
    }
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    cv.notify_one();
    syncer.join();
    ::fsync(fd);
    ::close(fd);
    std::error_code ignored;
    fs::rename(temporary, path, ignored);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    fs::remove(path, ignored);
    fs::remove(temporary, ignored);
    return seconds;
}

// What the bare network library hands its callback in the same playback
// (forward, all speeds 0, with sound), pictures a second: the export's
// ceiling, since it decodes on the thread that runs the callback.
struct tagCOUNT {
    std::mutex mutex;
    std::condition_variable cv;
    int pictures = 0;
    bool end = false;
};

void OnLibraryData(void* owner, int, int code, int, const win::BYTE* info, int infoLength, int, int,
                   const win::BYTE*, int, const tagTEXT_HEADER*, const char*, const win::BYTE*, int, char, int)
{
    auto* count = static_cast<tagCOUNT*>(owner);
    if (code != STATEDEFINE_DATA_IMAGE || !info || infoLength < 14)
        return;
    const int minute = info[8] | info[9] << 8;
    const int second = info[10] | info[11] << 8;
    std::lock_guard lock(count->mutex);
    ++count->pictures;
    if (minute * 60 + second >= kSeconds - 1)
        count->end = true;
    count->cv.notify_all();
}

double LibraryPictureRate(int port)
{
    tagCOUNT count;
    CBenchSearchSession session(&count, OnLibraryData, port);
    CNetSDK& sdk = session.Sdk();
    const int site = session.Site();
    int play[32] = {1};
    int sound[32] = {1};
    const auto start = Clock::now();
    sdk.RequestSearch(site, kStart.wYear, kStart.wMonth, kStart.wDay, kStart.wHour, 0, 0, play, sound, 0, 0, 0, 3, 1);
    int pictures = 0;
    {
        std::unique_lock lock(count.mutex);
        count.cv.wait_for(lock, std::chrono::minutes(5), [&] { return count.end; });
        pictures = count.pictures;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return pictures / seconds;
}

void BM_Export(benchmark::State& state)
{
    const int resolution = static_cast<int>(state.range(0));
    const bool clip = state.range(1) == 1;
    const fs::path root = Root(resolution);
    int decodedPictures = 0;
    const double decodeSeconds = DecodeOnlySeconds(root, decodedPictures);
    CBenchRecorder recorder(root, (root / "drives/c/recorder-sim.ini").string());
    const double library = LibraryPictureRate(recorder.port);
    ::setenv("OSTREL_ROOT", root.c_str(), 1);
    tagSEARCHCOMMANDLINE line{"bench", "bench", "127.0.0.1", recorder.port};
    CSearchDlg dlg(line, OSTREL_BIN_DIR);
    dlg.Hooks().messageBox = [](const std::string& text) { std::fprintf(stderr, "message: %s\n", text.c_str()); };
    dlg.LoadSkin();
    dlg.ConnectSite("bench", "bench", "127.0.0.1", recorder.port);
    // A failure ends the row, not the program: the recorder and the data
    // roots are still put away.
    if (!PumpEvents([&] { return dlg.SessionState() == 2 && dlg.Month() != 0; }, std::chrono::seconds(10))) {
        state.SkipWithError(("no session with the recorder (state " + std::to_string(dlg.SessionState()) + ")").c_str());
        return;
    }
    dlg.OnMonthChanged(kStart.wYear, kStart.wMonth);
    if (!PumpEvents([&] { return dlg.DayMark(kStart.wDay - 1) == 1; }, std::chrono::seconds(10))) {
        state.SkipWithError("the recorded day is not marked in the calendar");
        return;
    }
    dlg.SetPosition(kStart.wYear, kStart.wMonth, kStart.wDay, kStart.wHour, 0, 0);
    dlg.OpenExportDialog();
    CClipExportDlg* box = dlg.ExportDialog();
    box->Combo(1007)->setCurrentIndex(kStart.wHour);
    box->Combo(1008)->setCurrentIndex(0);
    box->Combo(1009)->setCurrentIndex(0);
    box->Combo(1013)->setCurrentIndex(kStart.wHour);
    // To the last second recorded.
    box->Combo(1014)->setCurrentIndex((kSeconds - 1) / 60);
    box->Combo(1015)->setCurrentIndex((kSeconds - 1) % 60);
    // The folder the files go to: the data root's, or EXPORT_BENCH_FOLDER
    // (another disk, or memory, to tell the writing's share).
    fs::path out = root / "out";
    if (const char* folder = std::getenv("EXPORT_BENCH_FOLDER"))
        out = fs::path(folder) / root.filename();
    fs::create_directories(out);
    box->SetSaveFolder(out.string() + "/");
    box->SelectKind(clip ? CClipExportDlg::KIND_CLIP : CClipExportDlg::KIND_AVI);
    const char* const done = clip ? "MP4 Stop" : "AVI Stop";
    double seconds = 0, toStopMessage = 0;
    int fed = 0;
    std::uint64_t written = 0;
    double disk = 0, writerSeconds = 0, decodeAfterSeconds = decodeSeconds;
    // When the run's end is shown: the pictures are all in the file then,
    // and what follows is the end of the run (for a clip, its fixed wait).
    Clock::time_point start, stopShown;
    QLineEdit* message = box->Edit(CClipExportDlg::IDC_MESSAGE);
    const QMetaObject::Connection shown = QObject::connect(message, &QLineEdit::textChanged, [&](const QString& text) {
        if (text == QLatin1String(done) && stopShown == Clock::time_point())
            stopShown = Clock::now();
    });
    for (auto _ : state) {
        for (const auto& e : fs::directory_iterator(out))
            fs::remove(e.path());
        SettleDisk();
        stopShown = Clock::time_point();
        start = Clock::now();
        box->Start();
        PumpEvents([&] { return message->text() == QLatin1String(done); }, std::chrono::minutes(10));
        // The AVI files on the disk, as dd's are when it ends: what the
        // export left unsynced is paid for here, inside the timed span (the
        // clip row is judged against decoding, not the disk).
        if (!clip)
            SyncFiles(out);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        toStopMessage = std::chrono::duration<double>(stopShown - start).count();
        fed = dlg.FramesFed();
        box->Stop();
        state.SetIterationTime(seconds);
        written = 0;
        for (const auto& e : fs::directory_iterator(out))
            if (e.is_regular_file())
                written += e.file_size();
        // The disk's own rate for the same bytes, once the export's file is
        // gone and its writing done; then the export's own writing of them,
        // on the disk settled again; then the decoding once more.
        for (const auto& e : fs::directory_iterator(out))
            fs::remove(e.path());
        SettleDisk();
        disk = DiskRate(out, written);
        if (!clip) {
            SettleDisk();
            writerSeconds = ExportPatternSeconds(out, written);
            int again = 0;
            decodeAfterSeconds = DecodeOnlySeconds(root, again);
        }
    }
    QObject::disconnect(shown);
    if (out != root / "out")
        fs::remove_all(out);
    state.counters["export_pictures_per_s"] = fed / seconds;
    state.counters["decode_pictures_per_s"] = decodedPictures / decodeSeconds;
    state.counters["library_pictures_per_s"] = library;
    state.counters["export_s"] = seconds;
    state.counters["decode_s"] = decodeSeconds;
    // Time a picture against time a picture, as the export leaves out the
    // first pictures and the last second. Without the clip's fixed wait: the
    // run's time less the half second, and never less than the time to the
    // end shown.
    const double withoutWait = clip ? std::max(toStopMessage, seconds - 0.5) : seconds;
    state.counters["export_without_wait_s"] = withoutWait;
    state.counters["to_stop_shown_s"] = toStopMessage;
    const double vsDecode = (withoutWait / fed) / (decodeSeconds / decodedPictures);
    state.counters["vs_decode_with_wait"] = (seconds / fed) / (decodeSeconds / decodedPictures);
    state.counters["vs_decode"] = vsDecode;
    state.counters["written_MBps"] = static_cast<double>(written) / seconds / 1e6;
    state.counters["disk_MBps"] = disk / 1e6;
    // The AVI export's floor: its pictures decoded on one thread (before and
    // after the export, the mean), or its bytes written as it writes them,
    // whichever is slower: a pipelined export can beat neither.
    const double decodeFed = (decodeSeconds + decodeAfterSeconds) / 2 / decodedPictures * fed;
    const double floorSeconds = std::max(writerSeconds, decodeFed);
    state.counters["writer_s"] = writerSeconds;
    state.counters["decode_fed_s"] = decodeFed;
    state.counters["floor_s"] = floorSeconds;
    state.counters["vs_disk"] = disk > 0 ? static_cast<double>(written) / seconds / disk : 0;
    const std::string what =
        std::string(resolution == 12 ? "D1" : "CIF") +
        (clip ? ", clip, without the fixed 0.5 s wait at the end, against one thread reading and decoding"
              : ", AVI, to its files synced, its floor's time over its own: the slower of the same bytes written "
                "as it writes them (1 MiB writes, a data sync every 64 MiB beside them, a final sync) on the "
                "settled disk and its pictures decoded on one thread (vs_disk: against dd conv=fsync, shown)");
    if (clip)
        ReportTarget(state, what, "vs_decode", vsDecode, ETarget::AtMost, 1.3);
    else
        ReportTarget(state, what, "vs_floor", floorSeconds > 0 && seconds > 0 ? floorSeconds / seconds : 0,
                     ETarget::AtLeast, 0.8);
}

} // namespace

BENCHMARK(BM_Export)
    ->Args({1, 0})
    ->Args({12, 0})
    ->Args({1, 1})
    ->Args({12, 1})
    ->ArgNames({"resolution", "clip"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv, [] {
        for (const tagROOT& r : g_roots)
            fs::remove_all(r.path);
    });
}
