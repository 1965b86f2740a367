// Section 6 of the text-capture page: the XSL files of the devices that
// parse XML (the device library's and the database library's) and whether
// the device keeps user tables in its database.

#include "TextCapturePage.h"

#include "ComErrorBox.h"
#include "SettingUtility.h"
#include "SkinButton.h"
#include "SkinCombo.h"
#include "SkinDefs.h"
#include "SkinEdit.h"
#include "SkinMessageBox.h"
#include "UserTableDlg.h"
#include "UserTableModel.h"


using namespace textcapture;

namespace {

enum {
    IDC_XML_FRAME = 13106,
    IDC_XML_CAPTION = 13107,
    IDC_XML_FILE = 13108,
    IDC_XML_BROWSE = 13109,
    IDC_XML_VALIDATE = 13110,
    IDC_XML_DB_FRAME = 13111,
    IDC_XML_DB_USE = 13112,
    IDC_XML_DB_FILE = 13113,
    IDC_XML_DB_BROWSE = 13114,
    IDC_XML_DB_VALIDATE = 13115,
    IDC_XML_TABLES = 13116,
    IDC_XML_TABLES_EDIT = 13117,
    IDC_XML_DEVICE_FRAME = 13230,
    IDC_XML_DEVICE_CAPTION = 13231,
    IDC_XML_DEVICE = 13232,
};

// Pairs of description and pattern, split by bars and closed by a double bar.
constexpr const char* kXslFilter = "XSL File (*.xsl)|*.xsl|All files (*.*)|*.*||";
constexpr const char* kXslTitle = "Select File";
constexpr const char* kXslDefault = "*.xsl";
constexpr int kTextValid = 753;
constexpr int kTextInvalid = 754;

} // namespace

const std::vector<int>& XmlSectionIds()
{
    static const std::vector<int> ids = {IDC_XML_FRAME,       IDC_XML_CAPTION,        IDC_XML_FILE,     IDC_XML_BROWSE,
                                         IDC_XML_VALIDATE,    IDC_XML_DB_FRAME,       IDC_XML_DB_USE,   IDC_XML_DB_FILE,
                                         IDC_XML_DB_BROWSE,   IDC_XML_DB_VALIDATE,    IDC_XML_TABLES,   IDC_XML_TABLES_EDIT,
                                         IDC_XML_DEVICE_FRAME, IDC_XML_DEVICE_CAPTION, IDC_XML_DEVICE};
    return ids;
}

void CTextCapturePage::CreateXmlControls()
{
    CControlSet& c = m_controls;
    c.Panel(IDC_XML_DEVICE_FRAME, 0);
    c.Panel(IDC_XML_FRAME, 0);
    c.Panel(IDC_XML_DB_FRAME, 0);
    c.Label(IDC_XML_CAPTION, 732);
    c.Label(IDC_XML_DEVICE_CAPTION, 608);
    c.Combo(IDC_XML_DEVICE);
    c.Edit(IDC_XML_FILE, ES_AUTOHSCROLL | ES_READONLY);
    c.Edit(IDC_XML_DB_FILE, ES_AUTOHSCROLL | ES_READONLY);
    c.Button(IDC_XML_BROWSE, 330);
    c.Button(IDC_XML_VALIDATE, 733);
    c.Button(IDC_XML_DB_BROWSE, 330);
    c.Button(IDC_XML_DB_VALIDATE, 733);
    c.Check(IDC_XML_DB_USE, 610);
    c.Check(IDC_XML_TABLES, 734);
    c.Button(IDC_XML_TABLES_EDIT, 735);
    for (int id : {int(IDC_XML_FRAME), int(IDC_XML_DB_FRAME), int(IDC_XML_DEVICE_FRAME)})
        if (QWidget* frame = c.Find(id))
            frame->lower();
}

// A click on either check box only updates which buttons are enabled. The choice itself is written
// later, by StoreXmlSettings.
bool CTextCapturePage::OnXmlCommand(int id, int code)
{
    if (code == CBN_SELCHANGE && id == IDC_XML_DEVICE) {
        OnXmlDeviceChanged();
        return true;
    }
    if (code != BN_CLICKED)
        return false;
    switch (id) {
    case IDC_XML_BROWSE: BrowseXslFile(IDC_XML_FILE); return true;
    case IDC_XML_DB_BROWSE: BrowseXslFile(IDC_XML_DB_FILE); return true;
    case IDC_XML_VALIDATE: ValidateXslFile(IDC_XML_FILE); return true;
    case IDC_XML_DB_VALIDATE: ValidateXslFile(IDC_XML_DB_FILE); return true;
    case IDC_XML_DB_USE:
    case IDC_XML_TABLES: EnableXmlButtons(); return true;
    case IDC_XML_TABLES_EDIT: OnEditUserTables(); return true;
    default: return false;
    }
}

// Browse and Validate for the database library's file follow the "use" box, and the table editor
// follows the tables box. It must run after each change of a check, whether by click or by
// loading.
void CTextCapturePage::EnableXmlButtons()
{
    const bool useFile = Checked(IDC_XML_DB_USE);
    m_controls.Enable(IDC_XML_DB_BROWSE, useFile);
    m_controls.Enable(IDC_XML_DB_VALIDATE, useFile);
    m_controls.Enable(IDC_XML_TABLES_EDIT, Checked(IDC_XML_TABLES));
}

void CTextCapturePage::EnterXmlSection()
{
    FillDeviceList(m_controls.Get<CSkinCombo>(IDC_XML_DEVICE), TEXT_SECTION_XML);
    // Entry loads the device without storing, so whatever the fields hold is not written to the
    // current device.
    SelectXmlDevice(false);
}

void CTextCapturePage::OnXmlDeviceChanged() { SelectXmlDevice(true); }

// Shows the selected device's settings. With storeFirst the fields are saved to the device they
// were loaded for before they are replaced.
void CTextCapturePage::SelectXmlDevice(bool storeFirst)
{
    CSkinCombo* list = m_controls.Get<CSkinCombo>(IDC_XML_DEVICE);
    if (!list || list->GetCurSel() < 0)
        return;
    // The combo already shows the new device while the controller still names the old one, so the
    // old number comes from the controller. This has to happen before SetCurrentDevice.
    if (storeFirst)
        StoreXmlSettings(m_controller.GetCurrentDevice());
    const int device = static_cast<int>(list->GetItemData(list->GetCurSel()));
    // Loads the device's data into m_pradon before LoadXmlSettings queries it.
    m_pradon.LoadData(device);
    LoadXmlSettings(device);
    m_controller.SetCurrentDevice(device);
    LoadParsingOrder();
}

void CTextCapturePage::LoadXmlSettings(int device)
{
    // Zeroed, so the field shows an empty path if the call writes nothing into the buffer.
    char path[260] = {};
    m_rovenna.GetXmlParserFile(device, path, sizeof(path));
    SetEditText(IDC_XML_FILE, path);
    m_controller.SetXmlLoaded(device);
    if (CSkinButton* use = m_controls.Get<CSkinButton>(IDC_XML_DB_USE)) {
        char dbPath[260] = {};
        // The database library's path is read only when its parser is in use; otherwise the field
        // is emptied, so no path from the previous device remains.
        const bool used = m_pradon.GetUseXmlParser(device) != 0;
        if (used)
            m_pradon.GetXmlParserFile(device, dbPath, sizeof(dbPath));
        SetEditText(IDC_XML_DB_FILE, used ? dbPath : "");
        use->SetCheck(used ? BST_CHECKED : BST_UNCHECKED);
    }
    if (CSkinButton* tables = m_controls.Get<CSkinButton>(IDC_XML_TABLES))
        tables->SetCheck(m_pradon.GetUseUserTable(device) != 0 ? BST_CHECKED : BST_UNCHECKED);
    // The checks have just been set from stored values, so the buttons are matched to them here.
    EnableXmlButtons();
}

void CTextCapturePage::StoreXmlSettings(int device)
{
    if (device < 0)
        return;
    // Each value is written only if its control exists; otherwise a missing control would
    // overwrite the stored setting.
    if (m_controls.Find(IDC_XML_FILE))
        m_rovenna.SetXmlParserFile(device, EditText(IDC_XML_FILE).c_str());
    // An unchecked box stores an empty path, whatever the field still shows. The temporary string
    // behind c_str() lives until the whole call has finished, so the pointer is valid inside it.
    if (m_controls.Find(IDC_XML_DB_USE))
        m_pradon.SetXmlParserFile(device, Checked(IDC_XML_DB_USE) ? EditText(IDC_XML_DB_FILE).c_str() : "");
    // Clearing the tables box deletes the device's user tables here, at storing time, not at the
    // click. Devices without any are skipped. A checked box needs no action, because the table
    // editor saves its own work.
    if (m_controls.Find(IDC_XML_TABLES) && !Checked(IDC_XML_TABLES) && m_pradon.GetUserTableElementsCount(device) > 0) {
        const CComErrorBox errors(this);
        DropUserTables(m_pradon, device);
    }
}

void CTextCapturePage::BrowseXslFile(int editId)
{
    const std::string chosen = OpenFileName(this, kXslTitle, kXslFilter, kXslDefault, EditText(editId));
    // An empty result leaves the present path alone.
    if (!chosen.empty())
        SetEditText(editId, chosen);
}

// Has the file checked by the library that will use it: m_rovenna for the device file, m_pradon
// for any other field. An empty field returns without a message.
void CTextCapturePage::ValidateXslFile(int editId)
{
    const std::string path = EditText(editId);
    if (path.empty())
        return;
    const int valid = editId == IDC_XML_FILE ? m_rovenna.ValidateXslt(path.c_str()) : m_pradon.ValidateXslt(path.c_str());
    SkinMessageBox(valid ? kTextValid : kTextInvalid, win::MB_OK, nullptr, this);
}

void CTextCapturePage::OnEditUserTables()
{
    // The editor stores the tables itself.
    const CSkinCombo* list = m_controls.Get<CSkinCombo>(IDC_XML_DEVICE);
    const int at = list ? list->GetCurSel() : -1;
    // With no device selected, the editor opens for device 0.
    CUserTableDlg editor(this);
    editor.SetDevice(at >= 0 ? static_cast<int>(list->GetItemData(at)) : 0);
    editor.SetLibraries(&m_pradon, &m_rovenna);
    editor.DoModal();
}
