#include "window/TrayIcon.h"

#include <cstring>

win::BOOL CTrayIcon::Notify(win::DWORD message, const char* tip)
{
    // The stored tip first, so a later call shows what this one asked for.
    win::CopyTrayTip(m_szTip, tip);
    win::NOTIFYICONDATAA data;
    data.hWnd = m_hWnd;
    data.uID = static_cast<win::UINT>(m_nId);
    data.uFlags = win::NIF_MESSAGE | win::NIF_ICON | win::NIF_TIP;
    data.uCallbackMessage = static_cast<win::UINT>(m_nMessage);
    data.hIcon = m_hIcon;
    std::memcpy(data.szTip, m_szTip, sizeof data.szTip);
    return win::Shell_NotifyIconA(message, &data);
}

win::BOOL CTrayIcon::Add(win::HWND hWnd, int id, int message, win::HICON icon, const char* tip)
{
    m_hWnd = hWnd;
    m_nId = id;
    m_nMessage = message;
    m_hIcon = icon;
    return Notify(win::NIM_ADD, tip);
}

win::BOOL CTrayIcon::SetIcon(win::HICON icon)
{
    m_hIcon = icon;
    char tip[win::TRAY_TIP_SIZE];
    std::memcpy(tip, m_szTip, sizeof tip);
    return Notify(win::NIM_MODIFY, tip);
}

win::BOOL CTrayIcon::SetTip(const char* tip) { return Notify(win::NIM_MODIFY, tip); }

win::BOOL CTrayIcon::Remove()
{
    if (!m_hWnd)
        return win::FALSE;
    return Notify(win::NIM_DELETE, nullptr);
}

win::BOOL CTrayIcon::Restore()
{
    if (!m_hWnd)
        return win::FALSE;
    char tip[win::TRAY_TIP_SIZE];
    std::memcpy(tip, m_szTip, sizeof tip);
    Remove();
    return Notify(win::NIM_ADD, tip);
}

bool CTrayIcon::IsShown()
{
    if (!m_hWnd)
        return false;
    // Sending the icon as it is changes nothing and fails only when the
    // tray does not hold it.
    char tip[win::TRAY_TIP_SIZE];
    std::memcpy(tip, m_szTip, sizeof tip);
    return Notify(win::NIM_MODIFY, tip) != win::FALSE;
}
