#pragma once

// A background panel filled with a skin picture (repeated from its top-left
// corner) carrying a caption in black with a white edge one pixel below. It
// frames groups of controls on the pages; it never notifies, and presses on
// it stay with it (they do not drag the window).

#include "ControlFont.h"
#include "WinTypes.h"

#include <QFont>
#include <QImage>
#include <QWidget>

#include <string>

class CSkinPanel : public QWidget {
    Q_OBJECT
public:
    explicit CSkinPanel(QWidget* parent = nullptr);
    ~CSkinPanel() override;

    // WS_BORDER in the style draws a one-pixel frame around the client area.
    win::BOOL Create(const win::RECT* rect, QWidget* parent, win::UINT id, win::DWORD style);
    // Copies that part of the picture; a null part means no background.
    win::BOOL SetBackground(const QImage* skin, const win::RECT* part);
    // FALSE at the first negative coordinate (x is checked and stored first).
    win::BOOL SetCaption(int x, int y, const char* text);
    void SetFont(const QFont* font, win::BOOL redraw) { m_font.Set(font, redraw); }
    void SetLogFont(const win::LOGFONTA* lf, win::BOOL redraw) { m_font.SetLog(lf, redraw); }

    short GetBackgroundMode() const { return m_nBackgroundMode; }
    int GetCaptionX() const { return m_nCaptionX; }
    int GetCaptionY() const { return m_nCaptionY; }
    const std::string& GetCaption() const { return m_strCaption; }
    bool HasBorder() const { return m_bBorder; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool m_bOwnBackground = false;
    QImage m_imgBackground;
    short m_nBackgroundMode = 1;  // 1 none, 2 background set
    CControlFont m_font{this};
    int m_nCaptionY = 0;
    int m_nCaptionX = 0;
    std::string m_strCaption;
    bool m_bHasCaption = false;
    bool m_bBorder = false;
};
