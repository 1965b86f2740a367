#pragma once

// The tray on a desktop that has a tray host: one QSystemTrayIcon per icon.

#include "Tray.h"

#include <QImage>
#include <QPointer>

#include <map>
#include <utility>

class QSystemTrayIcon;

namespace win {

// The picture of an icon handle (a null image for 0 or a freed handle).
QImage TrayIconImage(HICON hIcon);

class CQtTrayBackend : public CTrayBackend {
public:
    ~CQtTrayBackend() override;

    bool IsHostPresent() const override;
    bool AddIcon(const tagTRAYICON& icon) override;
    bool ModifyIcon(const tagTRAYICON& icon) override;
    bool DeleteIcon(HWND hWnd, UINT uID) override;
    bool FindIcon(HWND hWnd, UINT uID, tagTRAYICON& icon) const override;

private:
    struct tagENTRY {
        tagTRAYICON icon;
        QPointer<QSystemTrayIcon> pTray;
    };
    static void Show(tagENTRY& entry);

    std::map<std::pair<HWND, UINT>, tagENTRY> m_icons;
};

} // namespace win
