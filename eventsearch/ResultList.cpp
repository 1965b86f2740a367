/*
 * Shows rows in a flat tree widget and keeps the tooltip texts in a separate hash keyed by cell
 * position, not by item. On a tooltip event, viewportEvent goes through TipAt and CellAt to the
 * cell and looks up its text. Since the keys are positions, tips do not follow rows that move or
 * go away, which is why DeleteAllItems empties both.
 */
#include "ResultList.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QToolTip>

namespace {

// Keys stay distinct while column is within 0 to 99: row 3, column 4 gives "304".
QString TipKey(int row, int column)
{
    return QString::number(row * 100 + column);
}

} // namespace

CResultList::CResultList(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    header()->setStretchLastSection(false);
    setTextElideMode(Qt::ElideRight);
    m_tips.reserve(10);
}

void CResultList::DeleteAllItems()
{
    clear();
    ClearTips();
}

void CResultList::ClearTips()
{
    m_tips.clear();
}

void CResultList::SetCellTip(int row, int column, const std::string& text)
{
    m_tips.insert(TipKey(row, column), QString::fromUtf8(text.c_str()));
}

std::string CResultList::GetCellTip(int row, int column) const
{
    return m_tips.value(TipKey(row, column)).toStdString();
}

void CResultList::SetColumns(bool textTab)
{
    // At a width of 410, w is 400 and the text tab gets 40, 180, 80 and 240 pixels. A width of 0
    // marks a column to hide.
    const int w = width() - 10;
    const int widths[6] = {static_cast<int>(0.1 * w), static_cast<int>(0.45 * w), static_cast<int>(0.2 * w),
                           textTab ? static_cast<int>(0.6 * w) : 0, 0, 0};
    setColumnCount(6);
    setHeaderLabels({QStringLiteral("No"), QStringLiteral("Date/Time"), QStringLiteral("Camera"),
                     QStringLiteral("Text"), QStringLiteral("POT"), QStringLiteral("PATH")});
    for (int c = 0; c < 6; ++c) {
        setColumnWidth(c, widths[c]);
        setColumnHidden(c, widths[c] == 0);
    }
}

std::string CResultList::CellText(int row, int column) const
{
    const QTreeWidgetItem* item = topLevelItem(row);
    return item ? item->text(column).toStdString() : std::string();
}

bool CResultList::CellAt(const QPoint& point, int& row, int& column) const
{
    const QModelIndex index = indexAt(point);
    // row and column keep their old values on a miss.
    if (!index.isValid())
        return false;
    row = index.row();
    column = index.column();
    return true;
}

QString CResultList::TipAt(const QPoint& point) const
{
    int row = 0, column = 0;
    if (!CellAt(point, row, column))
        return {};
    return m_tips.value(TipKey(row, column));
}

bool CResultList::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString tip = TipAt(help->pos());
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), tip, viewport(), QRect(), 10000);
        // Handled here, so the base class does not show a tip of its own.
        return true;
    }
    return QTreeWidget::viewportEvent(event);
}
