#pragma once

// A device context over a QPainter, for the controls that paint the way GDI
// does: a selected font (with its escapement), a text colour, a background
// mode and colour, a text alignment for TextOut, a viewport origin, and the
// GDI primitives the controls use. RECTs keep their exclusive edges.
//
// The painter's own state is the device's: the context only remembers what
// GDI keeps and Qt does not (text colour, alignment, escapement, origin).

#include "WinTypes.h"

#include <QFont>
#include <QImage>
#include <QString>

class QPainter;

// SetBkMode.
inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;
// SetTextAlign.
inline constexpr win::UINT TA_LEFT = 0;
inline constexpr win::UINT TA_RIGHT = 2;
inline constexpr win::UINT TA_CENTER = 6;
inline constexpr win::UINT TA_TOP = 0;
inline constexpr win::UINT TA_BOTTOM = 8;
inline constexpr win::UINT TA_BASELINE = 24;

class CDC {
public:
    // The painter must outlive the context.
    explicit CDC(QPainter* painter);
    virtual ~CDC();
    CDC(const CDC&) = delete;
    CDC& operator=(const CDC&) = delete;

    QPainter* GetPainter() const { return m_pPainter; }

    // Selections return what was selected before. The escapement is in
    // tenths of a degree, counter-clockwise, as LOGFONT's lfEscapement.
    QFont SelectFont(const QFont& font, int escapement = 0);
    const QFont& GetFont() const { return m_font; }
    int GetEscapement() const { return m_nEscapement; }
    win::COLORREF SetTextColor(win::COLORREF colour);
    win::COLORREF GetTextColor() const { return m_crText; }
    win::COLORREF SetBkColor(win::COLORREF colour);
    int SetBkMode(int mode);
    int GetBkMode() const { return m_nBkMode; }
    win::UINT SetTextAlign(win::UINT align);
    win::UINT GetTextAlign() const { return m_nTextAlign; }
    win::POINT SetViewportOrg(int x, int y);
    win::POINT GetViewportOrg() const { return m_ptViewport; }

    // Clipping in device coordinates (null removes it).
    void SelectClipRect(const win::RECT* rect);

    void FillSolidRect(const win::RECT& rect, win::COLORREF colour);
    // A one-pixel frame inside the rectangle (FrameRect with a solid brush).
    void FrameRect(const win::RECT& rect, win::COLORREF colour);
    // Rectangle(): a one-pixel outline in `pen` inside the rectangle, the
    // inside filled with `brush`.
    void Rectangle(const win::RECT& rect, win::COLORREF pen, win::COLORREF brush);
    // The whole picture stretched into the rectangle, without smoothing.
    void StretchPicture(const win::RECT& target, const QImage& picture);
    // A polygon filled with `brush` and outlined with a one-pixel `pen`.
    void Polygon(const win::POINT* points, int count, win::COLORREF pen, win::COLORREF brush);
    // MoveTo/LineTo with a one-pixel pen: the end point is not drawn.
    void Line(int x1, int y1, int x2, int y2, win::COLORREF pen);

    // Text at a reference point placed by the alignment and turned by the
    // font's escapement, in the text colour (on the back colour when opaque).
    void TextOut(int x, int y, const QString& text);
    win::SIZE GetTextExtent(const QString& text) const;
    // The device's colour depth (GetDeviceCaps BITSPIXEL * PLANES).
    int GetBitsPerPixel() const { return m_nBitsPerPixel; }
    void SetBitsPerPixel(int bits) { m_nBitsPerPixel = bits; }

protected:
    // For contexts that make their painter after the base is built.
    void AttachPainter(QPainter* painter);

private:
    QPainter* m_pPainter;
    QFont m_font;
    int m_nEscapement = 0;
    win::COLORREF m_crText = 0x000000;
    win::COLORREF m_crBack = 0xFFFFFF;
    int m_nBkMode = OPAQUE;
    win::UINT m_nTextAlign = TA_LEFT | TA_TOP;
    win::POINT m_ptViewport{0, 0};
    int m_nBitsPerPixel = 32;
};
