/*
 * Edits the actions of one event on five tabs: general actions, relays, mail, camera presets and
 * sound. SetAction copies the caller's record into m_record, and OnInitDialog makes the controls,
 * fills the lists and shows that copy. While the dialog is open, the "use" boxes create or drop
 * the optional parts of the copy, and OnOK reads the remaining controls into it and writes it back
 * to the caller. The setters belong before OnInitDialog, which builds and enables controls by
 * their values. A wave preview locks Play, OK and Cancel until the device reports the end or a
 * timer runs out.
 */
#include "EventActionDlg.h"

#include "ControlFactory.h"
#include "EventActionModel.h"
#include "Gdi.h"
#include "PopupColors.h"
#include "SettingApp.h"
#include "SettingUtility.h"
#include "SkinButton.h"
#include "SkinFactory.h"
#include "SkinMessageBox.h"
#include "SkinPanel.h"
#include "StoreText.h"
#include "Vinchar.h"

#include "Orvik.h"

#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <tuple>

using namespace eventaction;

namespace {

constexpr int kTextCancel = 351;
constexpr int kTextOk = 350;
constexpr int kTextSeconds = 63;
constexpr int kTextNone = 169;
constexpr int kTextCamera = 170;
constexpr int kTextMinutes = 373;
constexpr int kTextDelayUnit = 526;
constexpr int kTextPresetRow = 528;
constexpr int kTextTooLong = 767;

const char* Text(int id)
{
    return Vinchar_GetText(id, CEventActionDlg::kSet);
}

// Controls of each tab, by kind: id, tab, caption text.
struct tagCONTROL {
    int nId;
    int nTab;  // -1: always shown
    int nText;
};

constexpr tagCONTROL kChecks[] = {
    {9512, 0, 453}, {9513, 0, 507}, {9514, 0, 509}, {9515, 0, 508}, {9516, 0, 510},
    {9517, 0, 511}, {9518, 0, 512}, {9519, 0, 513}, {9522, 4, 514}, {9538, 2, 521},
    {9539, 2, 522}, {9560, 3, 524},
};
constexpr tagCONTROL kEdits[] = {
    {9520, 0, 0}, {9521, 0, 0}, {9531, 4, 0}, {9528, 4, 0}, {9529, 4, 0}, {9530, 4, 0}, {9540, 2, 0}, {9541, 2, 0},
};
constexpr tagCONTROL kCombos[] = {
    {9581, 0, 0}, {9532, 4, 0}, {9582, 4, 0}, {9542, 2, 0}, {9543, 3, 0}, {9544, 3, 0}, {9545, 3, 0},
    {9546, 3, 0}, {9547, 3, 0}, {9548, 3, 0}, {9549, 3, 0}, {9550, 3, 0}, {9551, 3, 0}, {9552, 3, 0},
};
constexpr tagCONTROL kLabels[] = {
    {9509, 0, 504}, {9510, 0, 505}, {9511, 0, 506}, {9523, 4, 515}, {9524, 4, 516}, {9525, 4, 517},
    {9526, 4, 518}, {9527, 4, 519}, {9583, 4, 520}, {9535, 2, 337}, {9536, 2, 338}, {9537, 2, 520},
    {9553, 3, 523}, {9554, 3, 524}, {9555, 3, 0},   {9556, 3, 0},   {9557, 3, 0},   {9558, 3, 0},
    {9559, 3, 0},   {9561, 1, 525}, {9562, 1, 0},
};

// The position in this array is the index into szPhone: 9531 edits phone 0, 9528 phone 1 and 9529
// phone 2.
constexpr int kPhoneIds[EVENT_PHONE_COUNT] = {9531, 9528, 9529};

int PhoneIndex(int id)
{
    for (int k = 0; k < EVENT_PHONE_COUNT; ++k)
        if (kPhoneIds[k] == id)
            return k;
    return -1;
}

// Copies at most the limit or the field's size less one, whichever is smaller, so that the closing
// zero fits. With a limit of 200 and a field of 128 bytes, the cut is made at 127 or at the
// character boundary before it.
template <std::size_t N>
void CopyField(char (&field)[N], const std::string& text, std::size_t limit)
{
    const std::string_view cut = storetext::CutAtCharBoundary(text, std::min(limit, N - 1));
    storetext::CopyText(field, N, cut);
}

// The preset rows store camera and preset counted from 0, -1 for none;
// anything below is shown and kept as none.
void NormalisePresets(tagEVENTACTION& record)
{
    if (!record.pPresets)
        return;
    for (int k = 0; k < MAX_EVENT_PRESET; ++k) {
        record.pPresets->nCamera[k] = std::max(record.pPresets->nCamera[k], -1);
        record.pPresets->nPreset[k] = std::max(record.pPresets->nPreset[k], -1);
    }
}

} // namespace

CEventActionDlg::CEventActionDlg(QWidget* parent) : CSkinDialog(parent), m_crBack(kDefaultPopupBack)
{
    // A protocol of -1 means that the camera has none, which holds for every camera until
    // LoadPtzTable has run.
    m_nProtocols.fill(-1);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CEventActionDlg::~CEventActionDlg()
{
    m_wave.CloseOutput();
}

// Has to be called before the controls are made, since MakeControls creates one box per relay and
// the later loops run to the same count. StoreRelay shifts 1 by the relay index, so the clamped
// count must stay within the bits of an int.
void CEventActionDlg::SetRelayCount(int count)
{
    m_nRelayCount = ClampRelayCount(count);
}

void CEventActionDlg::SetMode(int mode)
{
    m_nMode = mode;
}

// Keeps the caller's pointer for OnOK, so the record must live until the dialog is closed. All
// editing happens on the copy. With null the dialog starts from an empty record and OnOK writes
// nothing back.
void CEventActionDlg::SetAction(tagEVENTACTION* record)
{
    m_pCallerRecord = record;
    m_record = record ? *record : tagEVENTACTION{};
    NormalisePresets(m_record);
}

void CEventActionDlg::SetMailEnabled(int flag)
{
    m_nMailEnabled = flag;
}

void CEventActionDlg::SetHasCamera(int flag)
{
    m_nHasCamera = flag;
}

void CEventActionDlg::SetEventKind(int kind)
{
    m_nEventKind = kind;
}

// A camera outside the table gives -1, the same answer as a camera without a protocol.
int CEventActionDlg::GetProtocol(int camera) const
{
    return camera >= 0 && camera < kMaxCameras ? m_nProtocols[static_cast<std::size_t>(camera)] : -1;
}

// This and the three lookups below give null for an id whose control was not made, such as a tab
// whose item the skin lacks, so callers test the result before using it.
CSkinButton* CEventActionDlg::GetButton(int id) const
{
    const auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

CSkinCombo* CEventActionDlg::GetCombo(int id) const
{
    const auto it = m_combos.find(id);
    return it == m_combos.end() ? nullptr : it->second;
}

CSkinEdit* CEventActionDlg::GetEdit(int id) const
{
    const auto it = m_edits.find(id);
    return it == m_edits.end() ? nullptr : it->second;
}

CSkinLabel* CEventActionDlg::GetLabel(int id) const
{
    const auto it = m_labels.find(id);
    return it == m_labels.end() ? nullptr : it->second;
}

// The timer is made by the first preview that starts playing, so null simply means that none has
// started yet.
bool CEventActionDlg::IsWatchdogRunning() const
{
    return m_pWatchdog && m_pWatchdog->isActive();
}

// ---- Creation ---------------------------------------------------------------

win::BOOL CEventActionDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    // LoadPtzTable reads from this store further down, so the file has to be set first.
    m_store.SetFile(theApp.m_strSettingsFile.c_str(), 0);
    // With no value or several, the default colour from the constructor stays.
    if (Vinchar_GetItemValueCount(kBackground, kSet) == 1)
        m_crBack = static_cast<win::COLORREF>(Vinchar_GetItemValue(kBackground, 0, kSet));
    resize(kWidth, kHeight);
    m_nRelayRows = RelayRows(m_nRelayCount);
    // The startup mode opens on the mail tab. The first call makes the controls, so that the tab
    // buttons exist to be checked; the second finds them made and only switches what is visible to
    // tab 2. Disabling comes last because it needs the finished controls too.
    if (m_nMode == MODE_STARTUP) {
        CreateControls();
        for (int n = 0; n < 5; ++n)
            if (CSkinButton* tab = GetButton(kFirstTab + n))
                tab->SetCheck(n == 2 ? BST_CHECKED : BST_UNCHECKED);
        m_nTab = 2;
        CreateControls();
        for (int id : {9503, 9506, 9507})
            Enable(id, false);
    } else {
        CreateControls();
    }
    // The order matters: ShowRecord selects entries in lists that InitLists has filled, and
    // through FillPresetList it uses the protocols that LoadPtzTable has read.
    InitLists();
    LoadPtzTable();
    ShowRecord();
    return win::TRUE;
}

void CEventActionDlg::CreateControls()
{
    // Controls are made once and afterwards only shown or hidden. A tab change therefore keeps
    // what the user has entered on the other tabs, and OnOK can read all the tabs whichever is in
    // front.
    if (!m_bCreated) {
        MakeControls();
        m_bCreated = true;
    }
    ShowTab();
}

void CEventActionDlg::MakeControls()
{
    using namespace skinfactory;
    // OK and Cancel exist whatever the skin says, at its rectangles (or at
    // the bottom right when it has none).
    for (const auto& [id, text, x] : {std::tuple{kCancel, kTextCancel, 331}, std::tuple{kOk, kTextOk, 239}}) {
        win::RECT rect = ItemRect(id, kSet);
        // The fallback is 86 wide and 30 high: Cancel runs from 331 to 417 and OK from 239 to 325.
        if (!Vinchar_HasItem(id, kSet))
            rect = win::RECT{x, 368, x + 86, 398};
        auto* button = new CSkinButton;
        button->Create(Text(text), rect, this, static_cast<win::UINT>(id));
        button->SetBitmaps(Vinchar_GetCommonBitmap(SKINKIND_PUSH), Vinchar_GetCommonImageRect(SKINKIND_PUSH, 1),
                           Vinchar_GetCommonImageRect(SKINKIND_PUSH, 2), Vinchar_GetCommonImageRect(SKINKIND_PUSH, 3),
                           Vinchar_GetCommonImageRect(SKINKIND_PUSH, 4), Vinchar_GetCommonImageRect(SKINKIND_PUSH, 5),
                           nullptr, 1);
        ApplyItemFont(button, this, id, kSet, win::FALSE);
        m_buttons[id] = button;
    }
    // The tabs: radio buttons with the tab faces.
    for (int n = 0; n < 5; ++n) {
        const int id = kFirstTab + n;
        if (!Vinchar_HasItem(id, kSet))
            continue;
        auto* tab = new CSkinButton;
        // The caption ids follow the tab order from 831, so tab 2 takes text 833.
        tab->CreateRadio(Text(831 + n), ItemRect(id, kSet), this, static_cast<win::UINT>(id), 1);
        tab->SetBitmaps(Vinchar_GetCommonBitmap(SKINKIND_TAB), Vinchar_GetCommonImageRect(SKINKIND_TAB, 1),
                        Vinchar_GetCommonImageRect(SKINKIND_TAB, 2), nullptr, Vinchar_GetCommonImageRect(SKINKIND_TAB, 3),
                        nullptr, nullptr, 1);
        ApplyItemFont(tab, this, id, kSet, win::FALSE);
        tab->SetCheck(n == m_nTab ? BST_CHECKED : BST_UNCHECKED);
        // The tabs, like OK and Cancel, get no entry in m_tabOf, which keeps ShowTab from hiding
        // them.
        m_buttons[id] = tab;
    }
    // A null result gets no entry in either map, so the rest of the dialog passes over that
    // control.
    for (const tagCONTROL& c : kChecks)
        if (CSkinButton* check = MakeCheck(this, c.nId, kSet, c.nText, 0)) {
            m_buttons[c.nId] = check;
            m_tabOf[c.nId] = c.nTab;
        }
    // One box per relay, four to a row, sized as item 9564.
    if (Vinchar_HasItem(kFirstRelay, kSet)) {
        const win::RECT box = ItemRect(kFirstRelay, kSet);
        const QImage* faces = Vinchar_GetCommonBitmap(SKINKIND_CHECK);
        for (int i = 0; i < m_nRelayCount; ++i) {
            // The index i ties box, caption and mask together: the box captioned "Relay 3" has i =
            // 2, the id kFirstRelay + 2 and bit 2 of nRelayValue.
            const int id = kFirstRelay + i;
            char caption[32];
            std::snprintf(caption, sizeof(caption), "%s %d", "Relay", i + 1);
            auto* relay = new CSkinButton;
            relay->CreateCheckBox(caption, RelayBoxRect(i, box), this, static_cast<win::UINT>(id), 0);
            relay->SetCheckBitmaps(faces, Vinchar_GetCommonImageRect(SKINKIND_CHECK, 1),
                                   Vinchar_GetCommonImageRect(SKINKIND_CHECK, 2),
                                   Vinchar_GetCommonImageRect(SKINKIND_CHECK, 3),
                                   Vinchar_GetCommonImageRect(SKINKIND_CHECK, 4),
                                   Vinchar_GetCommonImageRect(SKINKIND_CHECK, 5));
            // The font comes from the first relay's item for each box, just as the size does.
            ApplyItemFont(relay, this, kFirstRelay, kSet, win::FALSE);
            m_buttons[id] = relay;
            m_tabOf[id] = 1;
        }
    }
    if (CSkinButton* check = MakeCheck(this, kUseRelay, kSet, 527, 0)) {
        m_buttons[kUseRelay] = check;
        m_tabOf[kUseRelay] = 1;
    }
    for (const tagCONTROL& c : kEdits) {
        // The body's style replaces the default instead of adding to it, so the multi-line edit
        // wraps rather than scrolling sideways. The wave path is read-only because its text comes
        // from ShowRecord and OnBrowse.
        win::DWORD style = ES_AUTOHSCROLL;
        if (c.nId == kWavePath)
            style |= ES_READONLY;
        else if (c.nId == kBody)
            style = ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN;
        if (CSkinEdit* edit = MakeEdit(this, c.nId, kSet, style)) {
            SetFieldRules(edit, c.nId);
            m_edits[c.nId] = edit;
            m_tabOf[c.nId] = c.nTab;
        }
    }
    for (const tagCONTROL& c : kCombos)
        if (CSkinCombo* combo = MakeCombo(this, c.nId, kSet)) {
            m_combos[c.nId] = combo;
            m_tabOf[c.nId] = c.nTab;
        }
    for (const auto& [id, text] : {std::pair{kBrowse, 330}, std::pair{kPlay, 586}})
        if (CSkinButton* button = MakeButton(this, id, kSet, text, EFaceSource::Common)) {
            m_buttons[id] = button;
            m_tabOf[id] = 4;
        }
    if ((m_pSlider = MakeSlider(this, kRelayDelay, kSet, 60, 5)))
        m_tabOf[kRelayDelay] = 1;
    if ((m_pFrame = MakePanel(this, kFrame, kSet)))
        m_pFrame->lower();  // the frame lies behind the tab's controls
    for (const tagCONTROL& c : kLabels)
        if (CSkinLabel* label = MakeLabel(this, c.nId, kSet, c.nText)) {
            m_labels[c.nId] = label;
            m_tabOf[c.nId] = c.nTab;
        }
    // The table gives these labels no text id, since their captions carry a row number: row 0
    // reads as the row text followed by 1.
    for (int row = 0; row < MAX_EVENT_PRESET; ++row)
        if (CSkinLabel* label = GetLabel(9555 + row)) {
            char caption[300];
            std::snprintf(caption, sizeof(caption), "%s %d", Text(kTextPresetRow), row + 1);
            label->SetText(caption, win::TRUE);
        }
    // A starting value that ShowRecord replaces with the delay of the record.
    ShowDelayLabel(5);
}

// Goes by m_tabOf alone: a control with an entry is visible exactly when its tab is the current
// one. Controls without an entry, such as OK, Cancel, the tabs and the frame, are left as they
// are.
void CEventActionDlg::ShowTab()
{
    for (const auto& [id, tab] : m_tabOf)
        if (QWidget* control = GetDlgItem(this, id))
            control->setVisible(tab == m_nTab);
}

// Clears the maps and pointers along with the controls, because the other methods take a missing
// entry or a null pointer to mean that there is no control. Resetting m_bCreated lets a later
// CreateControls build everything again.
void CEventActionDlg::DestroyControls()
{
    for (auto& [id, button] : m_buttons)
        delete button;
    for (auto& [id, combo] : m_combos)
        delete combo;
    for (auto& [id, edit] : m_edits)
        delete edit;
    for (auto& [id, label] : m_labels)
        delete label;
    m_buttons.clear();
    m_combos.clear();
    m_edits.clear();
    m_labels.clear();
    m_tabOf.clear();
    delete m_pSlider;
    m_pSlider = nullptr;
    delete m_pFrame;
    m_pFrame = nullptr;
    m_bCreated = false;
}

void CEventActionDlg::OnDestroy()
{
    // EndPlaying reaches for the buttons, so it comes before the base class handles the
    // destruction.
    EndPlaying();
    CSkinDialog::OnDestroy();
}

// ---- Small control helpers ----------------------------------------------------

void CEventActionDlg::Enable(int id, bool enable)
{
    // Lists are switched through their own EnableCombo, so they are tried before the general
    // lookup. An id without a control is ignored.
    if (CSkinCombo* combo = GetCombo(id))
        combo->EnableCombo(enable ? win::TRUE : win::FALSE);
    else if (QWidget* control = GetDlgItem(this, id))
        control->setEnabled(enable);
}

// A button that was not made counts as unchecked, so the store methods treat its option as off.
bool CEventActionDlg::IsChecked(int id) const
{
    const CSkinButton* button = GetButton(id);
    return button && button->GetCheck() == BST_CHECKED;
}

void CEventActionDlg::SetChecked(int id, bool checked)
{
    if (CSkinButton* button = GetButton(id))
        button->SetCheck(checked ? BST_CHECKED : BST_UNCHECKED);
}

void CEventActionDlg::SetEditText(int id, const char* text)
{
    if (CSkinEdit* edit = GetEdit(id))
        edit->SetWindowText(text);
}

std::string CEventActionDlg::EditText(int id) const
{
    const CSkinEdit* edit = GetEdit(id);
    return edit ? edit->GetWindowText() : std::string();
}

// Takes the number from the text of the selected entry and not from its position, so an entry "20"
// gives 20 wherever it stands. Without a list or a selection it returns false and leaves the
// number untouched, which lets the store methods keep the old value.
bool CEventActionDlg::SelectedNumber(int id, int& number) const
{
    const CSkinCombo* combo = GetCombo(id);
    if (!combo)
        return false;
    const int sel = combo->GetCurSel();
    if (sel < 0)
        return false;
    number = storetext::ToInt(combo->GetLBText(sel));
    return true;
}

// InitLists fills these lists from the same SecondsValues, so the index found there is also the
// index in the list.
void CEventActionDlg::SelectSeconds(int id, int seconds)
{
    // Only the entry that says exactly this value: a stored 2 s must not
    // come back as the "20" that merely begins with it.
    if (CSkinCombo* combo = GetCombo(id))
        combo->SetCurSel(FindEntry(SecondsValues(), seconds));
}

void CEventActionDlg::ShowDelayLabel(int seconds)
{
    if (CSkinLabel* label = GetLabel(kRelayDelayLabel))
        label->SetText(NumberAndText(seconds, Text(kTextDelayUnit)).c_str(), win::TRUE);
}

// What each edit's field can hold: the texts are cut to their fields and kept
// on one line (the settings file ends a value at a line break), and the
// pop-up position takes what an int holds.
void CEventActionDlg::SetFieldRules(CSkinEdit* edit, int id)
{
    // The position fields hold numbers, so the text limits below do not concern them. The range is
    // that of int because StoreGeneral casts the entered number to int.
    if (id == kPopupX || id == kPopupY) {
        edit->SetNumberRange(INT_MIN, INT_MAX);
        return;
    }
    if (id == kSubject || id == kBody)
        edit->SetFieldLimit(id == kSubject ? kSubjectLimit : kBodyLimit, kTextTooLong);
    else if (PhoneIndex(id) >= 0)
        edit->SetFieldLimit(kPhoneLimit, kTextTooLong);
    // The path is left out: it cannot be typed into, and StoreSound cuts it to its limit.
    if (id != kWavePath)
        edit->SetOneLine(true);
}

// ---- Lists, protocols, the record ---------------------------------------------

void CEventActionDlg::InitLists()
{
    const bool remote = theApp.m_nStartMode == START_MODE_REMOTE;
    auto fillSeconds = [this](int id) {
        if (CSkinCombo* combo = GetCombo(id)) {
            combo->ResetContent();
            for (int s : SecondsValues())
                combo->AddString(std::to_string(s).c_str());
        }
    };
    fillSeconds(kDwell);
    // ShowRecord and StoreMail translate between list position and interval through
    // SendIntervalValues, so the captions have to come in the same order as those values.
    if (CSkinCombo* combo = GetCombo(kSendInterval)) {
        combo->ResetContent();
        for (const std::string& caption : SendIntervalCaptions(Text(kTextSeconds), Text(kTextMinutes)))
            combo->AddString(caption.c_str());
        combo->SetCurSel(0);
    }
    // Entry 0 is "none" and entry n is camera n. As the record counts cameras from 0, camera 4 is
    // stored as 3 and stands at entry 4. For the disk mode the lists stay empty.
    if (m_nMode != MODE_DISK) {
        const int cameras = PtzCameraCount(theApp.m_nChannelCount);
        for (int row = 0; row < MAX_EVENT_PRESET; ++row)
            if (CSkinCombo* combo = GetCombo(kFirstPtzCamera + row)) {
                combo->ResetContent();
                combo->AddString(Text(kTextNone));
                for (int n = 1; n <= cameras; ++n) {
                    char entry[300];
                    std::snprintf(entry, sizeof(entry), "%s%2d", Text(kTextCamera), n);
                    combo->AddString(entry);
                }
            }
    }
    if (m_pSlider) {
        m_pSlider->SetRange(0, 60, win::TRUE);
    }
    fillSeconds(kPlayTime);
    fillSeconds(kDialInterval);
    // Gives both lists a selection for a record without sound; ShowRecord replaces it when there
    // is a sound part.
    for (int id : {kPlayTime, kDialInterval})
        if (CSkinCombo* combo = GetCombo(id))
            combo->SetCurSel(1);
    for (int id : InitiallyDisabled(m_nMode, m_nHasCamera != 0, m_nEventKind, remote))
        Enable(id, false);
    // Has to follow the loop above, which may have switched the box off. A sensor without a camera
    // can still use this action, and ShowRecord makes the same exception for bit 0x20.
    if (m_nMode == MODE_SENSOR && !m_nHasCamera)
        Enable(9518, true);
}

void CEventActionDlg::LoadPtzTable()
{
    // From the settings file: edits not yet applied on the camera page do
    // not count.
    const int channels = std::clamp(theApp.m_nChannelCount, 0, kMaxCameras);
    // The whole table is reset first, so cameras beyond the channel count give -1. With 16
    // channels, entries 0 to 15 are read from the store and the rest stay without a protocol.
    for (int i = 0; i < kMaxCameras; ++i)
        m_nProtocols[static_cast<std::size_t>(i)] = -1;
    for (int i = 0; i < channels; ++i)
        m_nProtocols[static_cast<std::size_t>(i)] = m_store.IsPtzUsed(i) ? m_store.GetPtzId(i) : -1;
}

void CEventActionDlg::ShowRecord()
{
    const tagEVENTACTION& r = m_record;
    const bool remote = theApp.m_nStartMode == START_MODE_REMOTE;
    const bool camera = m_nHasCamera != 0;

    // In disk mode a stored schedule flag is not shown, and StoreGeneral takes the flag from this
    // box.
    if (m_nMode == MODE_DISK)
        SetChecked(kSchedule, false);
    else if (r.nUseSchedule)
        SetChecked(kSchedule, true);

    if (const auto& g = r.pGeneral) {
        // A mask with one bit per action: 0x01 for box 9512, 0x02 for 9514, 0x04 for 9515, 0x08
        // for 9516, 0x10 for 9517 and 0x20 for 9518. With a camera, the value 0x09 checks 9512 and
        // 9516 and enables the dwell list. The bits from 0x02 to 0x10 are shown only with a
        // camera. StoreGeneral builds the mask from the same boxes.
        const int a = g->nAction;
        if (a & 0x01) {
            SetChecked(9512, true);
            SetChecked(9513, g->nUsePcSpeaker != 0);
            Enable(9513, true);
        } else {
            SetChecked(9512, false);
            Enable(9513, false);
        }
        SetChecked(9514, (a & 0x02) && camera);
        SetChecked(9515, (a & 0x04) && camera);
        SetChecked(9516, (a & 0x08) && camera);
        // The record holds milliseconds and the list seconds: 20000 looks for the entry 20.
        SelectSeconds(kDwell, g->nDwellTime / 1000);
        Enable(kDwell, (a & 0x08) && camera);
        SetChecked(9517, (a & 0x10) && camera);
        SetEditText(kPopupX, std::to_string(g->nPopupX).c_str());
        SetEditText(kPopupY, std::to_string(g->nPopupY).c_str());
        if (!((a & 0x10) && camera)) {
            Enable(kPopupX, false);
            Enable(kPopupY, false);
        }
        SetChecked(9518, (a & 0x20) && (camera || m_nMode == MODE_SENSOR));
    } else {
        for (int id = 9512; id <= 9518; ++id)
            SetChecked(id, false);
        Enable(9513, false);
        if (CSkinCombo* dwell = GetCombo(kDwell))
            dwell->SetCurSel(0);
        Enable(kDwell, false);
        SetEditText(kPopupX, "");
        SetEditText(kPopupY, "");
        Enable(kPopupX, false);
        Enable(kPopupY, false);
    }

    if (const auto& relay = r.pRelay) {
        SetChecked(kUseRelay, true);
        // Bit i stands for relay i, so a value of 5 checks the boxes captioned "Relay 1" and
        // "Relay 3".
        for (int i = 0; i < m_nRelayCount; ++i)
            SetChecked(kFirstRelay + i, (relay->nRelayValue >> i) & 1);
        // Milliseconds become whole seconds for the slider: 5000 puts it at 5.
        const int seconds = relay->nRelayDelay / 1000;
        if (m_pSlider)
            m_pSlider->SetPos(seconds);
        ShowDelayLabel(seconds);
    } else {
        SetChecked(kUseRelay, false);
        for (int i = 0; i < m_nRelayCount; ++i)
            Enable(kFirstRelay + i, false);
        // The 5 shown here agrees with the 5000 ms that OnUseRelay gives a new relay part.
        if (m_pSlider) {
            m_pSlider->SetPos(5);
            m_pSlider->setEnabled(false);
        }
        ShowDelayLabel(5);
    }

    // There are three cases. A mail part with mail enabled is shown. A mail part with mail
    // disabled only has its controls switched off; its box stays unchecked, so StoreMail leaves
    // the stored mail alone. Without a mail part the fields are disabled, and the box as well if
    // mail is disabled.
    if (const auto& mail = r.pMail; mail && m_nMailEnabled) {
        SetChecked(kUseMail, true);
        SetEditText(kSubject, mail->szSubject);
        SetEditText(kBody, mail->szBody);
        SetChecked(kAttach, mail->nAttachImage != 0);
        // An interval that is not offered leaves the first entry, which InitLists selected.
        const int entry = FindEntry(SendIntervalValues(), mail->nSendInterval);
        if (entry >= 0)
            if (CSkinCombo* combo = GetCombo(kSendInterval))
                combo->SetCurSel(entry);
    } else if (mail) {
        for (int id : {kUseMail, kSubject, kBody, kAttach, kSendInterval})
            Enable(id, false);
    } else {
        SetChecked(kUseMail, false);
        if (!m_nMailEnabled)
            Enable(kUseMail, false);
        for (int id : {kSubject, kBody, kAttach, kSendInterval})
            Enable(id, false);
    }

    if (const auto& sound = r.pSound) {
        SetChecked(kUseSound, true);
        // Copies first: each text set raises the phone handler, which writes
        // the working record.
        const tagACTIONSOUND shown = *sound;
        for (int k = 0; k < EVENT_PHONE_COUNT; ++k)
            SetEditText(kPhoneIds[k], shown.szPhone[k]);
        SetEditText(kWavePath, shown.szWaveFile);
        if (!remote) {
            Enable(kBrowse, true);
            Enable(kPlay, true);
        }
        // The units differ: the play time is kept in seconds and the dial interval in
        // milliseconds, so 20 and 20000 both look for the entry 20.
        SelectSeconds(kPlayTime, shown.nPlayTime);
        SelectSeconds(kDialInterval, shown.nDialInterval / 1000);
    } else {
        SetChecked(kUseSound, false);
        for (int id : {9531, 9528, 9529, 9530, 9533, 9534, 9532, 9582})
            Enable(id, false);
    }

    if (const auto& presets = r.pPresets) {
        SetChecked(kUsePresets, true);
        const tagACTIONPRESET shown = *presets;
        for (int k = 0; k < MAX_EVENT_PRESET; ++k) {
            CSkinCombo* cameraList = GetCombo(kFirstPtzCamera + k);
            if (!cameraList)
                continue;
            if (shown.nCamera[k] < 0) {
                cameraList->SetCurSel(0);
            } else if (m_nMode != MODE_DISK) {
                // The disk warnings call no presets: their lists stay off.
                cameraList->EnableCombo(win::TRUE);
                // A camera beyond the list leaves it without a selection.
                cameraList->SetCurSel(shown.nCamera[k] + 1);
            }
            if (remote)
                cameraList->EnableCombo(win::FALSE);
        }
        // Runs after the camera lists are set, because FillPresetList works from the camera
        // selected in the row. The preset is selected after the filling, which rebuilds the list:
        // a stored 4 selects entry 5, whose text is "5".
        for (int k = 0; k < MAX_EVENT_PRESET; ++k) {
            if (shown.nPreset[k] < 0) {
                FillPresetList(k);
            } else {
                Enable(kFirstPtzPreset + k, true);
                FillPresetList(k);
                if (CSkinCombo* presetList = GetCombo(kFirstPtzPreset + k))
                    presetList->SetCurSel(shown.nPreset[k] + 1);
            }
        }
    } else {
        // The ids of the camera and preset lists follow one another, so one range covers both.
        for (int id = kFirstPtzCamera; id <= 9552; ++id)
            Enable(id, false);
    }
}

// Rebuilds one row's preset list for the camera selected in that row, from ShowRecord and whenever
// OnCommand reports a new camera. Without a presets part, or with one of the two lists missing, it
// does nothing.
void CEventActionDlg::FillPresetList(int row)
{
    if (!m_record.pPresets || row < 0 || row >= MAX_EVENT_PRESET)
        return;
    CSkinCombo* cameraList = GetCombo(kFirstPtzCamera + row);
    CSkinCombo* presetList = GetCombo(kFirstPtzPreset + row);
    if (!cameraList || !presetList)
        return;
    presetList->ResetContent();
    presetList->AddString(Text(kTextNone));
    // No selection counts as "none": no protocol is looked up for it.
    const int camera = cameraList->GetCurSel() - 1;
    const bool chosen = camera >= 0 && camera < kMaxCameras;
    // An index of -1, from the entry "none" or from no selection, must not reach the table, so the
    // range is tested first.
    const int protocol = chosen ? m_nProtocols[static_cast<std::size_t>(camera)] : -1;
    const bool remote = theApp.m_nStartMode == START_MODE_REMOTE;
    // The tests before Orvik_HasPresets keep it from being asked for a camera without a protocol
    // or in a remote start.
    const tagPRESETCHOICE choice =
        PresetChoice(chosen, protocol, remote, protocol >= 0 && !remote && Orvik_HasPresets(protocol) != 0);
    for (int n = 1; n <= choice.nCount; ++n)
        presetList->AddString(std::to_string(n).c_str());
    if (choice.bEnabled)
        presetList->SetCurSel(0);
    // StorePresets reads enabled lists only, so this also decides whether the row's preset is
    // taken over on OK.
    presetList->EnableCombo(choice.bEnabled ? win::TRUE : win::FALSE);
}

// ---- Storing ------------------------------------------------------------------

void CEventActionDlg::StoreGeneral()
{
    tagEVENTACTION& r = m_record;
    r.nUseSchedule = IsChecked(kSchedule) ? 1 : 0;
    bool any = false;
    // The speaker box 9513 is left out because it only refines action 9512 and is no action by
    // itself.
    for (int id : {9512, 9514, 9515, 9516, 9517, 9518})
        any = any || IsChecked(id);
    // A general part exists only while at least one action is checked, so the last one unchecked
    // removes it.
    if (!any) {
        r.pGeneral.reset();
        return;
    }
    // An existing part is reused, so the dwell time and the position of an unchecked action stay
    // as they were stored.
    if (!r.pGeneral)
        r.pGeneral = tagACTIONGENERAL{};
    tagACTIONGENERAL& g = *r.pGeneral;
    int action = 0;
    if (IsChecked(9512)) {
        action |= 0x01;
        g.nUsePcSpeaker = IsChecked(9513) ? 1 : 0;
    } else {
        g.nUsePcSpeaker = 0;
    }
    if (IsChecked(9514))
        action |= 0x02;
    if (IsChecked(9515))
        action |= 0x04;
    if (IsChecked(9516)) {
        action |= 0x08;
        int seconds = 0;
        // Seconds go back to milliseconds, 20 becoming 20000. Without a selection the stored time
        // stays.
        if (SelectedNumber(kDwell, seconds))
            g.nDwellTime = seconds * 1000;
    }
    if (IsChecked(9517)) {
        action |= 0x10;
        // OnOK has called CheckNumberFields before this, and SetFieldRules bounds the fields to
        // int, which is what the casts rely on. A field that gives no number leaves its coordinate
        // as stored.
        long long x = 0, y = 0;
        if (const CSkinEdit* edit = GetEdit(kPopupX); edit && edit->GetNumber(x))
            g.nPopupX = static_cast<int>(x);
        if (const CSkinEdit* edit = GetEdit(kPopupY); edit && edit->GetNumber(y))
            g.nPopupY = static_cast<int>(y);
    }
    if (IsChecked(9518))
        action |= 0x20;
    g.nAction = action;
}

void CEventActionDlg::StoreRelay()
{
    if (!m_record.pRelay)
        return;
    // Starts from the stored mask, so bits beyond the shown relays survive. With 4 relays, a
    // stored 0x13 and only the third box checked, bits 0 to 3 become 0x04 and bit 4 stays, giving
    // 0x14.
    int mask = m_record.pRelay->nRelayValue;
    for (int i = 0; i < m_nRelayCount; ++i) {
        if (IsChecked(kFirstRelay + i))
            mask |= 1 << i;
        else
            mask &= ~(1 << i);
    }
    m_record.pRelay->nRelayValue = mask;
    if (m_pSlider)
        m_record.pRelay->nRelayDelay = m_pSlider->GetPos() * 1000;
}

void CEventActionDlg::StoreMail()
{
    // The box is tested as well as the part: when mail is disabled, ShowRecord leaves it unchecked
    // over fields it has not filled, and storing those would wipe the saved mail.
    if (!m_record.pMail || !IsChecked(kUseMail))
        return;
    tagACTIONMAIL& mail = *m_record.pMail;
    CopyField(mail.szSubject, EditText(kSubject), kSubjectLimit);
    CopyField(mail.szBody, EditText(kBody), kBodyLimit);
    mail.nAttachImage = IsChecked(kAttach) ? 1 : 0;
    if (CSkinCombo* combo = GetCombo(kSendInterval)) {
        const int sel = combo->GetCurSel();
        // The test also covers the case of no selection, where the stored interval stays.
        if (sel >= 0 && sel < static_cast<int>(SendIntervalValues().size()))
            mail.nSendInterval = SendIntervalValues()[static_cast<std::size_t>(sel)];
    }
}

void CEventActionDlg::StoreSound()
{
    if (!m_record.pSound)
        return;
    tagACTIONSOUND& sound = *m_record.pSound;
    // EditText gives an empty string for a missing edit, which would erase the stored path. The
    // phone numbers need no step here, as OnPhoneChanged writes them with each change.
    if (GetEdit(kWavePath))
        CopyField(sound.szWaveFile, EditText(kWavePath), kWavePathLimit);
    // A list without a selection (a stored value that is not offered)
    // leaves its field as stored.
    int seconds = 0;
    if (SelectedNumber(kPlayTime, seconds))
        sound.nPlayTime = seconds;
    if (SelectedNumber(kDialInterval, seconds))
        sound.nDialInterval = seconds * 1000;
}

void CEventActionDlg::StorePresets()
{
    if (!m_record.pPresets)
        return;
    tagACTIONPRESET& p = *m_record.pPresets;
    for (int k = 0; k < MAX_EVENT_PRESET; ++k) {
        // Entry 0 becomes -1, "none", and entry 3 becomes 2, as the record counts from 0. Disabled
        // lists are skipped, so their stored values stay.
        const CSkinCombo* cameraList = GetCombo(kFirstPtzCamera + k);
        const CSkinCombo* presetList = GetCombo(kFirstPtzPreset + k);
        // An enabled list without a selection keeps what is stored.
        if (cameraList && cameraList->isEnabled() && cameraList->GetCurSel() >= 0)
            p.nCamera[k] = cameraList->GetCurSel() - 1;
        if (presetList && presetList->isEnabled() && presetList->GetCurSel() >= 0)
            p.nPreset[k] = presetList->GetCurSel() - 1;
    }
}

void CEventActionDlg::OnOK()
{
    // Checked before anything is stored: if a number field fails, the record is untouched and the
    // dialog stays open.
    if (!CheckNumberFields(this))
        return;
    StoreGeneral();
    StoreRelay();
    StoreMail();
    StoreSound();
    StorePresets();
    // The caller's record is replaced in one step after all five parts are stored, so it never
    // holds a half-updated set.
    if (m_pCallerRecord)
        *m_pCallerRecord = m_record;
    EndDialog(win::IDOK);
}

// ---- Handlers -------------------------------------------------------------------

win::BOOL CEventActionDlg::OnCommand(int id, int code)
{
    if (code == EN_CHANGE) {
        // Phone numbers go into the working record at once, whereas subject and body are read by
        // StoreMail on OK, so their changes need no action here.
        if (PhoneIndex(id) >= 0) {
            OnPhoneChanged(id);
            return win::TRUE;
        }
        if (id == kSubject || id == kBody)
            return win::TRUE;
        return CSkinDialog::OnCommand(id, code);
    }
    if (code == CBN_SELCHANGE) {
        // Only a camera list affects another control, the preset list of its row. The other lists
        // are read on OK.
        if (id >= kFirstPtzCamera && id < kFirstPtzCamera + MAX_EVENT_PRESET)
            FillPresetList(id - kFirstPtzCamera);
        return win::TRUE;
    }
    if (code != BN_CLICKED)
        return CSkinDialog::OnCommand(id, code);
    if (id >= kFirstTab && id < kFirstTab + 5) {
        const int tab = id - kFirstTab;
        if (tab != m_nTab) {
            // Has to be set before CreateControls, which shows the tab named by m_nTab.
            m_nTab = tab;
            for (int n = 0; n < 5; ++n)
                if (CSkinButton* other = GetButton(kFirstTab + n))
                    other->SetCheck(n == tab ? BST_CHECKED : BST_UNCHECKED);
            CreateControls();
        }
        return win::TRUE;
    }
    switch (id) {
    case kCancel:
        OnCancel();
        return win::TRUE;
    case kOk:
        OnOK();
        return win::TRUE;
    case kSpeakerAction:
        // The speaker option depends on this action, so it is cleared and locked with it, in line
        // with the 0 that StoreGeneral writes in that case.
        if (!IsChecked(kSpeakerAction))
            SetChecked(kSpeaker, false);
        Enable(kSpeaker, IsChecked(kSpeakerAction));
        return win::TRUE;
    case kDwellAction:
        Enable(kDwell, IsChecked(kDwellAction));
        return win::TRUE;
    case kPopupAction:
        Enable(kPopupX, IsChecked(kPopupAction));
        Enable(kPopupY, IsChecked(kPopupAction));
        return win::TRUE;
    case kUseRelay:
        OnUseRelay();
        return win::TRUE;
    case kUseMail:
        OnUseMail();
        return win::TRUE;
    case kUseSound:
        OnUseSound();
        return win::TRUE;
    case kUsePresets:
        OnUsePresets();
        return win::TRUE;
    case kBrowse:
        OnBrowse();
        return win::TRUE;
    case kPlay:
        PlayWave();
        return win::TRUE;
    default:
        return CSkinDialog::OnCommand(id, code);
    }
}

void CEventActionDlg::OnHScroll(int id, int code, int pos)
{
    if (id == kRelayDelay && m_pSlider) {
        (void)code;
        (void)pos;
        // The position is read from the slider itself, so the label is right whatever kind of
        // scroll was reported.
        ShowDelayLabel(m_pSlider->GetPos());
        return;
    }
    CSkinDialog::OnHScroll(id, code, pos);
}

// Creates or drops the relay part at once, since StoreRelay writes only into a part that exists. A
// new part starts with no relay set and a delay of 5000 ms. The boxes keep their marks while
// disabled, and StoreRelay reads them again if the part is back by then.
void CEventActionDlg::OnUseRelay()
{
    const bool on = IsChecked(kUseRelay);
    for (int i = 0; i < m_nRelayCount; ++i)
        Enable(kFirstRelay + i, on);
    if (m_pSlider)
        m_pSlider->setEnabled(on);
    if (on) {
        if (!m_record.pRelay)
            m_record.pRelay = tagACTIONRELAY{0, 5000};
    } else {
        m_record.pRelay.reset();
    }
}

void CEventActionDlg::OnUseMail()
{
    const bool on = IsChecked(kUseMail);
    // In these modes the attachment box is left as it is, both when mail is switched on and when
    // it is switched off.
    const bool narrow = m_nMode == MODE_DISK || m_nMode == MODE_LOSS || m_nMode == MODE_TEXTRULE;
    Enable(kSubject, on);
    Enable(kBody, on);
    if (on) {
        if (m_nMode == MODE_STARTUP)
            Enable(kAttach, false);
        else if (m_nMode == MODE_CAMERA || m_nMode == MODE_SENSOR)
            Enable(kAttach, true);
        Enable(kSendInterval, m_nMode != MODE_STARTUP);
        // An empty part is enough, because StoreMail fills it from the controls on OK. An existing
        // part is kept.
        if (!m_record.pMail)
            m_record.pMail = tagACTIONMAIL{};
    } else {
        Enable(kSendInterval, false);
        if (!narrow)
            Enable(kAttach, false);
        m_record.pMail.reset();
    }
}

void CEventActionDlg::OnUseSound()
{
    const bool on = IsChecked(kUseSound);
    const bool remote = theApp.m_nStartMode == START_MODE_REMOTE;
    for (int id : {9531, 9528, 9529, 9530, 9532, 9582})
        Enable(id, on);
    Enable(kBrowse, on && !remote);
    Enable(kPlay, on && !remote);
    if (on) {
        // A new part gets 20 seconds in the unit of each field, 20 and 20000, and both lists go to
        // entry 1. StoreSound later takes the numbers from the lists. An existing part keeps its
        // values and selections.
        if (!m_record.pSound) {
            tagACTIONSOUND sound{};
            sound.nPlayTime = 20;
            sound.nDialInterval = 20000;
            m_record.pSound = sound;
            for (int id : {kPlayTime, kDialInterval})
                if (CSkinCombo* combo = GetCombo(id))
                    combo->SetCurSel(1);
        }
    } else {
        m_record.pSound.reset();
    }
}

void CEventActionDlg::OnUsePresets()
{
    const bool on = IsChecked(kUsePresets);
    if (on) {
        for (int k = 0; k < MAX_EVENT_PRESET; ++k) {
            if (CSkinCombo* cameraList = GetCombo(kFirstPtzCamera + k)) {
                cameraList->EnableCombo(win::TRUE);
                // Switching presets on starts each row at "none", whatever was selected before.
                cameraList->SetCurSel(0);
            }
            if (CSkinCombo* presetList = GetCombo(kFirstPtzPreset + k)) {
                const std::string shown = presetList->GetWindowText();
                presetList->EnableCombo(storetext::ToInt(shown) > 0 ? win::TRUE : win::FALSE);
            }
        }
        if (!m_record.pPresets) {
            tagACTIONPRESET presets{};
            // Value initialisation would leave zeros, and as the record counts from 0 these would
            // mean the first camera and its first preset. The -1 makes each row "none".
            std::fill(std::begin(presets.nCamera), std::end(presets.nCamera), -1);
            std::fill(std::begin(presets.nPreset), std::end(presets.nPreset), -1);
            m_record.pPresets = presets;
        }
    } else {
        for (int id = kFirstPtzCamera; id <= 9552; ++id)
            Enable(id, false);
        m_record.pPresets.reset();
    }
}

void CEventActionDlg::OnPhoneChanged(int id)
{
    if (!m_record.pSound)
        return;
    // OnCommand calls this only for ids that PhoneIndex knows, so k is a valid index. A caller
    // with another id would get -1 and write outside the array.
    const int k = PhoneIndex(id);
    CopyField(m_record.pSound->szPhone[k], EditText(id), kPhoneLimit);
}

void CEventActionDlg::OnBrowse()
{
    const std::string chosen =
        OpenFileName(this, "Select File", "Wave File (*.wav)|*.wav|All files (*.*)|*.*||", "*.wav", EditText(kWavePath));
    // An empty answer keeps the path already shown.
    if (!chosen.empty())
        SetEditText(kWavePath, chosen.c_str());
}

// ---- The wave preview -------------------------------------------------------

void CEventActionDlg::PlayWave()
{
    // Loads the file, locks the buttons, opens the output, starts playing and then starts the
    // timer. Each failure on the way unlocks the buttons again, since no end of play will arrive
    // to do it.
    const std::string path = EditText(kWavePath);
    if (path.empty())
        return;
    // The owner receives the report of the finished buffer, which OnNotify turns into EndPlaying.
    m_wave.SetOwner(this);
    auto buttons = [this](bool enable) {
        for (int id : {kPlay, kOk, kCancel})
            Enable(id, enable);
    };
    if (!m_wave.LoadWaveFile(path.c_str())) {
        buttons(true);
        return;
    }
    // While a preview runs, no second one can be started and the dialog cannot be left by its
    // buttons.
    buttons(false);
    if (!m_wave.OpenOutput(2000, 8)) {
        m_wave.CloseOutput();
        buttons(true);
        return;
    }
    // The playing time, before Play hands the data over.
    const win::DWORD rate = m_wave.GetFormat().nAvgBytesPerSec;
    const std::uint64_t bytes = m_wave.GetData().size();
    // The size is widened to 64 bits so that the multiplication by 1000 does not overflow. For
    // example, 176400 bytes at 88200 bytes per second give 2000 ms. A rate of 0 gives 0, which
    // leaves only the grace time.
    const std::uint64_t playMs = rate ? bytes * 1000u / rate : 0;
    if (!m_wave.Play()) {
        m_wave.CloseOutput();
        buttons(true);
        return;
    }
    // A device that never reports the buffer played must not leave the
    // dialog without a way out (Enter and Escape do nothing here).
    if (!m_pWatchdog) {
        // Made once and started anew for each preview; as a child of the dialog it is deleted with
        // it.
        m_pWatchdog = new QTimer(this);
        m_pWatchdog->setSingleShot(true);
        connect(m_pWatchdog, &QTimer::timeout, this, [this] { EndPlaying(); });
    }
    // The cap of 24 hours, 86400000 ms, keeps the value within the int that the timer takes.
    m_pWatchdog->start(static_cast<int>(std::min<std::uint64_t>(playMs + kWatchdogGraceMs, 24u * 3600u * 1000u)));
}

// The common end of a preview, reached from the device's report, from the timer and from
// OnDestroy. Stopping the timer keeps it from firing after a normal end. OnDestroy may call this
// before any preview has run, hence the test for the timer.
void CEventActionDlg::EndPlaying()
{
    if (m_pWatchdog)
        m_pWatchdog->stop();
    m_wave.CloseOutput();
    for (int id : {kPlay, kOk, kCancel})
        Enable(id, true);
}

win::BOOL CEventActionDlg::OnNotify(int id, int code, void* payload)
{
    // The payload is tested before the cast because the state is read from it. Other states of the
    // wave output count as handled but leave the preview running.
    if (id == CWaveAudio::kNotifyId && code == NM_SKINACTION && payload) {
        if (static_cast<const tagBUTTONACTION*>(payload)->nAction == CWaveAudio::kStatePlayed)
            EndPlaying();
        return win::TRUE;
    }
    return CSkinDialog::OnNotify(id, code, payload);
}

void CEventActionDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The constructor declares the dialog opaque, so the whole rectangle has to be filled here.
    painter.fillRect(rect(), gdi::ToQColor(m_crBack));
}
