#pragma once

// The skinned slider of the pages: an arrow at each end, a track and a thumb
// from the four pictures of control kind 4. The user drags the thumb, clicks
// the track (the thumb jumps there) or holds an arrow (one step on release;
// after 150 ms one step every 100 ms). Every change goes to the owner (the
// parent at creation) as OnHScroll (OnVScroll for the vertical form):
// SB_THUMBTRACK with the position while dragging and on a track click,
// SB_LINELEFT / SB_LINERIGHT (SB_LINEUP / SB_LINEDOWN) with 0 for each arrow
// step, also when the value could not move. A program's SetPos sends nothing.
//
// A slider with a span of 0 rests with no thumb and sends nothing; one
// exactly 75 pixels long has no track to drag along, so only its arrows work.

#include "ControlDefs.h"
#include "WinTypes.h"
#include "WindowTimers.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <memory>

class CSkinSlider : public QWidget {
    Q_OBJECT
public:
    explicit CSkinSlider(QWidget* parent = nullptr);
    ~CSkinSlider() override;

    // Style bit 0 set makes a vertical slider. Fails, creating nothing, when
    // the rectangle is shorter than 75 pixels along the axis; fails after
    // creating the window when a picture part is missing.
    win::BOOL Create(win::DWORD style, const win::RECT* rect, QWidget* parent, win::UINT id, const QImage* skin,
                     const win::RECT* firstArrow, const win::RECT* secondArrow, const win::RECT* thumb,
                     const win::RECT* track);
    // The span becomes |maximum - minimum|; the thumb moves with the next
    // position change.
    void SetRange(int minimum, int maximum, win::BOOL redraw);
    // Stores the position as given (not limited) and places the thumb.
    int SetPos(int position, win::BOOL redraw = win::TRUE);
    int GetPos() const { return m_nPos; }
    int GetRangeMin() const { return m_nMin; }
    int GetRangeMax() const { return m_nMax; }
    int GetSpan() const { return m_nSpan; }
    int GetThumbOffset() const { return m_bHorizontal ? m_nThumbLeft : m_nThumbTop; }
    bool IsHorizontal() const { return m_bHorizontal; }
    bool IsDragging() const { return m_bDragging; }

    // Timer ids: 2 fires once after the arrow press, 1 repeats the steps.
    static constexpr win::UINT TIMER_REPEAT = 1;
    static constexpr win::UINT TIMER_DELAY = 2;
    static constexpr win::UINT DELAY_MS = 150;
    static constexpr win::UINT REPEAT_MS = 100;

signals:
    void Scroll(int id, int code, int pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void OnTimer(win::UINT id);
    void StepToStart();  // StepLeft / StepUp
    void StepToEnd();    // StepRight / StepDown
    void PlaceThumb();
    void ThumbToPos();
    void SendScroll(int code, int pos);
    int Length() const;
    int Thickness() const;
    int& Thumb() { return m_bHorizontal ? m_nThumbLeft : m_nThumbTop; }
    bool IsInert() const { return m_nSpan == 0; }

    bool m_bDragging = false;
    QPointer<QWidget> m_pOwner;
    bool m_bFirstHeld = false;   // left or up arrow
    bool m_bSecondHeld = false;  // right or down arrow
    bool m_bThumbArmed = false;
    int m_nThumbTop = 25;
    int m_nThumbLeft = 25;
    win::RECT m_rcClient{};
    int m_nPos = 0;
    int m_nSpan = 100;
    int m_nMin = 0;
    int m_nMax = 100;
    bool m_bHorizontal = true;
    QImage m_imgFirst, m_imgSecond, m_imgThumb, m_imgTrack;
    std::unique_ptr<CWindowTimers> m_pTimers;
};
