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

#include "SkinTrackCtrl.h"
#include "WinTypes.h"

#include <QImage>
#include <QPointer>

class CSkinListCtrl;

class CSkinScrollBar : public CSkinTrackCtrl {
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

protected:
    void paintEvent(QPaintEvent* event) override;
    // The list may have resized the bar since it last looked.
    void mousePressEvent(QMouseEvent* event) override;

    // An arrow steps a line; the track pages (vertical) or steps a line.
    void StepToStart() override;
    void StepToEnd() override;
    void PressTrack(int along) override;
    void RepeatTrack() override;
    void ThumbDragged() override { DragThumb(); }
    void SnapThumb() override { SyncWithList(); }

private:
    // WM_VSCROLL or WM_HSCROLL to the list, then the thumb follows it.
    void SendToList(bool vertical, int code);
    void TrackToStart();
    void TrackToEnd();

    int m_nPress = 0;           // where the track was pressed, along the axis
    int m_nTrackDirection = 0;  // 1 towards the end, 2 towards the start
    QPointer<CSkinListCtrl> m_pList;
};
