// The camera page's live picture under a full board: the simulated board
// delivers 16 cameras at 30 pictures a second into the page's frame sink,
// with the motion test running and its cells shown, while the picture window
// paints offscreen. Per picture size it reports the current camera's
// pictures painted per second, the pictures replaced before a paint showed
// them, and the sink's time per picture of the current camera against a
// memcpy of the same picture measured in the same run (time passed, and time
// the thread ran, which a loaded machine does not inflate).

#include "BenchTarget.h"
#include "CameraPage.h"
#include "DevicesTestSupport.h"
#include "HarnixTestSupport.h"
#include "SettingApp.h"
#include "TempRoot.h"
#include "VideoPreviewWnd.h"
#include "QtBenchMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kCameras = 16;
constexpr int kMeasureMs = 5000;

// A data root of the run's own, removed afterwards.
class CBenchRoot {
public:
    CBenchRoot()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "ostrel-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        m_strRoot = pattern;
        ::setenv("OSTREL_ROOT", m_strRoot.c_str(), 1);
    }
    ~CBenchRoot()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_strRoot, ignored);
        ::unsetenv("OSTREL_ROOT");
    }

private:
    std::string m_strRoot;
};

// Sixteen cameras in use, every cell of the picture in the motion test.
std::string Settings(int resolution)
{
    std::string text = "[SYSTEM]\r\nBD_CHANNEL=16\r\nBD_TYPE=4\r\nBD_TYPE_SUB=0\r\nIMAGE_FORMAT=0\r\nVideoSort=1\r\n";
    for (int i = 1; i <= kCameras; ++i) {
        char section[160];
        std::snprintf(section, sizeof(section),
                      "[Camera%d]\r\nUSE=1\r\nImage_Resolution=%d\r\nMD_Value=10\r\nMD_Percent=5\r\nMD_Compare=1\r\n", i,
                      resolution);
        text += section;
    }
    return text;
}

void Click(CCameraPage& page, int id)
{
    if (QWidget* control = page.Control(id))
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(4, control->height() / 2));
}

double CpuMicroseconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_nsec) / 1e3;
}

// A memcpy of one picture: time passed and time this thread ran.
std::pair<double, double> MemcpyMicroseconds(std::size_t bytes)
{
    std::vector<std::uint8_t> from(bytes, 0x5A);
    std::vector<std::uint8_t> to(bytes);
    constexpr int kRounds = 300;
    const auto started = std::chrono::steady_clock::now();
    const double cpu = CpuMicroseconds();
    for (int i = 0; i < kRounds; ++i) {
        from[static_cast<std::size_t>(i) % bytes] = static_cast<std::uint8_t>(i);
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
    }
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - started;
    return {spent.count() / kRounds, (CpuMicroseconds() - cpu) / kRounds};
}

void BM_PreviewOfAFullBoard(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    CBenchRoot root;
    testsupport::WriteFile("drives/c/windows/cressikcam.dat", Settings(width == 704 ? 5 : 1));
    testsupport::WriteFile("pelzar.ini", "[Board]\nRate=30\nBoardCode=15\nFormat=0\n");
    devicestest::CBoardFolder folder(
        std::vector<std::pair<std::string, std::string>>{{OSTREL_BIN_DIR "/libPelzar_Cap120.so", "libPelzar_Cap120.so"}});
    harnixtest::ResetApp();
    if (!harnixtest::LoadBuiltSkin("standard")) {
        state.SkipWithError("the built skin is missing");
        return;
    }
    theApp.m_nChannelCount = kCameras;
    theApp.m_nStartMode = START_MODE_MANUAL;
    harnixtest::CModalDriver driver;
    auto page = std::make_unique<CCameraPage>();
    page->SetBoardStopPauses(0, 0);
    page->OnInitDialog();
    page->show();
    (void)QTest::qWaitForWindowExposed(page.get());
    Click(*page, CCameraPage::IDC_SECTION3);
    CVideoPreviewWnd* preview = page->GetPreview();
    if (!preview || page->GetBoardState() != 2) {
        state.SkipWithError("the board did not start");
        return;
    }
    Click(*page, CCameraPage::IDC_SHOW_CELLS);
    Click(*page, CCameraPage::IDC_MOTION_TEST);
    QTest::qWait(1000);
    if ((preview->GetFlags() & CVideoPreviewWnd::FLAG_DETECTION) == 0) {
        state.SkipWithError("the motion test did not start");
        return;
    }

    const CVideoPreviewWnd::tagPAINTCOUNTS paintsBefore = preview->GetPaintCounts();
    const CCameraPage::tagSINKCOUNTS sinkBefore = page->GetSinkCounts();
    QElapsedTimer clock;
    clock.start();
    for (auto _ : state)
        QTest::qWait(kMeasureMs);
    const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
    const CVideoPreviewWnd::tagPAINTCOUNTS paints = preview->GetPaintCounts();
    const CCameraPage::tagSINKCOUNTS sink = page->GetSinkCounts();
    Click(*page, CCameraPage::IDC_MOTION_TEST);
    page.reset();
    harnixtest::ResetApp();

    const long long pictures = std::max(1LL, sink.llPictures - sinkBefore.llPictures);
    const double sinkUs = static_cast<double>(sink.llNanoseconds - sinkBefore.llNanoseconds) / 1000.0 / pictures;
    const double sinkCpuUs =
        static_cast<double>(sink.llCpuNanoseconds - sinkBefore.llCpuNanoseconds) / 1000.0 / pictures;
    const auto [memcpyUs, memcpyCpuUs] = MemcpyMicroseconds(static_cast<std::size_t>(width) * height * 3u);
    state.counters["given_per_s"] = static_cast<double>(paints.llGiven - paintsBefore.llGiven) / seconds;
    state.counters["painted_per_s"] = static_cast<double>(paints.llPainted - paintsBefore.llPainted) / seconds;
    state.counters["replaced"] = static_cast<double>(paints.llReplaced - paintsBefore.llReplaced);
    state.counters["sink_us"] = sinkUs;
    state.counters["memcpy_us"] = memcpyUs;
    state.counters["sink_x_memcpy"] = memcpyUs > 0 ? sinkUs / memcpyUs : 0.0;
    state.counters["sink_cpu_us"] = sinkCpuUs;
    state.counters["memcpy_cpu_us"] = memcpyCpuUs;
    state.counters["sink_cpu_x_memcpy"] = memcpyCpuUs > 0 ? sinkCpuUs / memcpyCpuUs : 0.0;
    // Targets: every picture of the current camera painted (30 a second),
    // none replaced before a paint.
    const double painted = static_cast<double>(paints.llPainted - paintsBefore.llPainted) / seconds;
    const double replaced = static_cast<double>(paints.llReplaced - paintsBefore.llReplaced);
    state.SetLabel(TargetText("painted_per_s", painted, ETarget::AtLeast, 29.5) + "; " +
                   TargetText("replaced", replaced, ETarget::AtMost, 0));
}

} // namespace

BENCHMARK(BM_PreviewOfAFullBoard)
    ->Args({704, 576})
    ->Args({352, 288})
    ->ArgNames({"w", "h"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

int main(int argc, char** argv)
{
    return RunQtBenchmarks(argc, argv);
}
