/*
 * Shows notification-area icons through QSystemTrayIcon, keyed by window handle and icon ID.
 * Adding, modifying and deleting share one map that holds the latest icon data beside its Qt
 * object. A click arrives as a Qt activation, looks that data up again and leaves through
 * NotifyTrayMouse as a Windows mouse message.
 */
#include "QtTrayBackend.h"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace win {

CQtTrayBackend::~CQtTrayBackend()
{
    // The icons are the application's children: gone already when the
    // application ended first.
    for (auto& [key, entry] : m_icons)
        delete entry.pTray.data();
}

bool CQtTrayBackend::IsHostPresent() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void CQtTrayBackend::Show(tagENTRY& entry)
{
    const QImage image = TrayIconImage(entry.icon.hIcon);
    entry.pTray->setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
    entry.pTray->setToolTip(QString::fromUtf8(entry.icon.strTip));
}

bool CQtTrayBackend::AddIcon(const tagTRAYICON& icon)
{
    const auto key = std::make_pair(icon.hWnd, icon.uID);
    // These checks must precede the map access below, which inserts an entry for a missing key. A
    // second add with the same window and ID fails and leaves the first icon untouched.
    if (m_icons.count(key) || !IsHostPresent() || !QApplication::instance())
        return false;
    tagENTRY& entry = m_icons[key];
    entry.icon = icon;
    entry.pTray = new QSystemTrayIcon(QApplication::instance());
    Show(entry);
    const HWND hWnd = icon.hWnd;
    const UINT uID = icon.uID;
    // Capturing the key instead of the entry makes a click after ModifyIcon report the new data,
    // and one after DeleteIcon find nothing.
    QObject::connect(entry.pTray, &QSystemTrayIcon::activated, entry.pTray,
                     [this, hWnd, uID](QSystemTrayIcon::ActivationReason reason) {
                         tagTRAYICON current;
                         if (!FindIcon(hWnd, uID, current))
                             return;
                         // Hosts that speak the status-notifier protocol send
                         // only an activation, never a double click: both open.
                         if (reason == QSystemTrayIcon::DoubleClick || reason == QSystemTrayIcon::Trigger)
                             NotifyTrayMouse(current, WM_LBUTTONDBLCLK);
                         else if (reason == QSystemTrayIcon::Context)
                             NotifyTrayMouse(current, WM_RBUTTONUP);
                     });
    entry.pTray->show();
    return true;
}

bool CQtTrayBackend::ModifyIcon(const tagTRAYICON& icon)
{
    auto it = m_icons.find(std::make_pair(icon.hWnd, icon.uID));
    if (it == m_icons.end() || !it->second.pTray)
        return false;
    it->second.icon = icon;
    Show(it->second);
    return true;
}

bool CQtTrayBackend::DeleteIcon(HWND hWnd, UINT uID)
{
    auto it = m_icons.find(std::make_pair(hWnd, uID));
    if (it == m_icons.end())
        return false;
    if (it->second.pTray) {
        it->second.pTray->hide();
        // Deleting at once would destroy the signal's sender if this call came from within its own
        // activated handler.
        it->second.pTray->deleteLater();
    }
    m_icons.erase(it);
    return true;
}

// Copies the data out, so the caller's record outlives the entry; an unknown key leaves icon
// unchanged.
bool CQtTrayBackend::FindIcon(HWND hWnd, UINT uID, tagTRAYICON& icon) const
{
    auto it = m_icons.find(std::make_pair(hWnd, uID));
    if (it == m_icons.end())
        return false;
    icon = it->second.icon;
    return true;
}

} // namespace win
