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

QImage Arrow(int w, int h, int direction, bool pressed)  // 0 up, 1 down, 2 left, 3 right
{
    QImage img = PushFace(w, h, pressed ? QColor(0x9C, 0xB0, 0xC3) : QColor(0xD5, 0xDE, 0xE6),
                          pressed ? QColor(0x8A, 0x9F, 0xB3) : QColor(0xB9, 0xC6, 0xD2), QColor(0x6F, 0x84, 0x99),
                          pressed);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x22, 0x2E, 0x3A));
    const double cx = w / 2.0 + (pressed ? 0.5 : 0), cy = h / 2.0 + (pressed ? 0.5 : 0);
    const double a = std::min(w, h) * 0.22;
    QPolygonF t;
    switch (direction) {
    case 0: t = {QPointF(cx - a, cy + a * 0.6), QPointF(cx + a, cy + a * 0.6), QPointF(cx, cy - a * 0.7)}; break;
    case 1: t = {QPointF(cx - a, cy - a * 0.6), QPointF(cx + a, cy - a * 0.6), QPointF(cx, cy + a * 0.7)}; break;
    case 2: t = {QPointF(cx + a * 0.6, cy - a), QPointF(cx + a * 0.6, cy + a), QPointF(cx - a * 0.7, cy)}; break;
    default: t = {QPointF(cx - a * 0.6, cy - a), QPointF(cx - a * 0.6, cy + a), QPointF(cx + a * 0.7, cy)}; break;
    }
    p.drawPolygon(t);
    return img;
}

QImage Thumb(int w, int h, bool vertical)
{
    QImage img = PushFace(w, h, QColor(0xE3, 0xEA, 0xF0), QColor(0xC2, 0xCE, 0xD9), QColor(0x5C, 0x72, 0x88), false);
    QPainter p(&img);
    p.setPen(QPen(QColor(0x6F, 0x84, 0x99), 1));
    for (int i = -1; i <= 1; ++i) {
        if (vertical)
            p.drawLine(w / 2 - 3, h / 2 + i * 3, w / 2 + 3, h / 2 + i * 3);
        else
            p.drawLine(w / 2 + i * 3, h / 2 - 3, w / 2 + i * 3, h / 2 + 3);
    }
    return img;
}

QImage Track(int w, int h, bool vertical)
{
    QImage img = Blank(w, h, QColor(0xC4, 0xCD, 0xD6));
    QPainter p(&img);
    p.setPen(QColor(0xB2, 0xBD, 0xC8));
    if (vertical) {
        p.drawLine(0, 0, 0, h - 1);
        p.drawLine(w - 1, 0, w - 1, h - 1);
    } else {
        p.drawLine(0, 0, w - 1, 0);
        p.drawLine(0, h - 1, w - 1, h - 1);
    }
    return img;
}

QImage SliderTrack()
{
    QImage img = Blank(16, 8, QColor(0xD3, 0xDA, 0xE1));
    QPainter p(&img);
    p.fillRect(QRect(0, 2, 16, 4), QColor(0x2A, 0x36, 0x43));
    p.fillRect(QRect(0, 2, 16, 1), QColor(0x1A, 0x23, 0x2D));
    p.fillRect(QRect(0, 5, 16, 1), QColor(0x4A, 0x58, 0x67));
    return img;
}

QImage Header(int w, int h)
{
    QImage img = Blank(w, h);
    QPainter p(&img);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(0x2C, 0x39, 0x47));
    g.setColorAt(1, QColor(0x22, 0x2D, 0x39));
    p.fillRect(img.rect(), g);
    p.fillRect(QRect(0, h - 1, w, 1), QColor(0x3F, 0xB6, 0xD6));
    return img;
}

QImage Divider(int w, int h)
{
    QImage img = Blank(w, h, QColor(0x22, 0x2D, 0x39));
    QPainter p(&img);
    p.fillRect(QRect(0, 3, 1, h - 6), QColor(0x14, 0x1B, 0x23));
    if (w > 1)
        p.fillRect(QRect(1, 3, 1, h - 6), QColor(0x3A, 0x48, 0x57));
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

QImage ComboButton(bool pressed)
{
    return Arrow(20, 22, 1, pressed);
}

QImage TabFace(bool selected)
{
    QImage img = Blank(96, 28, selected ? QColor(0xD9, 0xDF, 0xE5) : QColor(0x2A, 0x36, 0x43));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(selected ? QColor(0x3F, 0xB6, 0xD6) : QColor(0x41, 0x52, 0x64), 1));
    p.setBrush(selected ? QColor(0xD9, 0xDF, 0xE5) : QColor(0x2A, 0x36, 0x43));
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

} // namespace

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
    kinds[4] = {Arrow(16, 16, 2, false), Arrow(16, 16, 3, false), Thumb(12, 20, false), SliderTrack()};
    kinds[5] = {Arrow(16, 16, 0, false), Arrow(16, 16, 1, false), Thumb(16, 24, true), Track(16, 16, true),
                Arrow(16, 16, 2, false), Arrow(16, 16, 3, false), Thumb(24, 16, false), Track(16, 16, false),
                Header(64, 22), Divider(2, 22), Blank(16, 16, QColor(0xC4, 0xCD, 0xD6))};
    kinds[6] = {ComboButton(false), ComboButton(true), RoundedMask(20, 22, 3)};
    kinds[7] = {Arrow(16, 11, 0, false), Arrow(16, 11, 0, true), Arrow(16, 11, 1, false), Arrow(16, 11, 1, true)};
    kinds[11] = {PanelPattern()};
    kinds[12] = {Header(40, 22), Header(40, 22)};
    kinds[13] = {TabFace(false), TabFace(true), TabMask()};
    return kinds;
}
