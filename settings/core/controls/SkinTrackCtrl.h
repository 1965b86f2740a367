#pragma once

// What the skinned slider and the list scroll bar share: a bar along one axis
// with an arrow at each end, a track between them and a thumb on it, drawn
// from four pictures (the geometry is in TrackModel.h), and the way the mouse
// works it. An arrow press does nothing by itself: the release on an arrow
// steps (also when the press was elsewhere), and holding an arrow steps after
// 150 ms every 100 ms. A press on the thumb arms it and the next move drags
// it; the release puts it back where the control's value says. What a step,
// a track press and a drag mean is the control's own.

#include "WinTypes.h"
#include "WindowTimers.h"

#include <QImage>
#include <QWidget>

#include <memory>

class CSkinTrackCtrl : public QWidget {
    Q_OBJECT
public:
    ~CSkinTrackCtrl() override;

    int GetThumbOffset() const { return m_bHorizontal ? m_nThumbLeft : m_nThumbTop; }
    bool IsHorizontal() const { return m_bHorizontal; }
    bool IsDragging() const { return m_bDragging; }

    // Timer ids: 2 fires once after the arrow press, 1 repeats the steps.
    static constexpr win::UINT TIMER_REPEAT = 1;
    static constexpr win::UINT TIMER_DELAY = 2;
    static constexpr win::UINT DELAY_MS = 150;
    static constexpr win::UINT REPEAT_MS = 100;

protected:
    // How the bar is drawn. The horizontal slider draws its track and its
    // second arrow's picture one row down and its thumb over the outer frame.
    enum class ELook { ScrollBar, Slider };

    explicit CSkinTrackCtrl(QWidget* parent);

    // One arrow step towards the start (left or up) or towards the end.
    virtual void StepToStart() = 0;
    virtual void StepToEnd() = 0;
    // A left press on the track, `along` the axis.
    virtual void PressTrack(int along) = 0;
    // A repeat tick while the track is held (see HoldTrack).
    virtual void RepeatTrack() {}
    // Whether a drag moves the thumb at all.
    virtual bool CanMoveThumb() const { return true; }
    // The thumb has been put under the mouse by a drag.
    virtual void ThumbDragged() = 0;
    // The left button went up: the thumb goes where the control's value says.
    virtual void SnapThumb() = 0;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    // The window part of Create: parent, control id, place, WS_VISIBLE.
    void Place(QWidget* parent, int id, const win::RECT& rect, win::DWORD style);
    // From a track press: the track's steps repeat as an arrow's do, until
    // the release or StopRepeat.
    void HoldTrack();
    void StopRepeat();
    // Draws the bar over the client rectangle `c`, without the thumb when
    // `thumb` is false.
    void PaintBar(const win::RECT& c, ELook look, bool thumb);

    int Length() const;
    int Thickness() const;
    int& Thumb() { return m_bHorizontal ? m_nThumbLeft : m_nThumbTop; }

    bool m_bHorizontal = true;
    win::RECT m_rcClient{};
    QImage m_imgFirst, m_imgSecond, m_imgThumb, m_imgTrack;

private:
    void OnTimer(win::UINT id);
    void Hold(bool& held);

    bool m_bThumbArmed = false;
    bool m_bFirstHeld = false;   // left or up arrow
    bool m_bSecondHeld = false;  // right or down arrow
    bool m_bTrackHeld = false;
    bool m_bDragging = false;
    int m_nThumbTop = 25;
    int m_nThumbLeft = 25;
    std::unique_ptr<CWindowTimers> m_pTimers;
};
