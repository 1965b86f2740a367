#pragma once

// The controls of one text-capture window by id: made from the skin items of
// one skin set (only where the skin defines the id), found again by id, shown
// and hidden in groups, and deleted together.

#include "ControlFactory.h"
#include "SkinFactory.h"

#include <initializer_list>
#include <map>

class CControlSet {
public:
    CControlSet(QWidget* window, int set) : m_pWindow(window), m_nSet(set) {}
    ~CControlSet() { DeleteAll(); }
    CControlSet(const CControlSet&) = delete;
    CControlSet& operator=(const CControlSet&) = delete;

    // A push button with the common faces and a skin text (or a fixed caption).
    CSkinButton* Button(int id, int textId, const char* caption = nullptr);
    // A push button with the item's own faces (states 1 and 0), no caption.
    CSkinButton* ItemButton(int id) { return Keep(id, skinfactory::MakeButton(m_pWindow, id, m_nSet)); }
    CSkinButton* ItemRadio(int id, int group, int textId = 0);
    CSkinButton* Check(int id, int textId);
    CSkinLabel* Label(int id, int textId);
    // A panel; a frame goes behind the controls on it, a caption panel not.
    CSkinPanel* Panel(int id, int textId, bool behind = true);
    CSkinEdit* Edit(int id, win::DWORD style = ES_AUTOHSCROLL);
    CSkinCombo* Combo(int id);
    CSkinListCtrl* List(int id);
    // Any widget the window made itself, at the item's rectangle; null (and
    // the widget deleted) when the skin lacks the item.
    QWidget* Adopt(int id, QWidget* widget);

    template <class T>
    T* Get(int id) const
    {
        auto it = m_controls.find(id);
        return it == m_controls.end() ? nullptr : dynamic_cast<T*>(it->second);
    }
    QWidget* Find(int id) const { return Get<QWidget>(id); }
    void Show(std::initializer_list<int> ids, bool show) const;
    void Enable(int id, bool enable) const;
    void DeleteAll();
    int GetSet() const { return m_nSet; }

private:
    template <class T>
    T* Keep(int id, T* control)
    {
        if (control)
            m_controls[id] = control;
        return control;
    }

    QWidget* m_pWindow;
    int m_nSet;
    std::map<int, QWidget*> m_controls;
};
