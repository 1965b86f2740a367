#include "SourceTree.h"

#include "Gdi.h"

#include <QHeaderView>
#include <QProxyStyle>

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
}

bool CSourceTree::IsFullRowSelect() const
{
    return style()->styleHint(QStyle::SH_ItemView_ShowDecorationSelected, nullptr, this) == 1 &&
           allColumnsShowFocus();
}

void CSourceTree::OnCurrentChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous)
{
    if (!current)
        return;
    // The branch left closes up to where it meets the new item's, unless the
    // new item lies inside it.
    if (previous && previous != current && !IsAncestor(previous, current)) {
        for (QTreeWidgetItem* up = previous; up && up != current->parent() && !IsAncestor(up, current);
             up = up->parent())
            up->setExpanded(false);
    }
    current->setExpanded(true);
}
