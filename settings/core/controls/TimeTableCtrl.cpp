/*
 * Puts a grid model into a window. Mouse points are shifted by the border and given to the model,
 * which tracks the drag and colours the cells; Render then redraws the back buffer from the model,
 * and paintEvent copies it to the screen. Create has to succeed first: until m_nState is 2, Render
 * and the mouse handlers leave the model and the buffer alone. After a release that painted cells,
 * the signal goes out first and the parent window is told second.
 */
#include "TimeTableCtrl.h"

#include "ControlDefs.h"
#include "DC.h"
#include "Gdi.h"
#include "SkinDefs.h"
#include "SkinWindowBase.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {

// The result is compared as a whole: the left button with Shift is not equal to MK_LBUTTON, so
// such a move leaves the preview as it is.
win::UINT KeyState(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers)
{
    win::UINT keys = 0;
    if (buttons & Qt::LeftButton)
        keys |= MK_LBUTTON;
    if (buttons & Qt::RightButton)
        keys |= MK_RBUTTON;
    if (buttons & Qt::MiddleButton)
        keys |= MK_MBUTTON;
    if (modifiers & Qt::ShiftModifier)
        keys |= MK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        keys |= MK_CONTROL;
    return keys;
}

} // namespace

CTimeTableCtrl::CTimeTableCtrl(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);  // a move with no button ends a drag whose release we missed
    // Qt then does not erase the background, which leaves the border and the buffer copy to cover
    // the window.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CTimeTableCtrl::~CTimeTableCtrl() = default;

win::BOOL CTimeTableCtrl::Create(const win::RECT* rect, QWidget* parent, win::UINT id, int headerWidth,
                                 int headerHeight, const QImage* skin, const win::RECT* headerRowPart,
                                 const win::RECT* headerColumnPart, win::COLORREF initial, int rows, int columns)
{
    if (!headerRowPart || !headerColumnPart)
        return win::FALSE;
    // The checks stand before the first change, so a refused call leaves the widget as it was. A
    // null skin is accepted and leaves the header pictures null.
    if (!parent || !rect)
        return win::FALSE;
    setParent(parent);
    SetDlgCtrlID(this, static_cast<int>(id));
    setGeometry(gdi::ToQRect(*rect));
    setFocusPolicy(Qt::TabFocus);
    // Must be set before the Render below, which returns at once in any other state.
    m_nState = 2;
    // A window of 302 by 202 gives a client area of 300 by 200; a tiny window gives 0, not a
    // negative size.
    m_rcClient = win::RECT{0, 0, std::max(0, width() - 2 * BORDER), std::max(0, height() - 2 * BORDER)};
    // At least one pixel each way, because QPainter cannot draw on a null image.
    m_imgBuffer = QImage(std::max(1, static_cast<int>(m_rcClient.right)), std::max(1, static_cast<int>(m_rcClient.bottom)),
                         QImage::Format_RGB32);
    m_imgBuffer.fill(Qt::black);
    m_model.Create(m_rcClient.right, m_rcClient.bottom, headerWidth, headerHeight, rows, columns, initial);
    if (skin) {
        m_imgHeaderRow = gdi::CopyPart(*skin, *headerRowPart);
        m_imgHeaderColumn = gdi::CopyPart(*skin, *headerColumnPart);
    }
    show();
    Render();
    return win::TRUE;
}

win::BOOL CTimeTableCtrl::SetHeaders(const char* columns, const char* rows)
{
    // A std::string must not be built from a null pointer, so null is replaced first.
    m_model.SetHeaders(columns ? columns : "", rows ? rows : "");
    Render();
    return win::TRUE;
}

void CTimeTableCtrl::SetFont(const QFont* font, win::BOOL redraw)
{
    // Only the pointer is kept: the font must live as long as the control uses it. Null falls back
    // to the widget's own font.
    m_pFont = font;
    if (redraw)
        Render();
}

void CTimeTableCtrl::SetLogFont(const win::LOGFONTA* lf, win::BOOL redraw)
{
    if (!lf)
        return;
    // The font is built into a member, so `lf` is not needed after the call.
    m_fontOwn = gdi::FontFromLogFont(*lf);
    m_pFont = &m_fontOwn;
    if (redraw)
        Render();
}

QFont CTimeTableCtrl::CurrentFont() const
{
    return m_pFont ? *m_pFont : font();
}

// Redraws everything in layers: header pictures and titles, cell colours, drag preview, grid
// lines. A later layer covers an earlier one, so the order matters.
void CTimeTableCtrl::Render()
{
    if (m_nState != 2)
        return;
    QPainter painter(&m_imgBuffer);
    CDC dc(&painter);
    const CTimeTableModel& m = m_model;
    const int rows = m.Rows(), columns = m.Columns();
    const int gridRight = m.ColumnEdge(columns), gridBottom = m.RowEdge(rows);
    dc.StretchPicture(win::RECT{0, 0, gridRight, m.HeaderHeight()}, m_imgHeaderRow);
    dc.SetBkMode(TRANSPARENT);
    dc.SelectFont(CurrentFont());
    painter.setPen(Qt::black);
    const win::UINT format = gdi::DT_CENTER | gdi::DT_VCENTER | gdi::DT_SINGLELINE;
    for (int j = 1; j <= columns; ++j) {
        // Titles sit in row 0 and column 0 of the model, so real rows and columns count from 1
        // here.
        win::RECT cell = m.Cell(0, j).rc;
        gdi::DrawText(painter, gdi::FromAnsi(m.ColumnTitle(j)), &cell, format);
    }
    if (rows > 0)
        dc.StretchPicture(win::RECT{0, m.RowEdge(0), m.HeaderWidth(), gridBottom}, m_imgHeaderColumn);
    for (int i = 1; i <= rows; ++i) {
        win::RECT cell = m.Cell(i, 0).rc;
        gdi::DrawText(painter, gdi::FromAnsi(m.RowTitle(i)), &cell, format);
    }
    for (int i = 1; i <= rows; ++i)
        for (int j = 1; j <= columns; ++j)
            dc.FillSolidRect(m.Cell(i, j).rc, m.Cell(i, j).crColor);
    // Shows the colour the cells would get without changing them in the model. The lines come
    // afterwards and stay visible across it.
    if (m.IsDragging())
        dc.FillSolidRect(m.Preview(), m.GetPaintColor());
    // Lines along the top of each row and the left of each column only: the
    // window border closes the grid.
    for (int i = 1; i <= rows; ++i)
        dc.Line(0, m.RowEdge(i - 1), gridRight, m.RowEdge(i - 1), 0);
    for (int j = 1; j <= columns; ++j)
        dc.Line(m.ColumnEdge(j - 1), 0, m.ColumnEdge(j - 1), gridBottom, 0);
    painter.end();
    update();
}

void CTimeTableCtrl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(Qt::black);
    // A one-pixel pen draws one pixel beyond the given width and height, so both are reduced to
    // keep the border inside.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_nState == 2)
        painter.drawImage(QPoint(BORDER, BORDER), m_imgBuffer);
}

void CTimeTableCtrl::UpdateCursor(int x, int y)
{
    switch (m_model.CursorAt(x, y)) {
    case CTimeTableModel::ECursor::Arrow: setCursor(Qt::ArrowCursor); break;
    case CTimeTableModel::ECursor::SizeAll: setCursor(Qt::SizeAllCursor); break;
    case CTimeTableModel::ECursor::No: setCursor(Qt::ForbiddenCursor); break;
    // Keeps the last shape while a drag is outside the grid.
    case CTimeTableModel::ECursor::Unchanged: break;
    }
}

void CTimeTableCtrl::mousePressEvent(QMouseEvent* event)
{
    if (m_nState != 2 || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint() - QPoint(BORDER, BORDER);
    // The model goes first, because the cursor depends on the drag state that this call sets.
    m_model.Press(at.x(), at.y());
    UpdateCursor(at.x(), at.y());
    Render();
}

void CTimeTableCtrl::mouseMoveEvent(QMouseEvent* event)
{
    if (m_nState != 2)
        return;
    const QPoint at = event->position().toPoint() - QPoint(BORDER, BORDER);
    const win::UINT keys = KeyState(event->buttons(), event->modifiers());
    m_model.Move(at.x(), at.y(), keys);
    UpdateCursor(at.x(), at.y());
    // The model moves its preview only for exactly this key state, so plain hovering costs no
    // redraw.
    if (keys == MK_LBUTTON)
        Render();
}

void CTimeTableCtrl::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_nState != 2 || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint() - QPoint(BORDER, BORDER);
    // Paints the cells and ends the drag; it is empty when nothing was painted.
    std::optional<win::RECT> cells = m_model.Release(at.x(), at.y());
    UpdateCursor(at.x(), at.y());
    Render();
    if (!cells)
        return;
    const int id = GetDlgCtrlID(this);
    // A slot on Painted may delete the control, and the guard then stops the notification.
    QPointer<CTimeTableCtrl> self(this);
    emit Painted(id, *cells);
    if (!self)
        return;
    if (CSkinWindowBase* window = CSkinWindowBase::ParentOf(this))
        window->OnNotify(id, NM_SKINACTION, &*cells);
}
