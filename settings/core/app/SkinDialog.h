#pragma once

// The base of the popups that pages open (dialog template 132): a skinned
// window with a settings store of its own. A popup sets its store's file
// itself and calls CreateControls from its own OnInitDialog; the shared
// handlers (1201 cancels, 1202 confirms, Enter and Escape swallowed,
// background drag) come from CSkinWindow.

#include "SettingStore.h"
#include "SkinWindow.h"

class CSkinDialog : public CSkinWindow {
    Q_OBJECT
public:
    explicit CSkinDialog(QWidget* parent = nullptr);
    ~CSkinDialog() override;

    CSettingStore& GetStore() { return m_store; }

protected:
    CSettingStore m_store;
};
