/*
 * Makes controls through skinfactory and passes each to Keep, which records the ones that exist
 * under their id. Show and Enable look them up again and pass over ids without a control, so
 * callers need not know which items the skin defines.
 */
#include "ControlSet.h"

#include "Gdi.h"

CSkinButton* CControlSet::Button(int id, int textId, const char* caption)
{
    CSkinButton* button = skinfactory::MakeButton(m_pWindow, id, m_nSet, textId, skinfactory::EFaceSource::Common);
    if (button && caption)
        button->SetWindowText(caption);
    return Keep(id, button);
}

CSkinButton* CControlSet::ItemRadio(int id, int group, int textId)
{
    return Keep(id, skinfactory::MakeItemRadio(m_pWindow, id, m_nSet, group, textId));
}

CSkinButton* CControlSet::Check(int id, int textId)
{
    return Keep(id, skinfactory::MakeCheck(m_pWindow, id, m_nSet, textId, 0));
}

CSkinLabel* CControlSet::Label(int id, int textId) { return Keep(id, skinfactory::MakeLabel(m_pWindow, id, m_nSet, textId)); }

CSkinPanel* CControlSet::Panel(int id, int textId, bool behind)
{
    CSkinPanel* panel = Keep(id, skinfactory::MakePanel(m_pWindow, id, m_nSet, textId));
    // Lowering puts the frame under its siblings, even those made before it.
    if (panel && behind)
        panel->lower();
    return panel;
}

CSkinEdit* CControlSet::Edit(int id, win::DWORD style)
{
    return Keep(id, skinfactory::MakeEdit(m_pWindow, id, m_nSet, style));
}

CSkinCombo* CControlSet::Combo(int id) { return Keep(id, skinfactory::MakeCombo(m_pWindow, id, m_nSet)); }

CSkinListCtrl* CControlSet::List(int id) { return Keep(id, skinfactory::MakeList(m_pWindow, id, m_nSet)); }

QWidget* CControlSet::Adopt(int id, QWidget* widget)
{
    // The set takes over the widget on entry, so after a null result the caller's pointer is dead.
    if (!Vinchar_HasItem(id, m_nSet)) {
        delete widget;
        return nullptr;
    }
    const win::RECT rect = skinfactory::ItemRect(id, m_nSet);
    widget->setParent(m_pWindow);
    widget->setGeometry(gdi::ToQRect(rect));
    widget->show();
    return Keep(id, widget);
}

void CControlSet::Show(std::initializer_list<int> ids, bool show) const
{
    for (int id : ids) {
        if (QWidget* control = Find(id))
            control->setVisible(show);
    }
}

void CControlSet::Enable(int id, bool enable) const
{
    if (QWidget* control = Find(id)) {
        // A combo is switched through its own EnableCombo, so the cast comes before the plain
        // widget route.
        if (auto* combo = dynamic_cast<CSkinCombo*>(control))
            combo->EnableCombo(enable ? win::TRUE : win::FALSE);
        else
            control->setEnabled(enable);
    }
}

void CControlSet::DeleteAll()
{
    // Deleting a child also takes it off its Qt parent, so the window does not delete it again.
    for (auto& [id, control] : m_controls)
        delete control;
    m_controls.clear();
}
