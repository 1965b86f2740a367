/*
 * Edits one parse rule, with a set of fields that depends on the rule type. SetRule has to come
 * before the dialog opens, because OnInitDialog shows the fields of that type and then loads the
 * rule into them. While the dialog is open, OnCommand keeps the fields consistent: position and
 * comparison decide which others can be typed in. OnOK checks hex keywords first and only then
 * writes the controls into m_rule. The actions of an event rule are edited in a second dialog,
 * reached through a replaceable editor function.
 */
#include "ParseRuleEditDlg.h"

#include "EventActionDlg.h"
#include "FieldText.h"
#include "Paths.h"
#include "SettingApp.h"
#include "SettingStore.h"
#include "SkinMessageBox.h"
#include "text/HexText.h"

namespace {

enum {
    IDC_OK = 13156,
    IDC_CANCEL = 13157,
    IDC_MODE = 13158,
    IDC_POSITION = 13159,
    IDC_COMPARE = 13161,
    IDC_CAPTION1 = 13162,
    IDC_CAPTION2 = 13163,
    IDC_CAPTION3 = 13164,
    IDC_CAPTION4 = 13165,
    IDC_KEYWORD = 13166,
    IDC_KEYWORD2 = 13167,
    IDC_USE = 13186,
    IDC_EVENT = 13187,
    IDC_OFFSET_CAPTION = 13189,
    IDC_LENGTH_CAPTION = 13190,
    IDC_OFFSET = 13191,
    IDC_LENGTH = 13192,
};

// The index in this table is the value stored in nComparison, except for the last entry, 8, which
// is stored as RULE_COMPARE_NONE. New entries must not shift the existing ones. Short lists show
// the first six, up to "~", so the order also decides what they offer.
const char* const kComparisons[] = {"=", "<", "<=", ">", ">=", "~", "Until (IN)", "Until (EX)", "None"};

// The event-action editor in its text-rule mode, offering the relays of the
// recorder and the e-mail actions when the settings file uses e-mail.
int RunEventActionEditor(QWidget*, POSEVENTINFO& working)
{
    // Zeroed so that a failed call leaves an empty string, not random bytes, in front of the file
    // name.
    char windows[win::_MAX_PATH] = {};
    win::GetWindowsDirectoryA(windows, sizeof(windows));
    CSettingStore store;
    const std::string settings = std::string(windows) + "\\CressikCam.dat";
    CEventActionDlg editor;
    editor.SetRelayCount(theApp.m_nRelayCount);
    editor.SetMailEnabled(store.IsEmailUsedIn(settings.c_str()) ? 1 : 0);
    editor.SetAction(&working);
    editor.SetMode(eventaction::MODE_TEXTRULE);
    return editor.DoModal();
}

// One editor slot shared by all dialogs of this class. A function-local static is built on first
// use, so it can be set early, whatever the order in which other statics are built.
CParseRuleEditDlg::EventEditor& Editor()
{
    static CParseRuleEditDlg::EventEditor editor;
    return editor;
}

const CParseRuleEditDlg::EventEditor& DefaultEditor()
{
    static const CParseRuleEditDlg::EventEditor editor = RunEventActionEditor;
    return editor;
}

} // namespace

CParseRuleEditDlg::CParseRuleEditDlg(QWidget* parent) : CTextPopup(parent, 400, 205) { SetFrameworkKeys(true); }

void CParseRuleEditDlg::SetEventEditor(EventEditor editor) { Editor() = std::move(editor); }

const CParseRuleEditDlg::EventEditor& CParseRuleEditDlg::GetEventEditor()
{
    // An empty slot means the built-in editor, so setting an empty function restores the default.
    return Editor() ? Editor() : DefaultEditor();
}

void CParseRuleEditDlg::SetRule(int type, const tagPARSERULE& rule)
{
    m_nType = type;
    m_rule = rule;
}

void CParseRuleEditDlg::CreateControls()
{
    CControlSet& c = m_controls;
    c.Button(IDC_OK, 350);
    c.Button(IDC_CANCEL, 351);
    c.Combo(IDC_MODE);
    c.Combo(IDC_POSITION);
    c.Combo(IDC_COMPARE);
    c.Edit(IDC_KEYWORD);
    c.Edit(IDC_KEYWORD2);
    for (int id : {IDC_OFFSET, IDC_LENGTH})
        if (CSkinEdit* edit = c.Edit(id, ES_AUTOHSCROLL | ES_NUMBER))
            edit->SetNumberRange(0, INT_MAX);
    c.Check(IDC_USE, 830);
    c.Button(IDC_EVENT, 569);
    for (int id : {IDC_CAPTION1, IDC_CAPTION2, IDC_CAPTION3, IDC_CAPTION4})
        c.Label(id, 0);
    c.Label(IDC_OFFSET_CAPTION, 704);
    c.Label(IDC_LENGTH_CAPTION, 705);
    for (int id : {IDC_KEYWORD, IDC_KEYWORD2}) {
        if (CSkinEdit* edit = c.Get<CSkinEdit>(id))
            edit->SetFieldLimit(ROVENNA_KEYWORD_MAX);
    }
    // Everything that depends on the rule type starts hidden; ShowFieldsOfType only has to turn on
    // what its type needs.
    c.Show({IDC_MODE, IDC_POSITION, IDC_COMPARE, IDC_KEYWORD, IDC_KEYWORD2, IDC_OFFSET, IDC_LENGTH, IDC_USE,
            IDC_EVENT, IDC_CAPTION1, IDC_CAPTION2, IDC_CAPTION3, IDC_CAPTION4, IDC_OFFSET_CAPTION,
            IDC_LENGTH_CAPTION},
           false);
}

win::BOOL CParseRuleEditDlg::OnInitDialog()
{
    CTextPopup::OnInitDialog();
    ShowFieldsOfType();
    LoadValues();
    return win::TRUE;
}

// Replace and event rules have their own layouts; every other type falls into the last branch with
// position, comparison, offset and length. The numbers are skin text ids for the four captions.
void CParseRuleEditDlg::ShowFieldsOfType()
{
    CControlSet& c = m_controls;
    struct tagCAPTIONS {
        int a, b, c, d;
    } captions{};
    if (m_nType == RULE_REPLACE) {
        c.Show({IDC_MODE, IDC_COMPARE, IDC_KEYWORD, IDC_KEYWORD2, IDC_CAPTION1, IDC_CAPTION2, IDC_CAPTION3,
                IDC_CAPTION4},
               true);
        captions = {655, 656, 655, 657};
    } else if (m_nType == RULE_EVENT) {
        c.Show({IDC_MODE, IDC_KEYWORD2, IDC_USE, IDC_EVENT, IDC_CAPTION1, IDC_CAPTION2}, true);
        captions = {655, 657, 0, 0};
    } else {
        c.Show({IDC_MODE, IDC_POSITION, IDC_COMPARE, IDC_KEYWORD, IDC_OFFSET, IDC_LENGTH, IDC_CAPTION1,
                IDC_CAPTION2, IDC_CAPTION3, IDC_CAPTION4, IDC_OFFSET_CAPTION, IDC_LENGTH_CAPTION},
               true);
        captions = {655, 95, 617, 618};
    }
    const std::pair<int, int> texts[] = {
        {IDC_CAPTION1, captions.a}, {IDC_CAPTION2, captions.b}, {IDC_CAPTION3, captions.c}, {IDC_CAPTION4, captions.d}};
    // A caption id of 0 gives an empty label, which is how event rules leave captions 3 and 4
    // blank.
    for (const auto& [id, text] : texts) {
        if (CSkinLabel* label = c.Get<CSkinLabel>(id))
            label->SetText(text ? Vinchar_GetText(text, VINCHAR_SET_MAIN) : "", win::TRUE);
    }
}

// The entry count must not exceed the nine texts of kComparisons. Refilling drops the old
// selection, so callers select an entry afterwards.
void CParseRuleEditDlg::FillComparisons(int entries)
{
    if (CSkinCombo* compare = m_controls.Get<CSkinCombo>(IDC_COMPARE)) {
        compare->ResetContent();
        for (int i = 0; i < entries; ++i)
            compare->AddString(kComparisons[i]);
    }
}

void CParseRuleEditDlg::LoadValues()
{
    CControlSet& c = m_controls;
    auto setEdit = [&](int id, const std::string& text) {
        if (CSkinEdit* edit = c.Get<CSkinEdit>(id))
            edit->SetWindowText(text.c_str());
    };
    if (CSkinCombo* mode = c.Get<CSkinCombo>(IDC_MODE)) {
        mode->AddString("Hexa");
        mode->AddString("Ascii");
        mode->SetCurSel(m_rule.nMode);
    }
    // Replace rules borrow controls and fields: the comparison list holds the form of the
    // replacement text, stored in nPosition, and the keyword goes into the second edit while the
    // first one shows the replacement. OnOK has to mirror this exchange exactly.
    if (m_nType == RULE_REPLACE) {
        if (CSkinCombo* form = c.Get<CSkinCombo>(IDC_COMPARE)) {
            form->AddString("Hexa");
            form->AddString("Ascii");
            form->SetCurSel(m_rule.nPosition);
        }
        setEdit(IDC_KEYWORD2, m_rule.strKeyword);
        setEdit(IDC_KEYWORD, m_rule.strReplacement);
        return;
    }
    // For event rules nComparison is the on/off state of the actions, 1 for on, and the action
    // button follows it.
    if (m_nType == RULE_EVENT) {
        setEdit(IDC_KEYWORD2, m_rule.strKeyword);
        if (CSkinButton* use = c.Get<CSkinButton>(IDC_USE))
            use->SetCheck(m_rule.nComparison == 1 ? BST_CHECKED : BST_UNCHECKED);
        c.Enable(IDC_EVENT, m_rule.nComparison == 1);
        return;
    }
    if (CSkinCombo* position = c.Get<CSkinCombo>(IDC_POSITION)) {
        for (const char* text : {"None", "Start", "End"})
            position->AddString(text);
        position->SetCurSel(m_rule.nPosition);
    }
    c.Enable(IDC_OFFSET, m_rule.nPosition != 0);
    // RuleFields decides from type, position and comparison how many comparisons are listed and
    // whether length and keyword are open. The list must be filled before ComparisonEntry's result
    // is selected in it.
    const tagRULEFIELDS fields = RuleFields(m_nType, m_rule.nPosition, m_rule.nComparison);
    FillComparisons(fields.nComparisons);
    if (CSkinCombo* compare = c.Get<CSkinCombo>(IDC_COMPARE))
        compare->SetCurSel(ComparisonEntry(m_rule.nComparison, fields.nComparisons));
    c.Enable(IDC_LENGTH, fields.bLength);
    c.Enable(IDC_KEYWORD, fields.bKeyword);
    setEdit(IDC_KEYWORD, m_rule.strKeyword);
    setEdit(IDC_OFFSET, std::to_string(m_rule.nOffset));
    setEdit(IDC_LENGTH, std::to_string(m_rule.nLength));
}

int CParseRuleEditDlg::SelectedIndex(int id) const
{
    const CSkinCombo* combo = m_controls.Get<CSkinCombo>(id);
    return combo ? combo->GetCurSel() : -1;
}

std::string CParseRuleEditDlg::Text(int id) const
{
    const CSkinEdit* edit = m_controls.Get<CSkinEdit>(id);
    return edit ? edit->GetWindowText() : std::string();
}

// Keeps length and keyword exclusive. Entry 8, "None", has no keyword to compare, so the keyword
// is cleared and locked and the length opens; any other entry opens the keyword and locks the
// length, set back to 0 when reset is true.
void CParseRuleEditDlg::ApplyComparison(bool reset)
{
    CControlSet& c = m_controls;
    CSkinEdit* length = c.Get<CSkinEdit>(IDC_LENGTH);
    CSkinEdit* keyword = c.Get<CSkinEdit>(IDC_KEYWORD);
    if (SelectedIndex(IDC_COMPARE) == 8) {
        c.Enable(IDC_LENGTH, true);
        if (keyword)
            keyword->SetWindowText("");
        c.Enable(IDC_KEYWORD, false);
    } else {
        if (length && reset)
            length->SetWindowText("0");
        c.Enable(IDC_LENGTH, false);
        c.Enable(IDC_KEYWORD, true);
    }
}

// Position 0, "None", has nothing to count an offset from, so the offset goes to 0 and is locked;
// other positions open it.
void CParseRuleEditDlg::OnPositionChanged()
{
    const int position = SelectedIndex(IDC_POSITION);
    if (position != 0) {
        m_controls.Enable(IDC_OFFSET, true);
    } else {
        if (CSkinEdit* offset = m_controls.Get<CSkinEdit>(IDC_OFFSET))
            offset->SetWindowText("0");
        m_controls.Enable(IDC_OFFSET, false);
    }
    // Only this type changes its comparison list with the position: nine entries with a position,
    // six without. The refill loses the selection, so "=" is chosen and ApplyComparison then
    // resets and locks the length to match.
    if (m_nType == RULE_INVALID) {
        FillComparisons(position != 0 ? 9 : 6);
        if (CSkinCombo* compare = m_controls.Get<CSkinCombo>(IDC_COMPARE))
            compare->SetCurSel(0);
        ApplyComparison(true);
    }
}

void CParseRuleEditDlg::OnEventActions()
{
    if (!m_rule.pEvent)
        return;
    // The editor works on a copy; the rule's record changes only on its OK.
    POSEVENTINFO working{};
    CopyEvent(working, *m_rule.pEvent);
    // On the editor's OK the result goes straight through pEvent, ahead of this dialog's own OK.
    if (GetEventEditor()(this, working) == win::IDOK)
        CopyEvent(*m_rule.pEvent, working);
}

win::BOOL CParseRuleEditDlg::OnCommand(int id, int code)
{
    if (code == CBN_SELCHANGE && id == IDC_POSITION && m_nType != RULE_REPLACE && m_nType != RULE_EVENT) {
        OnPositionChanged();
        return win::TRUE;
    }
    // In a replace rule this list holds Hexa and Ascii, not comparisons, so a change there must
    // not touch the length and keyword fields.
    if (code == CBN_SELCHANGE && id == IDC_COMPARE && m_nType != RULE_REPLACE) {
        ApplyComparison(true);
        return win::TRUE;
    }
    if (code != BN_CLICKED)
        return CTextPopup::OnCommand(id, code);
    switch (id) {
    // Ticking only opens or locks the action button; nComparison is written in OnOK.
    case IDC_USE: {
        const CSkinButton* use = m_controls.Get<CSkinButton>(IDC_USE);
        m_controls.Enable(IDC_EVENT, use && use->GetCheck() == BST_CHECKED);
        return win::TRUE;
    }
    case IDC_EVENT: OnEventActions(); return win::TRUE;
    case IDC_OK: OnOK(); return win::TRUE;
    case IDC_CANCEL: OnCancel(); return win::TRUE;
    default: return CTextPopup::OnCommand(id, code);
    }
}

// A keyword in hex form that is not hex bytes would be stored as zeros:
// the user is told and the dialog stays open on the field.
bool CParseRuleEditDlg::CheckHexField(int id, int form)
{
    // Form 0 is "Hexa"; Ascii text needs no check, and a field that does not exist passes.
    if (form != 0 || !m_controls.Find(id))
        return true;
    const std::string text = Text(id);
    if (IsHexByteText(text.c_str(), static_cast<int>(text.size())))
        return true;
    ShowMessageBox(this, kMsgNotHex, win::MB_OK | win::MB_ICONEXCLAMATION);
    if (QWidget* field = m_controls.Find(id))
        field->setFocus();
    return false;
}

void CParseRuleEditDlg::OnOK()
{
    // A list without a selection gives -1; the stored form then stands in, so the text is checked
    // against the form the rule will really keep.
    const int form = SelectedIndex(IDC_MODE) >= 0 ? SelectedIndex(IDC_MODE) : m_rule.nMode;
    if (m_nType == RULE_REPLACE) {
        const int replacementForm = SelectedIndex(IDC_COMPARE) >= 0 ? SelectedIndex(IDC_COMPARE) : m_rule.nPosition;
        // The two texts of a replace rule can have different forms, so each is checked against its
        // own. The first bad one ends the check, which gives one message and puts the focus on
        // that field.
        if (!CheckHexField(IDC_KEYWORD2, form) || !CheckHexField(IDC_KEYWORD, replacementForm))
            return;
    } else if (!CheckHexField(m_nType == RULE_EVENT ? IDC_KEYWORD2 : IDC_KEYWORD, form)) {
        return;
    }
    // All checks are done by now, so a refused OK leaves m_rule as it was. Lists without a
    // selection keep their stored values below.
    tagPARSERULE& r = m_rule;
    if (const int mode = SelectedIndex(IDC_MODE); mode >= 0)
        r.nMode = mode;
    if (m_nType == RULE_REPLACE) {
        if (const int form = SelectedIndex(IDC_COMPARE); form >= 0)
            r.nPosition = form;
        r.strKeyword = Text(IDC_KEYWORD2);
        r.strReplacement = Text(IDC_KEYWORD);
    } else if (m_nType == RULE_EVENT) {
        r.strKeyword = Text(IDC_KEYWORD2);
        const CSkinButton* use = m_controls.Get<CSkinButton>(IDC_USE);
        r.nComparison = use && use->GetCheck() == BST_CHECKED ? 1 : 0;
    } else {
        if (const int position = SelectedIndex(IDC_POSITION); position >= 0)
            r.nPosition = position;
        // A stored comparison the list does not offer stays as it was.
        if (const int entry = SelectedIndex(IDC_COMPARE); entry >= 0)
            r.nComparison = entry == 8 ? RULE_COMPARE_NONE : entry;
        r.strKeyword = Text(IDC_KEYWORD);
        // The offset control decides the kind: once its text is read, the rule counts as an offset
        // rule, and the length step below relies on that.
        if (m_controls.Find(IDC_OFFSET)) {
            r.nOffset = LeadingNumber(Text(IDC_OFFSET));
            r.nKind = RULE_KIND_OFFSET;
        }
        if (m_controls.Find(IDC_LENGTH)) {
            // An additional rule of offset kind takes its length from the keyword's bytes and
            // ignores the length field. nMode, strKeyword and nKind must therefore be written
            // before this step, since the count depends on whether the keyword is hex or plain
            // text.
            if (m_nType == RULE_ADDITIONAL && r.nKind == RULE_KIND_OFFSET)
                r.nLength = KeywordByteCount(r.nMode, r.strKeyword);
            else
                r.nLength = LeadingNumber(Text(IDC_LENGTH));
        }
    }
    EndDialog(win::IDOK);
}
