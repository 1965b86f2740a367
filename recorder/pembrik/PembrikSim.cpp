// pembrik-sim: a stand-in for the outside POS capture program, for tests and
// the demo (never installed as the capture program itself). It does none of
// the capture program's own work; it only behaves as the settings program
// sees it:
//   - records each start as started/pembrik.<pid> under the data root, one
//     argument per line, written whole;
//   - registers the top-level window "Pembrik" and prints "READY";
//   - on WM_CLOSE writes closed/pembrik.<pid> and ends.
// With --dump it instead prints the capture-source tables and the mapped
// devices as the capture program would read them, and ends.

#include "RovennaExt.h"
#include "Paths.h"
#include "Windows.h"
#include "capture/CaptureRegistry.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

void WriteWhole(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    const fs::path temp = path.string() + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    fs::rename(temp, path);
}

int Dump(int channels, const std::string& folder)
{
    std::vector<tagCAPTURECOM> com(static_cast<std::size_t>(channels));
    std::vector<tagCAPTURELAN> lan(static_cast<std::size_t>(channels));
    std::vector<tagCAPTURECAM> cam(static_cast<std::size_t>(channels));
    CCaptureRegistry registry;
    registry.ReadCom(channels, com.data());
    registry.ReadCam(channels, cam.data());
    registry.ReadLan(channels, lan.data());
    for (int i = 0; i < channels; ++i) {
        const auto& c = com[static_cast<std::size_t>(i)];
        if (c.nDeviceType)
            std::printf("COM %d device=%d setup=%05X polling=%d-%d\n", i + 1, c.nDeviceType,
                        CCaptureRegistry::PackSerialSetup(c), c.nStartPollingID, c.nEndPollingID);
        const auto& l = lan[static_cast<std::size_t>(i)];
        if (l.nDeviceType)
            std::printf("LAN %d device=%d protocol=%d port=%d address=%s\n", i + 1, l.nDeviceType, l.byProtocolType,
                        l.nPort, l.szAddress);
        const auto& m = cam[static_cast<std::size_t>(i)];
        if (m.byConnectType)
            std::printf("CAM %d connect=%d/%d overlay=%d ypos=%d lines=%d face=%s\n", i + 1, m.byConnectType,
                        m.byConnectIndex, m.nUseOverlay, m.byYPos, m.byLines, m.lf.lfFaceName);
    }
    CRovennaExt rovenna;
    const int mapped = rovenna.GetMapDeviceLength(folder.c_str());
    for (int i = 1; i <= mapped; ++i) {
        const int device = rovenna.GetMapDeviceIndex(folder.c_str(), i);
        char name[256];
        if (!rovenna.GetDeviceName(device, name, sizeof(name)))
            continue;
        int order[ROVENNA_ORDER_COUNT];
        rovenna.GetParsingOrder(device, order, sizeof(order));
        std::printf("DEVICE %d %s order=%d,%d,%d,%d,%d,%d\n", device, name, order[0], order[1], order[2], order[3],
                    order[4], order[5]);
        for (int type = 1; type <= ROVENNA_RULE_TYPES; ++type) {
            const tagROVENNASECTION* section = rovenna.GetSectionData(device, type);
            for (int r = 0; section && r < section->nCount; ++r) {
                const tagROVENNAENTRY& e = section->entries[static_cast<std::size_t>(r)];
                std::printf("RULE %d %d A=%02X B=%02X %s\n", device, type, e.byA, e.byB,
                            std::string(e.keyword.begin(), e.keyword.end()).c_str());
            }
        }
    }
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--dump") == 0)
        return Dump(argc >= 3 ? std::atoi(argv[2]) : 16, argc >= 4 ? argv[3] : "");

    const char* rootEnv = std::getenv("OSTREL_ROOT");
    const fs::path root = rootEnv && *rootEnv ? fs::path(rootEnv) : fs::path(win::DataRoot());
    std::string report;
    for (int i = 1; i < argc; ++i)
        report += std::string(argv[i]) + "\n";
    const std::string pid = std::to_string(::getpid());
    WriteWhole(root / "started" / ("pembrik." + pid), report);

    QCoreApplication app(argc, argv);
    const win::HWND window = win::RegisterTopLevelWindow(
        "Pembrik", "PembrikClass", [&](win::HWND, win::UINT msg, win::WPARAM, win::LPARAM) -> win::LRESULT {
            if (msg == win::WM_CLOSE) {
                WriteWhole(root / "closed" / ("pembrik." + pid), "");
                QTimer::singleShot(0, &app, [&] { app.quit(); });
            }
            return 0;
        });
    if (!window)
        return 1;
    std::printf("READY\n");
    std::fflush(stdout);
    const int result = app.exec();
    win::UnregisterWindow(window);
    return result;
}
