#pragma once

// What the control tests share: a window that records every report of its
// controls (commands, notifications with a copy of their payload, scrolls),
// the default skin, and screenshots saved under the build folder.

#include "../settingsui/UiTestSupport.h"

#include "ControlDefs.h"
#include "Gdi.h"
#include "SkinWindow.h"
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>

#include <optional>
#include <string>
#include <vector>

struct tagCTRLREPORT {
    char chKind;  // 'C' command, 'N' notify, 'H' hscroll, 'V' vscroll
    int nId;
    int nCode;
    int nPos;                            // scrolls
    std::optional<win::RECT> rc;         // time-table notifications
    std::optional<tagNMLISTVIEW> list;   // list notifications
};

class CControlWindow : public CSkinWindow {
public:
    explicit CControlWindow(QColor background = QColor(0xDE, 0xE3, 0xE8), int templateId = IDD_SETTING_PAGE)
        : CSkinWindow(nullptr, templateId), m_background(background)
    {
        resize(400, 300);
    }
    win::BOOL OnCommand(int id, int code) override
    {
        reports.push_back({'C', id, code, 0, {}, {}});
        return CSkinWindow::OnCommand(id, code);
    }
    win::BOOL OnNotify(int id, int code, void* payload) override
    {
        tagCTRLREPORT r{'N', id, code, 0, {}, {}};
        if (payload && m_notifyKind == 'R')
            r.rc = *static_cast<win::RECT*>(payload);
        if (payload && m_notifyKind == 'L')
            r.list = *static_cast<tagNMLISTVIEW*>(payload);
        reports.push_back(r);
        return win::TRUE;
    }
    void OnHScroll(int id, int code, int pos) override { reports.push_back({'H', id, code, pos, {}, {}}); }
    void OnVScroll(int id, int code, int pos) override { reports.push_back({'V', id, code, pos, {}, {}}); }

    // How to read notification payloads: 'R' a RECT, 'L' a tagNMLISTVIEW.
    char m_notifyKind = 0;
    std::vector<tagCTRLREPORT> reports;
    QColor m_background;

    std::vector<tagCTRLREPORT> Of(char kind) const
    {
        std::vector<tagCTRLREPORT> out;
        for (const auto& r : reports)
            if (r.chKind == kind)
                out.push_back(r);
        return out;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_background);
    }
};

inline QString ShotPath(const QString& name)
{
    const QString dir = QStringLiteral(OSTREL_BIN_DIR "/../screenshots");
    QDir().mkpath(dir);
    return dir + u'/' + name;
}

// The widget as a person sees it, saved as screenshots/<name>.
inline QImage Shoot(QWidget& widget, const QString& name)
{
    QApplication::processEvents();
    const QImage shot = widget.grab().toImage();
    EXPECT_TRUE(shot.save(ShotPath(name))) << name.toStdString();
    return shot;
}

// Loads the default skin (set 1 and the control kinds) for a test.
struct CDefaultSkinTest : ::testing::Test {
    void SetUp() override
    {
        const std::string path = std::string(OSTREL_BIN_DIR) + "/skin/Harnix.ini";
        ASSERT_EQ(Vinchar_LoadSkin(path.c_str(), nullptr, 1), 1);
        ASSERT_EQ(Vinchar_InitSkin(nullptr, 1), 1);
    }
    void TearDown() override { Vinchar_UnloadSkin(); }
};

inline QRgb Rgb(win::COLORREF c)
{
    return qRgb(win::GetRValue(c), win::GetGValue(c), win::GetBValue(c)) & 0xFFFFFF;
}
inline QRgb PixelAt(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFF;
}
