#include "CommonKinds.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace {

QImage Blank(int w, int h, const QColor& fill = Qt::white)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

// A black-on-white mask of a rounded rectangle, without antialiasing so that
// every pixel is plainly in or out.
QImage RoundedMask(int w, int h, int radius)
{
    QImage img = Blank(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, w, h), radius, radius);
    p.drawPath(path);
    return img;
}

QImage EllipseMask(int w, int h)
{
    QImage img = Blank(w, h);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawEllipse(QRectF(0, 0, w, h));
    return img;
}

QImage PushFace(int w, int h, const QColor& top, const QColor& bottom, const QColor& border, bool pressed)
{
    QImage img = Blank(w, h, bottom);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.setPen(QPen(border, 1));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 4, 4);
    p.setPen(QPen(pressed ? QColor(0, 0, 0, 40) : QColor(255, 255, 255, 150), 1));
    p.drawLine(QPointF(4, 1.5), QPointF(w - 4, 1.5));
    return img;
}

QImage CheckBox(bool checked, bool disabled)
{
    QImage img = Blank(16, 16, QColor(0xD3, 0xDA, 0xE1));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor border = disabled ? QColor(0x9A, 0xA4, 0xAE) : QColor(0x3E, 0x52, 0x68);
    QColor fill = disabled ? QColor(0xE4, 0xE8, 0xEC) : Qt::white;
    if (checked)
        fill = disabled ? QColor(0x9A, 0xA8, 0xB5) : QColor(0x1F, 0x84, 0xA8);
    p.setPen(QPen(checked && !disabled ? QColor(0x17, 0x6A, 0x88) : border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 3, 3);
    if (checked) {
        p.setPen(QPen(disabled ? QColor(0xF2, 0xF4, 0xF6) : Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap,
                      Qt::RoundJoin));
        p.drawPolyline(QPolygonF{QPointF(4, 8.3), QPointF(6.8, 11), QPointF(12, 5)});
    }
    return img;
}

QImage Radio(bool checked, bool disabled)
{
    QImage img = Blank(16, 16, QColor(0xD3, 0xDA, 0xE1));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QColor border = disabled ? QColor(0x9A, 0xA4, 0xAE) : QColor(0x3E, 0x52, 0x68);
    p.setPen(QPen(checked && !disabled ? QColor(0x17, 0x6A, 0x88) : border, 1));
    p.setBrush(disabled ? QColor(0xE4, 0xE8, 0xEC) : Qt::white);
    p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    if (checked) {
        p.setPen(Qt::NoPen);
        p.setBrush(disabled ? QColor(0x9A, 0xA8, 0xB5) : QColor(0x1F, 0x84, 0xA8));
        p.drawEllipse(QRectF(4, 4, 8, 8));
    }
    return img;
}

QImage PanelPattern()
{
    QImage img = Blank(32, 32, QColor(0xDE, 0xE3, 0xE8));
    QPainter p(&img);
    p.setPen(QColor(0xD8, 0xDE, 0xE4));
    for (int i = -32; i < 32; i += 8)
        p.drawLine(i, 32, i + 32, 0);
    return img;
}

QImage TabFace(bool selected)
{
    // The window writes the tab's caption in black: a tab in the back is a
    // darker grey than the one in front, light enough for it still.
    const QColor fill = selected ? QColor(0xD9, 0xDF, 0xE5) : QColor(0x9C, 0xAA, 0xB8);
    QImage img = Blank(96, 28, fill);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(selected ? QColor(0x3F, 0xB6, 0xD6) : QColor(0x5E, 0x70, 0x83), 1));
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(0.5, 0.5, 95, 32), 5, 5);
    if (selected)
        p.fillRect(QRect(6, 1, 84, 2), QColor(0x3F, 0xB6, 0xD6));
    return img;
}

QImage TabMask()
{
    QImage img = Blank(96, 28);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, 96, 34), 5, 5);
    p.drawPath(path);
    return img;
}

// The pictures of the self-painted controls. The controls stretch every
// part to the place it fills, so each is drawn near the size it is shown at:
// slider parts 25 x 25, scroll bar parts 15 x 25 (25 x 15 lying), combo
// arrow 17 x 22, spin halves 16 x 12. Faces are the light blue-grey of the
// push buttons; the dragged thumbs carry the accent.

// A light face with a one-pixel border that the control's own slate frame
// sits on, and a dark triangle pointing 0 up, 1 down, 2 left, 3 right.
QImage ArrowFace(int w, int h, int direction, bool pressed)
{
    QImage img = Blank(w, h);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, pressed ? QColor(0xA4, 0xB6, 0xC7) : QColor(0xEE, 0xF2, 0xF6));
    g.setColorAt(1, pressed ? QColor(0x8E, 0xA3, 0xB7) : QColor(0xC6, 0xD1, 0xDC));
    p.fillRect(img.rect(), g);
    p.setPen(pressed ? QColor(0x7C, 0x90, 0xA4) : QColor(0xFF, 0xFF, 0xFF));
    p.drawLine(1, 1, w - 2, 1);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1E, 0x2A, 0x36));
    const double cx = w / 2.0 + (pressed ? 0.5 : 0), cy = h / 2.0 + (pressed ? 0.5 : 0);
    const double a = std::min(w, h) * 0.2 + 0.8;
    QPolygonF t;
    switch (direction) {
    case 0: t = {QPointF(cx - a, cy + a * 0.55), QPointF(cx + a, cy + a * 0.55), QPointF(cx, cy - a * 0.65)}; break;
    case 1: t = {QPointF(cx - a, cy - a * 0.55), QPointF(cx + a, cy - a * 0.55), QPointF(cx, cy + a * 0.65)}; break;
    case 2: t = {QPointF(cx + a * 0.55, cy - a), QPointF(cx + a * 0.55, cy + a), QPointF(cx - a * 0.65, cy)}; break;
    default: t = {QPointF(cx - a * 0.55, cy - a), QPointF(cx - a * 0.55, cy + a), QPointF(cx + a * 0.65, cy)}; break;
    }
    p.drawPolygon(t);
    return img;
}

// A thumb a user drags: a face lighter at the top (left on a vertical
// thumb), framed, with three grip lines across the axis.
QImage GrippedThumb(int w, int h, bool vertical, QColor light, QColor dark, QColor frame, QColor grip, int gripHalf)
{
    QImage img = Blank(w, h);
    QPainter p(&img);
    QLinearGradient g(0, 0, vertical ? w : 0, vertical ? 0 : h);
    g.setColorAt(0, light);
    g.setColorAt(1, dark);
    p.fillRect(img.rect(), g);
    p.setPen(frame);
    p.drawRect(0, 0, w - 1, h - 1);
    p.setPen(grip);
    const int cx = w / 2, cy = h / 2;
    for (int i = -1; i <= 1; ++i) {
        if (vertical)
            p.drawLine(cx - 3, cy + i * 3, cx + 3, cy + i * 3);
        else
            p.drawLine(cx + i * 3, cy - gripHalf, cx + i * 3, cy + gripHalf);
    }
    return img;
}

// The slider's thumb, in the accent.
QImage AccentThumb(int w, int h, bool vertical)
{
    return GrippedThumb(w, h, vertical, QColor(0x56, 0xC4, 0xE2), QColor(0x1F, 0x84, 0xA8), QColor(0x17, 0x6A, 0x88),
                        QColor(255, 255, 255, 200), 4);
}

// The slider's track: the light surface with a dark groove along the middle.
QImage SliderGroove()
{
    QImage img = Blank(8, 25, QColor(0xD3, 0xDA, 0xE1));
    QPainter p(&img);
    p.fillRect(QRect(0, 10, 8, 5), QColor(0x2A, 0x36, 0x43));
    p.fillRect(QRect(0, 10, 8, 1), QColor(0x16, 0x1E, 0x28));
    p.fillRect(QRect(0, 14, 8, 1), QColor(0x4A, 0x58, 0x67));
    p.fillRect(QRect(0, 15, 8, 1), QColor(0xF2, 0xF5, 0xF8));
    return img;
}

// The scroll bar's trough, with a faint line along each side.
QImage Trough(int w, int h, bool vertical)
{
    QImage img = Blank(w, h, QColor(0xE3, 0xE8, 0xED));
    QPainter p(&img);
    p.setPen(QColor(0xCC, 0xD4, 0xDC));
    if (vertical) {
        p.drawLine(0, 0, 0, h - 1);
        p.drawLine(w - 1, 0, w - 1, h - 1);
    } else {
        p.drawLine(0, 0, w - 1, 0);
        p.drawLine(0, h - 1, w - 1, h - 1);
    }
    return img;
}

// The scroll bar's thumb: a slate face, darker than the arrows.
QImage SlateThumb(int w, int h, bool vertical)
{
    return GrippedThumb(w, h, vertical, QColor(0xB4, 0xC2, 0xCF), QColor(0x8C, 0x9F, 0xB2), QColor(0x5C, 0x70, 0x85),
                        QColor(0xF2, 0xF5, 0xF8), 3);
}

// The list's header face: a light gradient with the accent along the bottom;
// titles are written on it in black.
QImage HeaderFace(int w, int h)
{
    QImage img = Blank(w, h);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(0xF3, 0xF6, 0xF9));
    g.setColorAt(1, QColor(0xD2, 0xDA, 0xE2));
    p.fillRect(img.rect(), g);
    p.fillRect(QRect(0, h - 2, w, 2), QColor(0x3F, 0xB6, 0xD6));
    return img;
}

QImage HeaderDivider(int h)
{
    QImage img = Blank(2, h, QColor(0xE6, 0xEB, 0xF0));
    QPainter p(&img);
    p.fillRect(QRect(0, 3, 1, h - 7), QColor(0x9A, 0xA8, 0xB5));
    p.fillRect(QRect(1, 3, 1, h - 7), QColor(0xFF, 0xFF, 0xFF));
    p.fillRect(QRect(0, h - 2, 2, 2), QColor(0x3F, 0xB6, 0xD6));
    return img;
}

// The time table's title row (stretched along the row) and title column
// (stretched down the column); titles are black on them.
QImage TitleStrip(bool column)
{
    const int w = column ? 30 : 40, h = column ? 40 : 30;
    QImage img = Blank(w, h);
    QPainter p(&img);
    QLinearGradient g(0, 0, column ? 30 : 0, column ? 0 : 30);
    g.setColorAt(0, QColor(0xEE, 0xF2, 0xF6));
    g.setColorAt(1, QColor(0xC9, 0xD3, 0xDD));
    p.fillRect(img.rect(), g);
    p.fillRect(column ? QRect(28, 0, 2, 40) : QRect(0, 28, 40, 2), QColor(0x3F, 0xB6, 0xD6));
    return img;
}

} // namespace

std::vector<QImage> KeyedMarks(bool radio, const QColor& key)
{
    // The mark, a gap, then the chip of the colour the button stands for.
    const int w = 16 + 6 + 14, h = 16;
    std::vector<QImage> parts;
    for (auto [checked, disabled] : {std::pair{true, false}, std::pair{false, false}, std::pair{true, true},
                                     std::pair{false, true}}) {
        QImage img = Blank(w, h, QColor(0xD3, 0xDA, 0xE1));
        QPainter p(&img);
        p.drawImage(0, 0, radio ? Radio(checked, disabled) : CheckBox(checked, disabled));
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(disabled ? QColor(0x9A, 0xA4, 0xAE) : QColor(0x30, 0x3A, 0x44));
        p.setBrush(disabled ? key.lighter(130) : key);
        p.drawRect(22, 1, 13, 13);
        parts.push_back(img);
    }
    QImage mask = Blank(w, h);
    QPainter p(&mask);
    p.drawImage(0, 0, radio ? EllipseMask(16, 16) : RoundedMask(16, 16, 3));
    p.fillRect(22, 1, 14, 14, Qt::black);
    parts.push_back(mask);
    return parts;
}

std::map<int, std::vector<QImage>> RenderCommonKinds()
{
    std::map<int, std::vector<QImage>> kinds;
    const int bw = 100, bh = 32;
    kinds[0] = {PushFace(bw, bh, QColor(0xDD, 0xE5, 0xEC), QColor(0xBE, 0xCB, 0xD7), QColor(0x6F, 0x84, 0x99), false),
                PushFace(bw, bh, QColor(0x98, 0xAD, 0xC1), QColor(0xAE, 0xBF, 0xCE), QColor(0x4E, 0x64, 0x7A), true),
                PushFace(bw, bh, QColor(0xC4, 0xCA, 0xD0), QColor(0xB8, 0xBF, 0xC6), QColor(0x9A, 0xA4, 0xAE), false),
                RoundedMask(bw, bh, 4),
                PushFace(bw, bh, QColor(0xEB, 0xF1, 0xF6), QColor(0xCC, 0xD8, 0xE3), QColor(0x3F, 0x9C, 0xB8), false)};
    kinds[1] = {CheckBox(true, false), CheckBox(false, false), CheckBox(true, true), CheckBox(false, true),
                RoundedMask(16, 16, 3)};
    kinds[2] = {Radio(true, false), Radio(false, false), Radio(true, true), Radio(false, true), EllipseMask(16, 16)};
    kinds[4] = {ArrowFace(25, 25, 2, false), ArrowFace(25, 25, 3, false), AccentThumb(25, 25, false), SliderGroove()};
    kinds[5] = {ArrowFace(15, 25, 0, false), ArrowFace(15, 25, 1, false), SlateThumb(15, 25, true),
                Trough(15, 8, true),         ArrowFace(25, 15, 2, false), ArrowFace(25, 15, 3, false),
                SlateThumb(25, 15, false),   Trough(8, 15, false),        HeaderFace(64, 22),
                HeaderDivider(22),           Trough(15, 15, true)};
    kinds[6] = {ArrowFace(17, 22, 1, false), ArrowFace(17, 22, 1, true), RoundedMask(17, 22, 2)};
    kinds[7] = {ArrowFace(16, 12, 0, false), ArrowFace(16, 12, 0, true), ArrowFace(16, 12, 1, false),
                ArrowFace(16, 12, 1, true)};
    kinds[11] = {PanelPattern()};
    kinds[12] = {TitleStrip(false), TitleStrip(true)};
    kinds[13] = {TabFace(false), TabFace(true), TabMask()};
    return kinds;
}
