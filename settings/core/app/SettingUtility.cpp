/*
 * Collects helpers that the setup windows share: locating the program folder, waiting while events
 * run, controlling the on-screen keyboard, and choosing files or folders that must lie on a drive.
 * The functions are mostly independent. The keyboard call starts the program when its window is
 * not found and then places it, while both choosers pass their result through KeepOnDrive, so an
 * empty string tells the caller that nothing usable was chosen.
 */
#include "SettingUtility.h"

#include "CompanionPrograms.h"
#include "SkinMessageBox.h"

#include "Library.h"

#include "Paths.h"
#include "Process.h"
#include "System.h"
#include "Windows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QFileDialog>
#include <QString>

#include <cctype>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace {

std::string ModuleFileName()
{
    char buffer[4096];
    win::DWORD n = win::GetModuleFileNameA(0, buffer, sizeof(buffer));
    return std::string(buffer, n);
}

constexpr win::UINT kOskWaitMs = 5000;
constexpr win::UINT kOskPollMs = 10;
// The keyboard's normal size where it is placed.
constexpr int kOskWidth = 500;
constexpr int kOskHeight = 200;

// Starts the keyboard hidden and waits for its window; 0 when it does not
// start (the user is told) or no window comes in time.
win::HWND StartOnScreenKeyboard();

} // namespace

// Copies the folder without its trailing separator: "/opt/app/setup" gives "/opt/app" and needs a
// size of at least 9 for the terminator. A path that does not fit is refused, not cut, and on 0
// the buffer is left untouched. A program directly under "/" also gives 0, as its separator is at
// position 0.
int GetModuleDir(char* out, int size)
{
    if (!out || size <= 0)
        return 0;
    const std::string path = ModuleFileName();
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos || slash < 1 || slash >= static_cast<std::size_t>(size))
        return 0;
    std::memcpy(out, path.data(), slash);
    out[slash] = '\0';
    return 1;
}

// On failure the caller's string keeps its old value.
int GetModuleDirString(std::string& out)
{
    char buffer[4096];
    if (!GetModuleDir(buffer, sizeof(buffer)))
        return 0;
    out = buffer;
    return 1;
}

std::string GetModuleFileString()
{
    return ModuleFileName();
}

void SetModulePathForTesting(const char* path)
{
    win::SetModuleFileForTesting(path);
    // Libraries taken by name come from the same program folder.
    if (path) {
        const std::string file = path;
        const std::string folder = file.substr(0, file.find_last_of('/'));
        win::SetLibraryFolderForTesting(folder.c_str());
    } else {
        win::SetLibraryFolderForTesting(nullptr);
    }
}

// Handlers run inside this wait, so window state may have changed when it returns.
void WaitPumping(win::DWORD milliseconds)
{
    const win::DWORD start = win::GetTickCount();
    // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    while (win::GetTickCount() - start < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        win::Sleep(1);
    }
}

void ShowWaitCursor()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The zero timer fires once the event loop runs again, so the cursor lasts through the
    // blocking work that follows the call. Each override is paired with one restore, as Qt stacks
    // them.
    QTimer::singleShot(0, [] { QApplication::restoreOverrideCursor(); });
}

win::BOOL PathHasDrive(const char* path)
{
    if (!path || !*path)
        return win::FALSE;
    // An absolute path with a leading slash counts as having a drive; otherwise "C:\x" passes and
    // "x\y" does not.
    if (path[0] == '/')
        return win::TRUE;
    char drive[win::_MAX_DRIVE];
    win::_splitpath(path, drive, nullptr, nullptr, nullptr);
    return drive[0] != '\0' ? win::TRUE : win::FALSE;
}

win::BOOL ShowOnScreenKeyboard(int x, int y, win::BOOL close)
{
    win::HWND keyboard = win::FindWindowA("OSKMainClass", nullptr);
    // Closing succeeds even when no keyboard is open, and does not wait for its window to go.
    if (close) {
        if (keyboard)
            win::PostMessageA(keyboard, win::WM_CLOSE, 0, 0);
        return win::TRUE;
    }
    if (!keyboard) {
        keyboard = StartOnScreenKeyboard();
        if (!keyboard)
            return win::FALSE;
    }
    win::WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    placement.flags = win::WPF_RESTORETOMAXIMIZED;
    // Restoring also makes the window visible, which is needed after a hidden start. With x 100
    // and y 300 the rectangle is 100, 300, 600, 500.
    placement.showCmd = win::SW_RESTORE;
    placement.rcNormalPosition = win::RECT{x, y, x + kOskWidth, y + kOskHeight};
    return win::SetWindowPlacement(keyboard, &placement);
}

namespace {

win::HWND StartOnScreenKeyboard()
{
    win::STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = win::STARTF_USESHOWWINDOW;
    startup.wShowWindow = win::SW_HIDE;
    win::PROCESS_INFORMATION process{};
    // CreateProcessA takes a non-const command line, so this is a writable array and not a
    // literal.
    char commandLine[] = "osk.exe";
    if (!win::CreateProcessA(nullptr, commandLine, nullptr, nullptr, win::FALSE, 0, nullptr, nullptr, &startup,
                             &process)) {
        ReportProgramNotStarted(QApplication::activeWindow(), "osk.exe");
        return 0;
    }

    const win::DWORD start = win::GetTickCount();
    win::HWND keyboard = 0;
    // The process exists before its window does, so the window is polled for every 10 ms for about
    // 5 seconds.
    while (!(keyboard = win::FindWindowA("OSKMainClass", nullptr))) {
        if (win::GetTickCount() - start > kOskWaitMs)
            return 0;
        win::Sleep(kOskPollMs);
    }
    return keyboard;
}

} // namespace

// Turns label and pattern pairs split by bars into Qt filters: "Video
// (*.avi)|*.avi;*.mp4|All|*.*||" becomes "Video (*.avi *.mp4)" and "All (*)". An empty label ends
// the list, a last part without a partner is ignored, and null gives an empty list.
QStringList QtNameFilters(const char* filter)
{
    QStringList out;
    const QStringList parts = QString::fromUtf8(filter ? filter : "").split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        if (parts[i].isEmpty())
            break;
        QString label = parts[i];
        // Qt reads the patterns from the label's last parentheses.
        const int open = label.lastIndexOf(QLatin1Char('('));
        // A label that is nothing but parentheses is kept, since cutting at position 0 would leave
        // it empty.
        if (open > 0 && label.endsWith(QLatin1Char(')')))
            label = label.left(open).trimmed();
        QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
        // In Qt "*.*" needs a dot in the name, so "*" is used to match files without an extension
        // too.
        for (QString& p : patterns)
            if (p == QLatin1String("*.*"))
                p = QStringLiteral("*");
        out << label + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
    }
    return out;
}

namespace {

// The chosen place when it lies on a drive; otherwise the user is told so
// and nothing is chosen.
std::string KeepOnDrive(QWidget* parent, const std::string& chosen)
{
    std::string refusal;
    const std::string folder = DriveFolderOf(chosen, &refusal);
    if (folder.empty())
        ShowMessageBox(parent, refusal.c_str(), win::MB_OK);
    return folder;
}

} // namespace

std::string BrowseForDriveFolder(QWidget* parent, const char* title, const std::string& stored)
{
    const std::string chosen = BrowseForFolder(parent, title, stored);
    // An empty choice returns directly, so no refusal is shown for it.
    return chosen.empty() ? chosen : KeepOnDrive(parent, chosen);
}

std::string OpenFileName(QWidget* parent, const char* title, const char* filter, const char* initialName,
                         const std::string& stored)
{
    QFileDialog dialog(parent, QString::fromUtf8(title ? title : ""),
                       QString::fromStdString(DialogStartFolder(stored)));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(QtNameFilters(filter));
    if (initialName && *initialName)
        dialog.selectFile(QString::fromUtf8(initialName));
    // The list is checked before front() is used below; a cancelled dialog returns empty without a
    // message.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    // The path is put into its Windows form before the drive check.
    return KeepOnDrive(parent, WindowsPathOf(dialog.selectedFiles().front().toStdString()));
}
