// Section 3 of the text-capture page: the database of each device. The
// storing, creating, testing and compacting are CTextDatabaseFlow's; the
// page gives it the fields, its message boxes and the capture program's
// window check.

#include "TextCapturePage.h"

#include "CompanionPrograms.h"
#include "ComErrorBox.h"
#include "Paths.h"
#include "Process.h"
#include "SettingUtility.h"
#include "SkinButton.h"
#include "SkinCombo.h"
#include "SkinEdit.h"
#include "SkinMessageBox.h"
#include "Windows.h"

using namespace textcapture;

namespace {

enum {
    IDC_DB_DEVICE_FRAME = 13067,
    IDC_DB_FRAME = 13068,
    IDC_DB_DEVICE_CAPTION = 13069,
    IDC_DB_KIND_CAPTION = 13070,
    IDC_DB_DEVICE = 13071,
    IDC_DB_KIND = 13072,
    IDC_DB_SERVER_CAPTION = 13073,
    IDC_DB_NAME_CAPTION = 13074,
    IDC_DB_USER_CAPTION = 13075,
    IDC_DB_PASSWORD_CAPTION = 13076,
    IDC_DB_SERVER = 13077,
    IDC_DB_NAME = 13078,
    IDC_DB_USER = 13079,
    IDC_DB_PASSWORD = 13080,
    IDC_DB_CREATE = 13081,
    IDC_DB_TEST = 13082,
    IDC_DB_COMPACT = 13083,
    IDC_DB_FOLDER_CAPTION = 13084,
    IDC_DB_FOLDER = 13085,
    IDC_DB_BROWSE = 13086,
    IDC_DB_TOVREL = 13181,
};

// The order must match EDatabaseKind, because DatabaseFields takes the combo index itself as the
// kind: row 2, "SQL Server", becomes DB_SQLSERVER (2) without any lookup.
constexpr const char* kKindNames[] = {"[none]", "Microsoft Access", "SQL Server", "SQL Server 2005"};
constexpr const char* kFolderTitle = "Select a folder for database";
constexpr const char* kTovrelProgram = "Tovrel.exe";

// Shown and hidden as one group by OnDatabaseKindChanged, for the two SQL Server kinds.
const int kServerIds[] = {IDC_DB_SERVER_CAPTION, IDC_DB_NAME_CAPTION, IDC_DB_USER_CAPTION, IDC_DB_PASSWORD_CAPTION,
                          IDC_DB_SERVER,         IDC_DB_NAME,         IDC_DB_USER,         IDC_DB_PASSWORD};
// Compact belongs to this group rather than to Create and Test, since compacting works on a
// database file and only the Access kind has one.
const int kFolderIds[] = {IDC_DB_FOLDER_CAPTION, IDC_DB_FOLDER, IDC_DB_BROWSE, IDC_DB_COMPACT};

} // namespace

const std::vector<int>& DatabaseSectionIds()
{
    // Every control of the section; entering it hides those of other kinds.
    static const std::vector<int> ids = [] {
        // These controls don't depend on the server or folder group. The two groups are appended
        // from their own arrays, so a control added to one of them becomes part of the section as
        // well.
        std::vector<int> all = {IDC_DB_DEVICE_FRAME, IDC_DB_FRAME, IDC_DB_DEVICE_CAPTION, IDC_DB_KIND_CAPTION,
                                IDC_DB_DEVICE,       IDC_DB_KIND,  IDC_DB_TOVREL,         IDC_DB_CREATE,
                                IDC_DB_TEST};
        all.insert(all.end(), std::begin(kServerIds), std::end(kServerIds));
        all.insert(all.end(), std::begin(kFolderIds), std::end(kFolderIds));
        return all;
    }();
    return ids;
}

// True means the notification was one of this section's and has been handled. An unknown id or
// another code gives false and changes nothing.
bool CTextCapturePage::OnDatabaseCommand(int id, int code)
{
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_DB_BROWSE: OnBrowseDatabaseFolder(); return true;
        case IDC_DB_CREATE: OnCreateDatabase(); return true;
        case IDC_DB_TEST: OnTestDatabase(); return true;
        case IDC_DB_COMPACT: OnCompactDatabase(); return true;
        case IDC_DB_TOVREL: OnStartTovrel(); return true;
        default: return false;
        }
    }
    if (code == CBN_SELCHANGE) {
        switch (id) {
        case IDC_DB_DEVICE: OnDatabaseDeviceChanged(); return true;
        case IDC_DB_KIND: OnDatabaseKindChanged(); return true;
        default: return false;
        }
    }
    return false;
}

void CTextCapturePage::CreateDatabaseControls()
{
    CControlSet& c = m_controls;
    c.Panel(IDC_DB_DEVICE_FRAME, 608);
    c.Panel(IDC_DB_FRAME, 610);
    c.Label(IDC_DB_DEVICE_CAPTION, 608);
    c.Label(IDC_DB_KIND_CAPTION, 627);
    c.Combo(IDC_DB_DEVICE);
    c.Combo(IDC_DB_KIND);
    c.Button(IDC_DB_TOVREL, 691);
    const std::pair<int, int> captions[] = {{IDC_DB_SERVER_CAPTION, 555},
                                            {IDC_DB_NAME_CAPTION, 628},
                                            {IDC_DB_USER_CAPTION, 212},
                                            {IDC_DB_PASSWORD_CAPTION, 188},
                                            {IDC_DB_FOLDER_CAPTION, 632}};
    for (const auto& [id, text] : captions)
        c.Label(id, text);
    c.Edit(IDC_DB_SERVER);
    c.Edit(IDC_DB_NAME);
    c.Edit(IDC_DB_USER);
    c.Edit(IDC_DB_PASSWORD, ES_AUTOHSCROLL | ES_PASSWORD);
    c.Edit(IDC_DB_FOLDER, ES_AUTOHSCROLL | ES_READONLY);
    c.Button(IDC_DB_CREATE, 629);
    c.Button(IDC_DB_TEST, 630);
    c.Button(IDC_DB_COMPACT, 631);
    c.Button(IDC_DB_BROWSE, 548);
    // Rows go in as the array lists them, so that row number and kind stay equal.
    if (CSkinCombo* kinds = c.Get<CSkinCombo>(IDC_DB_KIND)) {
        for (const char* name : kKindNames)
            kinds->AddString(name);
    }
    // Lowered so the panels lie behind the controls placed on them. The device frame is lowered
    // last and ends up at the very bottom.
    for (int id : {int(IDC_DB_FRAME), int(IDC_DB_DEVICE_FRAME)})
        if (QWidget* frame = c.Find(id))
            frame->lower();
}

// Reads every field, including those hidden for the chosen kind. CTextDatabaseFlow::Store then
// picks the ones its kind uses, so hidden text does no harm here.
tagDATABASEFIELDS CTextCapturePage::DatabaseFields() const
{
    tagDATABASEFIELDS f;
    // A combo without a selection gives a negative index, which counts as 0, DB_NONE.
    f.nKind = std::max(ComboIndex(IDC_DB_KIND), 0);
    f.strPath = EditText(IDC_DB_FOLDER);
    f.strServer = EditText(IDC_DB_SERVER);
    f.strName = EditText(IDC_DB_NAME);
    f.strUser = EditText(IDC_DB_USER);
    f.strPassword = EditText(IDC_DB_PASSWORD);
    return f;
}

// The callbacks hold the page's plain pointer. That works because each handler keeps its flow as a
// local object, which ends before the page does.
tagDATABASEUI CTextCapturePage::DatabaseUi()
{
    tagDATABASEUI ui;
    ui.fnMessage = [this](const std::string& text) { ShowMessageBox(this, text.c_str(), win::MB_OK); };
    ui.fnAskYesNo = [this](const std::string& text) {
        return ShowMessageBox(this, text.c_str(), win::MB_YESNO) == win::IDYES;
    };
    // With a null class name the search goes by window title alone, so kCaptureTitle has to equal
    // the capture window's title.
    ui.fnCaptureRunning = [] { return win::FindWindowA(nullptr, CTextCaptureController::kCaptureTitle) != 0; };
    return ui;
}

void CTextCapturePage::EnterDatabaseSection()
{
    FillDeviceList(m_controls.Get<CSkinCombo>(IDC_DB_DEVICE), TEXT_SECTION_DATABASE);
    OnDatabaseDeviceChanged();
    // Needed even though loading a device also refreshes the view: the device handler returns
    // early when nothing is selected or the device can't be loaded, and the controls must still
    // fit the kind shown.
    OnDatabaseKindChanged();
}

// Shows the controls that ViewForKind grants the selected kind. Kind 1 brings up the folder group
// and hides the server group, kinds 2 and 3 do the reverse, and kind 0 hides both along with
// Create and Test.
void CTextCapturePage::OnDatabaseKindChanged()
{
    // Without this check, a call made while another section is open would make this section's
    // controls visible on top of it.
    if (m_controller.GetSection() != TEXT_SECTION_DATABASE)
        return;
    const tagDATABASEVIEW view = ViewForKind(std::max(ComboIndex(IDC_DB_KIND), 0));
    for (int id : kServerIds)
        if (QWidget* w = m_controls.Find(id))
            w->setVisible(view.bServer);
    for (int id : kFolderIds)
        if (QWidget* w = m_controls.Find(id))
            w->setVisible(view.bFolder);
    for (int id : {int(IDC_DB_CREATE), int(IDC_DB_TEST)})
        if (QWidget* w = m_controls.Find(id))
            w->setVisible(view.bActions);
}

void CTextCapturePage::OnDatabaseDeviceChanged()
{
    CSkinCombo* list = m_controls.Get<CSkinCombo>(IDC_DB_DEVICE);
    if (!list || list->GetCurSel() < 0)
        return;
    const int device = static_cast<int>(list->GetItemData(list->GetCurSel()));
    // The fields still hold the previous device's values and the controller still names that
    // device, so they are stored before LoadDatabaseSettings overwrites them. SetCurrentDevice has
    // to follow, or the old values would be stored under the new device.
    if (device != m_controller.GetCurrentDevice())
        StoreDatabaseSettings();
    LoadDatabaseSettings(device);
    m_controller.SetCurrentDevice(device);
    LoadParsingOrder();
}

void CTextCapturePage::LoadDatabaseSettings(int device)
{
    // A device either library cannot load keeps the values shown before.
    if (!m_rovenna.LoadDevice(device) || !m_pradon.LoadData(device))
        return;
    CTextDatabaseFlow flow(m_pradon, &m_rovenna, DatabaseUi());
    const tagDATABASEFIELDS f = flow.Load(device);
    // The kind counts only when m_rovenna has the database switched on and the number is in range.
    // A stored kind 2 with the switch at 0 shows "[none]", and so does a stored kind 7.
    const int kind = m_rovenna.GetUseDatabase(device) != 0 && f.nKind >= DB_NONE && f.nKind <= DB_SQLSERVER2005
                         ? f.nKind
                         : DB_NONE;
    if (CSkinCombo* kinds = m_controls.Get<CSkinCombo>(IDC_DB_KIND))
        kinds->SetCurSel(kind);
    // Only the fields of the loaded kind are filled. The others keep their text but are hidden,
    // and Store doesn't pass them on for this kind.
    if (kind == DB_ACCESS) {
        SetEditText(IDC_DB_FOLDER, f.strPath);
    } else if (kind != DB_NONE) {
        SetEditText(IDC_DB_SERVER, f.strServer);
        SetEditText(IDC_DB_NAME, f.strName);
        SetEditText(IDC_DB_USER, f.strUser);
        SetEditText(IDC_DB_PASSWORD, f.strPassword);
    }
    // Brings the visible controls in line with the kind just selected.
    OnDatabaseKindChanged();
}

// Gives 1 when the flow stored the values, and 0 when there is no device, no section controls, or
// the flow refused the folder.
int CTextCapturePage::StoreDatabaseSettings()
{
    const int device = m_controller.GetCurrentDevice();
    // A missing kind combo means the section's controls were not made, so there are no fields to
    // read.
    if (device < 0 || !m_controls.Find(IDC_DB_KIND))
        return 0;
    CTextDatabaseFlow flow(m_pradon, &m_rovenna, DatabaseUi());
    return flow.Store(device, DatabaseFields());
}

void CTextCapturePage::OnBrowseDatabaseFolder()
{
    // Stored in Windows form, as every path of the settings: the drive
    // mapping makes it a folder of this machine when the file is opened.
    const std::string chosen = BrowseForDriveFolder(this, kFolderTitle, EditText(IDC_DB_FOLDER));
    // An empty result means no folder was chosen, and the field keeps its old one.
    if (!chosen.empty())
        SetEditText(IDC_DB_FOLDER, chosen);
}

void CTextCapturePage::OnCreateDatabase()
{
    // Declared before the flow so that it is still alive throughout the flow's work.
    const CComErrorBox errors(this);
    CTextDatabaseFlow flow(m_pradon, &m_rovenna, DatabaseUi());
    // Uses the controller's device, which OnDatabaseDeviceChanged keeps equal to the combo's
    // selection.
    flow.Create(m_controller.GetCurrentDevice(), DatabaseFields());
}

void CTextCapturePage::OnTestDatabase()
{
    const CComErrorBox errors(this);
    CTextDatabaseFlow flow(m_pradon, &m_rovenna, DatabaseUi());
    flow.Test(m_controller.GetCurrentDevice(), DatabaseFields());
}

// Takes no fields: compacting works on the database file already stored for the device, not on a
// folder just picked.
void CTextCapturePage::OnCompactDatabase()
{
    CTextDatabaseFlow flow(m_pradon, &m_rovenna, DatabaseUi());
    flow.Compact(m_controller.GetCurrentDevice());
}

void CTextCapturePage::OnStartTovrel()
{
    // From the settings program's own folder.
    const std::string program = m_strProgramFolder + "/" + kTovrelProgram;
    // The braces zero the members not set below. The structure only points at the program string,
    // so that string must live until the start call returns.
    win::SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof(info);
    info.lpVerb = "open";
    info.lpFile = program.c_str();
    info.lpParameters = "";
    info.nShow = win::SW_SHOW;
    StartProgramOrReport(this, info);
}
