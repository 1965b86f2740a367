/*
 * Shows a 2x2 or 3x3 grid and edits m_table, which maps each cell to a zero-based camera. A press
 * in a cell marks it, asks m_pickCamera for a command and hands a nonzero answer to OnMenuCommand,
 * which swaps the cameras. A press elsewhere goes to the skin items or starts a window move; the
 * buttons act on release. Painting and hit testing share CellRect, which reads m_nTiles on each
 * call, and a value other than 9 means 2x2.
 */
#include "SplitLayoutDlg.h"

#include "SkinPicture.h"

#include "Gdi.h"
#include "SkinLook.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <cstring>

namespace {

// The order matches uses[] in the constructor, which is read with the same index, and the dialog
// rectangle must stay first.
const char* const kItems[] = {"ID_USERSCREEN_DIALOGPOS", "ID_USERSCREEN_OK",        "ID_USERSCREEN_CANCEL",
                              "ID_USERSCREEN_RESET",     "ID_USERSCREEN_4SIZE",     "ID_USERSCREEN_9SIZE",
                              "ID_USERSCREEN_4SIZE_D",   "ID_USERSCREEN_9SIZE_D",   "ID_USERSCREEN_CAMERATEXT",
                              "ID_USERSCREEN_4SPLIT_STARTPOS", "ID_USERSCREEN_9SPLIT_STARTPOS"};

} // namespace

CSplitLayoutDlg::CSplitLayoutDlg(const std::string& skinIni, const CSkinPicture* picture, QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::Dialog)
{
    for (int i = 0; i < 32; ++i)
        m_table[static_cast<std::size_t>(i)] = i;
    m_skin.Init(skinIni);
    // (clickable, kind, state) as the dialog uses them.
    struct tagUSE {
        int clickable, kind, state;
    } uses[] = {{0, 0, 1}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0}, {1, 1, 0},
                {1, 1, 1}, {1, 1, 0}, {1, 0, 0}, {1, 1, 1}, {1, 1, 1}};
    // The dialog's own rectangle (the first item) lies on the main window;
    // every other item lies on the dialog.
    for (std::size_t i = 0; i < std::size(kItems); ++i) {
        m_skin.AddItem(kItems[i], uses[i].clickable, 0);
        if (picture)
            m_skin.CutItemPicture(kItems[i], uses[i].kind, uses[i].state, *picture);
        // The window takes its size from the first item before the others are added; an empty
        // rectangle falls back to 240 by 258.
        if (i == 0) {
            win::RECT back = m_skin.GetItemRect("ID_USERSCREEN_DIALOGPOS");
            if (gdi::IsRectEmpty(back))
                resize(240, 258);
            else
                resize(gdi::Width(back), gdi::Height(back));
            m_skin.SetWindowSize(width(), height());
        }
    }
    m_pickCamera = [this](int) {
        QMenu menu(this);
        ApplySkinLook(&menu);
        // Commands run from 32771 for CAM 1 to 32802 for CAM 32, so 0 is free to mean that the
        // menu was dismissed.
        for (int n = 1; n <= 32; ++n)
            menu.addAction(QStringLiteral("CAM %1").arg(n))->setData(SPLIT_MENU_FIRST + n - 1);
        QAction* chosen = menu.exec(QCursor::pos());
        return chosen ? chosen->data().toInt() : 0;
    };
}

void CSplitLayoutDlg::SwapCamera(std::array<int, 32>& table, int cell, int camera)
{
    // This also rejects cell -1, the value of m_nSelected before the first press.
    if (cell < 0 || cell >= 32 || camera < 0 || camera >= 32)
        return;
    const int old = table[static_cast<std::size_t>(cell)];
    if (old == camera)
        return;
    // Giving the old camera to the previous holder keeps every camera in the table exactly once.
    // From the identity table, cell 0 with camera 5 makes entry 5 hold 0 and entry 0 hold 5. The
    // holder may lie beyond the visible cells.
    for (int& entry : table)
        if (entry == camera)
            entry = old;
    table[static_cast<std::size_t>(cell)] = camera;
}

win::RECT CSplitLayoutDlg::FirstCell() const
{
    win::RECT r = m_skin.GetItemRect(m_nTiles == 9 ? "ID_USERSCREEN_9SPLIT_STARTPOS" : "ID_USERSCREEN_4SPLIT_STARTPOS");
    // Without a skin rectangle both grids cover the same 180 pixel square from (30, 30): 3 x 60 or
    // 2 x 90.
    if (gdi::IsRectEmpty(r)) {
        const int size = m_nTiles == 9 ? 60 : 90;
        r = win::RECT{30, 30, 30 + size, 30 + size};
    }
    return r;
}

win::RECT CSplitLayoutDlg::CellRect(int cell) const
{
    const int g = m_nTiles == 9 ? 3 : 2;
    if (cell < 0 || cell >= g * g)
        return {};
    const win::RECT first = FirstCell();
    const int cw = first.right - first.left;
    const int ch = first.bottom - first.top;
    // Cells count row by row. With nine tiles and a 60 pixel first cell at (30, 30), cell 5 is row
    // 1, column 2, giving left 150, top 90, right 210, bottom 150.
    const int i = cell / g;
    const int j = cell % g;
    return win::RECT{first.left + j * cw, first.top + i * ch, first.left + (j + 1) * cw, first.top + (i + 1) * ch};
}

int CSplitLayoutDlg::CellAt(int x, int y) const
{
    const int g = m_nTiles == 9 ? 3 : 2;
    for (int k = 0; k < g * g; ++k) {
        const win::RECT r = CellRect(k);
        // A point on a shared edge belongs to neither neighbour, so a press there is handled as
        // one outside the grid.
        if (x > r.left && x < r.right && y > r.top && y < r.bottom)
            return k;
    }
    return -1;
}

void CSplitLayoutDlg::OnMenuCommand(int command)
{
    // The mark is cleared even when the command is out of range and no swap follows.
    m_highlight.fill(0);
    if (command >= SPLIT_MENU_FIRST && command < SPLIT_MENU_FIRST + 32)
        SwapCamera(m_table, m_nSelected, command - SPLIT_MENU_FIRST);
    update();
}

void CSplitLayoutDlg::Reset()
{
    for (int i = 0; i < 32; ++i)
        m_table[static_cast<std::size_t>(i)] = i;
    m_highlight.fill(0);
    update();
}

void CSplitLayoutDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0x16, 0x1E, 0x28));
    for (const char* item : {"ID_USERSCREEN_DIALOGPOS", "ID_USERSCREEN_OK", "ID_USERSCREEN_CANCEL", "ID_USERSCREEN_RESET"})
        m_skin.DrawItem(p, item);
    const int g = m_nTiles == 9 ? 3 : 2;
    const char* normal = m_nTiles == 9 ? "ID_USERSCREEN_9SIZE" : "ID_USERSCREEN_4SIZE";
    const char* lit = m_nTiles == 9 ? "ID_USERSCREEN_9SIZE_D" : "ID_USERSCREEN_4SIZE_D";
    p.setFont(gdi::FontFromLogFont(gdi::MakeLogFont("Arial", 24)));
    for (int k = 0; k < g * g; ++k) {
        const win::RECT r = CellRect(k);
        const int w = r.right - r.left;
        const int h = r.bottom - r.top;
        // When the skin draws no picture for the cell, a flat fill and a border stand in for it.
        if (!m_skin.DrawItemPictureAt(p, m_highlight[static_cast<std::size_t>(k)] ? lit : normal, r.left, r.top, w, h)) {
            p.fillRect(gdi::ToQRect(r), m_highlight[static_cast<std::size_t>(k)] ? QColor(0x2A, 0x7F, 0x99)
                                                                                 : QColor(0x26, 0x32, 0x41));
            p.setPen(QColor(0x0C, 0x11, 0x17));
            // The rectangle shrinks by one because drawRect with a one pixel pen reaches one pixel
            // past the width and height.
            p.drawRect(gdi::ToQRect(r).adjusted(0, 0, -1, -1));
        }
        p.setPen(Qt::white);
        const int x = r.left + w / 2 - 6;
        const int y = r.top + h / 2 - 12;
        // drawText takes the baseline, so the ascent turns y into the top of the text. The table
        // is zero-based, the label starts at 1.
        p.drawText(x, y + p.fontMetrics().ascent(), QString::number(m_table[static_cast<std::size_t>(k)] + 1));
    }
}

void CSplitLayoutDlg::mousePressEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    const int cell = CellAt(pt.x(), pt.y());
    if (cell >= 0) {
        m_highlight.fill(0);
        // The selection must be set before the picker runs, since OnMenuCommand swaps into
        // m_nSelected.
        m_nSelected = cell;
        m_highlight[static_cast<std::size_t>(cell)] = 1;
        // The default picker's menu runs its own event loop, so this queued repaint can show the
        // mark while the menu is open.
        update();
        const int command = m_pickCamera ? m_pickCamera(cell) : 0;
        if (command)
            OnMenuCommand(command);
        update();
        return;
    }
    char name[256] = {};
    if (m_skin.HitTestPress(pt.x(), pt.y(), name, 0) >= 0) {
        update();
        return;
    }
    if (QWindow* w = windowHandle())
        w->startSystemMove();
}

void CSplitLayoutDlg::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pt = event->position().toPoint();
    char name[256] = {};
    if (m_skin.HitTest(pt.x(), pt.y(), name, 0) < 0)
        return;
    m_skin.SetItemState(name, 0);
    if (std::strcmp(name, "ID_USERSCREEN_OK") == 0)
        accept();
    else if (std::strcmp(name, "ID_USERSCREEN_CANCEL") == 0)
        reject();
    else if (std::strcmp(name, "ID_USERSCREEN_RESET") == 0)
        Reset();
    update();
}
