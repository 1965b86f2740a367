#pragma once

// The main window's icon in the notification area. Every call hands the
// whole icon (window, id, callback message, picture, tip) to the tray again,
// so a tray host that lost it takes it back as it was.

#include "Tray.h"

class CTrayIcon {
public:
    CTrayIcon() = default;
    ~CTrayIcon() { Remove(); }
    CTrayIcon(const CTrayIcon&) = delete;
    CTrayIcon& operator=(const CTrayIcon&) = delete;

    // FALSE when no tray shows the icon (no tray host, or the window is none).
    win::BOOL Add(win::HWND hWnd, int id, int message, win::HICON icon, const char* tip);
    win::BOOL SetIcon(win::HICON icon);
    win::BOOL SetTip(const char* tip);
    win::BOOL Remove();
    // Once the tray host has started again: the icon goes in anew with the
    // picture and tip it had.
    win::BOOL Restore();

    // Whether a tray shows the icon now (a tray host that went away took
    // it along).
    bool IsShown();
    const char* Tip() const { return m_szTip; }

private:
    win::BOOL Notify(win::DWORD message, const char* tip);

    win::HWND m_hWnd = 0;
    int m_nId = 0;
    int m_nMessage = 0;
    win::HICON m_hIcon = 0;
    char m_szTip[win::TRAY_TIP_SIZE] = {};
};
