/*
 * Edits the sound-input settings on working copies and writes them through the caller's pointers
 * only once OK is accepted. SetAudioSettings and SetDeviceSelection have to be called before
 * OnInitDialog, which builds the controls, lists the capture devices and shows the values. Clicks
 * and slider moves then change members such as m_nMode and m_nLevel, and Store copies those out.
 * The pointers are kept, so what they point to must outlive the dialog.
 */
#include "AudioInputDlg.h"

#include "CompanionPrograms.h"
#include "ControlFactory.h"
#include "Process.h"
#include "SettingUtility.h"
#include "SkinButton.h"
#include "SkinFactory.h"
#include "SkinMessageBox.h"
#include "StoreText.h"
#include "Vinchar.h"

#include <algorithm>
#include <cstring>

namespace {

// Indexed by radio position: button kFirstMode + k stands for kModes[k], so position 3 means mode
// 16.
constexpr int kModes[4] = {1, 2, 4, 16};

} // namespace

namespace audioinput {

// Returns TRUE on every path, because FALSE would end the enumeration; once the list is full,
// further devices are merely passed over.
win::BOOL EnumCallback(win::GUID* guid, win::LPCSTR description, win::LPCSTR module, win::LPVOID context)
{
    auto* devices = static_cast<std::vector<tagAUDIODEVICE>*>(context);
    if (!devices || !module || !*module)
        return win::TRUE;  // the primary device
    // The table holds 20, whatever the system passes for the GUID.
    if (devices->size() >= MAX_AUDIO_DEVICE)
        return win::TRUE;
    // Zeroed first, so a device reported without a GUID keeps a zero one.
    tagAUDIODEVICE device{};
    if (guid)
        device.guid = *guid;
    storetext::CopyText(device.szDescription, sizeof(device.szDescription), description ? description : "");
    storetext::CopyText(device.szModule, sizeof(device.szModule), module);
    devices->push_back(device);
    return win::TRUE;
}

} // namespace audioinput

int EnumAudioCaptureDevices(tagAUDIODEVICE out[MAX_AUDIO_DEVICE])
{
    std::vector<tagAUDIODEVICE> devices;
    // The enumeration calls back before it returns, so handing over the address of a local vector
    // is enough.
    win::DirectSoundCaptureEnumerateA(&audioinput::EnumCallback, &devices);
    const int n = static_cast<int>(std::min<std::size_t>(devices.size(), MAX_AUDIO_DEVICE));
    for (int i = 0; i < n; ++i)
        out[i] = devices[static_cast<std::size_t>(i)];
    return n;
}

CAudioInputDlg::CAudioInputDlg(QWidget* parent) : CDevicePopupDlg(parent) {}

CAudioInputDlg::~CAudioInputDlg() = default;

// A null record leaves the working values as they were, and Store later skips it.
void CAudioInputDlg::SetAudioSettings(tagAUDIOINPUT* record)
{
    m_pRecord = record;
    if (record) {
        m_nDeviceTotal = record->nDeviceCount;
        m_nMode = record->nMode;
        m_nLevel = record->nLevel;
    }
}

// Only the count is copied here; the two indices are read through their pointers when ShowValues
// runs.
void CAudioInputDlg::SetDeviceSelection(int* deviceCount, int* firstDevice, int* secondDevice)
{
    m_pDeviceCount = deviceCount;
    m_pFirstDevice = firstDevice;
    m_pSecondDevice = secondDevice;
    m_nDevicesUsed = deviceCount ? *deviceCount : 0;
}

win::BOOL CAudioInputDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    ReadBackColor(kBackground, kSet);
    resize(413, 298);
    CreateControls();
    // FillDevices has to come before ShowValues, which checks only a mode radio that is enabled
    // and selects in lists that are already filled.
    FillDevices();
    ShowValues();
    return win::TRUE;
}

void CAudioInputDlg::CreateControls()
{
    using namespace skinfactory;
    for (const auto& [id, text, x] : {std::tuple{kClose, 351, 315}, std::tuple{kStore, 350, 223}}) {
        // Without a place in the skin a button gets a fixed one of 86 by 30, for example x
        // 315..401 and y 256..286 for kClose.
        const win::RECT rect = Vinchar_HasItem(id, kSet) ? ItemRect(id, kSet) : win::RECT{x, 256, x + 86, 286};
        m_buttons[id] = MakeCommonButtonAt(this, id, kSet, text, rect);
    }
    if (CSkinButton* setup = MakeButton(this, kSetupProgram, kSet, 195, EFaceSource::Common))
        m_buttons[kSetupProgram] = setup;
    for (int k = 0; k < 4; ++k)
        if (CSkinButton* radio = MakeRadio(this, kFirstMode + k, kSet, 500 + k, 200))
            m_buttons[kFirstMode + k] = radio;
    for (int id : {kFirstDevice, kSecondDevice})
        if (CSkinCombo* combo = MakeCombo(this, id, kSet))
            m_combos[id] = combo;
    m_pSlider = MakeSlider(this, kLevel, kSet, 255, 0);
    for (const auto& [id, text] : {std::pair{9402, 347}, std::pair{9403, 348}})
        if (CSkinPanel* panel = MakePanel(this, id, kSet, text)) {
            // In Qt a sibling made later lies on top, so the panels are lowered behind the
            // controls made before them.
            panel->lower();
            m_others.push_back(panel);
        }
    if (CSkinLabel* label = MakeLabel(this, 9406, kSet, 327))
        m_others.push_back(label);
    // Only a placeholder: ShowValues replaces it with the working level while the dialog opens.
    if ((m_pLevelLabel = MakeLabel(this, kLevelLabel, kSet)))
        m_pLevelLabel->SetText("100", win::TRUE);
}

void CAudioInputDlg::DestroyControls()
{
    DestroyKeptControls();
    delete m_pSlider;
    m_pSlider = nullptr;
    delete m_pLevelLabel;
    m_pLevelLabel = nullptr;
}

// Decides which modes can be chosen: mode 16 even without a device, modes 1 and 2 with at least
// one device, mode 4 with at least two.
void CAudioInputDlg::FillDevices()
{
    if (m_pSlider)
        m_pSlider->SetRange(0, 255, win::TRUE);
    for (int k = 0; k < 4; ++k)
        if (CSkinButton* radio = GetButton(kFirstMode + k))
            radio->setEnabled(k == 3);
    m_nFound = EnumAudioCaptureDevices(m_devices.data());
    for (int i = 0; i < m_nFound; ++i)
        for (int id : {kFirstDevice, kSecondDevice})
            if (CSkinCombo* combo = GetCombo(id)) {
                const int at = combo->InsertString(i, m_devices[static_cast<std::size_t>(i)].szDescription);
                // Store reads this data back, so what the caller receives is an index into
                // m_devices.
                combo->SetItemData(at, static_cast<win::DWORD_PTR>(i));
            }
    if (m_nFound > 0) {
        for (int id : {kFirstDevice, kSecondDevice})
            if (CSkinCombo* combo = GetCombo(id))
                combo->SetCurSel(0);
        for (int id : {9440, 9441})
            if (CSkinButton* radio = GetButton(id))
                radio->setEnabled(true);
    }
    if (m_nFound > 1)
        if (CSkinButton* radio = GetButton(9442))
            radio->setEnabled(true);
}

void CAudioInputDlg::ShowLevel()
{
    if (m_pLevelLabel)
        m_pLevelLabel->SetText(std::to_string(m_nLevel).c_str(), win::TRUE);
}

void CAudioInputDlg::ShowValues()
{
    if (m_pSlider)
        m_pSlider->SetPos(m_nLevel);
    ShowLevel();
    int checked = -1;
    auto enabled = [this](int k) {
        const CSkinButton* radio = GetButton(kFirstMode + k);
        return radio && radio->isEnabled();
    };
    // Mode 0 checks the first enabled radio: position 3 when no device was found, position 0 when
    // there is one.
    if (m_nMode == 0) {
        for (int k = 0; k < 4 && checked < 0; ++k)
            if (enabled(k))
                checked = k;
    } else {
        // A mode whose radio is disabled checks nothing, for example mode 4 with a single device;
        // m_nDevicesUsed then stays at the caller's count.
        for (int k = 0; k < 4; ++k)
            if (kModes[k] == m_nMode && enabled(k))
                checked = k;
    }
    if (checked >= 0) {
        GetButton(kFirstMode + checked)->SetCheck(BST_CHECKED);
        // Position 2, which is mode 4, is the one that records from two devices.
        m_nDevicesUsed = checked == 2 ? 2 : 1;
        if (CSkinCombo* first = GetCombo(kFirstDevice))
            first->EnableCombo(win::TRUE);
        if (CSkinCombo* second = GetCombo(kSecondDevice))
            second->EnableCombo(checked == 2 ? win::TRUE : win::FALSE);
    }
    // The caller's indices serve directly as list positions, which works because FillDevices
    // inserts device i at position i.
    const int first = m_pFirstDevice ? *m_pFirstDevice : 0;
    const int second = m_pSecondDevice ? *m_pSecondDevice : 0;
    if (m_nDevicesUsed == 2) {
        if (CSkinCombo* combo = GetCombo(kFirstDevice))
            combo->SetCurSel(first);
        if (CSkinCombo* combo = GetCombo(kSecondDevice))
            combo->SetCurSel(second);
    } else if (CSkinCombo* combo = GetCombo(kFirstDevice)) {
        combo->SetCurSel(first);
    }
}

// The mode is taken only from a radio that reports itself checked, while the two device lists
// follow the clicked position in either case.
void CAudioInputDlg::ModeChosen(int index)
{
    const CSkinButton* radio = GetButton(kFirstMode + index);
    if (radio && radio->GetCheck() == BST_CHECKED) {
        // The choice stays the dialog's until OK.
        m_nMode = kModes[index];
        m_nDevicesUsed = index == 2 ? 2 : 1;
    }
    if (CSkinCombo* first = GetCombo(kFirstDevice))
        first->EnableCombo(win::TRUE);
    if (CSkinCombo* second = GetCombo(kSecondDevice))
        second->EnableCombo(index == 2 ? win::TRUE : win::FALSE);
}

win::BOOL CAudioInputDlg::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return CSkinDialog::OnCommand(id, code);
    if (id >= kFirstMode && id < kFirstMode + 4) {
        ModeChosen(id - kFirstMode);
        return win::TRUE;
    }
    switch (id) {
    case kClose:
        OnCancel();
        return win::TRUE;
    case kStore:
        Store();
        return win::TRUE;
    case kSetupProgram:
        StartSetupProgram();
        return win::TRUE;
    default:
        return CSkinDialog::OnCommand(id, code);
    }
}

void CAudioInputDlg::OnHScroll(int id, int code, int pos)
{
    if (id == kLevel && m_pSlider) {
        // Asks the slider itself instead of using pos, and clamps to the range that FillDevices
        // gave it.
        m_nLevel = std::clamp(m_pSlider->GetPos(), 0, 255);
        ShowLevel();
    }
    CSkinDialog::OnHScroll(id, code, pos);
}

void CAudioInputDlg::Store()
{
    // Gives -1 without a list or a selection, so in two-device mode two empty selections count as
    // the same device and are refused.
    auto selectedData = [this](int id) {
        const CSkinCombo* combo = GetCombo(id);
        if (!combo || combo->GetCurSel() < 0)
            return -1;
        return static_cast<int>(combo->GetItemData(combo->GetCurSel()));
    };
    int first = selectedData(kFirstDevice);
    // With one device in use the second index is stored as 0, whatever the second list shows.
    int second = 0;
    if (m_nDevicesUsed == 2) {
        second = selectedData(kSecondDevice);
        // Refused before anything is written, so Close still leaves all as it was.
        if (first == second) {
            SkinMessageBox(kTextSameDevice, win::MB_OK, nullptr, this);
            return;
        }
    }
    // Each target may be null and is then skipped by itself.
    if (m_pRecord) {
        m_pRecord->nDeviceCount = m_nDeviceTotal;
        m_pRecord->nMode = m_nMode;
        m_pRecord->nLevel = m_nLevel;
    }
    if (m_pDeviceCount)
        *m_pDeviceCount = m_nDevicesUsed;
    if (m_pFirstDevice)
        *m_pFirstDevice = first;
    if (m_pSecondDevice)
        *m_pSecondDevice = second;
    EndDialog(win::IDOK);
}

void CAudioInputDlg::StartSetupProgram()
{
    std::string folder;
    if (!GetModuleDirString(folder))
        return;
    // info holds only pointers into program and folder, so both strings must live until the start
    // call has returned.
    const std::string program = folder + "/Lorvick.exe";
    win::SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof(info);
    info.lpVerb = "open";
    info.lpFile = program.c_str();
    info.lpDirectory = folder.c_str();
    info.nShow = 1;
    StartProgramOrReport(this, info);
}
