#pragma once

// The parse rules of one rule type of one text device: read once from the
// device library when the dialog opens, added, changed and deleted through
// the edit dialog, and written back whole on OK. Cancel writes nothing.
// Rows that cannot be stored (a replacement without keyword or replacement,
// an event rule without keyword) are left out and the rows after them are
// still written; the section's length counts the rows written. Enter and
// Escape close the dialog without writing.

#include "ParseRules.h"
#include "TextPopup.h"

#include <memory>
#include <vector>

class CParseRuleListDlg : public CTextPopup {
    Q_OBJECT
public:
    explicit CParseRuleListDlg(QWidget* parent = nullptr);
    ~CParseRuleListDlg() override;

    void SetRuleSection(CRovennaExt* rovenna, int device, int type, const char* title);

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    win::BOOL OnCommand(int id, int code) override;
    win::BOOL OnNotify(int id, int code, void* payload) override;
    void OnOK() override;
    void OnDestroy() override;

    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    const tagPARSERULE& GetRow(int i) const { return m_rows[static_cast<std::size_t>(i)]->rule; }

private:
    struct tagROW {
        tagPARSERULE rule;
        std::unique_ptr<POSEVENTINFO> event;  // type 7
    };

    void ReadRows();
    void AddListRow(int index);
    void ShowRow(int index);
    void UpdateAdd();
    int SelectedRow() const;
    bool EditRow(tagROW& row);
    void OnAdd();
    void OnModify();
    void OnDelete();

    CRovennaExt* m_pRovenna = nullptr;
    int m_nDevice = 0;
    int m_nType = 1;
    std::string m_strTitle;
    std::vector<std::unique_ptr<tagROW>> m_rows;
};
