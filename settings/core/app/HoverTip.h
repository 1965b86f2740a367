#pragma once

// A small tip inside a window: after the pointer has rested strictly inside
// one of the tip's rectangles for the delay, the rectangle's text appears at
// the pointer, sized to the text; the next movement hides it again. The
// window forwards its pointer movements with TrackMouse.

#include "WinTypes.h"

#include <QWidget>

#include <string>
#include <vector>

struct CHoverTipItem {
    win::RECT m_rect{0, 0, 1, 1};  // parent client coordinates
    std::string m_strText;         // lines separated by carriage returns
};

inline constexpr int TIMER_HOVERTIP = 10001;

class CHoverTip : public QWidget {
    Q_OBJECT
public:
    CHoverTip();
    ~CHoverTip() override;

    // Makes the hidden tip a child of the parent window.
    win::BOOL Create(QWidget* parent);
    void AddItem(const CHoverTipItem& item);
    void SetDelay(win::WORD milliseconds) { m_wDelay = milliseconds; }
    void SetBkColor(win::COLORREF colour) { m_crBack = colour; }
    void SetFontHeight(int height) { m_nFontHeight = height; }
    // Every pointer movement of the parent, in its client coordinates.
    void TrackMouse(int x, int y);

    bool IsShown() const { return m_bShown != 0; }
    bool IsDelayRunning() const { return m_nTimer != 0; }
    int GetCurrentItem() const { return m_nCurrentItem; }
    win::WORD GetDelay() const { return m_wDelay; }
    win::COLORREF GetBkColor() const { return m_crBack; }
    int GetFontHeight() const { return m_nFontHeight; }
    const std::vector<CHoverTipItem>& GetItems() const { return m_arItems; }
    // The tip's font and the text it shows now (" " while hidden).
    QFont TipFont() const;
    std::string CurrentText() const;

protected:
    void timerEvent(QTimerEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SizeToText();

    std::vector<CHoverTipItem> m_arItems;
    win::WORD m_wDelay = 1000;
    win::SHORT m_nCurrentItem = -1;
    int m_nX = 0;
    int m_nY = 0;
    win::BOOL m_bShown = win::FALSE;
    win::COLORREF m_crBack = 0xFFFFFF;
    int m_nFontHeight = 20;
    bool m_bCreated = false;
    int m_nTimer = 0;  // the running TIMER_HOVERTIP, 0 when none
};
