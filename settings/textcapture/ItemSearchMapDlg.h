#pragma once

// One item-search entry of a device: its name, where its value is found
// (a name pair, a user-table field or a text pair, as the device allows),
// a linked entry, an extra text and a second choice. It edits the caller's
// record, which the caller keeps only when the dialog ends with IDOK.

#include "ItemSearchRules.h"
#include "TextPopup.h"

#include <vector>

class CPradonExt;
class CRovennaExt;

class CItemSearchMapDlg : public CTextPopup {
    Q_OBJECT
public:
    explicit CItemSearchMapDlg(QWidget* parent = nullptr);

    // mode 0 adds an entry, 1 modifies one.
    void SetDevice(int device, int mode)
    {
        m_nDevice = device;
        m_nMode = mode;
    }
    void SetLibraries(CPradonExt* data, CRovennaExt* device)
    {
        m_pPradon = data;
        m_pRovenna = device;
    }
    void SetEntry(_tagITEMSEARCHINFO* record, const std::vector<tagITEMSEARCHREF>* refs, int editedData)
    {
        m_pRecord = record;
        m_pRefs = refs;
        m_nEditedData = editedData;
    }

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    win::BOOL OnCommand(int id, int code) override;
    void OnOkButton();

private:
    void FillLists();
    void ShowEntry();
    void SelectStoredField();
    void OnTableSelected();
    void FillCombo(int id, const textcapture::Choices& choices, int select);
    textcapture::Choices ComboChoices(int id) const;
    void SetCheck(int id, bool checked);
    bool Checked(int id) const;
    void SetText(int id, const std::string& text);
    std::string Text(int id) const;
    int ComboSel(int id) const;
    int ComboSelData(int id) const;

    int m_nDevice = 0;
    int m_nMode = 0;
    int m_nEditedData = 0;
    bool m_bXml = false;
    int m_nDatabaseType = 0;
    CPradonExt* m_pPradon = nullptr;
    CRovennaExt* m_pRovenna = nullptr;
    _tagITEMSEARCHINFO* m_pRecord = nullptr;
    const std::vector<tagITEMSEARCHREF>* m_pRefs = nullptr;
};
