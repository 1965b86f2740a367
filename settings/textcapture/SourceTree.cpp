#include "SourceTree.h"

#include "Gdi.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QProxyStyle>

#include <utility>

namespace {

// The selection's colour spans the indentation and branch marks too.
class CFullRowStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* answer) const override
    {
        if (hint == SH_ItemView_ShowDecorationSelected)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

bool IsAncestor(const QTreeWidgetItem* ancestor, const QTreeWidgetItem* item)
{
    for (const QTreeWidgetItem* up = item ? item->parent() : nullptr; up; up = up->parent())
        if (up == ancestor)
            return true;
    return false;
}

} // namespace

CSourceTree::CSourceTree(QWidget* parent) : QTreeWidget(parent)
{
    auto* style = new CFullRowStyle;
    style->setParent(this);
    setStyle(style);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setStretchLastSection(true);
    // Without the focus the selection stays visible, in the button face
    // colour as the system draws an inactive selection.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight, gdi::ToQColor(gdi::GetSysColor(gdi::COLOR_BTNFACE)));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
    setPalette(colours);
    connect(this, &QTreeWidget::currentItemChanged, this, &CSourceTree::OnCurrentChanged);
    m_closeTimer.setSingleShot(true);
    connect(&m_closeTimer, &QTimer::timeout, this, &CSourceTree::CloseLeftBranches);
}

bool CSourceTree::IsFullRowSelect() const
{
    return style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, this) == 1 &&
           allColumnsShowFocus();
}

void CSourceTree::mousePressEvent(QMouseEvent* event)
{
    // The view makes the pressed item current and then selects the row under
    // the pointer, and follows the pointer while the button is down: a branch
    // above closing in between would move the next row under it. The second
    // press of a double-click lands where the first did, so nothing closes
    // until the sequence is over.
    m_closeTimer.stop();
    m_bPressing = true;
    QTreeWidget::mousePressEvent(event);
}

void CSourceTree::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    if (event->buttons() != Qt::NoButton)
        return;
    m_bPressing = false;
    if (!m_left.isEmpty())
        m_closeTimer.start(QApplication::doubleClickInterval());
}

void CSourceTree::OnCurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    if (!current)
        return;
    if (m_bPressing || m_closeTimer.isActive()) {
        if (previous)
            m_left.append(QPersistentModelIndex(indexFromItem(previous)));
    } else {
        CloseBranches(current, previous);
    }
    current->setExpanded(true);
}

void CSourceTree::CloseLeftBranches()
{
    // The indexes, unlike the items, know when the tree was refilled meanwhile.
    const QList<QPersistentModelIndex> left = std::exchange(m_left, {});
    QTreeWidgetItem* current = currentItem();
    for (const QPersistentModelIndex& index : left)
        if (QTreeWidgetItem* from = index.isValid() ? itemFromIndex(index) : nullptr; from && current)
            CloseBranches(current, from);
}

void CSourceTree::CloseBranches(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    // The branch left closes up to where it meets the new item's, unless the
    // new item lies inside it.
    if (previous && previous != current && !IsAncestor(previous, current)) {
        for (QTreeWidgetItem* up = previous; up && up != current->parent() && !IsAncestor(up, current);
             up = up->parent())
            up->setExpanded(false);
    }
}
