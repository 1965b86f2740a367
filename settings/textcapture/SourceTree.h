#pragma once

// The text-source tree of the text-capture page, with the styles its page
// asks of it: one branch open at a time (selecting an item opens it and
// closes the branch of the item left, unless the new one lies inside it),
// the selection drawn across the whole row, and the selection shown also
// while the tree has no focus.

#include <QTreeWidget>

class CSourceTree : public QTreeWidget {
    Q_OBJECT
public:
    explicit CSourceTree(QWidget* parent = nullptr);

    bool IsSingleExpand() const { return true; }
    bool IsFullRowSelect() const;

private:
    void OnCurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
};
