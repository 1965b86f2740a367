/*
 * Paints a closed drop-down list by hand and leaves the list, the selection and the input handling
 * to QComboBox. Presses and releases set a flag that picks the button's look at the next paint.
 * The button rectangle is worked out while painting, so ButtonRect is empty until the first paint.
 */
#include "SkinComboBox.h"

#include "Gdi.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

CSkinComboBox::CSkinComboBox(QWidget* parent) : QComboBox(parent)
{
    // A drop-down list of texts: nothing is typed in. It drops as a plain
    // list of a few rows: styles that show a non-editable list as a menu of
    // every entry would drop 60 minutes taller than the screen.
    setEditable(false);
    setMaxVisibleItems(12);
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
}

int CSkinComboBox::SetButtonBitmaps(const QImage& normal, const QImage& pressed, const QImage& mask)
{
    if (normal.isNull()) {
        m_nFaceMode = 1;
        return 0;
    }
    m_nFaceMode = 2;
    m_normal = normal;
    m_pressed = pressed.isNull() ? normal : pressed;
    // The mask takes the size of the normal face.
    m_mask = mask.isNull() ? QImage() : mask.scaled(normal.size());
    update();
    return 1;
}

int CSkinComboBox::SetBorder(win::COLORREF colour, int width)
{
    if (width < 0 || width > 3)
        return 0;
    m_crBorder = colour;
    m_nBorder = width;
    update();
    return 1;
}

win::COLORREF CSkinComboBox::BackColour() const
{
    return isEnabled() ? m_crBack : kDisabledBack;
}

void CSkinComboBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect box(0, 0, width(), kHeight);
    // The outline, then the inside one pixel in.
    if (m_nBorder > 0) {
        // The border is what the inner fill leaves uncovered: at width 3 the inside is 18 of the
        // 24 rows.
        p.fillRect(box, gdi::ToQColor(m_crBorder));
        p.fillRect(box.adjusted(m_nBorder, m_nBorder, -m_nBorder, -m_nBorder), gdi::ToQColor(BackColour()));
    } else {
        p.fillRect(box, gdi::ToQColor(BackColour()));
    }
    p.setPen(isEnabled() ? QColor(0, 0, 0) : QColor(0x6D, 0x6D, 0x6D));
    // drawText takes the baseline, so the ascent is added to put the top of the text at row 4.
    p.drawText(5, 4 + p.fontMetrics().ascent(), currentText());

    // In a box 100 wide the button covers columns 83 to 99 and rows 1 to 22.
    m_button = QRect(width() - kButtonWidth, 1, kButtonWidth, kHeight - 2);
    if (m_nFaceMode == 2) {
        QImage face = m_bPressed ? m_pressed : m_normal;
        if (!m_mask.isNull())
            face = gdi::ApplyMask(face, m_mask);
        gdi::Blit(p, face, m_button, true);
        return;
    }
    p.setPen(gdi::ToQColor(m_crBorder));
    p.setBrush(gdi::ToQColor(m_bPressed ? m_crButtonPressed : m_crButton));
    // A one-pixel pen draws a rectangle one pixel wider and taller than given, hence the
    // shrinking.
    p.drawRect(m_button.adjusted(0, 0, -1, -1));
    const int left = m_button.left();
    // One past the last column, unlike QRect::right(). For a width of 100 the triangle's corners
    // are (86, 7), (97, 7) and (91, 17).
    const int right = m_button.left() + m_button.width();
    const int top = m_button.top();
    const int bottom = m_button.top() + m_button.height();
    const QPolygon triangle{QPoint(left + 3, top + 6), QPoint(right - 3, top + 6),
                            QPoint(left + (right - left) / 2, bottom - 6)};
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(100, 100, 100));
    p.drawPolygon(triangle);
}

void CSkinComboBox::mousePressEvent(QMouseEvent* event)
{
    const int y = event->position().toPoint().y();
    // Any x counts, so a press on the text shows the button pressed too.
    if (y >= 1 && y < kHeight - 1) {
        m_bPressed = true;
        // Paints at once, before the base class handles the press.
        repaint();
    }
    QComboBox::mousePressEvent(event);
}

void CSkinComboBox::mouseReleaseEvent(QMouseEvent* event)
{
    m_bPressed = false;
    repaint();
    QComboBox::mouseReleaseEvent(event);
}

void CSkinComboBox::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QComboBox::changeEvent(event);
}
