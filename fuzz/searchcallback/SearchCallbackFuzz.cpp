// The search client's receiver under fuzzing: a byte run becomes a series of
// search callbacks, each fired through the network library's stand-in into
// the real main window (offscreen), with buffers exactly as long as the
// callback says they are.
//
// One call is a 14-byte head, then its info and picture bytes:
//   code index (1: taken modulo the codes below), camera (1, signed),
//   info length (2, little-endian), width (2, signed), height (2, signed),
//   picture length (4, capped at 2 MB), frame kind (1), flags (1: bit 0
//   fires the window's queued actions afterwards; bit 1 starts an AVI
//   export and bit 2 a clip export of camera 1, 10:00:00-10:00:30, into a
//   folder of the run before the call, unless one runs).
// Info and picture are filled from what follows, then with zeros; the
// picture bytes are also the call's compressed frame.

#include "FakeNetSDK.h"
#include "SearchDlg.h"
#include "SkinComboBox.h"

#include "NetCodes.h"

#include <QApplication>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <cstring>
#include <memory>
#include <vector>

namespace {

const int kCodes[] = {STATEDEFINE_DATA_IMAGE,       STATEDEFINE_DATA_VIDEOLOSS,   STATEDEFINE_DATA_FRAMEONLY,
                      STATEDEFINE_DATA_DATETABLE,   STATEDEFINE_DATA_TIMETABLE,   STATEDEFINE_DATA_MINUTETABLE,
                      STATEDEFINE_DATA_SOUND,       STATEDEFINE_DATA_NODATA,      STATEDEFINE_DATA_ENDOFSEARCH,
                      STATEDEFINE_DATA_ERROR,       STATEDEFINE_NET_NOTUSED,      STATEDEFINE_NET_CONNECTED,
                      STATEDEFINE_NET_DISCONNECTED, STATEDEFINE_NET_LOGINFAIL,    STATEDEFINE_NET_NOAUTHORITY,
                      STATEDEFINE_NET_READY,        5,                            255};

constexpr std::size_t kHead = 14;
constexpr std::uint32_t kMaxPicture = 2u * 1024 * 1024;

struct tagWORLD {
    std::unique_ptr<QApplication> app;
    std::unique_ptr<CFakeNetInstaller> installer;
    std::unique_ptr<CSearchDlg> dlg;
};

tagWORLD& World()
{
    static tagWORLD world = [] {
        tagWORLD w;
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static std::string root = (std::filesystem::temp_directory_path() / "searchfuzz-XXXXXX").string();
        if (::mkdtemp(root.data())) {
            ::setenv("OSTREL_ROOT", root.c_str(), 1);
            // Registered before the window exists, so it runs after the
            // window is gone.
            std::atexit([] {
                std::error_code ec;
                std::filesystem::remove_all(root, ec);
            });
        }
        static int argc = 1;
        static char name[] = "searchcallback";
        static char* argv[] = {name, nullptr};
        w.app = std::make_unique<QApplication>(argc, argv);
        w.installer = std::make_unique<CFakeNetInstaller>();
        w.dlg = std::make_unique<CSearchDlg>(tagSEARCHCOMMANDLINE{}, std::string());
        auto& hooks = w.dlg->Hooks();
        hooks.messageBox = [](const std::string&) {};
        hooks.sleep = [](int) {};
        hooks.launch = [](const std::string&, const std::string&, const std::string&) { return std::intptr_t{0}; };
        // A new login connects again, so the session goes on.
        hooks.login = [](tagSEARCHCOMMANDLINE&) { return true; };
        w.dlg->LoadSkin();
        w.dlg->ConnectSite("fuzz", "fuzz", "127.0.0.1", 0);
        w.dlg->SetPosition(2024, 5, 17, 10, 0, 0);
        return w;
    }();
    return world;
}

// An export of the kind (0 AVI, 1 clip) as the dialog starts it.
void StartExport(CSearchDlg& dlg, int kind)
{
    if (dlg.ExportBusy())
        return;
    dlg.OpenExportDialog();
    CClipExportDlg* box = dlg.ExportDialog();
    if (!box)
        return;
    const std::string folder = std::string(std::getenv("OSTREL_ROOT") ? std::getenv("OSTREL_ROOT") : "/tmp")
        + "/export/";
    std::filesystem::create_directories(folder);
    box->SetSaveFolder(folder);
    box->Combo(CClipExportDlg::IDC_END_YEAR + 5)->setCurrentIndex(30);
    box->SelectKind(kind == 1 ? CClipExportDlg::KIND_CLIP : CClipExportDlg::KIND_AVI);
    box->Start();
}

int Le16(const std::uint8_t* p)
{
    return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

} // namespace

// The toolkit's font and style caches live until exit by design; the leak
// checker is told so rather than made to ignore leaks of ours.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt6Gui.so\nleak:libQt6Core.so\nleak:libQt6Widgets.so\nleak:libfreetype.so\n"
           "leak:libfontconfig.so\n";
}

extern "C" void FuzzTargetTearDown();

namespace {

void TearDownAtExit()
{
    FuzzTargetTearDown();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tagWORLD& w = World();
    std::size_t at = 0;
    while (size - at >= kHead) {
        const std::uint8_t* h = data + at;
        at += kHead;
        const int code = kCodes[h[0] % (sizeof(kCodes) / sizeof(kCodes[0]))];
        const int camera = static_cast<std::int8_t>(h[1]);
        const int infoLength = h[2] | (h[3] << 8);
        const int width = Le16(h + 4);
        const int height = Le16(h + 6);
        std::uint32_t pictureLength = h[8] | (h[9] << 8) | (h[10] << 16) | (static_cast<std::uint32_t>(h[11]) << 24);
        pictureLength = std::min(pictureLength, kMaxPicture);
        const int frameKind = h[12];
        const bool flush = h[13] & 1;
        auto take = [&](std::vector<win::BYTE>& buffer) {
            const std::size_t n = std::min(buffer.size(), size - at);
            if (n)
                std::memcpy(buffer.data(), data + at, n);
            at += n;
        };
        std::vector<win::BYTE> info(static_cast<std::size_t>(infoLength));
        take(info);
        std::vector<win::BYTE> picture(pictureLength);
        take(picture);
        CFakeNetSDK* net = w.installer->Last();
        if (!net)
            break;
        if (h[13] & 2)
            StartExport(*w.dlg, 0);
        else if (h[13] & 4)
            StartExport(*w.dlg, 1);
        net->FireSearch(0, code, camera, info.empty() ? nullptr : info.data(), infoLength, width, height,
                        picture.empty() ? nullptr : picture.data(), static_cast<int>(pictureLength), nullptr,
                        nullptr, picture.empty() ? nullptr : picture.data(), static_cast<int>(pictureLength), 'D',
                        frameKind);
        if (flush)
            QApplication::processEvents();
    }
    QApplication::processEvents();
    // libFuzzer ends the process with exit(), which never calls
    // FuzzTargetTearDown: the world must still go before the statics made so
    // far (the toolkit makes some lazily, during an input). Exit handlers run
    // last registered first, so one registered after each input runs before
    // every static made until then.
    std::atexit(TearDownAtExit);
    return 0;
}

// The window, its threads and the application go while main() still runs,
// before any library's statics. Once is enough; later calls do nothing.
extern "C" void FuzzTargetTearDown()
{
    tagWORLD& w = World();
    w.dlg.reset();
    w.installer.reset();
    w.app.reset();
}
