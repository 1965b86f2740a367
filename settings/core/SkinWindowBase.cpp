/*
 * Gives a skinned window's message handlers their do-nothing defaults and finds controls by an id
 * kept on the widget as a dynamic property. SetDlgCtrlID writes the id, GetDlgCtrlID reads it
 * back, and GetDlgItem compares it over a window's direct children.
 */
#include "SkinWindowBase.h"

#include <QVariant>
#include <QWidget>

namespace {
const char* const kCtrlIdProperty = "ostrelCtrlId";
}

win::BOOL CSkinWindowBase::OnCommand(int, int) { return win::FALSE; }
win::BOOL CSkinWindowBase::OnNotify(int, int, void*) { return win::FALSE; }
void CSkinWindowBase::OnHScroll(int, int, int) {}
void CSkinWindowBase::OnVScroll(int, int, int) {}

CSkinWindowBase* CSkinWindowBase::FromWidget(QWidget* widget)
{
    // A cross cast between two unrelated bases: it gives null for a plain widget and for a null
    // pointer alike.
    return dynamic_cast<CSkinWindowBase*>(widget);
}

CSkinWindowBase* CSkinWindowBase::ParentOf(QWidget* control)
{
    return control ? FromWidget(control->parentWidget()) : nullptr;
}

int GetDlgCtrlID(const QWidget* control)
{
    if (!control)
        return 0;
    // A widget that was never given an id has no such property; the invalid variant converts to 0,
    // the same answer as for a null control.
    return control->property(kCtrlIdProperty).toInt();
}

void SetDlgCtrlID(QWidget* control, int id)
{
    if (!control)
        return;
    control->setProperty(kCtrlIdProperty, id);
    control->setObjectName(QStringLiteral("ctrl%1").arg(id));
}

QWidget* GetDlgItem(const QWidget* window, int id)
{
    if (!window)
        return nullptr;
    for (QObject* child : window->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        // Children without an id read as 0, so a search for 0 finds the first of those.
        if (widget && GetDlgCtrlID(widget) == id)
            return widget;
    }
    return nullptr;
}
