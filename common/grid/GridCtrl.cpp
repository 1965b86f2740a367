/*
 * Puts a drop-down list on top of a plain table widget by storing each cell's choices in its item,
 * under a role of their own. When an edit opens, the delegate reads that role and builds either a
 * combo box or the standard text editor, and the same test on the editor's type steers loading and
 * storing the value. Writing methods go through Cell, which creates a missing item, while reading
 * methods look at the item directly and treat a missing one as empty and editable.
 */
#include "GridCtrl.h"

#include <QComboBox>
#include <QHeaderView>
#include <QPointer>
#include <QStyledItemDelegate>

namespace {
// Kept apart from the display and edit roles, so changing a cell's text leaves its choices alone
// and the other way round.
constexpr int kOptionsRole = Qt::UserRole + 1;
}

class CGridDelegate : public QStyledItemDelegate {
public:
    explicit CGridDelegate(CGridCtrl* grid) : QStyledItemDelegate(grid), m_pGrid(grid) {}

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QStringList options = index.data(kOptionsRole).toStringList();
        if (options.isEmpty())
            return QStyledItemDelegate::createEditor(parent, option, index);
        auto* combo = new QComboBox(parent);
        combo->setEditable(false);
        combo->addItems(options);
        // Row and column are copied as numbers because a QModelIndex must not be kept beyond the
        // call.
        const int row = index.row(), column = index.column();
        QPointer<CGridCtrl> grid = m_pGrid;
        connect(combo, &QComboBox::activated, this, [this, combo, grid, row, column](int) {
            // Signals are not const but this method is, hence the cast. commitData makes the view
            // call setModelData, so it has to come before listPicked. The activated signal also
            // fires when the current entry is chosen again, so listeners can get a pick that
            // changed nothing.
            auto* self = const_cast<CGridDelegate*>(this);
            emit self->commitData(combo);
            emit self->closeEditor(combo, QAbstractItemDelegate::NoHint);
            // Slots have run by now, so the guarded pointer is tested again before use.
            if (grid)
                emit grid->listPicked(row, column);
        });
        return combo;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // The match is exact. With choices A and B and a cell holding C, findText gives -1 and
            // A is preselected, so a later commit replaces C. Setting the index from code does not
            // fire activated, so no pick is reported here.
            const int at = combo->findText(index.data(Qt::DisplayRole).toString());
            combo->setCurrentIndex(at >= 0 ? at : 0);
            return;
        }
        QStyledItemDelegate::setEditorData(editor, index);
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            model->setData(index, combo->currentText(), Qt::EditRole);
            return;
        }
        QStyledItemDelegate::setModelData(editor, model, index);
    }

private:
    CGridCtrl* m_pGrid;
};

CGridCtrl::CGridCtrl(QWidget* parent) : QTableWidget(parent)
{
    // The view does not own its delegate; the parent passed to the constructor is what deletes it
    // with the grid.
    setItemDelegate(new CGridDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    verticalHeader()->hide();
}

void CGridCtrl::SetHeaders(const QStringList& headers)
{
    // The count comes first because labels beyond the existing columns are dropped.
    setColumnCount(int(headers.size()));
    setHorizontalHeaderLabels(headers);
}

// Gives null outside the table, which the setters take as nothing to do. A new item is owned by
// the table and starts with the current background, since SetCellBackground only reaches items
// that exist.
QTableWidgetItem* CGridCtrl::Cell(int row, int column)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return nullptr;
    QTableWidgetItem* cell = item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem;
        cell->setBackground(m_background);
        setItem(row, column, cell);
    }
    return cell;
}

QString CGridCtrl::CellText(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->text() : QString();
}

void CGridCtrl::SetCellText(int row, int column, const QString& text)
{
    if (QTableWidgetItem* cell = Cell(row, column))
        cell->setText(text);
}

bool CGridCtrl::IsReadOnly(int row, int column) const
{
    // A cell without an item counts as editable, which matches the default flags of a new item.
    const QTableWidgetItem* cell = item(row, column);
    return cell && !(cell->flags() & Qt::ItemIsEditable);
}

void CGridCtrl::SetReadOnly(int row, int column, bool readOnly)
{
    // Only the editable bit changes, so a read-only cell can still be selected.
    if (QTableWidgetItem* cell = Cell(row, column))
        cell->setFlags(readOnly ? cell->flags() & ~Qt::ItemIsEditable : cell->flags() | Qt::ItemIsEditable);
}

void CGridCtrl::SetListCell(int row, int column, const QStringList& options)
{
    // An invalid variant reads back as an empty list, which sends createEditor to the text editor.
    if (QTableWidgetItem* cell = Cell(row, column))
        cell->setData(kOptionsRole, options.isEmpty() ? QVariant() : QVariant(options));
}

QStringList CGridCtrl::ListOptions(int row, int column) const
{
    const QTableWidgetItem* cell = item(row, column);
    return cell ? cell->data(kOptionsRole).toStringList() : QStringList();
}

void CGridCtrl::SetCellBackground(const QColor& colour)
{
    // Remembered before the loop for cells created later; the loop itself creates no items.
    m_background = colour;
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (QTableWidgetItem* cell = item(r, c))
                cell->setBackground(colour);
}

void CGridCtrl::SetHeaderFont(const QFont& font) { horizontalHeader()->setFont(font); }
