/*
 * Runs the two modal popups that edit a camera's source record. The caller hands over the camera
 * record before the dialog initialises, because initialisation builds the controls from the skin
 * and then fills them from that record. While the popup is open the edit fields hold the working
 * values; OK reads them back into the record, and Cancel leaves the record's values alone.
 * Controls live in one list and are found by id, so a control the skin does not supply is simply
 * absent and each use checks for null.
 */
#include "CameraSourceDlgs.h"

#include "CompanionPrograms.h"
#include "ControlFactory.h"
#include "Gdi.h"
#include "Process.h"
#include "SettingApp.h"
#include "SettingUtility.h"
#include "SkinButton.h"
#include "SkinFactory.h"
#include "SkinLabel.h"
#include "SkinMessageBox.h"
#include "SkinPanel.h"
#include "StoreText.h"
#include "Vinchar.h"

#include <QPainter>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kSet = VINCHAR_SET_MAIN;
constexpr int kTextCut = 767;
constexpr int kTextCancel = 73;
constexpr int kTextOk = 350;

// Returns the first control with this id, or null when there is none. Callers rely on the null,
// since an item missing from the skin never enters the list.
QWidget* FindControl(const std::vector<QWidget*>& controls, int id)
{
    for (QWidget* c : controls)
        if (c && GetDlgCtrlID(c) == id)
            return c;
    return nullptr;
}

// Deleting a QWidget detaches it from its parent, so the dialog does not delete it a second time.
// The list is cleared afterwards so that no dangling pointer can be found by id and CreateControls
// can build again.
void DeleteAll(std::vector<QWidget*>& controls)
{
    for (QWidget* c : controls)
        delete c;
    controls.clear();
}

// The item's first value is taken as the colour; an item without values keeps the fallback, which
// for both dialogs is the system button face set in the constructor.
win::COLORREF BackgroundOf(int item, win::COLORREF fallback)
{
    return Vinchar_GetItemValueCount(item, kSet) >= 1 ? static_cast<win::COLORREF>(Vinchar_GetItemValue(item, 0, kSet))
                                                      : fallback;
}

// Cancel 11 pixels from the right and 8 from the bottom, OK 2 to its left.
void AddBottomButtons(QWidget* window, std::vector<QWidget*>& controls, int cancelId, int okId)
{
    int right = window->width() - 11;
    const int bottom = window->height() - 8;
    // The order matters: Cancel takes the corner and OK is placed from what is left. In a window
    // of 340 by 187, right starts at 329 and bottom is 179; a Cancel 60 wide covers 269 to 329,
    // and OK then ends at 267.
    for (auto [id, text] : {std::pair{cancelId, kTextCancel}, std::pair{okId, kTextOk}}) {
        // A button the skin does not have leaves right unchanged, so OK moves into the corner when
        // Cancel is missing.
        if (!Vinchar_HasItem(id, kSet))
            continue;
        // Only the size of the skin's rectangle is used; its position is replaced by the computed
        // one.
        const win::RECT item = skinfactory::ItemRect(id, kSet);
        const win::RECT rect{right - gdi::Width(item), bottom - gdi::Height(item), right, bottom};
        right = rect.left - 2;
        controls.push_back(skinfactory::MakeCommonButtonAt(window, id, kSet, text, rect));
    }
}

// Drops a null from the factory, which keeps the list free of empty entries.
void Push(std::vector<QWidget*>& controls, QWidget* control)
{
    if (control)
        controls.push_back(control);
}

// A null control, or one that is not an edit, gives an empty string, so the result can be used
// without a check. A caller that must tell "no control" from "empty text" has to test the control
// itself.
std::string EditText(QWidget* control)
{
    auto* edit = qobject_cast<CSkinEdit*>(control);
    return edit ? edit->GetWindowText() : std::string();
}

int Number(const std::string& text)
{
    return storetext::ToInt(text);
}

} // namespace

std::string CutMessage(int limit)
{
    std::string text = Vinchar_GetText(kTextCut, kSet);
    // Only the first "%d" is replaced, and by plain text replacement, not by printf formatting.
    // With a limit of 98, "at most %d" becomes "at most 98"; a text without "%d" comes back
    // unchanged.
    const std::size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, std::to_string(limit));
    return text;
}

// ---- File source -------------------------------------------------------------

CCameraFileSourceDlg::CCameraFileSourceDlg(QWidget* parent)
    : CSkinDialog(parent), m_crBack(gdi::GetSysColor(gdi::COLOR_BTNFACE))
{
    // Qt does not clear the background of a widget with this attribute, so paintEvent has to fill
    // the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CCameraFileSourceDlg::~CCameraFileSourceDlg() = default;

void CCameraFileSourceDlg::SetOptions(int channelCount, int startMode)
{
    m_nChannels = channelCount;
    m_nStartMode = startMode;
}

// The pointer is kept, not a copy of the record, so the camera must outlive the dialog. A null
// camera is accepted: the fields then stay unfilled and OK only closes.
void CCameraFileSourceDlg::SetCameraRecord(tagCAMERASETUP* camera)
{
    m_pCamera = camera;
    if (m_pCamera && !m_pCamera->pSource)
        m_pCamera->pSource = tagCAMERAEX{};
}

QWidget* CCameraFileSourceDlg::Control(int id) const { return FindControl(m_controls, id); }

win::BOOL CCameraFileSourceDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    resize(kWidth, kHeight);
    CreateControls();
    // The controls must exist before this point, because the values go straight into them.
    if (m_pCamera && m_pCamera->pSource) {
        const tagCAMERAEX& source = *m_pCamera->pSource;
        if (auto* path = qobject_cast<CSkinEdit*>(Control(IDC_PATH)))
            path->SetWindowText(source.szKey1);
        // The level is shown twice, as text and as slider position. Both start from the same
        // stored number, and OnHScroll keeps the text in step afterwards.
        if (auto* level = qobject_cast<CSkinEdit*>(Control(IDC_LEVEL)))
            level->SetWindowText(std::to_string(source.nKey2).c_str());
        if (auto* slider = qobject_cast<CSkinSlider*>(Control(IDC_LEVEL_SLIDER)))
            slider->SetPos(source.nKey2);
    }
    return win::TRUE;
}

void CCameraFileSourceDlg::CreateControls()
{
    // A repeated call keeps the existing controls and their contents. After DestroyControls the
    // list is empty and a new set is built.
    if (!m_controls.empty())
        return;
    m_crBack = BackgroundOf(IDC_BACKGROUND, m_crBack);
    using namespace skinfactory;
    // Path and level are read-only for the user: the path changes through the browse button and
    // the level through the slider.
    Push(m_controls, MakeEdit(this, IDC_PATH, kSet, ES_AUTOHSCROLL | ES_READONLY));
    Push(m_controls, MakeEdit(this, IDC_LEVEL, kSet, ES_READONLY));
    AddBottomButtons(this, m_controls, IDC_CANCEL, IDC_OK);
    Push(m_controls, MakeButton(this, IDC_BROWSE, kSet, 362, EFaceSource::Common));
    Push(m_controls, MakeSlider(this, IDC_LEVEL_SLIDER, kSet, 100, 0));
    // The panel is created after the edits and buttons, so it would lie on top of them; lower()
    // puts it at the bottom of the stacking order.
    if (CSkinPanel* panel = MakePanel(this, IDC_PANEL, kSet)) {
        panel->lower();
        m_controls.push_back(panel);
    }
    Push(m_controls, MakeLabel(this, IDC_PATH_LABEL, kSet, 712));
    Push(m_controls, MakeLabel(this, IDC_LEVEL_LABEL, kSet, 713));
}

void CCameraFileSourceDlg::DestroyControls() { DeleteAll(m_controls); }

// Copies the slider's position into the level field, which is the value OnOK stores. The position
// is asked from the slider itself instead of taken from pos. Scroll messages of other controls go
// to the base class.
void CCameraFileSourceDlg::OnHScroll(int id, int code, int pos)
{
    if (id == IDC_LEVEL_SLIDER) {
        auto* slider = qobject_cast<CSkinSlider*>(Control(IDC_LEVEL_SLIDER));
        if (auto* level = qobject_cast<CSkinEdit*>(Control(IDC_LEVEL)); slider && level)
            level->SetWindowText(std::to_string(slider->GetPos()).c_str());
        return;
    }
    CSkinDialog::OnHScroll(id, code, pos);
}

win::BOOL CCameraFileSourceDlg::OnCommand(int id, int code)
{
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_CANCEL: OnCancel(); return win::TRUE;
        case IDC_OK: OnOK(); return win::TRUE;
        case IDC_BROWSE: {
            std::string chosen;
            // A picker that has been set replaces the file dialog completely; otherwise the dialog
            // is given the path now in the field.
            if (m_picker)
                chosen = m_picker(this);
            else
                chosen = OpenFileName(this, "Select File", "All files (*.*)|*.*||", nullptr, EditText(Control(IDC_PATH)));
            // An empty answer means nothing was chosen, and the old path stays.
            if (!chosen.empty())
                if (auto* path = qobject_cast<CSkinEdit*>(Control(IDC_PATH)))
                    path->SetWindowText(chosen.c_str());
            return win::TRUE;
        }
        default: break;
        }
    }
    return CSkinDialog::OnCommand(id, code);
}

// Writes the fields into the record and closes with IDOK. Without a camera or source record
// nothing is written, but the dialog still closes with IDOK.
void CCameraFileSourceDlg::OnOK()
{
    if (m_pCamera && m_pCamera->pSource) {
        tagCAMERAEX& source = *m_pCamera->pSource;
        // The whole field is zeroed first, so the end of a longer old path does not remain behind
        // a shorter new one.
        std::memset(source.szKey1, 0, sizeof(source.szKey1));
        storetext::CopyText(source.szKey1, sizeof(source.szKey1), EditText(Control(IDC_PATH)));
        // The number comes from the level text, not from the slider, so a level the user never
        // touched is stored as it was shown.
        source.nKey2 = Number(EditText(Control(IDC_LEVEL)));
    }
    EndDialog(win::IDOK);
}

void CCameraFileSourceDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), gdi::ToQColor(m_crBack));
}

// ---- Network source ------------------------------------------------------------

CNetworkSourceDlg::CNetworkSourceDlg(QWidget* parent)
    : CSkinDialog(parent), m_crBack(gdi::GetSysColor(gdi::COLOR_BTNFACE))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CNetworkSourceDlg::~CNetworkSourceDlg() = default;

// The camera type given here decides which controls are enabled, while the dialog's height and its
// two extra fields follow the type in the camera record. The first parameter is not used.
void CNetworkSourceDlg::SetOptions(int, int startMode, int cameraType)
{
    m_nStartMode = startMode;
    m_nType = cameraType;
}

// Must be called before initialisation: both the height and the set of controls depend on the
// record's type.
void CNetworkSourceDlg::SetCameraRecord(tagCAMERASETUP* camera)
{
    m_pCamera = camera;
    if (m_pCamera && !m_pCamera->pSource)
        m_pCamera->pSource = tagCAMERAEX{};
}

QWidget* CNetworkSourceDlg::Control(int id) const { return FindControl(m_controls, id); }

win::BOOL CNetworkSourceDlg::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    // Kind 5 needs the taller window for its two additional fields, 243 instead of 183.
    resize(kWidth, m_pCamera && m_pCamera->nType == 5 ? kHeightType5 : kHeight);
    CreateControls();
    if (m_pCamera && m_pCamera->pSource) {
        const tagCAMERAEX& source = *m_pCamera->pSource;
        // Fields that were not created are skipped, so the position port below needs no test for
        // the camera kind.
        auto set = [this](int id, const std::string& text) {
            if (auto* edit = qobject_cast<CSkinEdit*>(Control(id)))
                edit->SetWindowText(text.c_str());
        };
        set(IDC_ADDRESS, source.szKey1);
        set(IDC_PORT, std::to_string(source.nKey2));
        set(IDC_USER, source.szKey7);
        set(IDC_PASSWORD, source.szKey8);
        // The stored port serves directly as the list index, because CreateControls adds "0" and
        // "1" in that order. Another entry or another order would break this.
        if (auto* combo = qobject_cast<CSkinCombo*>(Control(IDC_PTZ_PORT)))
            combo->SetCurSel(source.nCelPtzPort);
        set(IDC_POS_PORT, std::to_string(source.nCelPosPort));
    }
    // In embedded mode the connection data can be seen but not edited. OnOK still reads these
    // fields and writes the shown texts back.
    if (m_nStartMode == START_MODE_EMBEDDED)
        for (int id : {static_cast<int>(IDC_ADDRESS), static_cast<int>(IDC_PORT), static_cast<int>(IDC_USER),
                       static_cast<int>(IDC_PASSWORD)})
            if (QWidget* c = Control(id))
                c->setEnabled(false);
    // For kinds 2 and 3 the port is shown but cannot be changed.
    if (m_nType == 2 || m_nType == 3)
        if (QWidget* port = Control(IDC_PORT))
            port->setEnabled(false);
    // This must come after CreateControls, which creates the button disabled; only kind 5 gets it
    // enabled.
    if (QWidget* configure = Control(IDC_CONFIGURE))
        configure->setEnabled(m_nType == 5);
    return win::TRUE;
}

void CNetworkSourceDlg::CreateControls()
{
    if (!m_controls.empty())
        return;
    // The background colour comes from a skin item outside this dialog's own range of control ids.
    m_crBack = BackgroundOf(9039, m_crBack);
    using namespace skinfactory;
    const bool type5 = m_pCamera && m_pCamera->nType == 5;
    // A text too long for its field is cut as it is typed, and the user told.
    auto limited = [](CSkinEdit* edit, int limit) {
        if (edit)
            edit->SetFieldLimit(limit, kTextCut);
        return edit;
    };
    Push(m_controls, limited(MakeEdit(this, IDC_ADDRESS, kSet, ES_AUTOHSCROLL), kAddressLimit));
    Push(m_controls, limited(MakeEdit(this, IDC_PORT, kSet, ES_NUMBER), kPortLimit));
    Push(m_controls, MakeEdit(this, IDC_USER, kSet, ES_AUTOHSCROLL));
    Push(m_controls, MakeEdit(this, IDC_PASSWORD, kSet, ES_AUTOHSCROLL | ES_PASSWORD));
    // Other kinds do not get these controls at all, and OnOK uses their absence to leave the
    // stored ports alone.
    if (type5) {
        Push(m_controls, limited(MakeEdit(this, IDC_POS_PORT, kSet, ES_NUMBER), kPortLimit));
        if (CSkinCombo* combo = MakeCombo(this, IDC_PTZ_PORT, kSet)) {
            combo->AddString("0");
            combo->AddString("1");
            m_controls.push_back(combo);
        }
    }
    if (CSkinPanel* panel = MakePanel(this, IDC_PANEL, kSet)) {
        panel->lower();
        m_controls.push_back(panel);
    }
    AddBottomButtons(this, m_controls, IDC_CANCEL, IDC_OK);
    if (CSkinButton* configure = MakeButton(this, IDC_CONFIGURE, kSet, 206, EFaceSource::Common)) {
        configure->setEnabled(false);
        m_controls.push_back(configure);
    }
    Push(m_controls, MakeLabel(this, IDC_ADDRESS_LABEL, kSet, 604));
    Push(m_controls, MakeLabel(this, IDC_PORT_LABEL, kSet, 605));
    if (CSkinLabel* user = MakeLabel(this, IDC_USER_LABEL, kSet, 532)) {
        // The label's own colours are replaced only when the skin supplies a pair for it; of that
        // pair just the text colour is used.
        win::COLORREF text = 0;
        win::COLORREF back = 0;
        if (Vinchar_GetItemColors(IDC_USER_LABEL, &text, &back, kSet))
            user->SetTextColor(text, win::FALSE);
        m_controls.push_back(user);
    }
    Push(m_controls, MakeLabel(this, IDC_PASSWORD_LABEL, kSet, 188));
    if (type5) {
        Push(m_controls, MakeLabel(this, IDC_POS_PORT_LABEL, kSet, 817));
        Push(m_controls, MakeLabel(this, IDC_PTZ_PORT_LABEL, kSet, 818));
    }
}

void CNetworkSourceDlg::DestroyControls() { DeleteAll(m_controls); }

win::BOOL CNetworkSourceDlg::OnCommand(int id, int code)
{
    // Text changes are reported as handled and never reach the base class, since the values are
    // read only on OK or when the configuration program is started.
    if (code == EN_CHANGE)
        return win::TRUE;
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_CANCEL: OnCancel(); return win::TRUE;
        case IDC_OK: OnOK(); return win::TRUE;
        case IDC_CONFIGURE: StartConfiguration(); return win::TRUE;
        default: break;
        }
    }
    return CSkinDialog::OnCommand(id, code);
}

void CNetworkSourceDlg::OnOK()
{
    if (m_pCamera && m_pCamera->pSource) {
        tagCAMERAEX& source = *m_pCamera->pSource;
        // Clears the whole field before copying, so no part of a longer old value, such as a
        // password, is left behind the new text.
        auto copy = [](char* field, std::size_t size, const std::string& text) {
            std::memset(field, 0, size);
            storetext::CopyText(field, size, text);
        };
        copy(source.szKey1, sizeof(source.szKey1), EditText(Control(IDC_ADDRESS)));
        source.nKey2 = Number(EditText(Control(IDC_PORT)));
        copy(source.szKey7, sizeof(source.szKey7), EditText(Control(IDC_USER)));
        copy(source.szKey8, sizeof(source.szKey8), EditText(Control(IDC_PASSWORD)));
        // Without this test a camera of another kind would have its stored port replaced by the
        // number read from an empty text.
        if (Control(IDC_POS_PORT))
            source.nCelPosPort = Number(EditText(Control(IDC_POS_PORT)));
        // With no selection GetCurSel is negative and the stored port stays. Otherwise the entry's
        // text is converted: index 1 holds "1" and stores 1.
        if (auto* combo = qobject_cast<CSkinCombo*>(Control(IDC_PTZ_PORT)); combo && combo->GetCurSel() >= 0)
            source.nCelPtzPort = Number(combo->GetLBText(combo->GetCurSel()));
    }
    EndDialog(win::IDOK);
}

// Each switch is one argument, so a blank, a quote or "/x" inside a value
// stays part of it. The password is on the command line because that is
// what the configuration program takes; the line is never logged.
void CNetworkSourceDlg::StartConfiguration()
{
    std::string folder;
    GetModuleDirString(folder);
    const std::string program = folder + "/" + kProgram;
    // The values come from the fields as they stand now, so changes not yet confirmed with OK are
    // passed on too, and nothing is written to the camera record.
    const std::string arguments = win::JoinArguments({"/a" + EditText(Control(IDC_ADDRESS)),
                                                       "/p" + EditText(Control(IDC_PORT)),
                                                       "/i" + EditText(Control(IDC_USER)),
                                                       "/w" + EditText(Control(IDC_PASSWORD))});
    // The structure only points into program, arguments and folder, so these strings must live
    // until the call below has returned.
    win::SHELLEXECUTEINFOA info{};
    info.cbSize = sizeof(info);
    info.lpVerb = "open";
    info.lpFile = program.c_str();
    info.lpParameters = arguments.c_str();
    info.lpDirectory = folder.c_str();
    info.nShow = 1;
    StartProgramOrReport(this, info);
}

void CNetworkSourceDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), gdi::ToQColor(m_crBack));
}
