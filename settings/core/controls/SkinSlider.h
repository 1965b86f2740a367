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
#include "SkinTrackCtrl.h"
#include "WinTypes.h"

#include <QImage>
#include <QPointer>

class CSkinSlider : public CSkinTrackCtrl {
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

signals:
    void Scroll(int id, int code, int pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

    void StepToStart() override;  // StepLeft / StepUp
    void StepToEnd() override;    // StepRight / StepDown
    // The thumb jumps to the press at once, without repeat.
    void PressTrack(int along) override;
    // Not without a track to move along. Without a span the thumb is not
    // drawn, but presses and drags still report position 0.
    bool CanMoveThumb() const override;
    void ThumbDragged() override;
    // After a drag the thumb snaps to its value.
    void SnapThumb() override { PlaceThumb(); }

private:
    void PlaceThumb();
    void ThumbToPos();
    void SendScroll(int code, int pos);

    QPointer<QWidget> m_pOwner;
    int m_nPos = 0;
    int m_nSpan = 100;
    int m_nMin = 0;
    int m_nMax = 100;
};
