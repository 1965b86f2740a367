#include "SkinCombo.h"

#include "DC.h"
#include "Gdi.h"
#include "SkinComboModel.h"
#include "SkinDefs.h"
#include "SkinWindowBase.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyle>

using namespace skincombo;

namespace {

const int kDataRole = Qt::UserRole + 1;

} // namespace

CSkinCombo::CSkinCombo(QWidget* parent) : QComboBox(parent), m_crBack(BACK_COLOR)
{
    setEditable(false);
    connect(this, qOverload<int>(&QComboBox::activated), this, [this](int) { SendCommand(CBN_SELCHANGE); });
}

CSkinCombo::~CSkinCombo() = default;

win::BOOL CSkinCombo::Create(win::DWORD style, const win::RECT* rect, QWidget* parent, win::UINT id)
{
    if (!parent || !rect)
        return win::FALSE;
    // Every skinned combo is a drop-down list of strings.
    m_dwStyle = (style & ~0x3u) | CBS_DROPDOWNLIST | CBS_HASSTRINGS;
    setParent(parent);
    SetDlgCtrlID(this, static_cast<int>(id));
    const QRect whole = gdi::ToQRect(*rect);
    setGeometry(whole.x(), whole.y(), whole.width(), FACE_HEIGHT);
    // The rest of the rectangle is the room of the dropped list. Styles that
    // drop a non-editable list as a menu of every entry would ignore it (a
    // list of 60 minutes taller than the screen), so the list is a plain
    // drop-down one.
    // Most skin rectangles are given little more than the face: a list kept
    // to that room opens one row high and is scrolled an entry at a time, so
    // every list shows its entries up to MIN_DROP_ROWS, more where its
    // rectangle has the room.
    const int row = QFontMetrics(font()).height() + 4;
    setMaxVisibleItems(std::max(MIN_DROP_ROWS, (whole.height() - FACE_HEIGHT) / std::max(1, row)));
    setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
    setVisible((style & WS_VISIBLE) != 0);
    return win::TRUE;
}

win::BOOL CSkinCombo::SetBitmaps(const QImage* skin, const win::RECT* normal, const win::RECT* pressed,
                                 const win::RECT* mask)
{
    if (!normal || !skin) {
        m_nFaceMode = FACE_PAINTED;
        update();
        return win::FALSE;
    }
    m_imgNormal = gdi::CopyPart(*skin, *normal);
    m_imgPressed = pressed ? gdi::CopyPart(*skin, *pressed) : m_imgNormal;
    m_imgMask = mask ? gdi::CopyPart(*skin, *mask) : QImage();
    m_imgNormalMasked = m_imgMask.isNull() ? m_imgNormal : gdi::ApplyMask(m_imgNormal, m_imgMask);
    m_imgPressedMasked = m_imgMask.isNull() ? m_imgPressed : gdi::ApplyMask(m_imgPressed, m_imgMask);
    m_nFaceMode = FACE_PICTURES;
    update();
    return win::TRUE;
}

void CSkinCombo::SetFont(const QFont* font, win::BOOL redraw)
{
    if (font)
        setFont(*font);
    if (redraw)
        update();
}

void CSkinCombo::SetLogFont(const win::LOGFONTA* lf, win::BOOL redraw)
{
    if (!lf)
        return;
    m_fontOwn = gdi::FontFromLogFont(*lf);
    SetFont(&m_fontOwn, redraw);
}

void CSkinCombo::EnableCombo(win::BOOL enable)
{
    setEnabled(enable != 0);
    update();
}

int CSkinCombo::AddString(const char* text)
{
    const QString value = gdi::FromAnsi(text);
    int at = count();
    if (m_dwStyle & CBS_SORT) {
        at = 0;
        while (at < count() && itemText(at).compare(value, Qt::CaseInsensitive) <= 0)
            ++at;
    }
    InsertQuietly(at, value);
    return at;
}

int CSkinCombo::InsertString(int index, const char* text)
{
    if (index > count())
        return CB_ERR;
    const int at = index < 0 ? count() : index;
    InsertQuietly(at, gdi::FromAnsi(text));
    return at;
}

void CSkinCombo::InsertQuietly(int at, const QString& text)
{
    // A list box selects nothing by itself: the first string added leaves
    // the selection empty.
    QSignalBlocker quiet(this);
    const bool none = currentIndex() < 0;
    insertItem(at, text);
    if (none)
        setCurrentIndex(-1);
}

int CSkinCombo::DeleteString(int index)
{
    if (index < 0 || index >= count())
        return CB_ERR;
    QSignalBlocker quiet(this);
    removeItem(index);
    return count();
}

void CSkinCombo::ResetContent()
{
    QSignalBlocker quiet(this);
    clear();
    update();
}

int CSkinCombo::GetCurSel() const
{
    return currentIndex() >= 0 ? currentIndex() : CB_ERR;
}

int CSkinCombo::SetCurSel(int index)
{
    QSignalBlocker quiet(this);
    if (index < 0 || index >= count()) {
        setCurrentIndex(-1);
        update();
        return CB_ERR;
    }
    setCurrentIndex(index);
    update();
    return index;
}

int CSkinCombo::GetLBText(int index, std::string& text) const
{
    if (index < 0 || index >= count())
        return CB_ERR;
    text = gdi::ToAnsi(itemText(index));
    return static_cast<int>(text.size());
}

std::string CSkinCombo::GetLBText(int index) const
{
    std::string text;
    GetLBText(index, text);
    return text;
}

int CSkinCombo::SetItemData(int index, win::DWORD_PTR data)
{
    if (index < 0 || index >= count())
        return CB_ERR;
    setItemData(index, QVariant::fromValue<qulonglong>(data), kDataRole);
    return 0;
}

win::DWORD_PTR CSkinCombo::GetItemData(int index) const
{
    if (index < 0 || index >= count())
        return static_cast<win::DWORD_PTR>(CB_ERR);
    return static_cast<win::DWORD_PTR>(itemData(index, kDataRole).toULongLong());
}

int CSkinCombo::FindStringExact(int start, const char* text) const
{
    const QString value = gdi::FromAnsi(text);
    const int n = count();
    // The search starts after `start` and wraps round, as the list box does.
    for (int k = 1; k <= n; ++k) {
        const int i = ((start < 0 ? -1 : start) + k) % n;
        if (itemText(i).compare(value, Qt::CaseInsensitive) == 0)
            return i;
    }
    return CB_ERR;
}

int CSkinCombo::SelectString(int start, const char* text)
{
    const QString value = gdi::FromAnsi(text);
    const int n = count();
    for (int k = 1; k <= n; ++k) {
        const int i = ((start < 0 ? -1 : start) + k) % n;
        if (itemText(i).startsWith(value, Qt::CaseInsensitive))
            return SetCurSel(i);
    }
    return CB_ERR;
}

std::string CSkinCombo::GetWindowText() const
{
    return currentIndex() >= 0 ? gdi::ToAnsi(currentText()) : std::string();
}

void CSkinCombo::SendCommand(int code)
{
    const int id = GetDlgCtrlID(this);
    QPointer<CSkinCombo> self(this);
    emit Command(id, code);
    if (!self)
        return;
    if (CSkinWindowBase* window = CSkinWindowBase::ParentOf(this))
        window->OnCommand(id, code);
}

QFont CSkinCombo::DefaultDcFont()
{
    // A device context starts with the System font.
    static const QFont font = gdi::FontFromLogFont(gdi::MakeLogFont("System", 13, win::FW_BOLD));
    return font;
}

void CSkinCombo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    CDC dc(&painter);
    dc.SelectFont(DefaultDcFont());
    const win::RECT face = FaceRect(gdi::FromQRect(rect()));
    dc.Rectangle(face, FRAME_COLOR, win::RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);
    const win::RECT field{face.left + 1, face.top + 1, face.right - 1, face.bottom - 1};
    dc.FillSolidRect(field, m_crBack);
    dc.SetTextColor(win::RGB(0, 0, 0));
    if (currentIndex() >= 0)
        dc.TextOut(TEXT_X, TEXT_Y, currentText());
    m_rcArrow = ArrowBox(face);
    if (m_nFaceMode == FACE_PICTURES) {
        dc.StretchPicture(m_rcArrow, m_bPressed ? m_imgPressedMasked : m_imgNormalMasked);
        return;
    }
    dc.Rectangle(m_rcArrow, win::RGB(0, 0, 0), win::RGB(255, 255, 255));
    const win::RECT inner{m_rcArrow.left + 1, m_rcArrow.top + 1, m_rcArrow.right - 1, m_rcArrow.bottom - 1};
    dc.FillSolidRect(inner, m_bPressed ? PRESSED_ARROW_COLOR : ARROW_COLOR);
    win::POINT triangle[3];
    ArrowTriangle(m_rcArrow, triangle);
    dc.Polygon(triangle, 3, win::RGB(0, 0, 0), win::RGB(0, 0, 0));
}

void CSkinCombo::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        const win::RECT arrow = ArrowBox(FaceRect(gdi::FromQRect(rect())));
        m_bPressed = IsArrowPress(arrow, static_cast<int>(event->position().y()));
        update();
    }
    QComboBox::mousePressEvent(event);
}

void CSkinCombo::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_bPressed = false;
        update();
    }
    QComboBox::mouseReleaseEvent(event);
}

bool CSkinCombo::eventFilter(QObject* watched, QEvent* event)
{
    // The dropped list takes the pointer; the button's release still ends
    // the pressed look, as the combo's own WM_LBUTTONUP did.
    if (event->type() == QEvent::MouseButtonRelease && m_bPressed) {
        m_bPressed = false;
        update();
    }
    return QComboBox::eventFilter(watched, event);
}

void CSkinCombo::showPopup()
{
    SendCommand(CBN_DROPDOWN);
    if (QAbstractItemView* list = view()) {
        // An entry wider than the face would bring a horizontal scroll bar
        // that hides a row and cuts the entries: the list is as wide as its
        // widest entry instead.
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        const int bar = count() > maxVisibleItems() ? list->style()->pixelMetric(QStyle::PM_ScrollBarExtent) : 0;
        list->setMinimumWidth(std::max(0, list->sizeHintForColumn(modelColumn()) + 2 * list->frameWidth() + bar));
    }
    QComboBox::showPopup();
    if (QAbstractItemView* list = view()) {
        list->viewport()->installEventFilter(this);
        if (list->window())
            list->window()->installEventFilter(this);
    }
    m_bPopupShown = true;
}

void CSkinCombo::hidePopup()
{
    QComboBox::hidePopup();
    m_bPressed = false;
    update();
    if (m_bPopupShown) {
        m_bPopupShown = false;
        SendCommand(CBN_CLOSEUP);
    }
}

void CSkinCombo::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange) {
        m_crBack = isEnabled() ? BACK_COLOR : DISABLED_BACK_COLOR;
        update();
    }
    QComboBox::changeEvent(event);
}
