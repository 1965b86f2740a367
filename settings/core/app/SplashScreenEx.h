#pragma once

// The splash window shown while the settings program loads: a picture whose
// key colour is cut away, with one line of text over it. It stands in for the
// splash kit the program was built with and keeps that kit's calls.

#include "WinTypes.h"

#include <QFont>
#include <QImage>
#include <QWidget>

#include <string>

// Style flags of Create. Fading and the drop shadow need a compositing
// window manager and are left to it; placement and hiding are ours.
inline constexpr win::DWORD CSS_FADEIN = 0x0001;
inline constexpr win::DWORD CSS_FADEOUT = 0x0002;
inline constexpr win::DWORD CSS_SHADOW = 0x0004;
inline constexpr win::DWORD CSS_CENTERSCREEN = 0x0008;
inline constexpr win::DWORD CSS_CENTERAPP = 0x0010;
inline constexpr win::DWORD CSS_HIDEONCLICK = 0x0020;

// The program's own splash picture.
inline constexpr win::UINT IDB_SPLASH = 135;

class CSplashScreenEx : public QWidget {
    Q_OBJECT
public:
    CSplashScreenEx();
    ~CSplashScreenEx() override;

    // timeout 0 keeps the window until Hide; otherwise it hides itself after
    // that many milliseconds.
    win::BOOL Create(QWidget* parent, const char* text, win::DWORD timeout, win::DWORD style);
    // A picture file (any format Qt reads, BMP included), or a picture of the
    // program's own; pixels of the key colour become transparent.
    win::BOOL SetBitmap(const char* fileName, win::BYTE red, win::BYTE green, win::BYTE blue);
    win::BOOL SetBitmap(win::UINT resourceId, win::BYTE red, win::BYTE green, win::BYTE blue);
    // Size in tenths of a point; style 0 plain, 1 bold, 2 italic, 4 underline.
    void SetTextFont(const char* face, int pointTenths, int style);
    void SetTextRect(const win::RECT& rect) { m_rcText = rect; }
    void SetTextColor(win::COLORREF colour) { m_crText = colour; }
    void SetTextFormat(win::UINT format) { m_nFormat = format; }
    void SetText(const char* text);
    void Show();
    void Hide();

    const std::string& GetText() const { return m_strText; }
    win::RECT GetTextRect() const { return m_rcText; }
    win::COLORREF GetTextColor() const { return m_crText; }
    win::UINT GetTextFormat() const { return m_nFormat; }
    const QFont& GetTextFont() const { return m_font; }
    const QImage& GetPicture() const { return m_imgPicture; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    win::BOOL UsePicture(const QImage& picture, win::BYTE red, win::BYTE green, win::BYTE blue);

    std::string m_strText;
    win::DWORD m_dwTimeout = 0;
    win::DWORD m_dwStyle = 0;
    QImage m_imgPicture;
    QFont m_font;
    win::RECT m_rcText{0, 0, 0, 0};
    win::COLORREF m_crText = 0;
    win::UINT m_nFormat = 0;
};
