/*
 * Turns Shell_NotifyIconA requests into calls on a tray backend and carries mouse clicks and host
 * starts back to the windows as messages. Backend() picks who serves a request: an installed
 * backend first, otherwise one chosen by whether the desktop has a tray. Adding or changing an
 * icon also records its window as a client, and NotifyTrayHostStarted works through that list.
 * Icon pictures live apart in a mutex-guarded table, where a handle is the key to a QImage.
 */
#include "Tray.h"

#include "CrashHandler.h"
#include "QtTrayBackend.h"
#include "Windows.h"

#include <QApplication>
#include <QImage>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace win {

namespace {

// How often a desktop without a tray host is looked at again.
constexpr int kHostWatchMs = 2000;

struct tagICONTABLE {
    std::mutex mutex;
    std::map<HICON, QImage> images;
    // Handles count up from here: 0 stays free to mean no icon, and DestroyIcon does not put a
    // number back for reuse.
    HICON hNext = 0x100;
};

tagICONTABLE& Icons()
{
    static tagICONTABLE* table = new tagICONTABLE;
    return *table;
}

struct tagTRAYSTATE {
    std::shared_ptr<CTrayBackend> pInstalled;  // a test's
    std::shared_ptr<CTrayBackend> pChosen;     // chosen by the desktop
    bool bChosenIsQt = false;
    bool bHostSeen = false;
    QPointer<QTimer> pWatch;
    std::vector<HWND> clients;  // windows that have used the tray
};

tagTRAYSTATE& State()
{
    static tagTRAYSTATE* state = new tagTRAYSTATE;
    return *state;
}

void WatchHost();

CTrayBackend* Backend()
{
    tagTRAYSTATE& s = State();
    if (s.pInstalled)
        return s.pInstalled.get();
    if (!s.pChosen) {
        s.bHostSeen = QSystemTrayIcon::isSystemTrayAvailable();
        s.bChosenIsQt = s.bHostSeen;
        if (s.bChosenIsQt)
            s.pChosen = std::make_shared<CQtTrayBackend>();
        else
            s.pChosen = std::make_shared<CFakeTrayBackend>(false);
    }
    // The application owns the timer and the QPointer turns null when it is deleted, so a later
    // QApplication gets a fresh timer.
    if (!s.pWatch && QApplication::instance()) {
        s.pWatch = new QTimer(QApplication::instance());
        QObject::connect(s.pWatch, &QTimer::timeout, s.pWatch, [] { WatchHost(); });
        s.pWatch->start(kHostWatchMs);
    }
    return s.pChosen.get();
}

// A tray host that appears (the panel started late, or again after a crash)
// takes over from the fake, and every window adds its icons again.
void WatchHost()
{
    tagTRAYSTATE& s = State();
    if (s.pInstalled)
        return;
    const bool present = QSystemTrayIcon::isSystemTrayAvailable();
    // What counts is the change from absent to present: polls of no, no, yes, yes notify once, at
    // the third.
    const bool started = present && !s.bHostSeen;
    s.bHostSeen = present;
    if (!started)
        return;
    // The Qt backend is in place before the windows are told, since their NIM_ADD calls arrive
    // while NotifyTrayHostStarted is still sending.
    if (!s.bChosenIsQt) {
        s.pChosen = std::make_shared<CQtTrayBackend>();
        s.bChosenIsQt = true;
    }
    NotifyTrayHostStarted();
}

void RememberClient(HWND hWnd)
{
    std::vector<HWND>& clients = State().clients;
    if (std::find(clients.begin(), clients.end(), hWnd) == clients.end())
        clients.push_back(hWnd);
}

} // namespace

void CopyTrayTip(CHAR (&tip)[TRAY_TIP_SIZE], const char* text)
{
    std::size_t n = text ? strnlen(text, TRAY_TIP_SIZE) : 0;
    if (n == TRAY_TIP_SIZE) {
        // Cut before the character that would not fit whole.
        n = TRAY_TIP_SIZE - 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. With 62 ASCII bytes and then a
        // two-byte character, text[63] is such a byte, so n drops to 62, where the lead byte ends
        // the loop and the whole character is left out.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    if (n > 0)
        std::memcpy(tip, text, n);
    std::memset(tip + n, 0, TRAY_TIP_SIZE - n);
}

BOOL Shell_NotifyIconA(DWORD dwMessage, const NOTIFYICONDATAA* lpData)
{
    if (!lpData || !QApplication::instance())
        return FALSE;
    CTrayBackend* backend = Backend();
    tagTRAYICON icon;
    icon.hWnd = lpData->hWnd;
    icon.uID = lpData->uID;
    // Deletion comes before the IsWindow test, so the icon of a window already destroyed can still
    // be removed.
    if (dwMessage == NIM_DELETE)
        return backend->DeleteIcon(icon.hWnd, icon.uID) ? TRUE : FALSE;
    if (dwMessage != NIM_ADD && dwMessage != NIM_MODIFY)
        return FALSE;
    if (!IsWindow(icon.hWnd))
        return FALSE;
    // The window is remembered before the outcome is known: when NIM_ADD fails for want of a host,
    // it still hears of a later start and can try again.
    RememberClient(icon.hWnd);
    // A hit overwrites icon with the held record, which is what preserves the fields uFlags does
    // not name. NIM_ADD needs a miss and NIM_MODIFY a hit; the comparison below turns away both
    // mismatches.
    const bool exists = backend->FindIcon(icon.hWnd, icon.uID, icon);
    if (exists != (dwMessage == NIM_MODIFY))
        return FALSE;
    if (lpData->uFlags & NIF_MESSAGE)
        icon.uCallbackMessage = lpData->uCallbackMessage;
    if (lpData->uFlags & NIF_ICON)
        icon.hIcon = lpData->hIcon;
    if (lpData->uFlags & NIF_TIP) {
        CHAR tip[TRAY_TIP_SIZE];
        CopyTrayTip(tip, lpData->szTip);
        icon.strTip = tip;
    }
    const bool ok = dwMessage == NIM_ADD ? backend->AddIcon(icon) : backend->ModifyIcon(icon);
    return ok ? TRUE : FALSE;
}

HICON LoadIconFileA(LPCSTR path)
{
    if (!path || !*path)
        return 0;
    QImage image(QString::fromUtf8(path));
    if (image.isNull())
        return 0;
    tagICONTABLE& table = Icons();
    std::lock_guard guard(table.mutex);
    const HICON handle = table.hNext++;
    table.images[handle] = std::move(image);
    return handle;
}

BOOL DestroyIcon(HICON hIcon)
{
    tagICONTABLE& table = Icons();
    std::lock_guard guard(table.mutex);
    return table.images.erase(hIcon) ? TRUE : FALSE;
}

QImage TrayIconImage(HICON hIcon)
{
    tagICONTABLE& table = Icons();
    std::lock_guard guard(table.mutex);
    auto it = table.images.find(hIcon);
    // The copy shares its pixels with the table's image and keeps them alive, so it stays valid
    // after DestroyIcon.
    return it == table.images.end() ? QImage() : it->second;
}

void SetTrayBackend(std::shared_ptr<CTrayBackend> backend)
{
    State().pInstalled = std::move(backend);
}

void NotifyTrayMouse(const tagTRAYICON& icon, UINT mouseMessage)
{
    if (icon.uCallbackMessage)
        SendMessageA(icon.hWnd, icon.uCallbackMessage, icon.uID, static_cast<LPARAM>(mouseMessage));
}

void NotifyTrayHostStarted()
{
    static const UINT taskbarCreated = RegisterWindowMessageA("TaskbarCreated");
    // A copy: a window may add icons (and so clients) while it is told.
    const std::vector<HWND> clients = State().clients;
    std::vector<HWND> gone;
    for (HWND hWnd : clients) {
        if (IsWindow(hWnd))
            SendMessageA(hWnd, taskbarCreated, 0, 0);
        else
            gone.push_back(hWnd);
    }
    // Erases from the live list, not from the copy, so clients added during the sends are kept.
    std::vector<HWND>& now = State().clients;
    for (HWND hWnd : gone)
        now.erase(std::remove(now.begin(), now.end(), hWnd), now.end());
}

// ---- The fake ----------------------------------------------------------------

bool CFakeTrayBackend::AddIcon(const tagTRAYICON& icon)
{
    tagTRAYICON existing;
    if (!m_bHost || FindIcon(icon.hWnd, icon.uID, existing))
        return false;
    m_icons.push_back(icon);
    return true;
}

bool CFakeTrayBackend::ModifyIcon(const tagTRAYICON& icon)
{
    for (tagTRAYICON& held : m_icons)
        if (held.hWnd == icon.hWnd && held.uID == icon.uID) {
            held = icon;
            return true;
        }
    return false;
}

bool CFakeTrayBackend::DeleteIcon(HWND hWnd, UINT uID)
{
    auto it = std::find_if(m_icons.begin(), m_icons.end(),
                           [&](const tagTRAYICON& held) { return held.hWnd == hWnd && held.uID == uID; });
    if (it == m_icons.end())
        return false;
    m_icons.erase(it);
    return true;
}

bool CFakeTrayBackend::FindIcon(HWND hWnd, UINT uID, tagTRAYICON& icon) const
{
    for (const tagTRAYICON& held : m_icons)
        if (held.hWnd == hWnd && held.uID == uID) {
            icon = held;
            return true;
        }
    return false;
}

bool CFakeTrayBackend::Click(HWND hWnd, UINT uID, UINT mouseMessage)
{
    tagTRAYICON icon;
    if (!m_bHost || !FindIcon(hWnd, uID, icon))
        return false;
    // icon is a copy, so the window may change or delete the held one while it handles the
    // message.
    NotifyTrayMouse(icon, mouseMessage);
    return true;
}

bool CFakeTrayBackend::DoubleClick(HWND hWnd, UINT uID) { return Click(hWnd, uID, WM_LBUTTONDBLCLK); }
bool CFakeTrayBackend::RightClick(HWND hWnd, UINT uID) { return Click(hWnd, uID, WM_RBUTTONUP); }

void CFakeTrayBackend::StopHost()
{
    m_bHost = false;
    m_icons.clear();
}

void CFakeTrayBackend::StartHost()
{
    // Both are reset before the notification because windows add their icons from inside it:
    // AddIcon would refuse them while m_bHost is false, and a later clear would drop them.
    m_bHost = true;
    m_icons.clear();
    NotifyTrayHostStarted();
}

} // namespace win
