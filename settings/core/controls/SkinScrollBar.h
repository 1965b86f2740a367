#pragma once

// The skinned scroll bar a CSkinListCtrl places beside itself, in the
// list's parent, in place of the list's own bars. It draws itself from four
// pictures the list lends it, turns clicks and drags into scroll requests to
// the list, and reads the list's position back to place its thumb.
//
// An arrow press does not scroll by itself: the release on an arrow steps
// (also when the press was elsewhere), and holding steps after 150 ms every
// 100 ms. A press on the track pages (vertical) or steps a line
// (horizontal) towards the press, repeating until the thumb passes it. A
// dragged thumb follows the mouse and scrolls the list to the place it
// stands for; on release it snaps to the list's real position.

#include "WinTypes.h"
#include "WindowTimers.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

class CSkinListCtrl;

class CSkinScrollBar : public QWidget {
    Q_OBJECT
public:
    explicit CSkinScrollBar(QWidget* parent = nullptr);
    ~CSkinScrollBar() override;

    // Style bit 0 set makes a vertical bar. Control id 0xFFFF.
    win::BOOL Create(win::DWORD style, const win::RECT* rect, QWidget* parent, CSkinListCtrl* list,
                     const QImage& firstArrow, const QImage& secondArrow, const QImage& thumb, const QImage& track);

    // Reads the list's position and limit and places the thumb.
    void SyncWithList();
    // Scroll requests to the list, each followed by SyncWithList.
    void LineUp();
    void LineDown();
    void PageUp();
    void PageDown();
    void LineLeft();
    void LineRight();
    // Scrolls the list to the place the thumb stands for.
    void DragThumb();

    bool IsHorizontal() const { return m_bHorizontal; }
    int GetThumbOffset() const { return m_bHorizontal ? m_nThumbLeft : m_nThumbTop; }
    bool IsDragging() const { return m_bDragging; }

    static constexpr win::UINT TIMER_REPEAT = 1;
    static constexpr win::UINT TIMER_DELAY = 2;
    static constexpr win::UINT DELAY_MS = 150;
    static constexpr win::UINT REPEAT_MS = 100;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnTimer(win::UINT id);
    void LineToStart();
    void LineToEnd();
    void TrackToStart();
    void TrackToEnd();
    int Length() const;
    int Thickness() const;
    int& Thumb() { return m_bHorizontal ? m_nThumbLeft : m_nThumbTop; }

    bool m_bThumbArmed = false;
    bool m_bFirstHeld = false;   // up or left arrow
    bool m_bSecondHeld = false;  // down or right arrow
    bool m_bDragging = false;
    bool m_bTrackHeld = false;
    int m_nPress = 0;           // where the track was pressed, along the axis
    int m_nTrackDirection = 0;  // 1 towards the end, 2 towards the start
    int m_nThumbTop = 25;
    int m_nThumbLeft = 25;
    QPointer<CSkinListCtrl> m_pList;
    win::RECT m_rcClient{};
    QImage m_imgFirst, m_imgSecond, m_imgThumb, m_imgTrack;
    bool m_bHorizontal = true;
    std::unique_ptr<CWindowTimers> m_pTimers;
};
