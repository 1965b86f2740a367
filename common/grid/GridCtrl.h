#pragma once

// An editable grid of text cells: one header row (the table's horizontal
// header), a read-only flag per cell, and drop-down list cells. Picking a
// value in a list cell first ends the edit (the cell takes the text) and
// then reports the pick, so that whoever listens sees the new text.

#include <QColor>
#include <QStringList>
#include <QTableWidget>

class CGridCtrl : public QTableWidget {
    Q_OBJECT
public:
    explicit CGridCtrl(QWidget* parent = nullptr);

    void SetHeaders(const QStringList& headers);
    QString CellText(int row, int column) const;
    // Written whatever the cell's read-only flag says.
    void SetCellText(int row, int column, const QString& text);
    bool IsReadOnly(int row, int column) const;
    void SetReadOnly(int row, int column, bool readOnly);
    // A drop-down list cell offering `options`; an empty list makes it a
    // plain text cell again.
    void SetListCell(int row, int column, const QStringList& options);
    QStringList ListOptions(int row, int column) const;
    // The background of data cells and the font of the header.
    void SetCellBackground(const QColor& colour);
    void SetHeaderFont(const QFont& font);

signals:
    // A value was picked in a list cell; the cell already holds it.
    void listPicked(int row, int column);

private:
    QTableWidgetItem* Cell(int row, int column);
    QColor m_background = Qt::white;
    friend class CGridDelegate;
};
