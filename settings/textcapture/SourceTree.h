#pragma once

// The text-source tree of the text-capture page, with the styles its page
// asks of it: one branch open at a time (selecting an item opens it and
// closes the branch of the item left, unless the new one lies inside it),
// the selection drawn across the whole row, and the selection shown also
// while the tree has no focus. A branch that a click closes closes once the
// button is up and no second click of a double-click can follow, so the rows
// stay put under the pointer for the whole click sequence and the item
// pressed first is the one chosen.

#include <QList>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QTreeWidget>

class CSourceTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CSourceTree(QWidget* parent = nullptr);

    bool IsSingleExpand() const { return true; }
    bool IsFullRowSelect() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void OnCurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
    void CloseLeftBranches();
    void CloseBranches(QTreeWidgetItem* current, QTreeWidgetItem* previous);

    bool m_bPressing = false;
    // The items left during the click sequence, whose branches close at its end.
    QList<QPersistentModelIndex> m_left;
    QTimer m_closeTimer;  // runs from a release for a double-click's time
};
