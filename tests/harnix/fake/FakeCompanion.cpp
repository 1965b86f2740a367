// A stand-in for the programs the settings program starts (the recorder main
// program, the backup program, the viewers, the on-screen keyboard). It acts
// by its own file name, which the tests give it by copying it:
//   every name: writes started/<name>.<pid> under the data root with one
//               argument per line (whole or not at all), and before it
//               started-in/<name>.<pid> with its working folder;
//   "osk":      also opens the keyboard window (class "OSKMainClass") and
//               waits for WM_CLOSE, then writes started/osk.closed; each
//               placement it is asked to take it writes to started/osk-placed
//               ("left top right bottom show") and answers 1.

#include "Windows.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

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

} // namespace

int main(int argc, char** argv)
{
    const char* rootEnv = std::getenv("OSTREL_ROOT");
    if (!rootEnv)
        return 2;
    const fs::path root = rootEnv;
    std::string name = fs::path(argv[0]).filename().string();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });

    std::string report;
    for (int i = 1; i < argc; ++i)
        report += std::string(argv[i]) + "\n";
    // The folder it was started in, apart, so that the argument reports stay
    // one file per start; written first, so it is there once they are. A
    // folder already removed reads as empty.
    std::error_code ec;
    WriteWhole(root / "started-in" / (name + "." + std::to_string(::getpid())), fs::current_path(ec).string());
    WriteWhole(root / "started" / (name + "." + std::to_string(::getpid())), report);

    if (name == "osk") {
        QCoreApplication app(argc, argv);
        win::HWND hwnd = win::RegisterTopLevelWindow("On-Screen Keyboard", "OSKMainClass",
            [&](win::HWND, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) -> win::LRESULT {
                if (msg == win::WM_CLOSE)
                    QTimer::singleShot(0, &app, [&] { app.quit(); });
                if (msg == win::WM_PLACEWINDOW) {
                    const win::RECT r = win::UnpackPlacementRect(lParam);
                    WriteWhole(root / "started" / "osk-placed",
                               std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
                                   " " + std::to_string(r.bottom) + " " + std::to_string(wParam));
                    return 1;
                }
                return 0;
            });
        if (!hwnd)
            return 3;
        QTimer::singleShot(30000, &app, [&] { app.exit(4); });
        int result = app.exec();
        win::UnregisterWindow(hwnd);
        if (result == 0)
            WriteWhole(root / "started" / "osk.closed", "");
        return result;
    }
    return 0;
}
