#pragma once

// The notification area ("tray"): Shell_NotifyIconA and what a window hears
// back from it.
//
// An icon belongs to a window of the window directory (Windows.h) and is
// named by that window and an id. What the mouse does on it reaches the
// window as its callback message through SendMessageA: wParam the icon's id,
// lParam WM_LBUTTONDBLCLK (the icon opened) or WM_RBUTTONUP (its menu asked
// for). When the desktop's tray host starts, or comes back after it went
// away, every window that has used the tray gets the registered message
// "TaskbarCreated" and adds its icons again: a new host knows none of them.
//
// Two backends stand behind the calls. On a desktop with a tray host the
// icons are QSystemTrayIcons. Without one (a bare X server, the offscreen
// platform) they go to CFakeTrayBackend, which keeps them as records: its
// host is absent, so NIM_ADD fails and the caller knows nobody will see the
// icon. The desktop is watched every two seconds; a tray host that appears
// takes over from the fake and the windows are told. Tests install a fake of
// their own, whose host they start and stop and whose icons they click.
//
// Every call belongs to the GUI thread.

#include "WinTypes.h"

#include <memory>
#include <string>
#include <vector>

namespace win {

inline constexpr DWORD NIM_ADD = 0;
inline constexpr DWORD NIM_MODIFY = 1;
inline constexpr DWORD NIM_DELETE = 2;

inline constexpr UINT NIF_MESSAGE = 0x01;
inline constexpr UINT NIF_ICON = 0x02;
inline constexpr UINT NIF_TIP = 0x04;

// The bytes a tip holds, its terminating zero included.
inline constexpr std::size_t TRAY_TIP_SIZE = 64;

// The first form of the record: cbSize names its size, 88 bytes in the 32-bit
// Windows layout callers fill in; here cbSize is accepted and not checked.
struct NOTIFYICONDATAA {
    DWORD cbSize = 88;
    HWND hWnd = 0;
    UINT uID = 0;
    UINT uFlags = 0;
    UINT uCallbackMessage = 0;
    HICON hIcon = 0;
    CHAR szTip[TRAY_TIP_SIZE] = {};
};

// NIM_ADD: a new icon (FALSE when the window already has one of that id, when
// hWnd is no window, or when no tray host is there to show it). NIM_MODIFY:
// the fields uFlags names change, the others stay. NIM_DELETE: the icon goes
// (FALSE when there was none). A tip is taken up to its first zero, at most
// 63 bytes, and cut there on a character boundary.
BOOL Shell_NotifyIconA(DWORD dwMessage, const NOTIFYICONDATAA* lpData);

// Copies text into a tip: at most TRAY_TIP_SIZE - 1 bytes and a zero, cut so
// no UTF-8 character is split; a null text empties the tip.
void CopyTrayTip(CHAR (&tip)[TRAY_TIP_SIZE], const char* text);

// An icon from a picture file or a Qt resource (":/..."); 0 when it cannot be
// read. DestroyIcon frees it; an icon the tray still shows stays drawn.
HICON LoadIconFileA(LPCSTR path);
BOOL DestroyIcon(HICON hIcon);

// One icon as a backend keeps it.
struct tagTRAYICON {
    HWND hWnd = 0;
    UINT uID = 0;
    UINT uCallbackMessage = 0;
    HICON hIcon = 0;
    std::string strTip;
};

class CTrayBackend {
public:
    virtual ~CTrayBackend() = default;
    virtual bool IsHostPresent() const = 0;
    // False when the icon exists already or no host shows it.
    virtual bool AddIcon(const tagTRAYICON& icon) = 0;
    // False when the icon does not exist.
    virtual bool ModifyIcon(const tagTRAYICON& icon) = 0;
    virtual bool DeleteIcon(HWND hWnd, UINT uID) = 0;
    virtual bool FindIcon(HWND hWnd, UINT uID, tagTRAYICON& icon) const = 0;
};

// Makes every later call use this backend and stops watching the desktop;
// null goes back to choosing by the desktop. Icons of the backend replaced
// are forgotten with it.
void SetTrayBackend(std::shared_ptr<CTrayBackend> backend);

// For backends: tells the icon's window what the mouse did.
void NotifyTrayMouse(const tagTRAYICON& icon, UINT mouseMessage);
// For backends and the desktop watch: a tray host has started; every window
// that has used the tray and still exists gets "TaskbarCreated".
void NotifyTrayHostStarted();

// A backend without a desktop: icons are records; tests click them and start
// and stop its host.
class CFakeTrayBackend : public CTrayBackend {
public:
    explicit CFakeTrayBackend(bool hostPresent) : m_bHost(hostPresent) {}

    bool IsHostPresent() const override { return m_bHost; }
    bool AddIcon(const tagTRAYICON& icon) override;
    bool ModifyIcon(const tagTRAYICON& icon) override;
    bool DeleteIcon(HWND hWnd, UINT uID) override;
    bool FindIcon(HWND hWnd, UINT uID, tagTRAYICON& icon) const override;

    // ---- The test's side ----
    const std::vector<tagTRAYICON>& Icons() const { return m_icons; }
    // The mouse on an icon; false when there is no such icon to click.
    bool DoubleClick(HWND hWnd, UINT uID);
    bool RightClick(HWND hWnd, UINT uID);
    // The host goes away and its icons with it.
    void StopHost();
    // The host starts, knowing no icon, and the windows are told.
    void StartHost();

private:
    bool Click(HWND hWnd, UINT uID, UINT mouseMessage);

    bool m_bHost;
    std::vector<tagTRAYICON> m_icons;
};

} // namespace win
