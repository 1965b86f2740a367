#pragma once

// A popup of the general page that keeps its skinned controls by id: it makes
// each control only where the skin defines it (Keep ignores the rest),
// finds it again by id, deletes all of them when the window is destroyed,
// and paints its background in the one value of its window item, or in the
// system face colour when the skin gives none.

#include "SkinDialog.h"
#include "WinTypes.h"

#include <map>

class CSkinListCtrl;

class CControlPopup : public CSkinDialog {
    Q_OBJECT
public:
    explicit CControlPopup(QWidget* parent = nullptr);
    ~CControlPopup() override;

    void DestroyControls() override;

    QWidget* Control(int id) const;
    win::COLORREF GetBackColor() const { return m_crBack; }

protected:
    // Keeps a control that was made (null: the skin lacks it).
    void Keep(int id, QWidget* control);
    bool HasControls() const { return !m_controls.empty(); }
    // The background colour from the window item, when it holds one value.
    void TakeBackground(int item, int set);
    void paintEvent(QPaintEvent* event) override;

    // The selected row of a single-selection list, -1 for none.
    static int SelectedRow(const CSkinListCtrl* list);
    // Leaves no row selected.
    static void ClearSelection(CSkinListCtrl* list);

private:
    win::COLORREF m_crBack;
    std::map<int, QWidget*> m_controls;
};
