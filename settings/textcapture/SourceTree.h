#pragma once

// The text-source tree of the text-capture page, with the styles its page
// asks of it: one branch open at a time (selecting an item opens it and
// closes the branch of the item left, unless the new one lies inside it),
// the selection drawn across the whole row, and the selection shown also
// while the tree has no focus. A branch that a click closes closes once the
// button is up, so the rows stay put under the pointer while it is down and
// the item pressed is the one chosen.

#include <QPersistentModelIndex>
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
    void CloseBranches(QTreeWidgetItem* current, QTreeWidgetItem* previous);

    bool m_bPressing = false;
    QPersistentModelIndex m_closingFrom;  // the item left while the button was down
};
