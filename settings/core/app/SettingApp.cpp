/*
 * Takes the settings program from its command line to its exit. InitInstance parses the command
 * line first, because the start mode and window handle it yields decide which later checks apply
 * and which window hears of a refusal. The skin is loaded before the login, whose pictures and
 * rectangles come from it, and the framed-layout number is read before RunMainWindow, which picks
 * the window class by it. A failing step returns early, so the steps after it do not run. What is
 * gathered on the way stays in theApp for the windows and pages.
 */
#include "SettingApp.h"

#include "Mutex.h"
#include "Paths.h"
#include "CompanionPrograms.h"
#include "DorvastEx.h"
#include "PageTable.h"
#include "Process.h"
#include "SettingFrameDlg.h"
#include "SettingMenuDlg.h"
#include "SettingMessages.h"
#include "SettingPage.h"
#include "SkinMessageBox.h"
#include "Vinchar.h"
#include "SettingStore.h"
#include "SettingUtility.h"
#include "SplashScreenEx.h"
#include "System.h"
#include "Windows.h"

#include <QCoreApplication>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>

#include <cctype>
#include <cstdlib>
#include <cstring>

// The one instance behind the header's extern declaration. Being static, it is built at program
// start and destroyed at program exit, so its fields outlast every modal window that RunMainWindow
// opens.
CSettingApp theApp;

namespace {

// atoi/atol on a value that holds no blanks: an optional sign, then the
// leading digits; none gives 0.
long LeadingNumber(const std::string& value)
{
    // The parser hands over at most kNumberMax (9) characters, so the result never exceeds
    // 999999999 and fits a 32-bit long. "-12x" gives -12 and "x5" gives 0.
    std::size_t i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
        negative = value[i] == '-';
        ++i;
    }
    long result = 0;
    // The cast matters: isdigit is undefined for negative values, which a plain char above 127 can
    // have.
    for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i)
        result = result * 10 + (value[i] - '0');
    return negative ? -result : result;
}

// Numbers of the skin texts that SkinMessageBox is given in this file.
constexpr int kTextLoginFailed = 577;
constexpr int kTextLoginRefused = 578;
constexpr int kTextDisabled = 588;
constexpr int kTextSkinFailed = 589;
constexpr int kTextNotAdministrator = 828;

// The third refused login ends the program; the count is kept in m_nLoginTries, not in Login
// itself.
constexpr int kMaxLoginTries = 3;

} // namespace

CSettingApp::CSettingApp()
{
    SetMessageCaption(kAppName);
}

CSettingApp::~CSettingApp()
{
    ExitInstance();
    // The remote recorder's password leaves no copy in freed memory.
    volatile char* p = m_strPassword.data();
    for (std::size_t i = 0; i < m_strPassword.size(); ++i)
        p[i] = 0;
}

// Both members are cleared as they are released, so a repeated call, such as the destructor's,
// finds nothing left to do.
void CSettingApp::ExitInstance()
{
    m_pSplash.reset();
    if (m_hInstanceMutex) {
        win::CloseHandle(m_hInstanceMutex);
        m_hInstanceMutex = 0;
    }
}

// Scans for a slash, a letter in either case, and a value running to the next blank, slash or
// length limit. "/Rhost /G3100" sets the site to "host" and m_nPort1 to 3100 and ends in mode 2. A
// switch that is absent leaves its field at the header's default.
int CSettingApp::ParseCommandLine(const char* commandLine)
{
    m_nStartMode = START_MODE_MANUAL;
    if (!commandLine || !*commandLine)
        return 1;
    // Only the exact text "1" means the recorder start; "1 /M" goes through the scan below
    // instead.
    if (std::strcmp(commandLine, "1") == 0) {
        m_nStartMode = START_MODE_RECORDER;
        return 1;
    }

    const std::string line = commandLine;
    const std::size_t n = line.size();
    // Embedded mode outranks remote mode in either order: "/M /H5" stays at 3 through this test,
    // and "/H5 /M" is raised from 2 to 3 by the M branch.
    auto toRemote = [this] {
        if (m_nStartMode != START_MODE_EMBEDDED)
            m_nStartMode = START_MODE_REMOTE;
    };

    std::size_t i = 0;
    while (i < n) {
        if (line[i] != '/') {
            ++i;
            continue;
        }
        if (i + 1 >= n)
            break;  // a lone slash at the end ends the scan
        const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(line[i + 1])));
        i += 2;
        // strchr also matches the terminating zero of its list, hence the separate test for it.
        if (!std::strchr("ABGHMPRST", letter) || letter == '\0')
            continue;  // no switch: both characters are skipped
        // M takes no value, so whatever follows it is scanned as ordinary text.
        if (letter == 'M') {
            m_nStartMode = START_MODE_EMBEDDED;
            continue;
        }

        const bool isText = letter == 'A' || letter == 'B' || letter == 'R';
        const std::size_t limit = isText ? kTextMax : kNumberMax;
        const std::size_t start = i;
        // A value cannot contain a blank or a slash, since either one ends it. There is no
        // quoting.
        while (i < n && line[i] != '/' && line[i] != ' ' && i - start < limit)
            ++i;
        const std::string value = line.substr(start, i - start);
        // A cut value goes on as ordinary text from the first character not
        // taken; a blank that ended it is skipped like any other text.

        switch (letter) {
        case 'A':
            m_strUser = value;
            break;
        case 'B':
            m_strPassword = value;
            break;
        case 'R':
            m_strSiteAddress = value;
            toRemote();
            break;
        case 'G':
            m_nPort1 = static_cast<int>(LeadingNumber(value));
            toRemote();
            break;
        case 'T':
            m_nPort2 = static_cast<int>(LeadingNumber(value));
            toRemote();
            break;
        case 'S':
            m_nPort3 = static_cast<int>(LeadingNumber(value));
            toRemote();
            break;
        case 'P':
            m_nPort4 = static_cast<int>(LeadingNumber(value));
            toRemote();
            break;
        case 'H':
            m_hNotifyWnd = static_cast<win::HWND>(LeadingNumber(value));
            toRemote();
            break;
        default:
            break;
        }
    }

    // Only the remote mode works on temporary copies; the embedded mode keeps the default settings
    // file. A /P without digits gives 0 and so falls back to 3003.
    if (m_nStartMode == START_MODE_REMOTE) {
        if (m_nPort4 == 0)
            m_nPort4 = 3003;
        m_strSettingsFile = "cressikcam.tmp";
        SetUserFilePath();
    }
    return 1;
}

win::BOOL CSettingApp::CheckSingleInstance()
{
    win::HANDLE mutex = win::CreateMutexA(nullptr, win::TRUE, kAppName);
    // Must be read directly after CreateMutexA, because a later system call may overwrite the last
    // error. When the name already exists the call still returns a handle, so the error code alone
    // tells the two cases apart.
    const win::DWORD error = win::GetLastError();
    if (mutex) {
        win::ReleaseMutex(mutex);
        // The handle stays open for the life of the process: it is what makes
        // the name exist for a later instance.
        if (m_hInstanceMutex)
            win::CloseHandle(m_hInstanceMutex);
        m_hInstanceMutex = mutex;
    }
    if (error == static_cast<win::DWORD>(win::ERROR_ALREADY_EXISTS)) {
        // The handle comes from /H, which is why the command line has to be parsed before this
        // check.
        if (m_hNotifyWnd)
            win::SendMessageA(m_hNotifyWnd, WM_SETUP_NOTIFY, SETUP_NOTIFY_REFUSED, 0);
        return win::FALSE;
    }
    return win::TRUE;
}

win::BOOL CSettingApp::IsWindowPresent(const char* title)
{
    // The null class name makes the search match windows of any class, so only the title counts.
    return win::FindWindowA(nullptr, title) != 0 ? win::TRUE : win::FALSE;
}

win::BOOL CSettingApp::SetAffinity(win::HWND hwnd, win::DWORD_PTR mask)
{
    // Stays 0 when no window is given, which SetProcessAffinity takes as this process. A window
    // whose process cannot be found must not reach that call with 0, or this process would be
    // bound instead.
    win::DWORD processId = 0;
    if (hwnd) {
        win::GetWindowThreadProcessId(hwnd, &processId);
        if (!processId)
            return win::FALSE;
    }
    return win::SetProcessAffinity(processId, mask);
}

int CSettingApp::IsAdministrator()
{
    return win::IsCurrentUserAdministrator() ? 1 : 0;
}

// The bytes produced are UTF-8. A null buffer or a negative count makes it look for the
// terminating zero, so the text must then have one; otherwise exactly count units are read.
int CSettingApp::WideToAnsi(char* out, int outSize, const char16_t* wide, int count)
{
    if (!wide)
        return -1;
    qsizetype units = count;
    if (!out || count < 0) {
        units = 0;
        while (wide[units])
            ++units;
    }
    QStringEncoder encoder(QStringConverter::Utf8);
    const QByteArray bytes = encoder.encode(QStringView(wide, units));
    if (encoder.hasError())
        return -1;
    if (!out)
        return static_cast<int>(bytes.size());
    // Equality is refused too, because the terminator needs a byte of its own: 5 bytes of text
    // need an outSize of at least 6.
    if (bytes.size() >= outSize)
        return -1;
    std::memcpy(out, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    out[bytes.size()] = '\0';
    return static_cast<int>(bytes.size());
}

void CSettingApp::SetUserFilePath()
{
    char folder[win::MAX_PATH];
    win::UINT n = win::GetWindowsDirectoryA(folder, sizeof(folder));
    if (n == 0 || n >= sizeof(folder))
        folder[0] = '\0';
    m_strUserFilePath = std::string(folder) + "\\user.tmp";
}

void CSettingApp::PumpMessages(win::DWORD milliseconds)
{
    WaitPumping(milliseconds);
}

// The state is tested before the time, so a wait of 0 ms simply reports whether the thread has
// ended.
win::BOOL CSettingApp::WaitForThread(QThread* thread, win::DWORD milliseconds)
{
    const win::DWORD start = win::GetTickCount();
    for (;;) {
        if (!thread || thread->isFinished())
            return win::TRUE;
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // it is 32 ms.
        if (win::GetTickCount() - start >= milliseconds)
            return thread->isFinished() ? win::TRUE : win::FALSE;
        // Steps that a worker posts to this thread can run only if events are dispatched here. The
        // short sleep keeps the loop from using a whole processor.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        win::Sleep(1);
    }
}

void CSettingApp::ShowSplash()
{
    m_pSplash = std::make_unique<CSplashScreenEx>();
    m_pSplash->Create(nullptr, "Loading...", 0, CSS_FADEIN | CSS_FADEOUT | CSS_SHADOW | CSS_CENTERSCREEN);
    if (win::GetFileAttributesA("splash.bmp") != win::INVALID_FILE_ATTRIBUTES)
        m_pSplash->SetBitmap("splash.bmp", 255, 0, 255);
    else
        m_pSplash->SetBitmap(IDB_SPLASH, 255, 0, 255);
    m_pSplash->SetTextFont("Impact", 100, 0);
    m_pSplash->SetTextRect(win::RECT{20, 34, 240, 56});
    m_pSplash->SetTextColor(win::RGB(255, 255, 255));
    m_pSplash->SetTextFormat(37);  // DT_CENTER | DT_VCENTER | DT_SINGLELINE
    m_pSplash->Show();
    // Lets the splash paint before the skin load occupies this thread, while clicks and keys are
    // held back.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void CSettingApp::HideSplash()
{
    // Does nothing without a splash; after a failed skin load it is called twice, by LoadSkin and
    // by InitInstance.
    if (m_pSplash)
        m_pSplash->Hide();
    m_pSplash.reset();
}

void CSettingApp::CopySettings(CSettingStore& store)
{
    m_strSettingsPath = store.GetFilePath();
    m_nVideoSort = store.GetVideoSort();
    m_nChannelCount = store.GetChannelCount();
    m_nBoardType = store.GetBoardType();
    m_nSensorCount = store.GetSensorCount();
    m_nRelayCount = store.GetRelayCount(0);
    m_nOverlayMode = store.GetOverlayMode();
    m_bAllUsers = store.GetAllUsers();
    m_nOverlayUpdate = store.GetOverlayUpdate();
    m_nCmsUse = store.GetCmsUse();
    store.GetVersionType(m_szVersionType, sizeof(m_szVersionType));
}

win::BOOL CSettingApp::InitInstance(const char* commandLine)
{
    ParseCommandLine(commandLine);
    if (!CheckSingleInstance())
        return win::FALSE;
    // Only a manual start gives way to a window titled "DVR"; the other modes run beside it.
    if (m_nStartMode == START_MODE_MANUAL && IsWindowPresent("DVR"))
        return win::FALSE;
    // Sockets need no start-up of their own here.

    if (m_nStartMode == START_MODE_EMBEDDED) {
        // Beside a 32-camera recorder the program keeps to the second processor.
        CSettingStore store;
        store.SetFile(m_strSettingsFile.c_str(), 0);
        // Mask 2 is binary 10, which selects the second processor alone.
        if (store.GetChannelCount() == 32)
            SetAffinity(0, 2);
    }

    ShowSplash();
    if (!LoadSkin()) {
        HideSplash();
        return win::FALSE;
    }
    HideSplash();

    if (!IsAdministrator()) {
        SkinMessageBox(kTextNotAdministrator, win::MB_OK);
        return win::FALSE;
    }
    if (!Login())
        return win::FALSE;
    // Zero selects CSettingMenuDlg; any other value selects CSettingFrameDlg, which also uses it
    // as its start section.
    m_nFramedLayout = Vinchar_IsFramedLayout();
    RunMainWindow();
    return win::FALSE;
}

int CSettingApp::LoadSkin()
{
    const std::string path = ModuleDriveAndFolder() + "skin\\" + kAppName + ".ini";
    bool failed = false;
    // A load result below 1 counts as a failure only when the skin reports a standard layout; with
    // layout 0 the start goes on to Vinchar_InitSkin, whose result then decides.
    if (Vinchar_LoadSkin(path.c_str(), nullptr, VINCHAR_SET_MAIN) < 1 && Vinchar_IsStandardLayout() != 0)
        failed = true;
    else if (!Vinchar_InitSkin(nullptr, VINCHAR_SET_MAIN))
        failed = true;
    if (failed) {
        // The splash would cover the message.
        HideSplash();
        SkinMessageBox(kTextSkinFailed, win::MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}

int CSettingApp::Login()
{
    // The other modes pass without a dialog, and m_bLoginOk then stays 0, so it does not tell
    // whether the program was allowed to go on.
    if (m_nStartMode != START_MODE_MANUAL)
        return 1;
    // Only a refused login with tries left comes round again, with a fresh record and a new
    // dialog; every other outcome returns.
    for (;;) {
        const int item = Vinchar_GetItem(1301, VINCHAR_SET_MAIN);
        if (Vinchar_IsItemEnabled(item) < 1) {
            SkinMessageBox(kTextDisabled, win::MB_OK);
            return 0;
        }
        USERINFO record{};
        record.nRights[0] = 1;

        const QImage* skin = Vinchar_GetBitmap(VINCHAR_SET_PAGES);
        win::RECT window{};
        win::RECT main{};
        Vinchar_GetItemRect(1302, &window, VINCHAR_SET_PAGES);
        Vinchar_GetItemRect(1101, &main, VINCHAR_SET_MAIN);
        // Centred in an area the size of the main window; each half is cut
        // towards zero.
        const int dx = ((main.right - main.left) - (window.right - window.left)) / 2;
        const int dy = ((main.bottom - main.top) - (window.bottom - window.top)) / 2;
        window = win::RECT{window.left + dx, window.top + dy, window.right + dx, window.bottom + dy};
        win::RECT parts[5]{};
        for (int i = 0; i < 5; ++i)
            Vinchar_GetItemRect(1303 + i, &parts[i], VINCHAR_SET_PAGES);
        auto face = [](int id, int state) { return Vinchar_GetItemImageRect(id, state, VINCHAR_SET_PAGES); };

        CDorvastEx dorvast;
        const int result = dorvast.DoModal(skin, &window, &parts[0], &parts[1], &parts[2], &parts[3], &parts[4],
                                           face(1302, 1), face(1305, 1), face(1305, 0), face(1306, 1), face(1306, 0),
                                           face(1307, 1), face(1307, 0), &record);
        if (result == CDorvastEx::LOGIN_REFUSED) {
            SkinMessageBox(kTextLoginRefused, win::MB_OK);
            // The first and second refusals count to 1 and 2 and repeat the dialog; the third
            // makes it 3 and ends the login.
            if (++m_nLoginTries < kMaxLoginTries)
                continue;
            return m_bLoginOk;
        }
        if (result == CDorvastEx::LOGIN_FAILED) {
            SkinMessageBox(kTextLoginFailed, win::MB_OK);
            m_bLoginOk = 0;
        } else {
            // A dialog closed with any result other than acceptance ends the program without a
            // message.
            m_bLoginOk = result == CDorvastEx::LOGIN_ACCEPTED ? 1 : 0;
        }
        // The change log names the user who logged in: the accepted record's.
        if (m_bLoginOk)
            m_strUser = std::string(record.szName, strnlen(record.szName, sizeof(record.szName)));
        explicit_bzero(record.szPassword, sizeof(record.szPassword));
        return m_bLoginOk;
    }
}

// A standard layout opens one of the two main windows. Otherwise the skin names a single item,
// which is either an outside program to launch or one page to run alone.
void CSettingApp::RunMainWindow()
{
    if (Vinchar_IsStandardLayout() == 1) {
        std::unique_ptr<CSkinWindow> window;
        if (m_nFramedLayout)
            window = std::make_unique<CSettingFrameDlg>();
        else
            window = std::make_unique<CSettingMenuDlg>();
        m_pMainWnd = window.get();
        window->DoModal();
        // Cleared before the unique_ptr destroys the window, so m_pMainWnd never points at a
        // deleted one.
        m_pMainWnd = nullptr;
        return;
    }

    if (Vinchar_IsProgramItemEx(VINCHAR_SINGLE_ITEM, VINCHAR_SET_MAIN) == 1) {
        char command[win::MAX_PATH] = {};
        if (Vinchar_GetProgramCommandEx(VINCHAR_SINGLE_ITEM, command, VINCHAR_SET_MAIN))
            win::WinExec(command, win::SW_SHOW);
        return;
    }
    const int item = Vinchar_GetItem(VINCHAR_SINGLE_ITEM, VINCHAR_SET_MAIN);
    if (Vinchar_IsItemEnabled(item) < 1) {
        SkinMessageBox(kTextSkinFailed, win::MB_ICONEXCLAMATION);
        return;
    }
    // The single-page start knows the kinds 1..6 only.
    std::unique_ptr<CSettingPage> page(
        CreatePageOfKind(Vinchar_GetLayoutKind(VINCHAR_SINGLE_ITEM, VINCHAR_SET_MAIN), false));
    // A kind for which no page is created ends the program without a message.
    if (!page)
        return;
    page->SetSection(item);
    m_pMainWnd = page.get();
    page->DoModal();
    m_pMainWnd = nullptr;
}
