#pragma once

// The base of the player's panel: a bar made from a dialog template and
// docked in its frame. Create makes the bar and then calls OnInitBar, whose
// result is the result of Create; a panel overrides OnInitBar to bind its
// controls.

#include "WinTypes.h"

#include <QWidget>

class CPanelDialogBar : public QWidget {
    Q_OBJECT
public:
    explicit CPanelDialogBar(QWidget* parent = nullptr);

    bool Create(QWidget* parent, int templateId, win::DWORD style, int barId);
    int GetTemplateId() const { return m_nTemplate; }
    int GetBarId() const { return m_nBarId; }
    win::DWORD GetBarStyle() const { return m_dwStyle; }

protected:
    // Binds the controls; false fails the creation.
    virtual bool OnInitBar() { return true; }

private:
    int m_nTemplate = 0;
    int m_nBarId = 0;
    win::DWORD m_dwStyle = 0;
};
