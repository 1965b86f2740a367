/*
 * Shows one sensor at a time and changes its record in memory as soon as a control changes; the
 * file is written only on Apply or OK, for the configured sensors together. OnInitDialog loads the
 * records, then builds and fills the controls. ShowSensor points m_pCurrent at a record and
 * displays it, and OnCommand carries edits back through that pointer. m_nShown remembers which
 * sensors were displayed, and LogChanges logs those when the page closes after a save.
 */
#include "SensorPage.h"

#include "ChannelSelectDlg.h"
#include "ControlFactory.h"
#include "EventActionDlg.h"
#include "EventActionModel.h"
#include "SettingApp.h"
#include "SettingUtility.h"
#include "SkinButton.h"
#include "SkinFactory.h"
#include "SkinPanel.h"
#include "StoreText.h"
#include "System.h"
#include "Vinchar.h"


#include <algorithm>
#include <cstdio>

namespace {

constexpr int kSet = VINCHAR_SET_PAGES;

// The cast gives null for a missing control as well as for one of another class, so callers need a
// single test.
CSkinCombo* AsCombo(QWidget* w)
{
    return dynamic_cast<CSkinCombo*>(w);
}
CSkinButton* AsButton(QWidget* w)
{
    return dynamic_cast<CSkinButton*>(w);
}
CSkinEdit* AsEdit(QWidget* w)
{
    return dynamic_cast<CSkinEdit*>(w);
}

} // namespace

CSensorPage::CSensorPage(QWidget* parent) : CSettingPage(parent) {}

CSensorPage::~CSensorPage() = default;

// The position in this table is also the row in the interval combo: row 3 stands for 400.
// OnInitDialog fills the combo in this order, and ShowSensor and OnCommand convert between row and
// value by it.
const std::array<int, 10>& CSensorPage::CheckIntervals()
{
    static const std::array<int, 10> intervals{0, 100, 200, 400, 800, 1000, 1500, 2000, 2500, 3000};
    return intervals;
}

// Flags count from 0 and the text from 1: with cameras 0 and 3 set, "%d, " gives "1, 4, ",
// trailing separator included. The format goes straight to snprintf and must take exactly one int.
std::string CSensorPage::CameraText(const tagSENSORSETUP& sensor, int channelCount, const char* format)
{
    std::string text;
    const int count = std::clamp(channelCount, 0, 32);
    for (int k = 0; k < count; ++k)
        if (sensor.nCameras[k]) {
            char number[32];
            std::snprintf(number, sizeof(number), format, k + 1);
            text += number;
        }
    return text;
}

// Limits the loops that load, save and log sensors to MAX_SENSOR, the same bound GetSensor checks.
int CSensorPage::GetSensorCount() const
{
    return std::clamp(theApp.m_nSensorCount, 0, MAX_SENSOR);
}

// Null until OnInitDialog has set m_pSensors, and for an index outside the records.
tagSENSORSETUP* CSensorPage::GetSensor(int index) const
{
    return m_pSensors && index >= 0 && index < MAX_SENSOR ? m_pSensors + index : nullptr;
}

QWidget* CSensorPage::GetControl(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

// The order matters: records are loaded before they are shown, controls exist before the combos
// are filled, and the combos have their rows before ShowSensor selects one.
win::BOOL CSensorPage::OnInitDialog()
{
    CSettingPage::OnInitDialog();
    for (int k = 0; k < GetSensorCount(); ++k)
        m_store.LoadSensor(theApp.m_nChannelCount, k);
    m_pSensors = m_store.GetSensors();
    Vinchar_PlaceWindow(1101, this, VINCHAR_SET_PAGES);
    CreateControls();
    if (CSkinCombo* type = AsCombo(GetControl(kType))) {
        // The row number doubles as the stored nType, so these entries must stay in this order.
        for (int k = 0; k < 2; ++k) {
            const std::string entry = std::to_string(k) + ": " + Vinchar_GetText(167 + k, VINCHAR_SET_MAIN);
            type->AddString(entry.c_str());
        }
    }
    if (CSkinCombo* interval = AsCombo(GetControl(kInterval)))
        for (int ms : CheckIntervals())
            interval->AddString(std::to_string(ms).c_str());
    if (m_pSensors)
        ShowSensor(0);
    // ShowSensor leaves the sensor buttons alone, so the first one is marked here.
    if (m_pSensorButtons[0])
        m_pSensorButtons[0]->SetCheck(BST_CHECKED);
    return win::TRUE;
}

void CSensorPage::CreateControls()
{
    CSettingPage::CreateControls();
    SetPageTitle(kTitleText);
    using namespace skinfactory;
    // Leaves out controls that could not be made, so m_controls holds no null entries.
    auto keep = [this](int id, QWidget* control) {
        if (control)
            m_controls[id] = control;
    };
    for (int id : {kOk, kKeyboard, kApply})
        keep(id, MakeButton(this, id, kSet));
    // These buttons are kept in their own array, not in m_controls, and DestroyControls frees them
    // separately. OnCommand subtracts kFirstSensor from the id to get the sensor index back.
    for (int k = 0; k < GetSensorCount(); ++k)
        m_pSensorButtons[static_cast<std::size_t>(k)] = MakeItemRadio(this, kFirstSensor + k, kSet, 1);
    keep(kForceSave, MakeCheck(this, kForceSave, kSet, 465, 0));
    keep(kUse, MakeCheck(this, kUse, kSet, 158, 0));
    keep(kEvent, MakeCheck(this, kEvent, kSet, 494, 0));
    if (CSkinEdit* name = MakeEdit(this, kName, kSet)) {
        name->SetFieldLimit(kNameLimit);
        keep(kName, name);
    }
    // Read-only because the text is built by CameraText; the cameras are changed through the
    // button beside it.
    keep(kCameras, MakeEdit(this, kCameras, kSet, ES_READONLY | ES_AUTOHSCROLL));
    keep(kChooseCameras, MakeButton(this, kChooseCameras, kSet, 495, EFaceSource::Common));
    keep(kEventActions, MakeButton(this, kEventActions, kSet, 481, EFaceSource::Common));
    keep(kType, MakeCombo(this, kType, kSet));
    keep(kInterval, MakeCombo(this, kInterval, kSet));
    if (CSkinPanel* frame = MakePanel(this, kFrame, kSet, 496)) {
        // The frame is made after the fields and would otherwise lie on top of them.
        frame->lower();
        m_controls[kFrame] = frame;
    }
    keep(kSensorLabel, MakeLabel(this, kSensorLabel, kSet));
    if (CSkinLabel* label = dynamic_cast<CSkinLabel*>(GetControl(kSensorLabel)))
        label->SetText("Sensor 1", win::TRUE);
    for (const auto& [id, text] : {std::pair{6035, 159}, std::pair{6036, 160}, std::pair{6037, 161},
                                   std::pair{6038, 162}, std::pair{6048, 324}})
        keep(id, MakeLabel(this, id, kSet, text));
}

// The map is emptied and the button pointers are set to null, so that GetControl and a later
// CreateControls do not meet deleted controls.
void CSensorPage::DestroyControls()
{
    CSettingPage::DestroyControls();
    for (auto& [id, control] : m_controls)
        delete control;
    m_controls.clear();
    for (CSkinButton*& button : m_pSensorButtons) {
        delete button;
        button = nullptr;
    }
}

// The use box is left out so that the user can switch the sensor on again. The actions button
// needs both the sensor in use and the event box checked, and it reads that box directly, so the
// box must be up to date before the call.
void CSensorPage::EnableFields(bool use)
{
    for (int id : {kName, kType, kCameras, kChooseCameras, kInterval, kForceSave, kEvent})
        if (QWidget* control = GetControl(id))
            control->setEnabled(use);
    if (QWidget* actions = GetControl(kEventActions)) {
        const CSkinButton* event = AsButton(GetControl(kEvent));
        actions->setEnabled(use && event && event->GetCheck() == BST_CHECKED);
    }
}

// An index without a record changes nothing, and the sensor shown before stays current.
void CSensorPage::ShowSensor(int index)
{
    tagSENSORSETUP* sensor = GetSensor(index);
    if (!sensor)
        return;
    // Set before the controls are filled, because OnCommand writes through m_pCurrent: a change
    // notice raised by the filling then reaches this sensor and not the previous one.
    m_nCurrent = index;
    m_pCurrent = sensor;
    m_nShown[static_cast<std::size_t>(index)] = 1;
    if (auto* label = dynamic_cast<CSkinLabel*>(GetControl(kSensorLabel))) {
        const std::string text = "Sensor " + std::to_string(index + 1);
        label->SetText(text.c_str(), win::TRUE);
    }
    if (CSkinButton* use = AsButton(GetControl(kUse))) {
        // The event box decides the actions button: show it first.
        if (CSkinButton* event = AsButton(GetControl(kEvent)))
            event->SetCheck(sensor->nSensorEvent ? BST_CHECKED : BST_UNCHECKED);
        EnableFields(sensor->nUse != 0);
        use->SetCheck(sensor->nUse ? BST_CHECKED : BST_UNCHECKED);
    }
    if (CSkinEdit* name = AsEdit(GetControl(kName)))
        name->SetWindowText(sensor->szPosition);
    if (CSkinCombo* type = AsCombo(GetControl(kType)))
        type->SetCurSel(sensor->nType);
    if (CSkinEdit* cameras = AsEdit(GetControl(kCameras)))
        cameras->SetWindowText(CameraText(*sensor, theApp.m_nChannelCount, "%d ,").c_str());
    if (CSkinCombo* interval = AsCombo(GetControl(kInterval))) {
        const auto& values = CheckIntervals();
        const auto it = std::find(values.begin(), values.end(), sensor->nCheckInterval);
        if (it != values.end())
            interval->SetCurSel(static_cast<int>(it - values.begin()));
    }
    if (CSkinButton* force = AsButton(GetControl(kForceSave)))
        force->SetCheck(sensor->nForceSave ? BST_CHECKED : BST_UNCHECKED);
    if (CSkinButton* event = AsButton(GetControl(kEvent)))
        event->SetCheck(sensor->nSensorEvent ? BST_CHECKED : BST_UNCHECKED);
}

// Looks only at the channels the program has, so a flag stored for a camera beyond the channel
// count does not count as a link.
bool CSensorPage::HasLinkedCamera() const
{
    if (!m_pCurrent)
        return false;
    const int count = std::clamp(theApp.m_nChannelCount, 0, 32);
    for (int k = 0; k < count; ++k)
        if (m_pCurrent->nCameras[k])
            return true;
    return false;
}

// Sensor buttons come first because they are what sets m_pCurrent; with no current sensor, other
// commands go to the base class. After that the notification code decides, then the id.
win::BOOL CSensorPage::OnCommand(int id, int code)
{
    if (id >= kFirstSensor && id < kFirstSensor + GetSensorCount() && code == BN_CLICKED) {
        ShowSensor(id - kFirstSensor);
        return win::TRUE;
    }
    if (!m_pCurrent)
        return CSettingPage::OnCommand(id, code);
    tagSENSORSETUP& s = *m_pCurrent;
    auto checked = [this](int control) {
        const CSkinButton* b = AsButton(GetControl(control));
        return b && b->GetCheck() == BST_CHECKED;
    };
    if (code == EN_CHANGE && id == kName) {
        const std::string text = AsEdit(GetControl(kName))->GetWindowText();
        // The cut falls on a character boundary so that a multi-byte character is not split, and
        // the copy is bounded by the size of the field.
        storetext::CopyText(s.szPosition, sizeof(s.szPosition), storetext::CutAtCharBoundary(text, kNameLimit));
        return win::TRUE;
    }
    if (code == CBN_SELCHANGE) {
        if (id == kType) {
            const int sel = AsCombo(GetControl(kType))->GetCurSel();
            // A negative row means nothing is selected, and the stored type is kept.
            if (sel >= 0)
                s.nType = sel;
            return win::TRUE;
        }
        if (id == kInterval) {
            const int sel = AsCombo(GetControl(kInterval))->GetCurSel();
            // The reverse of the lookup in ShowSensor: row 4 stores 800.
            if (sel >= 0 && sel < static_cast<int>(CheckIntervals().size()))
                s.nCheckInterval = CheckIntervals()[static_cast<std::size_t>(sel)];
            return win::TRUE;
        }
        return CSettingPage::OnCommand(id, code);
    }
    if (code != BN_CLICKED)
        return CSettingPage::OnCommand(id, code);
    switch (id) {
    case kUse:
        // Switching the sensor off only disables the fields; their values stay in the record.
        // Switching it on enables the actions button only if the event box is checked.
        EnableFields(checked(kUse));
        s.nUse = checked(kUse) ? 1 : 0;
        return win::TRUE;
    case kForceSave:
        s.nForceSave = checked(kForceSave) ? 1 : 0;
        return win::TRUE;
    case kEvent:
        // The use box need not be tested here, since the event box is itself disabled while the
        // sensor is out of use.
        if (QWidget* actions = GetControl(kEventActions))
            actions->setEnabled(checked(kEvent));
        s.nSensorEvent = checked(kEvent) ? 1 : 0;
        return win::TRUE;
    case kChooseCameras:
        ChooseCameras();
        return win::TRUE;
    case kEventActions:
        EditEventActions();
        return win::TRUE;
    case kKeyboard:
        ShowOnScreenKeyboard(262, 568, win::FALSE);
        return win::TRUE;
    case kApply:
        ShowWaitCursor();
        // The page stays open after Apply. m_nApplied records that something was saved, so that
        // OnCancel still writes the log.
        if (SaveAll())
            m_nApplied = 1;
        return win::TRUE;
    case kOk:
        OnOK();
        return win::TRUE;
    default:
        return CSettingPage::OnCommand(id, code);
    }
}

// Needs a current sensor, which OnCommand has checked. The picker works on the record's own count
// and flags, so nothing is copied back, and the text is rebuilt however the picker was closed.
void CSensorPage::ChooseCameras()
{
    CChannelSelectDlg picker(this);
    picker.SetChannelCount(theApp.m_nChannelCount);
    picker.SetResult(&m_pCurrent->nCameraCount, m_pCurrent->nCameras);
    picker.DoModal();
    if (CSkinEdit* cameras = AsEdit(GetControl(kCameras)))
        cameras->SetWindowText(CameraText(*m_pCurrent, theApp.m_nChannelCount, "%d, ").c_str());
}

void CSensorPage::EditEventActions()
{
    // A sensor without an action record yet gets an empty one to edit.
    if (!m_pCurrent->pAction)
        m_pCurrent->pAction = tagEVENTACTION{};
    CEventActionDlg dialog(this);
    dialog.SetRelayCount(theApp.m_nRelayCount);
    dialog.SetMailEnabled(m_store.IsEmailUsed() == 1 ? 1 : 0);
    // The dialog gets the address of the value held in pAction, so that value must exist before
    // this call and must not be replaced until DoModal returns.
    dialog.SetAction(&*m_pCurrent->pAction);
    dialog.SetMode(eventaction::MODE_SENSOR);
    dialog.SetHasCamera(HasLinkedCamera() ? 1 : 0);
    dialog.DoModal();
}

bool CSensorPage::SaveAll()
{
    // Every sensor in one replacement of the file, or none.
    CSettingStore::CSaveScope save(m_store, "SaveSensor");
    for (int k = 0; k < GetSensorCount(); ++k)
        m_store.SaveSensor(theApp.m_nChannelCount, k);
    if (!save.Commit()) {
        ReportSaveFailure();
        return false;
    }
    // Set only after a successful commit, so a failed save does not count as a change.
    theApp.m_bSettingsChanged = win::TRUE;
    return true;
}

// If the save fails, the page stays open with the edits still in memory and nothing is logged.
void CSensorPage::OnOK()
{
    ShowWaitCursor();
    if (!SaveAll())
        return;
    LogChanges();
    EndDialog(win::IDOK);
}

// Closing without OK writes a log only when an earlier Apply succeeded.
void CSensorPage::OnCancel()
{
    if (m_nApplied)
        LogChanges();
    EndDialog(win::IDCANCEL);
}

// Writes one entry for each sensor that was displayed, whether or not it was edited, all with the
// same time. If the log cannot be opened, the method returns without a message, and the saved
// settings are not affected.
void CSensorPage::LogChanges()
{
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    m_log.Init(CSettingLog::LOG_MODE_WRITE);
    if (m_log.Open("c:\\SettingLog.dat", 5) != 1)
        return;
    for (int k = 0; k < GetSensorCount(); ++k) {
        const tagSENSORSETUP* sensor = GetSensor(k);
        if (!m_nShown[static_cast<std::size_t>(k)] || !sensor)
            continue;
        tagSETTINGLOG record{};
        record.nItem = k;
        record.nKind = LOG_KIND_SENSOR;
        record.stTime = now;
        // The user name, then the use and event flags as O or X: "user1, O, X" is a sensor in use
        // with its event off.
        const std::string text = theApp.m_strUser + ", " + (sensor->nUse ? "O, " : "X, ") +
                                 (sensor->nSensorEvent ? "O" : "X");
        storetext::CopyText(record.szText, sizeof(record.szText), text);
        m_log.Write(record);
    }
    m_log.Close();
}
