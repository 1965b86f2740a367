/*
 * Runs the popup that edits one camera's serial control settings: protocol, address, port
 * parameters and three protocol-dependent numbers. SetCamera must come before the dialog opens,
 * because OnInitDialog creates the controls, fills their lists and then selects the rows that
 * match the record. Values live in two places: the caller's record, and the Orvik library, which
 * supplies the protocol names and keeps the three numbers and the camera's tour option. Save
 * copies the selections back to both, while the test tool is started from whatever the lists show
 * at that moment, saved or not.
 */
#include "PtzSetupDlg.h"

#include "CompanionPrograms.h"
#include "ControlFactory.h"
#include "Orvik.h"
#include "Paths.h"
#include "Process.h"
#include "PtzTourDlg.h"
#include "SettingUtility.h"
#include "SkinButton.h"
#include "SkinFactory.h"
#include "SkinMessageBox.h"
#include "StoreText.h"
#include "Vinchar.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace {

constexpr int kBauds[] = {2400, 4800, 9600, 19200};
// Parallel to kParityChars: a row of the parity list indexes both arrays, so they must keep the
// same order and length. Row 1 shows "even" and is stored as 'e'.
constexpr const char* kParityNames[] = {"none", "even", "odd"};
constexpr char kParityChars[] = {'n', 'e', 'o'};
constexpr int kTextIncomplete = 567;

// One source shared by every instance of the dialog. While it is empty, FillLists calls
// ListSerialPorts without a source.
std::optional<tagSERIALPORTSOURCE>& PortSource()
{
    static std::optional<tagSERIALPORTSOURCE> source;
    return source;
}

} // namespace

CPtzSetupDlg::CPtzSetupDlg(QWidget* parent) : CDevicePopupDlg(parent) {}

CPtzSetupDlg::~CPtzSetupDlg() = default;

// Takes effect the next time a dialog fills its lists; one that is already open keeps the ports it
// has.
void CPtzSetupDlg::SetSerialPortSource(std::optional<tagSERIALPORTSOURCE> source)
{
    PortSource() = std::move(source);
}

// Keeps the pointer and no copy: the record must outlive the dialog, since Save writes through it.
// With a null record the dialog still opens on its default rows.
void CPtzSetupDlg::SetCamera(tagPTZSETUP* record, int cameraType, int cameraIndex)
{
    m_pRecord = record;
    m_nCameraType = cameraType;
    m_nCamera = cameraIndex;
}

win::BOOL CPtzSetupDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    ReadBackColor(kBackground, kSet);
    move(552, 200);
    resize(413, 382);
    // The library keeps its file in the data root, named here rather than
    // found through the process's current folder.
    Orvik_SetFolder(win::DataRoot().c_str());
    // The order matters: the lists need their combos, and ShowRecord can only select rows that
    // FillLists has added.
    CreateControls();
    FillLists();
    ShowRecord();
    // These cameras keep protocol, address and the three numbers editable. The disabled lists
    // still hold their selections, so Save goes on writing them to the record.
    if (m_nCameraType > 0)
        for (int id : {kPort, kBaud, kDataBits, kParity, kStopBits, kTest})
            if (QWidget* control = GetDlgItem(this, id))
                control->setEnabled(false);
    return win::TRUE;
}

void CPtzSetupDlg::CreateControls()
{
    using namespace skinfactory;
    for (const auto& [id, text, x] : {std::tuple{kClose, 351, 315}, std::tuple{kSave, 350, 223}}) {
        // The skin's rectangle wins; without one the button is 86 x 30 at the bottom, so Close at
        // x = 315 spans 315 to 401 of the dialog's width of 413.
        const win::RECT rect = Vinchar_HasItem(id, kSet) ? ItemRect(id, kSet) : win::RECT{x, 340, x + 86, 370};
        m_buttons[id] = MakeCommonButtonAt(this, id, kSet, text, rect);
    }
    if (CSkinButton* test = MakeButton(this, kTest, kSet, 529, EFaceSource::Common))
        m_buttons[kTest] = test;
    if (CSkinButton* flag = MakeCheck(this, kTourFlag, kSet, 858, 0))
        m_buttons[kTourFlag] = flag;
    if (CSkinButton* tour = MakeButton(this, kTour, kSet, 859, EFaceSource::Common))
        m_buttons[kTour] = tour;
    for (int id : {kProtocol, kAddress, kPort, kBaud, kDataBits, kParity, kStopBits, 9821, 9822, 9823})
        if (CSkinCombo* combo = MakeCombo(this, id, kSet))
            m_combos[id] = combo;
    for (const auto& [id, text] : {std::pair{9804, 535}, std::pair{9805, 86}})
        if (CSkinPanel* panel = MakePanel(this, id, kSet, text)) {
            // The panels are created after the buttons and combos and would otherwise be stacked
            // above them.
            panel->lower();
            m_others.push_back(panel);
        }
    for (const auto& [id, text] : {std::pair{9806, 536}, std::pair{9824, 566}, std::pair{9807, 85},
                                   std::pair{9808, 86}, std::pair{9809, 88}, std::pair{9810, 87}, std::pair{9811, 89},
                                   std::pair{9812, 392}, std::pair{9813, 393}, std::pair{9814, 394}})
        if (CSkinLabel* label = MakeLabel(this, id, kSet, text))
            m_others.push_back(label);
}

void CPtzSetupDlg::DestroyControls()
{
    DestroyKeptControls();
}

// Fills each list and gives it a default row, which stays in place only if ShowRecord has no
// record to show.
void CPtzSetupDlg::FillLists()
{
    std::vector<tagSERIALPORTINFO> ports;
    try {
        if (PortSource())
            ListSerialPorts(ports, 0, *PortSource());
        else
            ListSerialPorts(ports, 0);
    } catch (const CSerialPortError&) {
        ports.clear();  // the dialog still opens, without ports
    }
    if (CSkinCombo* protocol = GetCombo(kProtocol)) {
        char name[256];
        // The library is asked for names by index until it returns zero, so a row number is also
        // the protocol number stored in nId.
        for (int k = 0; Orvik_GetProtocolName(k, name, 255); ++k)
            protocol->AddString(name);
        protocol->SetCurSel(0);
    }
    if (CSkinCombo* address = GetCombo(kAddress)) {
        // Row n - 1 shows address n, and the row is what the record keeps: address 5 is stored as
        // 4.
        for (int n = 1; n <= 999; ++n)
            address->AddString(std::to_string(n).c_str());
        address->SetCurSel(0);
    }
    if (CSkinCombo* port = GetCombo(kPort)) {
        for (const tagSERIALPORTINFO& info : ports) {
            const int at = port->AddString(std::to_string(info.nPortNumber).c_str());
            // The port number travels as item data because ports may have gaps: row 1 can be port
            // 7.
            port->SetItemData(at, static_cast<win::DWORD_PTR>(info.nPortNumber));
        }
        port->SetCurSel(0);
    }
    if (CSkinCombo* baud = GetCombo(kBaud)) {
        for (int rate : kBauds)
            baud->AddString(std::to_string(rate).c_str());
        baud->SetCurSel(0);
    }
    if (CSkinCombo* data = GetCombo(kDataBits)) {
        data->AddString("7");
        data->AddString("8");
        data->SetCurSel(1);
    }
    if (CSkinCombo* parity = GetCombo(kParity)) {
        for (const char* name : kParityNames)
            parity->AddString(name);
        parity->SetCurSel(0);
    }
    if (CSkinCombo* stop = GetCombo(kStopBits)) {
        stop->AddString("1");
        stop->AddString("2");
        stop->SetCurSel(0);
    }
    // Only the numbers are listed here; ShowRecord selects among them afterwards.
    FillItems(m_pRecord ? m_pRecord->nId : 0, false);
}

// Rebuilds the three number lists for a protocol, each running from 1 to the count the library
// reports. A count below 1 leaves the list empty and disabled. With `select`, the library's
// current value is chosen too.
void CPtzSetupDlg::FillItems(int protocol, bool select)
{
    for (int k = 0; k < 3; ++k) {
        CSkinCombo* combo = GetCombo(kFirstItem + k);
        if (!combo)
            continue;
        const int count = Orvik_GetItemCount(k, protocol);
        combo->ResetContent();
        if (count < 1) {
            combo->EnableCombo(win::FALSE);
            continue;
        }
        combo->EnableCombo(win::TRUE);
        for (int n = 1; n <= count; ++n)
            combo->AddString(std::to_string(n).c_str());
        // Values count from 1 and rows from 0, so value 3 selects row 2.
        if (select)
            combo->SetCurSel(Orvik_GetItemValue(k, protocol) - 1);
    }
}

void CPtzSetupDlg::ShowRecord()
{
    if (!m_pRecord)
        return;
    const tagPTZSETUP& r = *m_pRecord;
    if (CSkinCombo* protocol = GetCombo(kProtocol))
        protocol->SetCurSel(r.nId);  // beyond the list: no selection
    if (CSkinCombo* address = GetCombo(kAddress))
        address->SetCurSel(r.nNo);
    // A port or rate the lists do not offer leaves its list without a
    // selection, so that Save keeps what is stored.
    if (CSkinCombo* port = GetCombo(kPort)) {
        int found = -1;
        // The record holds the port number less one: a stored 2 matches the row whose item data is
        // 3.
        for (int k = 0; k < port->GetCount(); ++k)
            if (static_cast<int>(port->GetItemData(k)) == r.nPort + 1)
                found = k;
        port->SetCurSel(found);
    }
    if (CSkinCombo* baud = GetCombo(kBaud))
        baud->SetCurSel(baud->FindStringExact(-1, std::to_string(r.nSpeed).c_str()));
    if (CSkinCombo* data = GetCombo(kDataBits))
        data->SetCurSel(data->FindStringExact(-1, std::to_string(r.nDataBit).c_str()));
    if (CSkinCombo* stop = GetCombo(kStopBits))
        stop->SetCurSel(stop->FindStringExact(-1, std::to_string(r.nStopBit).c_str()));
    if (CSkinCombo* parity = GetCombo(kParity)) {
        int found = -1;
        // The stored letter matches in either case, so 'E' selects "even". The cast is needed
        // because tolower is undefined for negative char values.
        for (int k = 0; k < 3; ++k)
            if (std::tolower(static_cast<unsigned char>(r.cParity)) == kParityChars[k])
                found = k;
        parity->SetCurSel(found);
    }
    for (int k = 0; k < 3; ++k)
        if (CSkinCombo* combo = GetCombo(kFirstItem + k))
            combo->SetCurSel(Orvik_GetItemValue(k, r.nId) - 1);
    // The tour option belongs to the camera index and comes from the library, so it is not part of
    // the record.
    const int flag = Orvik_GetCameraOption(m_nCamera);
    if (CSkinButton* check = GetButton(kTourFlag))
        check->SetCheck(flag ? BST_CHECKED : BST_UNCHECKED);
    if (CSkinButton* tour = GetButton(kTour))
        tour->setEnabled(flag != 0);
}

win::BOOL CPtzSetupDlg::OnCommand(int id, int code)
{
    // Another protocol has its own counts and values, so the three lists are rebuilt at once and
    // unsaved choices in them are dropped.
    if (code == CBN_SELCHANGE && id == kProtocol) {
        if (CSkinCombo* protocol = GetCombo(kProtocol))
            FillItems(protocol->GetCurSel(), true);
        return win::TRUE;
    }
    if (code != BN_CLICKED)
        return CSkinDialog::OnCommand(id, code);
    switch (id) {
    case kClose:
        OnCancel();
        return win::TRUE;
    case kSave:
        Save();
        return win::TRUE;
    case kTest:
        StartTestTool();
        return win::TRUE;
    case kTourFlag: {
        const bool on = GetButton(kTourFlag) && GetButton(kTourFlag)->GetCheck() == BST_CHECKED;
        if (CSkinButton* tour = GetButton(kTour))
            tour->setEnabled(on);
        // Written on the click itself, not on Save.
        Orvik_SetCameraOption(m_nCamera, on ? 1 : 0);
        return win::TRUE;
    }
    case kTour:
        OpenTour();
        return win::TRUE;
    default:
        return CSkinDialog::OnCommand(id, code);
    }
}

namespace {

// Gives -1 both for a missing combo and for one without a selection, so callers need a single
// test.
int Selected(const CSkinCombo* combo)
{
    return combo ? combo->GetCurSel() : -1;
}

// Needs an existing combo with a selected row; callers check with Selected first.
int SelectedNumber(const CSkinCombo* combo)
{
    return storetext::ToInt(combo->GetLBText(combo->GetCurSel()));
}

} // namespace

// Each field is written only if its list has a selection; otherwise the stored value stays. The
// dialog ends with IDOK even without a record.
void CPtzSetupDlg::Save()
{
    if (m_pRecord) {
        tagPTZSETUP& r = *m_pRecord;
        const CSkinCombo* protocol = GetCombo(kProtocol);
        if (Selected(protocol) >= 0) {
            r.nId = protocol->GetCurSel();
            // The cut falls between characters, so a multi-byte name is not left with half a
            // character at its end.
            storetext::CopyText(r.szName, sizeof(r.szName),
                                storetext::CutAtCharBoundary(protocol->GetLBText(r.nId), kNameLimit));
        }
        if (Selected(GetCombo(kAddress)) >= 0)
            r.nNo = GetCombo(kAddress)->GetCurSel();
        // Undoes the offset used in ShowRecord: port 3 is stored as 2.
        if (Selected(GetCombo(kPort)) >= 0)
            r.nPort = static_cast<int>(GetCombo(kPort)->GetItemData(GetCombo(kPort)->GetCurSel())) - 1;
        if (Selected(GetCombo(kBaud)) >= 0)
            r.nSpeed = SelectedNumber(GetCombo(kBaud));
        if (Selected(GetCombo(kDataBits)) >= 0)
            r.nDataBit = SelectedNumber(GetCombo(kDataBits));
        if (Selected(GetCombo(kParity)) >= 0)
            r.cParity = kParityChars[GetCombo(kParity)->GetCurSel()];
        if (Selected(GetCombo(kStopBits)) >= 0)
            r.nStopBit = SelectedNumber(GetCombo(kStopBits));
        const int protocolIndex = Selected(protocol) >= 0 ? protocol->GetCurSel() : 0;
        for (int k = 0; k < 3; ++k) {
            const CSkinCombo* combo = GetCombo(kFirstItem + k);
            if (Selected(combo) >= 0)
                Orvik_SetItemValue(k, SelectedNumber(combo), protocolIndex);
        }
    }
    EndDialog(win::IDOK);
}

// Builds the test tool's arguments from the lists, or returns none if any of the seven has no
// selection. Protocol row 2, address row 4, port 3, 9600, none, 8 and 1 give "/r2", "/n4" and
// "/c3,9600,n,8,1". The port is its real number here, while the address stays the zero-based row.
std::vector<std::string> CPtzSetupDlg::TestArguments() const
{
    for (int id : {kProtocol, kAddress, kPort, kBaud, kParity, kDataBits, kStopBits})
        if (Selected(GetCombo(id)) < 0)
            return {};
    char c[96];
    std::snprintf(c, sizeof(c), "/c%d,%d,%c,%d,%d", static_cast<int>(GetCombo(kPort)->GetItemData(Selected(GetCombo(kPort)))),
                  SelectedNumber(GetCombo(kBaud)), kParityChars[Selected(GetCombo(kParity))],
                  SelectedNumber(GetCombo(kDataBits)), SelectedNumber(GetCombo(kStopBits)));
    return {"/r" + std::to_string(Selected(GetCombo(kProtocol))), "/n" + std::to_string(Selected(GetCombo(kAddress))),
            c};
}

void CPtzSetupDlg::StartTestTool()
{
    const std::vector<std::string> args = TestArguments();
    if (args.empty()) {
        SkinMessageBox(kTextIncomplete, win::MB_OK, nullptr, this);
        return;
    }
    // The program by its full path and its arguments apart, with no shell:
    // a folder with blanks in its name cannot start anything else.
    std::string folder;
    if (!GetModuleDirString(folder))
        return;
    const std::string program = folder + "/Quintrel.exe";
    // A non-empty result has exactly three entries, so the indexing holds.
    const std::string parameters = args[0] + " " + args[1] + " " + args[2];
    win::SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof(info);
    info.lpVerb = "open";
    // `info` only borrows these pointers; the strings must stay alive and unchanged until the
    // start call returns.
    info.lpFile = program.c_str();
    info.lpParameters = parameters.c_str();
    info.lpDirectory = folder.c_str();
    info.nShow = 0;
    StartProgramOrReport(this, info);
}

void CPtzSetupDlg::OpenTour()
{
    CPtzTourDlg tour(this);
    tour.SetCamera(m_nCamera);
    // DoModal returns only when the tour dialog closes, so it can live on the stack.
    tour.DoModal();
}
