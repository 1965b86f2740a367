#pragma once

// The suite's look: a dark control-room chrome around light work surfaces
// (check boxes, panels and push buttons carry black captions, so the surfaces
// they sit on are light). Every picture of the skin is drawn here.

#include <QColor>
#include <QImage>
#include <QString>
#include <QStringList>

namespace theme {

inline const QColor kDeep{0x0C, 0x11, 0x17};
inline const QColor kColumn{0x10, 0x17, 0x1E};
inline const QColor kBar{0x16, 0x1E, 0x28};
inline const QColor kCard{0x14, 0x1B, 0x23};
inline const QColor kLine{0x26, 0x32, 0x41};
inline const QColor kLineSoft{0x1C, 0x26, 0x31};
inline const QColor kAccent{0x3F, 0xB6, 0xD6};
inline const QColor kAccentDim{0x2A, 0x7F, 0x99};
inline const QColor kText{0xE6, 0xED, 0xF3};
inline const QColor kTextDim{0x8F, 0xA1, 0xB3};
inline const QColor kSurface{0xD3, 0xDA, 0xE1};

QString SansFamily();

// Faces of picture buttons; state 1 normal, 0 pressed, 2 hover, 3 disabled.
enum EState { STATE_PRESSED = 0, STATE_NORMAL = 1, STATE_HOVER = 2, STATE_DISABLED = 3 };
QImage SectionFace(int w, int h, const QString& label, const QString& icon, EState state, const QColor& under);
QImage TabFace(int w, int h, const QString& label, const QString& icon, EState state, const QColor& under);
QImage ButtonFace(int w, int h, const QString& label, const QString& tone, EState state, const QColor& under);
QImage IconFace(int w, int h, const QString& icon, const QString& tone, EState state, const QColor& under);
// A colour chip (back=) with its caption, for radio buttons that choose a colour.
QImage SwatchFace(int w, int h, const QString& label, const QColor& colour, EState state, const QColor& under);

// Captions that a face drew cut (wider or taller than the room it has), one
// line each; the generator refuses a skin that has any.
QStringList& CutCaptions();
// Draws a caption centred (or as `flags` say) in `box`, noting it in
// CutCaptions when it does not fit.
void DrawCaption(class QPainter& p, const QRect& box, int flags, const QString& caption);

// Backgrounds by name: main, frame, page, login, status, wall.
QImage Background(const QString& name, int w, int h, bool* known);

// A vector icon in a square of `size` at the painter's origin.
void DrawIcon(class QPainter& p, const QString& name, const QRectF& box, const QColor& colour);

} // namespace theme
