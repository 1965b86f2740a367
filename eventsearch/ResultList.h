#pragma once

// The result list of the smart search client: one row per hit, six columns,
// and a tooltip per cell for texts longer than their column.

#include <QHash>
#include <QTreeWidget>

#include <string>

class CResultList : public QTreeWidget {
public:
    explicit CResultList(QWidget* parent = nullptr);

    // Deletes every row, and with them every tip.
    void DeleteAllItems();
    void ClearTips();
    void SetCellTip(int row, int column, const std::string& text);
    std::string GetCellTip(int row, int column) const;
    // The columns of the motion tab (false) or the text tab (true).
    void SetColumns(bool textTab);
    int RowCount() const { return topLevelItemCount(); }
    std::string CellText(int row, int column) const;
    // The row and column under a point of the list's viewport, or false.
    bool CellAt(const QPoint& viewportPoint, int& row, int& column) const;
    // The tip shown for a point of the viewport (empty: none).
    QString TipAt(const QPoint& viewportPoint) const;

protected:
    bool viewportEvent(QEvent* event) override;

private:
    QHash<QString, QString> m_tips;
};
