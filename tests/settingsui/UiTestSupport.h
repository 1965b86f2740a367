#pragma once

// A window that records what its controls report, and a small picture with
// plainly coloured faces to cut them from.

#include "SkinDefs.h"
#include "SkinWindow.h"

#include <QImage>
#include <QPainter>
#include <QTest>

#include <vector>

struct tagREPORT {
    char chKind;  // 'C' OnCommand, 'N' OnNotify
    int nId;
    int nCode;
    int nAction;  // NM_SKINACTION only
    bool operator==(const tagREPORT& o) const
    {
        return chKind == o.chKind && nId == o.nId && nCode == o.nCode && nAction == o.nAction;
    }
};

class CRecordingWindow : public CSkinWindow {
public:
    explicit CRecordingWindow(QColor background = QColor(0x20, 0x30, 0x40)) : m_background(background)
    {
        resize(400, 300);
    }
    win::BOOL OnCommand(int id, int code) override
    {
        reports.push_back({'C', id, code, 0});
        return CSkinWindow::OnCommand(id, code);
    }
    win::BOOL OnNotify(int id, int code, void* payload) override
    {
        const int action = code == NM_SKINACTION && payload ? static_cast<tagBUTTONACTION*>(payload)->nAction : 0;
        reports.push_back({'N', id, code, action});
        return win::TRUE;
    }
    std::vector<int> Actions(int id) const
    {
        std::vector<int> out;
        for (const auto& r : reports)
            if (r.chKind == 'N' && r.nId == id)
                out.push_back(r.nAction);
        return out;
    }
    int Clicks(int id) const
    {
        int n = 0;
        for (const auto& r : reports)
            n += r.chKind == 'C' && r.nId == id && r.nCode == BN_CLICKED;
        return n;
    }
    std::vector<tagREPORT> reports;
    QColor m_background;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_background);
    }
};

// Faces 20x10: normal red, pressed green, disabled blue, hover yellow, focus
// cyan; a mask whose left half is face and right half transparent; check
// pictures 10x10: checked black, unchecked white-grey, disabled variants.
namespace testskin {
inline const win::RECT kNormal{0, 0, 20, 10};
inline const win::RECT kPressed{20, 0, 40, 10};
inline const win::RECT kDisabled{40, 0, 60, 10};
inline const win::RECT kHover{60, 0, 80, 10};
inline const win::RECT kFocus{80, 0, 100, 10};
inline const win::RECT kMask{100, 0, 120, 10};
inline const win::RECT kChecked{0, 20, 10, 30};
inline const win::RECT kUnchecked{10, 20, 20, 30};
inline const win::RECT kCheckedDisabled{20, 20, 30, 30};
inline const win::RECT kUncheckedDisabled{30, 20, 40, 30};
inline const QRgb kRed = qRgb(255, 0, 0), kGreen = qRgb(0, 255, 0), kBlue = qRgb(0, 0, 255),
                  kYellow = qRgb(255, 255, 0), kCyan = qRgb(0, 255, 255), kBlack = qRgb(0, 0, 0),
                  kLight = qRgb(200, 200, 200), kGrey = qRgb(100, 100, 100), kDark = qRgb(60, 60, 60);

inline QImage Picture()
{
    QImage image(128, 32, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, 20, 10), QColor(kRed));
    p.fillRect(QRect(20, 0, 20, 10), QColor(kGreen));
    p.fillRect(QRect(40, 0, 20, 10), QColor(kBlue));
    p.fillRect(QRect(60, 0, 20, 10), QColor(kYellow));
    p.fillRect(QRect(80, 0, 20, 10), QColor(kCyan));
    p.fillRect(QRect(100, 0, 10, 10), Qt::black);  // mask: left half face
    p.fillRect(QRect(0, 20, 10, 10), QColor(kBlack));
    p.fillRect(QRect(10, 20, 10, 10), QColor(kLight));
    p.fillRect(QRect(20, 20, 10, 10), QColor(kGrey));
    p.fillRect(QRect(30, 20, 10, 10), QColor(kDark));
    return image;
}
} // namespace testskin

inline void ShowAndWait(QWidget& window)
{
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
}

// The colour the window shows at a point of its client area.
inline QRgb ShownAt(QWidget& window, QPoint at)
{
    return window.grab().toImage().pixel(at) & 0xFFFFFF;
}

// Pointer input through the window system, as a person gives it: the event
// goes to the child under the pointer, with Qt's implicit grab while a
// button is held, and enter and leave events as the pointer crosses widgets.
inline void Press(QWidget& window, QPoint at) { QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, at); }
inline void Release(QWidget& window, QPoint at) { QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, at); }
inline void Move(QWidget& window, QPoint at) { QTest::mouseMove(window.windowHandle(), at); }
inline void Click(QWidget& window, QPoint at) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at); }
inline void DoubleClick(QWidget& window, QPoint at)
{
    QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, at);
}

// Presses at `at`, moves the pointer by `by` on the screen and releases: the
// local positions follow a window that moves under the pointer.
inline void DragBy(QWidget& window, QPoint at, QPoint by)
{
    const QPoint global = window.mapToGlobal(at) + by;
    Press(window, at);
    Move(window, window.mapFromGlobal(global));
    Release(window, window.mapFromGlobal(global));
}

// Runs a modal window; `step` runs inside its loop. A window that does not
// close within five seconds is ended with -1 so that a fault cannot hang.
#include <QTimer>
template <class TWindow, class TStep>
int RunModal(TWindow& window, TStep step)
{
    QTimer::singleShot(0, &window, [&window, step] {
        (void)QTest::qWaitForWindowExposed(&window);
        step();
    });
    QTimer::singleShot(5000, &window, [&window] {
        if (window.isVisible())
            window.EndDialog(-1);
    });
    return window.DoModal();
}
