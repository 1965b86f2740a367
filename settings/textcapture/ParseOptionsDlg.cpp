/*
 * Shows a device's name, parse checks and sub-device count, and writes them back when OK is
 * pressed. OnInitDialog fills the controls from the name buffer and the device library, OnCommand
 * routes the two buttons, and OnOK takes the values back to the same two places. The buffer, the
 * library and the device index have to be set before the dialog opens; a null pointer leaves its
 * half out of both loading and saving.
 */
#include "ParseOptionsDlg.h"

#include "FieldText.h"
#include "RovennaExt.h"
#include "SkinMessageBox.h"
#include "Vinchar.h"
#include "text/TextCut.h"

#include <cstdio>

namespace {

enum {
    IDC_OK = 13201,
    IDC_CANCEL = 13202,
    IDC_NAME_CAPTION = 13203,
    IDC_FRAME = 13204,
    IDC_NAME = 13205,
    IDC_PARSETYPE = 13206,
    IDC_IGNOREREPEAT = 13207,
    IDC_RTRIM = 13208,
    IDC_LTRIM = 13209,
    IDC_XML = 13210,
    IDC_COUNT_CAPTION = 13211,
    IDC_COUNT = 13212,
};

constexpr int kTextLimit = 767;

} // namespace

CParseOptionsDlg::CParseOptionsDlg(QWidget* parent) : CTextPopup(parent, 330, 285) {}

void CParseOptionsDlg::CreateControls()
{
    CControlSet& c = m_controls;
    c.Panel(IDC_FRAME, 0);
    c.Button(IDC_OK, 350);
    c.Button(IDC_CANCEL, 351);
    c.Label(IDC_NAME_CAPTION, 81);
    c.Edit(IDC_NAME, ES_AUTOHSCROLL);
    c.Label(IDC_COUNT_CAPTION, 719);
    c.Edit(IDC_COUNT, ES_AUTOHSCROLL | ES_NUMBER);
    c.Check(IDC_PARSETYPE, 714);
    c.Check(IDC_IGNOREREPEAT, 715);
    c.Check(IDC_RTRIM, 716);
    c.Check(IDC_LTRIM, 717);
    c.Check(IDC_XML, 718);
    // The parse type is for display: it cannot be changed here, and OnOK does not write it back.
    c.Enable(IDC_PARSETYPE, false);
    // One byte of the 50 is kept for the terminating null, so the limit is 49.
    if (CSkinEdit* name = c.Get<CSkinEdit>(IDC_NAME))
        name->SetFieldLimit(kNameBufferSize - 1);
    if (CSkinEdit* count = c.Get<CSkinEdit>(IDC_COUNT))
        count->SetFieldLimit(kCountDigits, kTextLimit);
}

win::BOOL CParseOptionsDlg::OnInitDialog()
{
    CTextPopup::OnInitDialog();
    m_bLoading = true;
    CControlSet& c = m_controls;
    if (CSkinEdit* name = c.Get<CSkinEdit>(IDC_NAME))
        name->SetWindowText(m_pName ? m_pName : "");
    if (m_pRovenna) {
        const std::pair<int, int> checks[] = {
            {IDC_PARSETYPE, m_pRovenna->GetParsetype(m_nDevice)},
            {IDC_IGNOREREPEAT, m_pRovenna->GetIgnoreRepeat(m_nDevice)},
            {IDC_RTRIM, m_pRovenna->GetUseRtrim(m_nDevice)},
            {IDC_LTRIM, m_pRovenna->GetUseLtrim(m_nDevice)},
            {IDC_XML, m_pRovenna->GetUseXML(m_nDevice)},
        };
        // Any nonzero value from the library shows as ticked; OnOK writes plain 1 or 0.
        for (const auto& [id, value] : checks) {
            if (CSkinButton* check = c.Get<CSkinButton>(id))
                check->SetCheck(value ? BST_CHECKED : BST_UNCHECKED);
        }
        // The count applies to devices with sub-devices enabled; for others the field is emptied
        // and locked.
        if (CSkinEdit* count = c.Get<CSkinEdit>(IDC_COUNT)) {
            if (m_pRovenna->GetEnableSubDevice(m_nDevice)) {
                count->SetWindowText(std::to_string(m_pRovenna->GetSubDeviceCount(m_nDevice)).c_str());
                count->setEnabled(true);
            } else {
                count->SetWindowText("");
                count->setEnabled(false);
            }
        }
    }
    m_bLoading = false;
    return win::TRUE;
}

win::BOOL CParseOptionsDlg::OnCommand(int id, int code)
{
    // Typing in the count needs no action before OK, so the change notice ends here instead of
    // reaching the base class.
    if (id == IDC_COUNT && code == EN_CHANGE)
        return win::TRUE;
    if (code == BN_CLICKED && id == IDC_OK) {
        OnOK();
        return win::TRUE;
    }
    if (code == BN_CLICKED && id == IDC_CANCEL) {
        OnCancel();
        return win::TRUE;
    }
    return CTextPopup::OnCommand(id, code);
}

void CParseOptionsDlg::OnOK()
{
    CControlSet& c = m_controls;
    auto checked = [&](int id) {
        CSkinButton* check = c.Get<CSkinButton>(id);
        // A missing check box reads as 0, the same as an unticked one.
        return check && check->GetCheck() == BST_CHECKED ? 1 : 0;
    };
    if (m_pName) {
        const CSkinEdit* name = c.Get<CSkinEdit>(IDC_NAME);
        // Without a name control the buffer's own text is written back; the std::string holds it
        // apart, so source and destination do not overlap during the copy.
        CopyToField(m_pName, kNameBufferSize, name ? name->GetWindowText() : std::string(m_pName));
    }
    if (m_pRovenna) {
        m_pRovenna->SetIgnoreRepeat(m_nDevice, checked(IDC_IGNOREREPEAT));
        m_pRovenna->SetUseXML(m_nDevice, checked(IDC_XML));
        m_pRovenna->SetUseRtrim(m_nDevice, checked(IDC_RTRIM));
        m_pRovenna->SetUseLtrim(m_nDevice, checked(IDC_LTRIM));
        if (const CSkinEdit* count = c.Get<CSkinEdit>(IDC_COUNT))
            m_pRovenna->SetSubDeviceCount(m_nDevice,
                                          static_cast<unsigned>(LeadingNumber(count->GetWindowText(), kCountDigits)));
    }
    EndDialog(win::IDOK);
}
