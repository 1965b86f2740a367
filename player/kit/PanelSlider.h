#pragma once

// The panel's horizontal slider, drawn from a channel bitmap and a thumb
// bitmap (the thumb with its key colour left out). It behaves as the
// system's trackbar for the mouse: dragging the thumb follows the pointer,
// a press on the channel beside the thumb moves it by a page towards the
// press, the wheel moves it by lines; each move is reported to the owner
// (WM_HSCROLL) with the new position. The keyboard does not move it.
//
// Until its bitmaps are set (the skin flag), the slider draws nothing and
// ignores presses and the wheel.

#include "PanelMaskedBitmap.h"
#include "PanelOwner.h"

#include <QWidget>

class CPanelSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int DEFAULT_PAGE = 20;
    static constexpr int DEFAULT_LINE = 1;

    explicit CPanelSlider(QWidget* parent = nullptr);

    void SetOwner(IPanelOwner* owner) { m_pOwner = owner; }
    // Skin pieces for the channel and the thumb.
    void SetPieces(const QImage& channel, const QImage& thumb, bool bSkin);
    // Built-in bitmaps by number; true when both loaded.
    bool SetBitmaps(int channelNumber, int thumbNumber, bool bSkin);
    bool IsSkinned() const { return m_bSkin; }

    // Sets the range and moves the thumb to its start.
    void SetRangeAndReset(int min, int max, bool bRedraw);
    // Sets the position (kept within the range) and repaints; nothing is
    // reported, as a program moving a trackbar reports nothing.
    void SetThumbPos(int position);
    int GetPos() const { return m_nPos; }
    int GetRangeMin() const { return m_nMin; }
    int GetRangeMax() const { return m_nMax; }
    bool IsDragging() const { return m_bDragging; }

    // Where the thumb's left edge is drawn:
    // position x (width - 15) / (max - min + 7) + 5, a whole-number quotient.
    static int ThumbX(int position, int min, int max, int clientWidth);
    // The first position whose thumb is drawn at x or beyond (the inverse of
    // ThumbX).
    static int PositionAt(int x, int min, int max, int clientWidth);

    const CPanelMaskedBitmap& GetChannel() const { return m_channel; }
    const CPanelMaskedBitmap& GetThumb() const { return m_thumb; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool HasBitmaps() const { return m_channel.IsSet() && m_thumb.IsSet(); }
    int ThumbWidth() const { return m_thumb.IsSet() ? m_thumb.Width() : 0; }
    // Moves to a position as the user asked and tells the owner.
    void MoveBy(int code, int position);
    void Report(int code);

    IPanelOwner* m_pOwner = nullptr;
    CPanelMaskedBitmap m_channel;
    CPanelMaskedBitmap m_thumb;
    bool m_bSkin = false;
    bool m_bDragging = false;   // the left button is held on the slider
    bool m_bThumbDrag = false;  // ... and it took the thumb
    int m_nGrab = 0;            // where in the thumb it was taken
    int m_nPageDirection = 0;
    int m_nMin = 0;
    int m_nMax = 100;
    int m_nPos = 0;
    int m_nWheel = 0;           // wheel turns not yet a whole notch
};
