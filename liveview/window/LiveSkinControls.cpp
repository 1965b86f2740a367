/*
 * Draws buttons and labels from the faces of a skin item and places them on the item's rectangle.
 * Setting an item stores its number, moves the widget and asks for a repaint; the paint handlers
 * then look up face, colours and font afresh. A click leaves a button as its Command signal, which
 * is sent after Qt has applied the new checked state, so a receiver can read that state.
 */
#include "window/LiveSkinControls.h"

#include "Gdi.h"
#include "Vinchar.h"
#include "app/SkinText.h"

#include <QPainter>

namespace {

// The values are passed to the skin as face numbers, so their order must not change.
enum { FACE_PRESSED = 0, FACE_NORMAL = 1, FACE_HOVER = 2, FACE_DISABLED = 3 };

// Hides the widget when the skin lacks the item, but does not show it on success; that is left to
// the caller. Subtracting the origin makes the place relative to a panel: an item at x 300 on a
// panel at 280 lands at 20.
bool PlaceOnItem(QWidget* widget, int item, QPoint origin)
{
    win::RECT rect{};
    if (!Vinchar_GetItemRect(item, &rect, VINCHAR_SET_MAIN)) {
        widget->hide();
        return false;
    }
    widget->setGeometry(gdi::ToQRect(rect).translated(-origin));
    return true;
}

} // namespace

CLiveSkinButton::CLiveSkinButton(QWidget* parent, int id, const char* caption, ELiveButtonKind kind)
    : QAbstractButton(parent), m_nId(id), m_eKind(kind), m_strCaption(caption ? caption : "")
{
    // A push button is not checkable, so SetPressed has no effect on its state.
    setCheckable(kind != LIVE_BUTTON_PUSH);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setObjectName(QStringLiteral("button%1").arg(id));
    connect(this, &QAbstractButton::clicked, this, [this] { emit Command(m_nId); });
}

bool CLiveSkinButton::SetItem(int item, int tipText, QPoint origin)
{
    m_nItem = item;
    // A new tip replaces the old one under the new item.
    setToolTip(tipText > 0 ? gdi::FromAnsi(GetSkinText(tipText)) : QString());
    const bool placed = PlaceOnItem(this, item, origin);
    update();
    return placed;
}

// Takes the place of Qt's plain flip on a click: a button of the stays kind that is clicked while
// lit remains lit.
void CLiveSkinButton::nextCheckState()
{
    if (m_eKind == LIVE_BUTTON_STAYS)
        setChecked(true);
    else if (m_eKind == LIVE_BUTTON_TOGGLE)
        setChecked(!isChecked());
}

void CLiveSkinButton::enterEvent(QEnterEvent* event)
{
    m_bHover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CLiveSkinButton::leaveEvent(QEvent* event)
{
    m_bHover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CLiveSkinButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    int face = FACE_NORMAL;
    // The order decides: disabled wins over pressed, and pressed over hover.
    if (!isEnabled())
        face = FACE_DISABLED;
    else if (isDown() || isChecked())
        face = FACE_PRESSED;
    else if (m_bHover)
        face = FACE_HOVER;
    const QImage* picture = Vinchar_GetBitmap(VINCHAR_SET_MAIN);
    const win::RECT* source = Vinchar_GetItemImageRect(m_nItem, face, VINCHAR_SET_MAIN);
    // A face the skin does not have is replaced by the normal one; the plain drawing below is for
    // items without that either.
    if (!source && face != FACE_NORMAL)
        source = Vinchar_GetItemImageRect(m_nItem, FACE_NORMAL, VINCHAR_SET_MAIN);
    if (picture && source) {
        painter.drawImage(rect(), *picture, gdi::ToQRect(*source));
        return;
    }
    // A skin without faces for the item: a plain face with the caption.
    painter.fillRect(rect(), face == FACE_PRESSED ? QColor(0x3F, 0xB6, 0xD6) : QColor(0x26, 0x32, 0x41));
    painter.setPen(Qt::white);
    painter.drawText(rect(), Qt::AlignCenter, gdi::FromAnsi(m_strCaption));
}

CLiveSkinLabel::CLiveSkinLabel(QWidget* parent, int item, QPoint origin) : QWidget(parent), m_origin(origin)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    SetItem(item);
}

bool CLiveSkinLabel::SetItem(int item)
{
    m_nItem = item;
    setObjectName(QStringLiteral("label%1").arg(item));
    const bool placed = PlaceOnItem(this, item, m_origin);
    update();
    return placed;
}

void CLiveSkinLabel::SetText(const std::string& text)
{
    // Callers may set the same text again and again; only a change costs a repaint.
    if (text == m_strText)
        return;
    m_strText = text;
    update();
}

bool CLiveSkinLabel::SetPictureFile(const std::string& path)
{
    // A failed load leaves a null image, which also drops an earlier picture, so the item's own
    // face comes back.
    m_picture = QImage(QString::fromStdString(path));
    update();
    return !m_picture.isNull();
}

void CLiveSkinLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // A loaded picture ends the painting here, so the label's text is not drawn over it.
    if (!m_picture.isNull()) {
        painter.drawImage(rect(), m_picture);
        return;
    }
    const QImage* picture = Vinchar_GetBitmap(VINCHAR_SET_MAIN);
    if (const win::RECT* face = Vinchar_GetItemImageRect(m_nItem, 1, VINCHAR_SET_MAIN); picture && face)
        painter.drawImage(rect(), *picture, gdi::ToQRect(*face));
    if (m_strText.empty())
        return;
    win::COLORREF text = 0xFFFFFF, back = 0;
    Vinchar_GetItemColors(m_nItem, &text, &back, VINCHAR_SET_MAIN);
    win::LOGFONTA lf{};
    // An item without a font of its own is drawn in the widget's font.
    if (Vinchar_HasItemFont(m_nItem, VINCHAR_SET_MAIN) && Vinchar_GetItemFont(m_nItem, &lf, VINCHAR_SET_MAIN))
        painter.setFont(gdi::FontFromLogFont(lf));
    painter.setPen(gdi::ToQColor(text));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, gdi::FromAnsi(m_strText));
}
