/*
 * Edits one item search entry: a stored record is turned into control states, and the controls are
 * gathered back into a form that AcceptEntry judges. On opening, the lists are filled first, then
 * ShowEntry sets ticks, texts and enabled states, and in mode 1 SelectStoredField picks the table
 * and field. After that OnCommand keeps ticks and enabled states in step with clicks. Combo
 * entries carry a number beside their text, so a choice can be read by its data as well as by its
 * position. The helpers at the end accept controls the skin lacks.
 */
#include "ItemSearchMapDlg.h"

#include "PradonExt.h"
#include "RovennaExt.h"
#include "SkinButton.h"
#include "SkinCombo.h"
#include "SkinDefs.h"
#include "SkinEdit.h"
#include "SkinMessageBox.h"
#include "Vinchar.h"

#include <QPointer>

using namespace textcapture;

namespace {

// The numbers serve both as skin item ids when the controls are made and as keys to find them
// again, so they have to match the skin.
enum {
    IDC_NAME_CAPTION = 13124,
    IDC_NAME = 13125,
    IDC_NAMEPAIR = 13127,
    IDC_TABLEFIELD = 13128,
    IDC_CAPTION_NAME1 = 13129,
    IDC_CAPTION_NAME2 = 13220,
    IDC_CAPTION_TABLE = 13221,
    IDC_CAPTION_FIELD = 13222,
    IDC_NAME1 = 13223,
    IDC_NAME2 = 13224,
    IDC_TABLE = 13225,
    IDC_FIELD = 13226,
    IDC_OK = 13227,
    IDC_CANCEL = 13228,
    IDC_FRAME1 = 13229,
    IDC_FRAME2 = 13245,
    IDC_FRAME3 = 13246,
    IDC_CAPTION_CHOICE = 13247,
    IDC_CAPTION_TEXT1 = 13248,
    IDC_CAPTION_TEXT2 = 13249,
    IDC_TEXT1 = 13250,
    IDC_TEXT2 = 13251,
    IDC_EXTRA = 13252,
    IDC_LINKED = 13253,
    IDC_TEXTCHOICE = 13254,
    IDC_SECOND = 13255,
    IDC_TEXTPAIR = 13256,
    IDC_LINK = 13257,
    IDC_EXTRA_CHECK = 13258,
    IDC_SECOND_CHECK = 13260,
};

// With XML in use, this database type makes a new entry start on the name pair; other types start
// on table and field.
constexpr int kDatabaseSqlServer2005 = 3;

// Empty lines are dropped and a last line without a line break is kept: "A\n\nB" gives A and B.
// The buffer must end in a zero.
std::vector<std::string> SplitLines(const char* buffer)
{
    std::vector<std::string> out;
    std::string item;
    for (const char* p = buffer; *p; ++p) {
        if (*p == '\n') {
            if (!item.empty())
                out.push_back(item);
            item.clear();
        } else {
            item += *p;
        }
    }
    if (!item.empty())
        out.push_back(item);
    return out;
}

} // namespace

CItemSearchMapDlg::CItemSearchMapDlg(QWidget* parent) : CTextPopup(parent, 540, 485) {}

void CItemSearchMapDlg::CreateControls()
{
    CControlSet& c = m_controls;
    // Panel lowers these frames by default, so they lie behind the controls they surround.
    for (int id : {int(IDC_FRAME1), int(IDC_FRAME2), int(IDC_FRAME3)})
        c.Panel(id, 0);
    c.Button(IDC_OK, 350);
    c.Button(IDC_CANCEL, 351);
    for (int id : {int(IDC_NAME), int(IDC_NAME1), int(IDC_NAME2), int(IDC_TEXT1), int(IDC_TEXT2), int(IDC_EXTRA)})
        c.Edit(id, ES_AUTOHSCROLL | ES_AUTOVSCROLL);
    const std::pair<int, int> checks[] = {{IDC_NAMEPAIR, 718},  {IDC_TABLEFIELD, 736}, {IDC_TEXTPAIR, 680},
                                          {IDC_LINK, 771},      {IDC_EXTRA_CHECK, 772}, {IDC_SECOND_CHECK, 773}};
    for (const auto& [id, text] : checks)
        c.Check(id, text);
    for (int id : {int(IDC_TABLE), int(IDC_FIELD), int(IDC_LINKED), int(IDC_TEXTCHOICE), int(IDC_SECOND)})
        c.Combo(id);
    const std::pair<int, int> labels[] = {{IDC_NAME_CAPTION, 776},  {IDC_CAPTION_NAME1, 737}, {IDC_CAPTION_NAME2, 738},
                                          {IDC_CAPTION_TABLE, 739}, {IDC_CAPTION_FIELD, 740}, {IDC_CAPTION_CHOICE, 770},
                                          {IDC_CAPTION_TEXT1, 674}, {IDC_CAPTION_TEXT2, 675}};
    for (const auto& [id, text] : labels)
        c.Label(id, text);
}

win::BOOL CItemSearchMapDlg::OnInitDialog()
{
    CTextPopup::OnInitDialog();
    if (m_pPradon) {
        m_pPradon->LoadData(m_nDevice);
        m_nDatabaseType = m_pPradon->GetDatabaseTypeEx(m_nDevice);
    }
    // Without m_pRovenna the dialog works as if XML were off.
    m_bXml = m_pRovenna && m_pRovenna->GetUseXML(m_nDevice);
    // The order matters: FillLists needs the database type and the XML flag, ShowEntry selects in
    // the filled lists, and SelectStoredField must follow FillLists, which leaves table and field
    // unselected.
    FillLists();
    ShowEntry();
    if (m_nMode == 1)
        SelectStoredField();
    return win::TRUE;
}

void CItemSearchMapDlg::FillLists()
{
    CControlSet& c = m_controls;
    const tagSOURCEOFFER offer = OfferedKinds(m_bXml, m_nDatabaseType);
    // Controls of kinds that are not offered start disabled. ShowEntry runs later and can change
    // some of these states to suit the entry.
    c.Enable(IDC_TEXTPAIR, offer.bTextPair);
    c.Enable(IDC_TEXTCHOICE, offer.bTextPair);
    c.Enable(IDC_TEXT1, offer.bTextPair);
    c.Enable(IDC_TEXT2, offer.bTextPair);
    c.Enable(IDC_NAMEPAIR, offer.bNamePair);
    c.Enable(IDC_NAME1, offer.bNamePair);
    c.Enable(IDC_NAME2, offer.bNamePair);
    c.Enable(IDC_TABLEFIELD, offer.bTableField);
    c.Enable(IDC_TABLE, offer.bTableField);
    c.Enable(IDC_FIELD, offer.bTableField);
    c.Enable(IDC_LINKED, m_bXml);
    // These two wait for their check boxes, so they start disabled whatever is offered.
    c.Enable(IDC_EXTRA, false);
    c.Enable(IDC_SECOND, false);

    std::vector<std::string> tables;
    if (m_pPradon) {
        char buffer[2048] = {};
        m_pPradon->GetUserTableNames(m_nDevice, buffer, int(sizeof(buffer)));
        // The forced end mark keeps SplitLines inside the buffer even if the library filled it to
        // the last byte.
        buffer[sizeof(buffer) - 1] = '\0';
        tables = SplitLines(buffer);
    }
    // A selection of -1 leaves the combo without a choice, which OnOkButton passes on as position
    // -1 and an empty name.
    FillCombo(IDC_TABLE, TableChoices(tables), -1);
    FillCombo(IDC_FIELD, InitialFieldChoices(), -1);
    std::vector<std::string> pairTexts;
    for (int text = 622; text <= 625; ++text)
        pairTexts.emplace_back(Vinchar_GetText(text, VINCHAR_SET_MAIN));
    FillCombo(IDC_TEXTCHOICE, TextPairChoices(pairTexts), 0);
    FillCombo(IDC_SECOND, {{Vinchar_GetText(774, VINCHAR_SET_MAIN), 0}, {Vinchar_GetText(775, VINCHAR_SET_MAIN), 1}}, 0);
    // An empty list is used when m_pRefs is null, so LinkChoices can be called in both cases.
    static const std::vector<tagITEMSEARCHREF> kNoRefs;
    FillCombo(IDC_LINKED, LinkChoices(m_pRefs ? *m_pRefs : kNoRefs, m_nMode, m_nEditedData), 0);
}

void CItemSearchMapDlg::ShowEntry()
{
    CControlSet& c = m_controls;
    // A new entry, or one without a record, gets default ticks and leaves before any record field
    // is read.
    if (m_nMode == 0 || !m_pRecord) {
        SetText(IDC_NAME, "");
        if (m_bXml) {
            c.Enable(IDC_EXTRA, false);
            const bool namePair = m_nDatabaseType == kDatabaseSqlServer2005;
            // Exactly one of the two kinds is ticked, and the four lines below enable its controls
            // and disable the other kind's.
            SetCheck(namePair ? IDC_NAMEPAIR : IDC_TABLEFIELD, true);
            c.Enable(IDC_TABLE, !namePair);
            c.Enable(IDC_FIELD, !namePair);
            c.Enable(IDC_NAME1, namePair);
            c.Enable(IDC_NAME2, namePair);
            if (CSkinCombo* table = c.Get<CSkinCombo>(IDC_TABLE))
                table->SetCurSel(0);
            if (CSkinCombo* field = c.Get<CSkinCombo>(IDC_FIELD))
                field->SetCurSel(0);
            c.Enable(IDC_LINKED, false);
        } else {
            SetCheck(IDC_TEXTPAIR, true);
        }
        SetCheck(IDC_SECOND_CHECK, false);
        return;
    }
    const _tagITEMSEARCHINFO& r = *m_pRecord;
    SetText(IDC_NAME, r.strItemName);
    CSkinCombo* linked = c.Get<CSkinCombo>(IDC_LINKED);
    // A link of zero or less means none: the box is cleared and the list rests on its first entry.
    if (r.nLink <= 0) {
        SetCheck(IDC_LINK, false);
        c.Enable(IDC_LINKED, false);
        if (linked)
            linked->SetCurSel(0);
    } else {
        SetCheck(IDC_LINK, true);
        c.Enable(IDC_LINKED, true);
        // The record stores the linked entry's data and not its position, so the position is
        // searched for in the present list.
        if (linked)
            linked->SetCurSel(FindDataPosition(ComboChoices(IDC_LINKED), r.nLink));
    }
    // The three source kinds share this step. An empty extra text counts as unused and leaves the
    // box clear and the field disabled.
    auto showExtra = [&] {
        const bool used = !r.strExtra.empty();
        SetCheck(IDC_EXTRA_CHECK, used);
        c.Enable(IDC_EXTRA, used);
        if (used)
            SetText(IDC_EXTRA, r.strExtra);
    };
    if (r.nSourceKind == SOURCE_TEXT_PAIR) {
        SetCheck(IDC_TEXTPAIR, true);
        if (CSkinCombo* choice = c.Get<CSkinCombo>(IDC_TEXTCHOICE))
            choice->SetCurSel(r.nChoice + 1);
        SetText(IDC_TEXT1, r.strText1);
        SetText(IDC_TEXT2, r.strText2);
        showExtra();
        c.Enable(IDC_SECOND, r.nFlag != 0);
        if (CSkinCombo* second = c.Get<CSkinCombo>(IDC_SECOND))
            second->SetCurSel(r.nSecond);
    } else if (r.nSourceKind == SOURCE_TABLE_FIELD) {
        // The stored table and field are not selected here; SelectStoredField does that
        // afterwards.
        SetCheck(IDC_TABLEFIELD, true);
        showExtra();
        c.Enable(IDC_NAME1, false);
        c.Enable(IDC_NAME2, false);
    } else {
        // Each kind other than the two tested above is shown as a name pair.
        SetCheck(IDC_NAMEPAIR, true);
        SetText(IDC_NAME1, r.strName1);
        SetText(IDC_NAME2, r.strName2);
        showExtra();
        c.Enable(IDC_TABLE, false);
        c.Enable(IDC_FIELD, false);
    }
    SetCheck(IDC_SECOND_CHECK, r.nFlag != 0);
}

void CItemSearchMapDlg::SelectStoredField()
{
    if (!m_pRecord)
        return;
    // The table has to be selected before OnTableSelected, which reads the field names of the
    // current table. The field comes last, because that refill puts the field list back to
    // position 0.
    if (CSkinCombo* table = m_controls.Get<CSkinCombo>(IDC_TABLE))
        table->SetCurSel(FindStoredPosition(ComboChoices(IDC_TABLE), m_pRecord->strTable));
    OnTableSelected();
    if (CSkinCombo* field = m_controls.Get<CSkinCombo>(IDC_FIELD))
        field->SetCurSel(FindStoredPosition(ComboChoices(IDC_FIELD), m_pRecord->strField));
}

void CItemSearchMapDlg::OnTableSelected()
{
    CSkinCombo* table = m_controls.Get<CSkinCombo>(IDC_TABLE);
    std::vector<std::string> fields;
    if (m_pPradon && table && table->GetCurSel() >= 0) {
        // Longer names than the library's table names are never found.
        const std::string name = table->GetLBText(table->GetCurSel());
        char buffer[1024] = {};
        // A name of 32 characters or more skips the call and leaves the buffer zeroed, so the
        // field choices are built from an empty list.
        if (name.size() <= 31)
            m_pPradon->GetUserFieldsByTable(m_nDevice, name.c_str(), buffer, int(sizeof(buffer)));
        buffer[sizeof(buffer) - 1] = '\0';
        fields = SplitLines(buffer);
    }
    FillCombo(IDC_FIELD, FieldChoicesAfterTable(fields), 0);
}

win::BOOL CItemSearchMapDlg::OnCommand(int id, int code)
{
    CControlSet& c = m_controls;
    // List changes are handled before the click test, which sends other codes to the base class.
    if (code == CBN_SELCHANGE && id == IDC_TABLE) {
        OnTableSelected();
        return win::TRUE;
    }
    if (code != BN_CLICKED)
        return CTextPopup::OnCommand(id, code);
    switch (id) {
    case IDC_OK: OnOkButton(); return win::TRUE;
    case IDC_CANCEL: OnCancel(); return win::TRUE;
    case IDC_NAMEPAIR:
        // Setting the tick again keeps the box on when it is clicked while already ticked, so this
        // pair acts like radio buttons.
        SetCheck(IDC_NAMEPAIR, true);
        SetCheck(IDC_TABLEFIELD, false);
        c.Enable(IDC_NAME1, true);
        c.Enable(IDC_NAME2, true);
        c.Enable(IDC_TABLE, false);
        c.Enable(IDC_FIELD, false);
        return win::TRUE;
    case IDC_TABLEFIELD:
        SetCheck(IDC_TABLEFIELD, true);
        SetCheck(IDC_NAMEPAIR, false);
        // Changing to table and field discards the typed names, while changing to the name pair
        // leaves the table and field selections alone.
        SetText(IDC_NAME1, "");
        SetText(IDC_NAME2, "");
        c.Enable(IDC_NAME1, false);
        c.Enable(IDC_NAME2, false);
        c.Enable(IDC_TABLE, true);
        c.Enable(IDC_FIELD, true);
        return win::TRUE;
    case IDC_TEXTPAIR: SetCheck(IDC_TEXTPAIR, true); return win::TRUE;
    case IDC_LINK: c.Enable(IDC_LINKED, Checked(IDC_LINK)); return win::TRUE;
    case IDC_EXTRA_CHECK:
        // Unticking empties the field, so a disabled extra text cannot reach the form in
        // OnOkButton.
        if (!Checked(IDC_EXTRA_CHECK))
            SetText(IDC_EXTRA, "");
        c.Enable(IDC_EXTRA, Checked(IDC_EXTRA_CHECK));
        return win::TRUE;
    // With XML in use the list stays disabled even when its box is ticked.
    case IDC_SECOND_CHECK: c.Enable(IDC_SECOND, !m_bXml && Checked(IDC_SECOND_CHECK)); return win::TRUE;
    default: return CTextPopup::OnCommand(id, code);
    }
}

void CItemSearchMapDlg::OnOkButton()
{
    // Without a record there is nowhere to put the entry, and the click leaves the dialog open.
    if (!m_pRecord)
        return;
    tagITEMSEARCHFORM f;
    f.strName = Text(IDC_NAME);
    f.bLink = Checked(IDC_LINK);
    f.nLinkData = ComboSelData(IDC_LINKED);
    f.bNamePair = Checked(IDC_NAMEPAIR);
    f.bTableField = Checked(IDC_TABLEFIELD);
    f.bTextPair = Checked(IDC_TEXTPAIR);
    // ComboSelData gives 0 when nothing is selected, which could pass for a real choice, so the
    // position is tested first and -1 marks no selection.
    f.nTextPairChoice = ComboSel(IDC_TEXTCHOICE) >= 0 ? ComboSelData(IDC_TEXTCHOICE) : -1;
    f.strText1 = Text(IDC_TEXT1);
    f.strText2 = Text(IDC_TEXT2);
    f.strName1 = Text(IDC_NAME1);
    f.strName2 = Text(IDC_NAME2);
    f.nTablePos = ComboSel(IDC_TABLE);
    // The list returned by ComboChoices lasts only for this statement, but the name is copied out
    // of it in time.
    f.strTable = f.nTablePos >= 0 ? ComboChoices(IDC_TABLE)[size_t(f.nTablePos)].first : std::string();
    f.nFieldPos = ComboSel(IDC_FIELD);
    const Choices fields = ComboChoices(IDC_FIELD);
    f.nFieldCount = int(fields.size());
    f.strField = f.nFieldPos >= 0 ? fields[size_t(f.nFieldPos)].first : std::string();
    f.strExtra = Text(IDC_EXTRA);
    f.nSecondChoice = ComboSelData(IDC_SECOND);
    f.bSecondFlag = Checked(IDC_SECOND_CHECK);
    // A result other than zero is the text number of the message to show, and the dialog stays
    // open for correction; zero means the entry was taken.
    if (const int text = AcceptEntry(f, *m_pRecord)) {
        SkinMessageBox(text, win::MB_OK, nullptr, this);
        return;
    }
    EndDialog(win::IDOK);
}

void CItemSearchMapDlg::FillCombo(int id, const Choices& choices, int select)
{
    CSkinCombo* combo = m_controls.Get<CSkinCombo>(id);
    if (!combo)
        return;
    combo->ResetContent();
    for (const auto& [text, data] : choices) {
        // The data is attached at the position AddString returns, so text and number stay together
        // wherever the combo puts the entry.
        const int at = combo->AddString(text.c_str());
        // Going through intptr_t keeps the sign, so -1 reads back as -1 in ComboChoices and
        // ComboSelData.
        combo->SetItemData(at, static_cast<win::DWORD_PTR>(static_cast<intptr_t>(data)));
    }
    combo->SetCurSel(select);
}

// Reads back what FillCombo stored, in list order, so an index in the result is also a combo
// position. A missing combo gives an empty list.
Choices CItemSearchMapDlg::ComboChoices(int id) const
{
    Choices out;
    if (const CSkinCombo* combo = m_controls.Get<CSkinCombo>(id))
        for (int i = 0; i < combo->GetCount(); ++i)
            out.emplace_back(combo->GetLBText(i), static_cast<int>(static_cast<intptr_t>(combo->GetItemData(i))));
    return out;
}

void CItemSearchMapDlg::SetCheck(int id, bool checked)
{
    if (CSkinButton* box = m_controls.Get<CSkinButton>(id))
        box->SetCheck(checked ? BST_CHECKED : BST_UNCHECKED);
}

bool CItemSearchMapDlg::Checked(int id) const
{
    const CSkinButton* box = m_controls.Get<CSkinButton>(id);
    // A box the skin lacks counts as not ticked.
    return box && box->GetCheck() == BST_CHECKED;
}

void CItemSearchMapDlg::SetText(int id, const std::string& text)
{
    if (CSkinEdit* edit = m_controls.Get<CSkinEdit>(id))
        edit->SetWindowText(text.c_str());
}

std::string CItemSearchMapDlg::Text(int id) const
{
    const CSkinEdit* edit = m_controls.Get<CSkinEdit>(id);
    return edit ? edit->GetWindowText() : std::string();
}

int CItemSearchMapDlg::ComboSel(int id) const
{
    const CSkinCombo* combo = m_controls.Get<CSkinCombo>(id);
    // A missing combo looks the same as one without a selection.
    return combo ? combo->GetCurSel() : -1;
}

int CItemSearchMapDlg::ComboSelData(int id) const
{
    const CSkinCombo* combo = m_controls.Get<CSkinCombo>(id);
    // The test also keeps position -1 from being passed to GetItemData.
    if (!combo || combo->GetCurSel() < 0)
        return 0;
    return static_cast<int>(static_cast<intptr_t>(combo->GetItemData(combo->GetCurSel())));
}
