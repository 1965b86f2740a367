/*
 * Runs the general settings page: it loads the system, sound and audio-input records, shows them
 * in skinned controls and writes them back on Apply or OK. The page works on the records in
 * memory, so OnCommand stores a click, selection or typed text at once, and the popups get
 * pointers to the same data. Nothing reaches the settings file before Saving, which both OnApply
 * and OnOK go through. The order in OnInitDialog matters: records first, then controls, then combo
 * entries, then values, as each step uses the one before. The change-log text is taken right after
 * a save, so later edits that are dropped do not show up in the log.
 */
#include "GeneralPage.h"

#include "AudioInputDlg.h"
#include "AutoLogonDlg.h"
#include "AutoStartValues.h"
#include "ControlDefs.h"
#include "ControlFactory.h"
#include "DiskWarnActionDlg.h"
#include "DiskWarningDlg.h"
#include "EventActionDlg.h"
#include "LogStorageDlg.h"
#include "MailSettingsDlg.h"
#include "PageLog.h"
#include "RelayScheduleDlg.h"
#include "RemoteNetworkDlg.h"
#include "SettingApp.h"
#include "SettingUtility.h"
#include "SettingsBackupDlg.h"
#include "ShutdownScheduleDlg.h"
#include "SkinFactory.h"
#include "SkinMessageBox.h"
#include "SystemSetup.h"
#include "Vinchar.h"
#include "settinglog/SettingLogRecord.h"
#include "text/TextCut.h"

#include <cstdio>
#include <cstring>
#include <string.h>

namespace {

constexpr int kSetPage = VINCHAR_SET_PAGES;
constexpr int kStartupEventMode = 5;

const char* Text(int id)
{
    return Vinchar_GetText(id, VINCHAR_SET_MAIN);
}

// Feature switches: the check box, its caption and the button it enables (0: none).
struct Feature {
    int box;
    int text;
    int button;
};
// The row order is a contract: ShowValues pairs row i with entry i of its fields array. The switch
// in OnCommand repeats the same pairing by box id. A new feature needs a row here, a field at the
// same place there and a case in OnCommand.
constexpr Feature kFeatures[] = {
    {4014, 48, 4010},  {4031, 68, 0},     {4032, 361, 4044}, {4033, 65, 4043},  {4034, 368, 4042},
    {4035, 443, 4041}, {4049, 606, 0},    {4050, 692, 4101}, {4011, 709, 4012}, {4056, 784, 4055},
    {4122, 852, 4013},
};
// Log-category boxes and the LogOption position (from 1) each sets.
struct LogBox {
    int box;
    int text;
    int position;
};
// Positions count in the order of the "LogOption" text, which the record
// keeps in another order (the text's first value is the record's fourth).
int& LogOption(tagSYSTEMSETUP& s, int position)
{
    // Position 1 gives index 3 and position 3 gives index 1. Positions must stay within 1 to 7,
    // since nothing checks them before the lookup. The result is a reference, so the same call
    // serves for reading and for storing.
    constexpr int kRecordIndex[7] = {3, 0, 1, 2, 4, 5, 6};
    return s.nLogOptions[kRecordIndex[position - 1]];
}
// The popup buttons and their captions. Each names the popup it opens: the
// shared "Event actions..." and "Event action..." texts of other windows
// would send the user to the wrong place.
struct PopupButton {
    int id;
    int text;
};
constexpr PopupButton kPopupButtons[] = {
    {4010, 1912}, {4041, 1913}, {4042, 1914}, {4043, 1915}, {4044, 1916}, {4047, 1917},
    {4012, 433},  {4055, 433},  {4081, 1918}, {4101, 1919}, {4013, 1920},
};
// Boxes 4019 and 4018 stand for positions 2 and 3, so box ids do not follow the positions.
// Position 7 has no box on this page.
constexpr LogBox kLogBoxes[] = {{4017, 53, 1}, {4019, 55, 2}, {4018, 54, 3}, {4020, 56, 4}, {4054, 707, 5}, {4053, 706, 6}};

} // namespace

CGeneralPage::CGeneralPage(QWidget* parent) : CSettingPage(parent) {}

CGeneralPage::~CGeneralPage() = default;

// Gives null for an id the map does not hold, which includes a control the factory could not make.
// Combo, Edit and Label work the same way on their own maps.
CSkinButton* CGeneralPage::Button(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

CSkinCombo* CGeneralPage::Combo(int id) const
{
    const auto it = m_combos.find(id);
    return it == m_combos.end() ? nullptr : it->second;
}

CSkinEdit* CGeneralPage::Edit(int id) const
{
    const auto it = m_edits.find(id);
    return it == m_edits.end() ? nullptr : it->second;
}

CSkinLabel* CGeneralPage::Label(int id) const
{
    const auto it = m_labels.find(id);
    return it == m_labels.end() ? nullptr : it->second;
}

// The pointers taken from the store are the ones all edits go through, and SaveSystem and
// SaveSound later take no record from the page. The audio input differs: it is loaded into the
// page's own m_audio and handed back by address on saving.
win::BOOL CGeneralPage::OnInitDialog()
{
    CSettingPage::OnInitDialog();
    Vinchar_PlaceWindow(1101, this, kSetPage);
    m_store.LoadSystem();
    m_pSystem = m_store.GetSystem();
    m_store.LoadSound(theApp.m_nChannelCount);
    m_pSound = m_store.GetSound();
    m_store.LoadAudioInput(&m_audio);
    // Mode 4 starts the audio popup with two devices, any other mode with one. This is just the
    // starting value, as the popup gets a pointer to the count.
    m_nDeviceCount = m_audio.nMode == 4 ? 2 : 1;
    CreateControls();
    FillCombos();
    ShowValues();
    return win::TRUE;
}

// A map that already holds controls is skipped, so a repeated call does not create a second set
// over the first.
void CGeneralPage::CreateControls()
{
    CSettingPage::CreateControls();
    using skinfactory::EFaceSource;
    // Frames first, so that the controls inside them stay on top.
    if (m_panels.empty()) {
        // The ids and texts are parallel arrays: entry i of one belongs to entry i of the other.
        // The labels further down are built the same way.
        const int ids[5] = {4001, 4002, 4003, 4004, 4005};
        const int texts[5] = {44, 708, 479, 480, 64};
        for (int i = 0; i < 5; ++i)
            if (CSkinPanel* panel = skinfactory::MakePanel(this, ids[i], kSetPage, texts[i]))
                m_panels[ids[i]] = panel;
    }
    // A button that was not made is left out of the map, so a lookup by its id gives null.
    auto keep = [this](int id, CSkinButton* button) {
        if (button)
            m_buttons[id] = button;
    };
    if (m_buttons.empty()) {
        keep(1202, skinfactory::MakeButton(this, 1202, kSetPage));
        keep(1203, skinfactory::MakeButton(this, 1203, kSetPage));
        keep(kApply, skinfactory::MakeButton(this, kApply, kSetPage));
        for (const Feature& f : kFeatures)
            keep(f.box, skinfactory::MakeCheck(this, f.box, kSetPage, f.text, 0));
        for (const LogBox& l : kLogBoxes)
            keep(l.box, skinfactory::MakeCheck(this, l.box, kSetPage, l.text, 0));
        keep(kBurnOutside, skinfactory::MakeRadio(this, kBurnOutside, kSetPage, 441, 1));
        keep(kBurnSystem, skinfactory::MakeRadio(this, kBurnSystem, kSetPage, 683, 1));
        for (const PopupButton& p : kPopupButtons)
            keep(p.id, skinfactory::MakeButton(this, p.id, kSetPage, p.text, EFaceSource::Common));
        keep(kBrowseBurner, skinfactory::MakeButton(this, kBrowseBurner, kSetPage, 330, EFaceSource::Common));
    }
    if (m_labels.empty()) {
        const int ids[10] = {4006, 4007, 4021, 4022, 4023, 4028, 4029, 4036, 4045, 4082};
        const int texts[10] = {45, 46, 58, 482, 483, 63, 63, 372, 373, 801};
        for (int i = 0; i < 10; ++i)
            if (CSkinLabel* label = skinfactory::MakeLabel(this, ids[i], kSetPage, texts[i]))
                m_labels[ids[i]] = label;
        if (CSkinLabel* path = skinfactory::MakeLabel(this, kBurnerPath, kSetPage, 0, 1, win::TRUE))
            m_labels[kBurnerPath] = path;
    }
    if (m_edits.empty()) {
        if (CSkinEdit* edit = skinfactory::MakeEdit(this, kName, kSetPage, ES_AUTOHSCROLL)) {
            // CutText gets the same limit from OnCommand. The two must stay equal, or the record
            // would hold a different text from the one in the edit.
            edit->SetFieldLimit(kNameLimit, kTextNameCut);
            m_edits[kName] = edit;
        }
        if (CSkinEdit* edit = skinfactory::MakeEdit(this, kLocation, kSetPage, ES_AUTOHSCROLL | ES_AUTOVSCROLL)) {
            edit->SetFieldLimit(kLocationLimit, kTextLocationCut);
            m_edits[kLocation] = edit;
        }
    }
    if (m_combos.empty())
        for (int id : {kSplit, kFullScreen, kOutInterval, kAutoChange, kLogoff})
            if (CSkinCombo* combo = skinfactory::MakeCombo(this, id, kSetPage))
                m_combos[id] = combo;
    SetPageTitle(kTitleText);
}

void CGeneralPage::DestroyControls()
{
    CSettingPage::DestroyControls();
    skinfactory::DeleteKept(m_buttons, m_combos, m_edits, m_labels, m_panels);
}

// The largest split can be above the channel count: 8 channels allow 9 and 32 allow 33. A count
// that is not listed falls back to 2.
int CGeneralPage::LargestSplit() const
{
    switch (theApp.m_nChannelCount) {
    case 4: return 4;
    case 6: return 6;
    case 8: return 9;
    case 16: return 16;
    case 32: return 33;
    default: return 2;
    }
}

// Entries are appended without clearing the combos first, so this expects them empty. The order of
// the entries is part of how values are stored: ShowValues and OnCommand turn an index into a
// record value and back.
void CGeneralPage::FillCombos()
{
    if (!m_pSystem)
        return;
    const int largest = LargestSplit();
    CSkinCombo* split = Combo(kSplit);
    // The record holds up to eleven splits; every one past the largest the
    // channel count allows is dropped in memory.
    for (int& value : m_pSystem->nSplits) {
        // With 16 channels, a stored 25 becomes 0 here, and the next save writes that 0 to the
        // file. This happens even when the split combo is missing. nInitScreen is not adjusted: if
        // it names a dropped split, ShowValues finds no entry for it and selects none.
        if (value == 0 || value > largest) {
            value = 0;
            continue;
        }
        if (split) {
            // The number has to come first in the entry, because ShowValues and OnCommand read it
            // back with "%d".
            char entry[80];
            std::snprintf(entry, sizeof(entry), "%d %s", value, Text(59));
            split->AddString(entry);
        }
    }
    if (CSkinCombo* c = Combo(kFullScreen))
        for (int t : {473, 474, 475})
            c->AddString(Text(t));
    if (CSkinCombo* c = Combo(kOutInterval))
        for (int s = 1; s <= 10; ++s)
            c->AddString(std::to_string(s).c_str());
    // The number is also kept as item data, which OnCommand reads instead of the index. ShowValues
    // still selects by index, so the entries must run from 1 upwards without gaps.
    if (CSkinCombo* c = Combo(kAutoChange))
        for (int s = 1; s <= 10; ++s)
            c->SetItemData(c->AddString(std::to_string(s).c_str()), static_cast<win::DWORD_PTR>(s));
    // The first entry stands for 0, and the following ones for 10 to 60, so the index times 10 is
    // the stored value.
    if (CSkinCombo* c = Combo(kLogoff)) {
        c->AddString(Text(375));
        for (int m = 10; m <= 60; m += 10)
            c->AddString(std::to_string(m).c_str());
    }
    // ShowValues runs after this and sets the browse button again, which is why it tests the start
    // mode too.
    if (theApp.m_nStartMode == START_MODE_REMOTE)
        for (int id : {kBurnOutside, kBurnSystem, kBrowseBurner})
            if (CSkinButton* b = Button(id))
                b->setEnabled(false);
}

namespace {

// An index that is outside the combo selects nothing.
void SelectIndex(CSkinCombo* combo, int index)
{
    if (combo)
        combo->SetCurSel(index >= 0 && index < combo->GetCount() ? index : -1);
}

} // namespace

void CGeneralPage::EnableWith(int button, bool on)
{
    if (CSkinButton* b = Button(button))
        b->setEnabled(on);
}

// Copies the records into the controls and leaves the records as they are. A value that has no
// entry in its combo selects nothing and stays in the record until the user picks another.
void CGeneralPage::ShowValues()
{
    tagSYSTEMSETUP* s = m_pSystem;
    if (!s)
        return;
    auto check = [this](int id, int value) {
        if (CSkinButton* b = Button(id))
            b->SetCheck(value ? BST_CHECKED : BST_UNCHECKED);
    };
    // strnlen stops at the end of the array, so a name that fills the field without a closing zero
    // is still read within its bounds. The other text fields are read the same way.
    if (CSkinEdit* e = Edit(kName))
        e->SetWindowText(std::string(s->szName, strnlen(s->szName, sizeof(s->szName))).c_str());
    if (CSkinEdit* e = Edit(kLocation))
        e->SetWindowText(std::string(s->szLocation, strnlen(s->szLocation, sizeof(s->szLocation))).c_str());
    for (const LogBox& l : kLogBoxes)
        check(l.box, LogOption(*s, l.position));
    // The split is found by its number, not by index, because the entries depend on the channel
    // count and on the splits kept in the record.
    if (CSkinCombo* c = Combo(kSplit)) {
        int found = -1;
        for (int i = 0; i < c->GetCount() && found < 0; ++i) {
            int value = 0;
            if (std::sscanf(c->GetLBText(i).c_str(), "%d", &value) == 1 && value == s->nInitScreen)
                found = i;
        }
        c->SetCurSel(found);
    }
    SelectIndex(Combo(kFullScreen), s->nFullScreenMode);
    // Values between two entries round up: 2000 gives index 1 (entry "2"), and so does 1500. A
    // stored 0 gives -1 / 1000, which is 0 in integer division, so the first entry is selected.
    SelectIndex(Combo(kOutInterval), (s->nOutCctvInterval - 1) / 1000);
    // Values between two entries round down here: 3000 gives index 2 (entry "3") and 1500 gives
    // index 0. A stored 0 gives -1, so nothing is selected.
    SelectIndex(Combo(kAutoChange), s->nScreenAutoChange / 1000 - 1);
    // 30 gives index 3, the entry "30". A stored 70 gives index 7, which is past the seven entries
    // and selects nothing.
    SelectIndex(Combo(kLogoff), s->nLogoffTime == 0 ? 0 : s->nLogoffTime / 10);
    // Same order as kFeatures. The loop below counts the rows of kFeatures, so a row added there
    // without a field here would read past the end of this array.
    const int* fields[] = {&s->nRemoteNetUse, &s->nWatchDogUse,  &s->nAutoShutDown, m_pSound ? &m_pSound->nUse : nullptr,
                           &s->nUseEmail,     &s->diskWarning.nUse, &s->nSpeakOut, &s->nAutoStart,
                           &s->nStartupEvent, &s->nDiskError,   &s->nUseScheduleRelay};
    for (std::size_t i = 0; i < std::size(kFeatures); ++i) {
        // Without a sound record the sound box shows as off and its button is disabled.
        const int value = fields[i] ? *fields[i] : 0;
        check(kFeatures[i].box, value);
        if (kFeatures[i].button)
            EnableWith(kFeatures[i].button, value != 0);
    }
    // Matches Saving, which leaves the start-up values alone in this mode.
    if (theApp.m_nStartMode == START_MODE_REMOTE)
        if (CSkinButton* b = Button(kAutoStart))
            b->setEnabled(false);
    // Any value other than 1 counts as the outside burner, so exactly one of the two radios is
    // checked.
    const bool system = s->nCdBurnXpUse == 1;
    check(kBurnSystem, system);
    check(kBurnOutside, !system);
    EnableWith(kBrowseBurner, !system && theApp.m_nStartMode != START_MODE_REMOTE);
    if (CSkinLabel* l = Label(kBurnerPath))
        l->SetText(std::string(s->szCdBurn, strnlen(s->szCdBurn, sizeof(s->szCdBurn))).c_str(), win::TRUE);
}

void CGeneralPage::CutText(int id, char* field, std::size_t fieldSize, int limit)
{
    const CSkinEdit* edit = Edit(id);
    if (!edit)
        return;
    // The edit cuts (and reports) a text too long for its field; a cut here
    // never leaves half a character behind in the record.
    CopyToField(field, fieldSize, CutToBytes(edit->GetWindowText(), static_cast<std::size_t>(limit)));
}

// Stores the state the box has when the click arrives and lets the feature's button follow it. A
// missing box counts as off. With a null field the button still follows the box, but nothing is
// stored.
void CGeneralPage::SetFeature(int box, int* field)
{
    const bool on = Button(box) && Button(box)->GetCheck() == BST_CHECKED;
    if (field)
        *field = on ? 1 : 0;
    for (const Feature& f : kFeatures)
        if (f.box == box && f.button)
            EnableWith(f.button, on);
}

// Turns control messages into changes of the records in memory. TRUE means the message was dealt
// with here; what the page does not know goes to the base class, as does everything when there is
// no system record.
win::BOOL CGeneralPage::OnCommand(int id, int code)
{
    tagSYSTEMSETUP* s = m_pSystem;
    if (!s)
        return CSettingPage::OnCommand(id, code);
    if (code == EN_CHANGE && (id == kName || id == kLocation)) {
        if (id == kName)
            CutText(id, s->szName, sizeof(s->szName), kNameLimit);
        else
            CutText(id, s->szLocation, sizeof(s->szLocation), kLocationLimit);
        return win::TRUE;
    }
    if (code == CBN_SELCHANGE) {
        CSkinCombo* c = Combo(id);
        // No selection, or a combo this page does not hold, gives -1 and leaves the record alone.
        const int sel = c ? c->GetCurSel() : -1;
        if (sel < 0)
            return win::TRUE;
        switch (id) {
        case kSplit: {
            int value = 0;
            if (std::sscanf(c->GetLBText(sel).c_str(), "%d", &value) == 1)
                s->nInitScreen = value;
            break;
        }
        case kFullScreen: s->nFullScreenMode = sel; break;
        // The reverse of the index computed in ShowValues: index 2 is entry "3" and stores 3000.
        case kOutInterval: s->nOutCctvInterval = (sel + 1) * 1000; break;
        case kAutoChange: s->nScreenAutoChange = static_cast<int>(c->GetItemData(sel)) * 1000; break;
        case kLogoff: s->nLogoffTime = sel * 10; break;
        default: break;
        }
        return win::TRUE;
    }
    if (code != BN_CLICKED)
        return CSettingPage::OnCommand(id, code);
    for (const LogBox& l : kLogBoxes)
        if (l.box == id) {
            LogOption(*s, l.position) = Button(id) && Button(id)->GetCheck() == BST_CHECKED ? 1 : 0;
            return win::TRUE;
        }
    switch (id) {
    case 4014: SetFeature(id, &s->nRemoteNetUse); return win::TRUE;
    case 4031: SetFeature(id, &s->nWatchDogUse); return win::TRUE;
    case 4032: SetFeature(id, &s->nAutoShutDown); return win::TRUE;
    case 4033: SetFeature(id, m_pSound ? &m_pSound->nUse : nullptr); return win::TRUE;
    case 4034: SetFeature(id, &s->nUseEmail); return win::TRUE;
    case 4035: SetFeature(id, &s->diskWarning.nUse); return win::TRUE;
    case 4049: SetFeature(id, &s->nSpeakOut); return win::TRUE;
    case 4050: SetFeature(id, &s->nAutoStart); return win::TRUE;
    case 4011: SetFeature(id, &s->nStartupEvent); return win::TRUE;
    case 4056: SetFeature(id, &s->nDiskError); return win::TRUE;
    case 4122: SetFeature(id, &s->nUseScheduleRelay); return win::TRUE;
    case kBurnOutside:
        // The record is written only if the click left the radio checked. The lines after it clear
        // the other radio and check this one regardless, so a click on the radio already chosen
        // cannot leave both off.
        if (Button(kBurnOutside)->GetCheck() == BST_CHECKED) {
            s->nCdBurnXpUse = 0;
            EnableWith(kBrowseBurner, theApp.m_nStartMode != START_MODE_REMOTE);
        }
        if (CSkinButton* b = Button(kBurnSystem))
            b->SetCheck(BST_UNCHECKED);
        Button(kBurnOutside)->SetCheck(BST_CHECKED);
        return win::TRUE;
    case kBurnSystem:
        if (Button(kBurnSystem)->GetCheck() == BST_CHECKED) {
            s->nCdBurnXpUse = 1;
            EnableWith(kBrowseBurner, false);
            if (CSkinLabel* l = Label(kBurnerPath))
                l->SetText("", win::TRUE);
            // The program path is emptied in memory at once. Going back to the outside burner
            // therefore needs a program chosen anew, as Saving refuses that choice with an empty
            // path.
            std::memset(s->szCdBurn, 0, sizeof(s->szCdBurn));
        }
        if (CSkinButton* b = Button(kBurnOutside))
            b->SetCheck(BST_UNCHECKED);
        Button(kBurnSystem)->SetCheck(BST_CHECKED);
        return win::TRUE;
    case kBrowseBurner: OnBrowseBurner(); return win::TRUE;
    case 4041: OnDiskWarning(); return win::TRUE;
    case 4042: OnMailSettings(); return win::TRUE;
    case 4043: OnAudioInput(); return win::TRUE;
    case 4044: OnShutdownSchedule(); return win::TRUE;
    case 4047: OnLogStorage(); return win::TRUE;
    case 4012: OnStartupEvent(); return win::TRUE;
    case 4055: OnDiskErrorAction(); return win::TRUE;
    case kSettingsBackup: OnSettingsBackup(); return win::TRUE;
    case 4013: OnRelaySchedule(); return win::TRUE;
    case kLogonButton: OnLogonAccount(); return win::TRUE;
    case kRemoteNetwork: OnRemoteNetwork(); return win::TRUE;
    case kApply: OnApply(); return win::TRUE;
    case 1203: ShowOnScreenKeyboard(262, 568, win::FALSE); return win::TRUE;
    default: return CSettingPage::OnCommand(id, code);
    }
}

void CGeneralPage::OnBrowseBurner()
{
    const std::string path = OpenFileName(this, "Select File", "Exe File (*.exe)|*.exe|All files (*.*)|*.*||", "*.EXE",
                                          m_pSystem ? std::string(m_pSystem->szCdBurn, strnlen(m_pSystem->szCdBurn, sizeof(m_pSystem->szCdBurn))) : std::string());
    // A path must be shorter than the field to leave room for the closing zero. A longer one is
    // ignored and the earlier path stays.
    if (path.empty() || !m_pSystem || path.size() >= sizeof(m_pSystem->szCdBurn))
        return;
    // Clearing the whole field first supplies the closing zero and removes the rest of a longer
    // earlier path.
    std::memset(m_pSystem->szCdBurn, 0, sizeof(m_pSystem->szCdBurn));
    std::memcpy(m_pSystem->szCdBurn, path.data(), path.size());
    if (CSkinLabel* l = Label(kBurnerPath))
        l->SetText(path.c_str(), win::TRUE);
}

void CGeneralPage::OnDiskWarning()
{
    CDiskWarningDlg dialog;
    // For any other value the call is left out and the popup keeps its own starting value of -1.
    if (m_pSystem->nUseEmail == 0 || m_pSystem->nUseEmail == 1)
        dialog.SetMailEnabled(m_pSystem->nUseEmail);
    dialog.SetRecord(&m_pSystem->diskWarning, &m_pSystem->pDateWarningAction);
    dialog.DoModal();
}

void CGeneralPage::OnMailSettings()
{
    CMailSettingsDlg dialog;
    dialog.SetMailRecord(&m_pSystem->mail);
    dialog.DoModal();
}

// The popup works on members of the page, so opening it again shows the devices chosen before.
// Saving passes on m_audio, but not the device count or the two device numbers.
void CGeneralPage::OnAudioInput()
{
    CAudioInputDlg dialog;
    dialog.SetAudioSettings(&m_audio);
    dialog.SetDeviceSelection(&m_nDeviceCount, &m_nDevice0, &m_nDevice1);
    dialog.DoModal();
}

void CGeneralPage::OnShutdownSchedule()
{
    CShutdownScheduleDlg dialog;
    dialog.SetShutdownTimes(m_pSystem->shutdown);
    dialog.DoModal();
}

void CGeneralPage::OnLogStorage()
{
    CLogStorageDlg dialog;
    dialog.SetSystemRecord(m_pSystem);
    dialog.DoModal();
}

void CGeneralPage::OnStartupEvent()
{
    // The editor needs an action to point to, so an empty one is created first. It stays in the
    // record even if the editor is cancelled.
    if (!m_pSystem->pStartupAction)
        m_pSystem->pStartupAction.emplace();
    CEventActionDlg dialog;
    dialog.SetRelayCount(theApp.m_nRelayCount);
    dialog.SetMailEnabled(m_pSystem->nUseEmail == 1 ? 1 : 0);
    dialog.SetAction(&*m_pSystem->pStartupAction);
    dialog.SetMode(kStartupEventMode);
    dialog.DoModal();
}

void CGeneralPage::OnDiskErrorAction()
{
    CDiskWarnActionDlg dialog;
    if (m_pSystem->nUseEmail == 0 || m_pSystem->nUseEmail == 1)
        dialog.SetMailEnabled(m_pSystem->nUseEmail);
    // The address of the optional itself is passed, so no action has to be created before the
    // popup opens, unlike in OnStartupEvent.
    dialog.SetRecord(&m_pSystem->nDiskWarningPopup, &m_pSystem->nDiskWarningEvent, &m_pSystem->pDiskWarningAction);
    dialog.DoModal();
}

// Ends the page through EndDialog and not OnCancel, because OnCancel would write a log record if
// Apply had been used before.
void CGeneralPage::OnSettingsBackup()
{
    CSettingsBackupDlg dialog;
    // A restore replaced the settings file: saving this page's records now
    // would overwrite it, so the page ends without saving or logging.
    if (dialog.DoModal() == win::IDOK)
        EndDialog(win::IDCANCEL);
}

void CGeneralPage::OnRemoteNetwork()
{
    CRemoteNetworkDlg dialog;
    dialog.SetSystemRecord(m_pSystem);
    dialog.DoModal();
}

void CGeneralPage::OnLogonAccount()
{
    CAutoLogonDlg dialog;
    dialog.SetSystemRecord(m_pSystem);
    // Enter also ends the dialog with IDOK, but stores nothing: only the
    // values its OK button stored may reach the Winlogon values.
    if (dialog.DoModal() == win::IDOK && dialog.IsStored())
        m_nLogonConfirmed = 1;
}

void CGeneralPage::OnRelaySchedule()
{
    CRelayScheduleDlg dialog;
    dialog.SetSystemRecord(m_pSystem);
    dialog.DoModal();
}

// Shared by Apply (ok false) and OK (ok true). The burner check comes first, so a refusal leaves
// both the registry and the file untouched. The start-up values come before the file, because
// their outcome can clear nServiceLogon and the save has to include that. False keeps the page
// open.
bool CGeneralPage::Saving(bool ok)
{
    tagSYSTEMSETUP* s = m_pSystem;
    if (!s)
        return false;
    if (CSkinButton* b = Button(kBurnOutside))
        if (b->GetCheck() == BST_CHECKED && s->szCdBurn[0] == '\0') {
            SkinMessageBox(kTextNoBurner, win::MB_OK, nullptr, this);
            return false;
        }
    // The start-up values are handled only where the box exists and the program is not in remote
    // mode. PlanSteps gets the whole situation, and Carry works on the steps it returns.
    if (theApp.m_nStartMode != START_MODE_REMOTE && Button(kAutoStart)) {
        autostart::Situation situation;
        situation.allUsers = theApp.m_bAllUsers;
        situation.serviceUse = s->nServiceUse;
        situation.boxChecked = Button(kAutoStart)->GetCheck() == BST_CHECKED;
        situation.serviceLogon = s->nServiceLogon;
        situation.logonConfirmed = m_nLogonConfirmed != 0;
        situation.ok = ok;
        const std::string id(s->szServiceId, strnlen(s->szServiceId, sizeof(s->szServiceId)));
        std::string password(s->szServicePassword, strnlen(s->szServicePassword, sizeof(s->szServicePassword)));
        const autostart::Outcome outcome = autostart::Carry(autostart::PlanSteps(situation), theApp.m_bAllUsers,
                                                            autostart::RunCommand(GetModuleFileString()), id.c_str(),
                                                            password.c_str());
        explicit_bzero(password.data(), password.size());  // no clear-text copy outlives the write
        if (outcome.clearServiceLogon)
            s->nServiceLogon = 0;
        // Failed values are reported in one message, joined as "A, B", and the save goes on.
        if (!outcome.failed.empty()) {
            std::string names;
            for (const std::string& name : outcome.failed)
                names += (names.empty() ? "" : ", ") + name;
            // The English text stands in when the skin has none for this id.
            const char* skin = Text(kTextRegistryFailed);
            const std::string message =
                std::string(skin && *skin ? skin : "These start-up values could not be changed:") + " " + names;
            ShowMessageBox(this, message.c_str(), win::MB_OK | win::MB_ICONEXCLAMATION);
        }
    }
    ShowWaitCursor();
    {
        // The system record and the sound reach the file together or not at
        // all; the audio input lives in a file of its own and follows only a
        // save that held.
        CSettingStore::CSaveScope save(m_store, "SaveSystem");
        m_store.SaveSystem();
        m_store.SaveSound(theApp.m_nChannelCount);
        if (!save.Commit()) {
            ReportSaveFailure();
            return false;
        }
    }
    // Set before the audio input is saved, because the system and sound records are in the file by
    // now. If the audio save then fails, the result is false although those two were written.
    theApp.m_bSettingsChanged = win::TRUE;
    if (!m_store.SaveAudioInput(&m_audio)) {
        ReportSaveFailure();
        return false;
    }
    return true;
}

// The text is taken here because the record goes on changing in memory after an Apply. OnCancel
// later logs this copy, not the values of that moment.
bool CGeneralPage::OnApply()
{
    if (!Saving(false))
        return false;
    m_nApplied = 1;
    m_strAppliedText = ChangeText();
    return true;
}

// Takes the text afresh, so one log record covers this save and the Applies before it. If the save
// fails, nothing is logged and the page stays open.
void CGeneralPage::OnOK()
{
    if (!Saving(true))
        return;
    m_strAppliedText = ChangeText();
    LogChanges();
    EndDialog(win::IDOK);
}

void CGeneralPage::OnCancel()
{
    // What was dropped since the last Apply never reached the file: the
    // record says what Apply saved.
    if (m_nApplied == 1)
        LogChanges();
    EndDialog(win::IDCANCEL);
}

// Builds the user name followed by nine marks, O for on and X for off: automatic start, six log
// options, e-mail and remote network. For a user "admin" with just the first and last on, it gives
// "admin, O, X, X, X, X, X, X, X, O".
std::string CGeneralPage::ChangeText() const
{
    tagSYSTEMSETUP* s = m_pSystem;
    if (!s)
        return {};
    auto mark = [](int value) { return value ? "O" : "X"; };
    std::string text = theApp.m_strUser + ", ";
    // Positions 1, 3, 2, 4, 6, 5 follow the rising ids of the log boxes, 4017 to 4020 and then
    // 4053 and 4054. Changing this order would change what each mark in the log text means.
    for (int value : {s->nAutoStart, LogOption(*s, 1), LogOption(*s, 3), LogOption(*s, 2), LogOption(*s, 4),
                      LogOption(*s, 6), LogOption(*s, 5), s->nUseEmail})
        text += std::string(mark(value)) + ", ";
    return text + mark(s->nRemoteNetUse);
}

// Writes the stored text and does not build it, so m_strAppliedText must be set before the call.
void CGeneralPage::LogChanges()
{
    WritePageLog(m_log, LOG_KIND_GENERAL, {{0, PageLogTimeNow(), m_strAppliedText}});
}
