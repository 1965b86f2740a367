#pragma once

// A static text in the skin item's colours and font over the window's skin
// background. Transparent (back mode 1) labels show the parent through; a text
// change repaints the parent under the label first, so the old text leaves no
// trace. Labels never notify, and a press on them reaches the window (which
// drags), as a plain static lets it through.

#include "ControlFont.h"
#include "WinTypes.h"

#include <QFont>
#include <QWidget>

#include <string>

class CSkinLabel : public QWidget {
    Q_OBJECT
public:
    explicit CSkinLabel(QWidget* parent = nullptr);
    ~CSkinLabel() override;

    // alignment 1 left, 2 centred, 3 right (single line, vertically centred);
    // any other value keeps format 0 (top-left, several lines). backMode 1 is
    // transparent, anything else opaque.
    win::BOOL Create(const char* text, const win::RECT* rect, QWidget* parent, win::UINT id, win::BOOL border,
                     short backMode, short alignment);

    void SetTextColor(win::COLORREF colour, win::BOOL redraw);
    // Also makes the label opaque.
    void SetBackColor(win::COLORREF colour, win::BOOL redraw);
    // Accepts only 1 (transparent) and 2 (opaque), then repaints.
    void SetBackMode(short mode);
    void SetText(const char* text, win::BOOL redraw);
    void GetText(std::string& out) const { out = m_strText; }
    const std::string& GetText() const { return m_strText; }
    void SetFont(const QFont* font, win::BOOL redraw) { m_font.Set(font, redraw); }
    void SetLogFont(const win::LOGFONTA* lf, win::BOOL redraw) { m_font.SetLog(lf, redraw); }

    win::COLORREF GetBackColor() const { return m_crBack; }
    win::COLORREF GetTextColor() const { return m_crText; }
    short GetBackMode() const { return m_nBackMode; }
    win::UINT GetFormat() const { return m_nFormat; }
    bool HasBorder() const { return m_bBorder; }

    static constexpr short BACK_TRANSPARENT = 1;
    static constexpr short BACK_OPAQUE = 2;
    static constexpr win::UINT FORMAT_LEFT = 0x24;
    static constexpr win::UINT FORMAT_CENTER = 0x25;
    static constexpr win::UINT FORMAT_RIGHT = 0x26;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void RepaintUnder();

    win::COLORREF m_crBack = 0xFFFFFF;
    win::COLORREF m_crText = 0x000000;
    short m_nBackMode = BACK_TRANSPARENT;
    win::UINT m_nFormat = 0;
    CControlFont m_font{this};
    std::string m_strText;
    bool m_bBorder = false;
};
