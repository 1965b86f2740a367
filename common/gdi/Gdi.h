#pragma once

// Windows drawing semantics over QPainter.
//
// RECT keeps Windows' exclusive right and bottom edges: width = right - left.
// QRect::right() and bottom() are inclusive and are never used as Win32 values;
// convert with ToQRect/FromQRect only at the Qt boundary. Colours stay COLORREF
// (0x00BBGGRR) until they reach Qt.

#include "WinTypes.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRect>
#include <QRegion>
#include <QString>

#include <string>
#include <vector>

class QPainter;

namespace gdi {

using win::COLORREF;
using win::RECT;

// DrawText format flags.
inline constexpr win::UINT DT_TOP = 0x0000;
inline constexpr win::UINT DT_LEFT = 0x0000;
inline constexpr win::UINT DT_CENTER = 0x0001;
inline constexpr win::UINT DT_RIGHT = 0x0002;
inline constexpr win::UINT DT_VCENTER = 0x0004;
inline constexpr win::UINT DT_BOTTOM = 0x0008;
inline constexpr win::UINT DT_WORDBREAK = 0x0010;
inline constexpr win::UINT DT_SINGLELINE = 0x0020;
inline constexpr win::UINT DT_NOCLIP = 0x0100;
inline constexpr win::UINT DT_CALCRECT = 0x0400;
inline constexpr win::UINT DT_NOPREFIX = 0x0800;
inline constexpr win::UINT DT_END_ELLIPSIS = 0x8000;

// GetSysColor indices, answered with the classic scheme's fixed values.
inline constexpr int COLOR_ACTIVECAPTION = 2;
inline constexpr int COLOR_WINDOW = 5;
inline constexpr int COLOR_WINDOWTEXT = 8;
inline constexpr int COLOR_CAPTIONTEXT = 9;
inline constexpr int COLOR_HIGHLIGHT = 13;
inline constexpr int COLOR_HIGHLIGHTTEXT = 14;
inline constexpr int COLOR_BTNFACE = 15;
inline constexpr int COLOR_BTNSHADOW = 16;
inline constexpr int COLOR_GRAYTEXT = 17;
inline constexpr int COLOR_BTNTEXT = 18;
inline constexpr int COLOR_BTNHIGHLIGHT = 20;
inline constexpr int COLOR_3DDKSHADOW = 21;
inline constexpr int COLOR_3DLIGHT = 22;
COLORREF GetSysColor(int index);

// Coordinates are kept within +-2^24 on their way to Qt: no screen is that
// large, and a rectangle read from a damaged file then cannot overflow a
// width, a height or Qt's own edge arithmetic.
inline int ClampCoordinate(win::LONG v)
{
    constexpr win::LONG kLimit = 1 << 24;
    return v < -kLimit ? -kLimit : (v > kLimit ? kLimit : v);
}
inline QRect ToQRect(const RECT& r)
{
    const int left = ClampCoordinate(r.left);
    const int top = ClampCoordinate(r.top);
    return QRect(left, top, ClampCoordinate(r.right) - left, ClampCoordinate(r.bottom) - top);
}
inline RECT FromQRect(const QRect& r) { return RECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }
inline int Width(const RECT& r) { return r.right - r.left; }
inline int Height(const RECT& r) { return r.bottom - r.top; }
inline bool IsRectEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
inline bool PtInRect(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
inline RECT OffsetRect(RECT r, int dx, int dy) { return RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

inline QColor ToQColor(COLORREF c) { return QColor(win::GetRValue(c), win::GetGValue(c), win::GetBValue(c)); }
inline COLORREF FromQColor(const QColor& c)
{
    return win::RGB(static_cast<win::BYTE>(c.red()), static_cast<win::BYTE>(c.green()), static_cast<win::BYTE>(c.blue()));
}

// Text crosses into Qt here: records and files hold bytes in the system's ANSI
// code page (UTF-8), widgets hold QString. Invalid bytes become U+FFFD.
QString FromAnsi(const char* bytes);
QString FromAnsi(const std::string& bytes);
std::string ToAnsi(const QString& text);

// The font a LOGFONT asks for. Windows faces map to installed look-alikes;
// lfHeight < 0 is the character (em) height in pixels, > 0 the cell height
// (ascent + descent), 0 the default height. Weight, italic, underline and
// strike-out carry over.
QFont FontFromLogFont(const win::LOGFONTA& lf);

// The LOGFONT of a font chosen in Qt: the character height in pixels
// (negative), weight, italic, underline and strike-out, and the family cut
// to 31 bytes on a character with the rest of the face name zeroed.
win::LOGFONTA LogFontFromQFont(const QFont& font);
// The families a Windows face name is drawn with, best first.
QStringList SubstituteFamilies(const QString& face);
// A LOGFONT with the face, a character height in pixels and a weight.
win::LOGFONTA MakeLogFont(const char* face, int height, int weight = win::FW_NORMAL, bool italic = false,
                          bool underline = false);

// DrawText with Windows' flags. Returns the height of the text drawn; with
// DT_CALCRECT nothing is drawn and the rectangle's right and bottom edges are
// set to the text's extent. DT_VCENTER and DT_BOTTOM take effect only with
// DT_SINGLELINE. Without DT_NOPREFIX "&" marks a mnemonic ("&&" is "&").
int DrawText(QPainter& painter, const QString& text, RECT* rect, win::UINT format);

// The transparent colour of masks: white pixels let the background through.
inline constexpr QRgb kMaskTransparent = 0xFFFFFF;

// The rows of a mask as one-pixel-high rectangles, one per maximal run of
// pixels whose colour differs from `transparent` (right = one past the run).
std::vector<RECT> MaskRuns(const QImage& mask, QRgb transparent = kMaskTransparent);
// The union of MaskRuns: the window shape a mask gives.
QRegion RegionFromMask(const QImage& mask, QRgb transparent = kMaskTransparent);

// The face with white mask pixels made transparent (the SRCINVERT, SRCAND,
// SRCINVERT composite as an alpha picture). A mask of another size is scaled
// to the face first, without smoothing.
QImage ApplyMask(const QImage& face, const QImage& mask, QRgb transparent = kMaskTransparent);

// A part of a picture; an empty or outside rectangle gives a null image.
QImage CopyPart(const QImage& picture, const RECT& part);

// Draws a picture at its own size (stretch false) at the target's top-left,
// or stretched to the target without smoothing, as StretchBlt does.
void Blit(QPainter& painter, const QImage& picture, const QRect& target, bool stretch);
// Repeats a picture from the target's top-left corner, clipping the last
// column and row, as a pattern brush does.
void Tile(QPainter& painter, const QImage& picture, const QRect& target);

// DrawEdge's edge kinds and side flags.
inline constexpr win::UINT BDR_RAISEDOUTER = 0x0001;
inline constexpr win::UINT BDR_SUNKENOUTER = 0x0002;
inline constexpr win::UINT BDR_RAISEDINNER = 0x0004;
inline constexpr win::UINT BDR_SUNKENINNER = 0x0008;
inline constexpr win::UINT BF_LEFT = 0x0001;
inline constexpr win::UINT BF_TOP = 0x0002;
inline constexpr win::UINT BF_RIGHT = 0x0004;
inline constexpr win::UINT BF_BOTTOM = 0x0008;
inline constexpr win::UINT BF_RECT = 0x000F;
inline constexpr win::UINT BF_SOFT = 0x1000;

// DrawEdge for the outer and inner raised or sunken lines of a rectangle
// (exclusive right and bottom edges): each line one pixel, the outer along
// the rectangle's border, the inner one pixel in. A raised outer line is
// light at the top and left, dark at the bottom and right; BF_SOFT takes the
// brighter highlight for it. Only the sides in `flags` are drawn.
void DrawEdge(QPainter& painter, const RECT& rect, win::UINT edge, win::UINT flags);

// DrawFrameControl(DFC_BUTTON, DFCS_BUTTONPUSH) and DrawEdge(EDGE_RAISED, BF_RECT).
void DrawPushFrame(QPainter& painter, const QRect& rect);
void DrawRaisedEdge(QPainter& painter, const QRect& rect);
// The one-pixel black frame of WS_BORDER along the inside of a window's
// rectangle; returns the client area within it.
QRect DrawBorder(QPainter& painter, const QRect& window);

} // namespace gdi
