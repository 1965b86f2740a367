/*
 * Draws a row of time cells, each marked with a colour for its kind, and reports clicks on marked
 * cells. Cell state and the cached picture m_surface are shared under m_mutex; functions ending in
 * Locked expect the caller to hold it. Setup has to come first, since it sizes the arrays and
 * allows drawing. The setters then change state and picture together and queue a repaint, while
 * paintEvent only copies the picture, rebuilding it when the widget's size has changed.
 */
#include "TimeTableRow.h"

#include "Gdi.h"

#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>

#include <cstdio>

// Kinds from 16 up share the colours of the kinds 16 lower: 18 is drawn as 2. A COLORREF has red
// in its low byte, so 0x0080FF is orange and not blue.
win::COLORREF CTimeTableRow::KindColour(int kind)
{
    if (kind >= 16)
        kind -= 16;
    switch (kind) {
    case 0: return 0x80FF80;
    case 2: return 0x00FFFF;
    case 3: return 0x808000;
    case 4: return 0x808080;
    case 5: return 0xFF00FF;
    case 6: return 0x8080FF;
    case 7: return 0x0080FF;
    default: return 0x00FF00;
    }
}

// Leaves a pixel on each side for the grid lines. With width 240 and 24 cells d is about 10.04, so
// cell 1 runs from 11 to 19. With very narrow cells the right edge isn't beyond the left one, and
// PaintCellLocked skips the cell.
win::RECT CTimeTableRow::CellRect(int width, int height, int cells, int i)
{
    if (cells <= 0)
        return {};
    float d = static_cast<float>(width + 1) / static_cast<float>(cells);
    if (d < 1.0f)
        d = 1.0f;
    return win::RECT{static_cast<int>(static_cast<float>(i) * d) + 1, 1,
                     static_cast<int>(static_cast<float>(i + 1) * d) - 1, height - 1};
}

// Uses the same cell width as CellRect, so a click finds the cell drawn there: at width 240 with
// 24 cells, x 15 is cell 1. Gives -1 left of the row or past the last cell.
int CTimeTableRow::CellAt(int width, int cells, int x)
{
    if (cells <= 0 || x < 0)
        return -1;
    float d = static_cast<float>(width + 1) / static_cast<float>(cells);
    if (d < 1.0f)
        d = 1.0f;
    int cell = static_cast<int>(static_cast<float>(x) / d);
    return cell < cells ? cell : -1;
}

int CTimeTableRow::GridX(int width, int cells, int i)
{
    if (cells <= 0)
        return 0;
    const float c = static_cast<float>(width) / static_cast<float>(cells);
    int x = static_cast<int>(static_cast<float>(i) * c);
    // The rounding of c may push a line past the last pixel; it stays inside.
    return x < width ? x : width - 1;
}

CTimeTableRow::CTimeTableRow(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void CTimeTableRow::Setup(int kind, int rowIndex, int cellCount, win::COLORREF back, win::COLORREF selection,
                          int labels)
{
    {
        std::lock_guard lock(m_mutex);
        // Dropping the old picture forces a rebuild; EnsureSurfaceLocked would otherwise keep one
        // of the same size, with the old grid and colours.
        m_surface = QImage();
        m_nKind = kind;
        m_nRow = rowIndex;
        m_nCells = cellCount > 0 ? cellCount : 0;
        m_fCells = static_cast<float>(m_nCells);
        // Each cell starts with a default colour, which SetCellKind keeps when it is given kind 0.
        m_colours.assign(static_cast<std::size_t>(m_nCells) + 1, 0x00FF00);
        m_marked.assign(static_cast<std::size_t>(m_nCells) + 1, 0);
        m_crBack = back;
        m_crSelection = selection;
        m_nLabels = labels;
        m_bHasData = false;
        m_nSelection = -1;
        // Has to be set before the call below, which does nothing until the row is set up.
        m_bSetup = true;
        EnsureSurfaceLocked();
    }
    Repaint();
}

// Makes a new picture only when the size differs, then restores the marked cells from the stored
// state, the selected one in the selection colour. The caller holds m_mutex.
void CTimeTableRow::EnsureSurfaceLocked()
{
    if (!m_bSetup || width() <= 0 || height() <= 0)
        return;
    if (m_surface.size() == size())
        return;
    m_surface = QImage(size(), QImage::Format_RGB32);
    DrawGridLocked();
    for (int i = 0; i < m_nCells; ++i)
        if (m_marked[static_cast<std::size_t>(i)])
            PaintCellLocked(i, i == m_nSelection ? m_crSelection : m_colours[static_cast<std::size_t>(i)]);
}

// Fills the whole picture with the background, so painted cells are lost; callers that want to
// keep them paint them again afterwards.
void CTimeTableRow::DrawGridLocked()
{
    if (m_surface.isNull())
        return;
    const int w = m_surface.width();
    const int h = m_surface.height();
    m_surface.fill(gdi::ToQColor(m_crBack));
    QPainter p(&m_surface);
    p.setPen(QColor(0, 0, 0));
    for (int i = 0; i < m_nCells; ++i) {
        int x = GridX(w, m_nCells, i);
        p.drawLine(x, 0, x, h - 1);
        if (m_nLabels) {
            char label[8];
            std::snprintf(label, sizeof(label), "%02d", i);
            p.drawText(x + 1, 2 + p.fontMetrics().ascent(), QString::fromLatin1(label));
        }
    }
}

void CTimeTableRow::PaintCellLocked(int cell, win::COLORREF colour)
{
    if (m_surface.isNull() || !ValidCell(cell))
        return;
    win::RECT r = CellRect(m_surface.width(), m_surface.height(), m_nCells, cell);
    if (gdi::IsRectEmpty(r))
        return;
    QPainter p(&m_surface);
    p.fillRect(gdi::ToQRect(r), gdi::ToQColor(colour));
}

// Removes the marks but keeps the stored colours, so a cell marked later with kind 0 shows the
// colour it had before.
void CTimeTableRow::ClearCells()
{
    {
        std::lock_guard lock(m_mutex);
        std::fill(m_marked.begin(), m_marked.end(), 0);
        m_bHasData = false;
        m_nSelection = -1;
        DrawGridLocked();
    }
    Repaint();
}

void CTimeTableRow::RedrawMarked()
{
    {
        std::lock_guard lock(m_mutex);
        // Forgets the selection, so that cell too goes back to its own colour.
        m_nSelection = -1;
        DrawGridLocked();
        for (int i = 0; i < m_nCells; ++i)
            if (m_marked[static_cast<std::size_t>(i)])
                PaintCellLocked(i, m_colours[static_cast<std::size_t>(i)]);
    }
    Repaint();
}

void CTimeTableRow::SetCellKind(int cell, int kind)
{
    {
        std::lock_guard lock(m_mutex);
        if (!ValidCell(cell))
            return;
        // Kind 0 marks the cell without changing its stored colour. Kind 16 does change it, to the
        // colour KindColour has for 0.
        if (kind != 0)
            m_colours[static_cast<std::size_t>(cell)] = KindColour(kind);
        m_marked[static_cast<std::size_t>(cell)] = 1;
        m_bHasData = true;
        PaintCellLocked(cell, m_colours[static_cast<std::size_t>(cell)]);
    }
    Repaint();
}

// Repaints a cell in its stored colour, for example to take the selection colour off; neither the
// mark nor m_nSelection changes.
void CTimeTableRow::PaintCellOwn(int cell)
{
    {
        std::lock_guard lock(m_mutex);
        if (!ValidCell(cell))
            return;
        PaintCellLocked(cell, m_colours[static_cast<std::size_t>(cell)]);
    }
    Repaint();
}

// Changes the picture only. Without SetSelection the highlight isn't recorded and is lost when the
// picture is rebuilt.
void CTimeTableRow::PaintCellSelected(int cell)
{
    {
        std::lock_guard lock(m_mutex);
        PaintCellLocked(cell, m_crSelection);
    }
    Repaint();
}

// Records the selection without painting it, the counterpart of PaintCellSelected. An invalid cell
// clears it.
void CTimeTableRow::SetSelection(int cell)
{
    std::lock_guard lock(m_mutex);
    m_nSelection = ValidCell(cell) ? cell : -1;
}

// After this paintEvent draws nothing until Setup is called again.
void CTimeTableRow::ReleaseSurface()
{
    std::lock_guard lock(m_mutex);
    m_surface = QImage();
    m_colours.clear();
    m_marked.clear();
    m_nCells = 0;
    m_bSetup = false;
}

void CTimeTableRow::Repaint()
{
    // update() must run on the widget's own thread. Queuing it there lets the setters be called
    // from another thread, and the setters call it after the lock is released.
    QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
}

int CTimeTableRow::Selection() const
{
    std::lock_guard lock(m_mutex);
    return m_nSelection;
}

bool CTimeTableRow::HasData() const
{
    std::lock_guard lock(m_mutex);
    return m_bHasData;
}

bool CTimeTableRow::IsMarked(int cell) const
{
    std::lock_guard lock(m_mutex);
    return ValidCell(cell) && m_marked[static_cast<std::size_t>(cell)];
}

win::COLORREF CTimeTableRow::CellColour(int cell) const
{
    std::lock_guard lock(m_mutex);
    return ValidCell(cell) ? m_colours[static_cast<std::size_t>(cell)] : 0;
}

QImage CTimeTableRow::Surface() const
{
    std::lock_guard lock(m_mutex);
    // A deep copy, so the caller's image doesn't change when cells are painted later.
    return m_surface.copy();
}

void CTimeTableRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    std::lock_guard lock(m_mutex);
    if (!m_bSetup)
        return;
    // Covers a size change whose picture hasn't been rebuilt yet.
    EnsureSurfaceLocked();
    if (!m_surface.isNull())
        p.drawImage(0, 0, m_surface);
}

void CTimeTableRow::resizeEvent(QResizeEvent*)
{
    std::lock_guard lock(m_mutex);
    EnsureSurfaceLocked();
}

void CTimeTableRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    int cell = CellAt(width(), m_nCells, event->position().toPoint().x());
    int previous;
    {
        std::lock_guard lock(m_mutex);
        // Only marked cells can be picked; a press on an empty one leaves the selection as it is
        // and sends nothing.
        if (!m_bHasData || !ValidCell(cell) || !m_marked[static_cast<std::size_t>(cell)])
            return;
        previous = m_nSelection;
        // The old cell gets its colour back before the new one is painted, so pressing the
        // selected cell again still leaves it highlighted.
        if (ValidCell(previous))
            PaintCellLocked(previous, m_colours[static_cast<std::size_t>(previous)]);
        PaintCellLocked(cell, m_crSelection);
        m_nSelection = cell;
    }
    update();
    // Called after the lock is released, so the receiver can call Selection, SetCellKind and the
    // like, which take the same lock.
    if (m_notify)
        m_notify(m_nKind == KIND_HOUR ? WM_TIMEROW_HOURCLICK : WM_TIMEROW_MINUTECLICK, m_nRow, cell);
}
