/*
 * Edits where the log goes through private copies of the values in a setup record. SetSystemRecord
 * fills the copies, OnInitDialog builds the controls, and LoadValues shows the copies; after that
 * OnCommand sends edit changes and clicks back into the copies. SetSystemRecord has to run before
 * OnInitDialog, because LoadValues reads the copies and not the record. OnOkButton is where the
 * copies go back, through the pointer kept since SetSystemRecord, so the record has to live as
 * long as the popup is open.
 */
#include "LogStorageDlg.h"

#include "ControlDefs.h"
#include "ControlFactory.h"
#include "Gdi.h"
#include "SettingUtility.h"
#include "SkinButton.h"
#include "SkinEdit.h"
#include "SkinFactory.h"
#include "SkinLabel.h"
#include "SkinMessageBox.h"
#include "SkinPanel.h"
#include "Vinchar.h"

#include <QPainter>

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSet = VINCHAR_SET_MAIN;
constexpr int kRadioGroup = 500;

// At most `limit` bytes, never ending inside a character.
void CopyCut(char* field, size_t size, const std::string& text, size_t limit)
{
    // The field must be at least one byte long: size - 1 keeps a byte for the terminating zero.
    size_t n = std::min({text.size(), limit, size - 1});
    // A byte of the form 10xxxxxx continues a UTF-8 character. If the first byte left out is one,
    // the cut lies inside a character and moves back to its lead byte. With a two-byte character
    // at bytes 48 and 49 and a limit of 49, n drops to 48 and the whole character is left out.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    // Zeroing the whole field supplies the terminator and removes the tail of a longer earlier
    // text, which matters because OnOkButton copies whole arrays.
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), n);
}

} // namespace

CLogStorageDlg::CLogStorageDlg(QWidget* parent) : CControlPopup(parent) {}

CLogStorageDlg::~CLogStorageDlg() = default;

void CLogStorageDlg::SetSystemRecord(tagSYSTEMSETUP* record)
{
    // A null record changes nothing: the earlier pointer and copies stay.
    if (!record)
        return;
    m_pRecord = record;
    // This reads 260 bytes whatever the text's length, so the record's field must be at least that
    // long. The last byte is then forced to zero so that later string reads stop inside the array.
    std::memcpy(m_szPath, record->szLogFile, sizeof m_szPath);
    m_szPath[sizeof m_szPath - 1] = 0;
    CopyCut(m_szName, sizeof m_szName, record->szLogName, kTextMax);
    CopyCut(m_szPassword, sizeof m_szPassword, record->szLogPassword, kTextMax);
    CopyCut(m_szServer, sizeof m_szServer, record->szLogServer, kTextMax);
    CopyCut(m_szUser, sizeof m_szUser, record->szLogUser, kTextMax);
    m_nMode = record->nLogMode;
    // Held unsigned so that the shift to megabytes in LoadValues brings in zeros and cannot give a
    // negative number.
    m_nSize = static_cast<std::uint32_t>(record->nLogSize);
}

win::BOOL CLogStorageDlg::OnInitDialog()
{
    CControlPopup::OnInitDialog();
    TakeBackground(kBackground, kSet);
    resize(kWidth, kHeight);
    // The controls must exist before the combo gets its one entry, and that entry before
    // LoadValues selects index 0.
    CreateControls();
    if (auto* kind = qobject_cast<CSkinCombo*>(Control(kKind)))
        kind->AddString("MS SQL");
    LoadValues();
    return win::TRUE;
}

void CLogStorageDlg::CreateControls()
{
    using skinfactory::EFaceSource;
    // A second call ends here, so no id gets two controls.
    if (HasControls())
        return;
    // Each pair is a label's control id and the id of its text.
    const std::pair<int, int> captions[] = {{10000, 531}, {10006, 598}, {10007, 599}, {10008, 600},
                                            {10009, 188}, {10010, 601}, {10016, 602}, {10021, 603}};
    for (const auto& [id, text] : captions)
        Keep(id, skinfactory::MakeLabel(this, id, kSet, text));
    // A rectangle whose right edge is 0 counts as no position, and the fixed one is used instead.
    const win::RECT cancelRect = skinfactory::ItemRect(kCancel, kSet);
    const win::RECT okRect = skinfactory::ItemRect(kOk, kSet);
    Keep(kCancel, skinfactory::MakeCommonButtonAt(this, kCancel, kSet, 351,
                                                  cancelRect.right ? cancelRect : win::RECT{244, 323, 334, 355}));
    Keep(kOk, skinfactory::MakeCommonButtonAt(this, kOk, kSet, 350, okRect.right ? okRect : win::RECT{148, 323, 238, 355}));
    Keep(10004, skinfactory::MakePanel(this, 10004, kSet));
    Keep(10005, skinfactory::MakePanel(this, 10005, kSet));
    // The frames are made after the captions they hold; like group boxes they
    // lie under their contents, or every caption would be hidden.
    for (int frame : {10004, 10005})
        if (QWidget* panel = Control(frame))
            panel->lower();
    // The path is read-only because OnBrowse is the way to change it; OnCommand therefore has no
    // change case for this edit.
    Keep(kPath, skinfactory::MakeEdit(this, kPath, kSet, ES_AUTOHSCROLL | ES_READONLY));
    Keep(kSize, skinfactory::MakeEdit(this, kSize, kSet));
    // Four digits hold every size up to the largest: keys typed on after the
    // size was set to it are refused instead of raising the message again.
    if (auto* size = qobject_cast<CSkinEdit*>(Control(kSize))) {
        size->SetLimitText(kSizeDigits);
        // 2047 MB is 2146435072 bytes, the last whole megabyte below 2^31; 2048 MB would turn
        // negative in the record's int.
        size->SetNumberRange(1, kMaxMegabytes);
    }
    Keep(kUser, skinfactory::MakeEdit(this, kUser, kSet));
    Keep(kPassword, skinfactory::MakeEdit(this, kPassword, kSet, ES_AUTOHSCROLL | ES_PASSWORD));
    Keep(kName, skinfactory::MakeEdit(this, kName, kSet));
    Keep(kServer, skinfactory::MakeEdit(this, kServer, kSet));
    // The edits stop at the same 49 bytes that CopyText keeps, so the text shown and the text
    // stored agree.
    for (int id : {kUser, kPassword, kName, kServer})
        if (auto* edit = qobject_cast<CSkinEdit*>(Control(id)))
            edit->SetFieldLimit(kTextMax);
    Keep(kBrowse, skinfactory::MakeButton(this, kBrowse, kSet, 330, EFaceSource::Common));
    Keep(kKind, skinfactory::MakeCombo(this, kKind, kSet));
    Keep(kFileMode, skinfactory::MakeRadio(this, kFileMode, kSet, 596, kRadioGroup));
    Keep(kDatabaseMode, skinfactory::MakeRadio(this, kDatabaseMode, kSet, 597, kRadioGroup));
}

void CLogStorageDlg::LoadValues()
{
    // A stored mode other than 0 or 1 leaves both radios unchecked, and OK writes it back
    // unchanged unless one is chosen.
    if (auto* radio = qobject_cast<CSkinButton*>(Control(kFileMode)))
        radio->SetCheck(m_nMode == 0 ? BST_CHECKED : BST_UNCHECKED);
    if (auto* radio = qobject_cast<CSkinButton*>(Control(kDatabaseMode)))
        radio->SetCheck(m_nMode == 1 ? BST_CHECKED : BST_UNCHECKED);
    // Each edit's change handler runs as it is filled: the copies are taken
    // first so that no handler sees another's half-loaded value.
    const std::string path = m_szPath, user = m_szUser, password = m_szPassword, name = m_szName,
                      server = m_szServer;
    // The shift rounds down to whole megabytes: 5000000 bytes are shown as 4.
    const std::uint32_t megabytes = m_nSize >> 20;
    auto show = [this](int id, const std::string& text) {
        if (auto* edit = qobject_cast<CSkinEdit*>(Control(id)))
            edit->SetWindowText(text.c_str());
    };
    show(kPath, path);
    show(kSize, std::to_string(megabytes));
    show(kUser, user);
    show(kPassword, password);
    show(kName, name);
    if (auto* kind = qobject_cast<CSkinCombo*>(Control(kKind)))
        kind->SetCurSel(0);
    show(kServer, server);
    // Without a size edit no change handler rounds the stored value, so it is rounded here to the
    // same whole megabytes.
    if (!Control(kSize))
        m_nSize = megabytes << 20;
}

void CLogStorageDlg::OnSizeChanged()
{
    auto* edit = qobject_cast<CSkinEdit*>(Control(kSize));
    if (!edit)
        return;
    // The edit keeps the size within its range; one it refuses (none, or
    // below it) waits for OK to be refused there.
    long long megabytes = 0;
    // The cast comes before the shift to keep the arithmetic 32-bit unsigned: 100 becomes
    // 104857600. A refused entry leaves the last accepted size in place.
    if (edit->GetNumber(megabytes))
        m_nSize = static_cast<std::uint32_t>(megabytes) << 20;
}

// The field must be one of the 50-byte members, as the pointer carries no size. If the edit does
// not exist, the copy stays as it was.
void CLogStorageDlg::CopyText(int id, char* field)
{
    if (const auto* edit = qobject_cast<CSkinEdit*>(Control(id)))
        CopyCut(field, 50, edit->GetWindowText(), kTextMax);
}

win::BOOL CLogStorageDlg::OnCommand(int id, int code)
{
    if (code == EN_CHANGE) {
        switch (id) {
        case kSize: OnSizeChanged(); break;
        case kUser: CopyText(id, m_szUser); break;
        case kPassword: CopyText(id, m_szPassword); break;
        case kName: CopyText(id, m_szName); break;
        case kServer: CopyText(id, m_szServer); break;
        default: break;
        }
        return win::TRUE;
    }
    if (code != BN_CLICKED)
        return CControlPopup::OnCommand(id, code);
    switch (id) {
    case kCancel: OnCancel(); return win::TRUE;
    case kOk: OnOkButton(); return win::TRUE;
    case kBrowse: OnBrowse(); return win::TRUE;
    case kFileMode:
    case kDatabaseMode:
        // The mode follows the radio's state and not the click alone, so a click that leaves it
        // unchecked changes nothing.
        if (auto* radio = qobject_cast<CSkinButton*>(Control(id)); radio && radio->GetCheck() == BST_CHECKED)
            m_nMode = id == kFileMode ? 0 : 1;
        return win::TRUE;
    default: return CControlPopup::OnCommand(id, code);
    }
}

void CLogStorageDlg::OnBrowse()
{
    const std::string chosen = OpenFileName(this, "Select File", "Exe File (*.Dat)|*.Dat|All files (*.*)|*.*||", "*.Dat",
                                            std::string(m_szPath, strnlen(m_szPath, sizeof m_szPath)));
    // An empty answer keeps the old path, and so does one over 259 bytes: a path cut short would
    // name a different file.
    if (chosen.empty() || chosen.size() >= sizeof m_szPath)
        return;
    std::memset(m_szPath, 0, sizeof m_szPath);
    std::memcpy(m_szPath, chosen.data(), chosen.size());
    if (auto* edit = qobject_cast<CSkinEdit*>(Control(kPath)))
        edit->SetWindowText(m_szPath);
}

void CLogStorageDlg::OnOkButton()
{
    // A size out of its range is named with the range, and the dialog stays
    // open on the field.
    if (!CheckNumberFields(this))
        return;
    // Whole arrays are copied, with the zeros after each text, so nothing of a longer earlier
    // value stays in the record. Without a record, OK only closes the popup.
    if (m_pRecord) {
        std::memcpy(m_pRecord->szLogFile, m_szPath, sizeof m_szPath);
        std::memcpy(m_pRecord->szLogUser, m_szUser, sizeof m_szUser);
        std::memcpy(m_pRecord->szLogPassword, m_szPassword, sizeof m_szPassword);
        std::memcpy(m_pRecord->szLogName, m_szName, sizeof m_szName);
        std::memcpy(m_pRecord->szLogServer, m_szServer, sizeof m_szServer);
        m_pRecord->nLogSize = static_cast<int>(m_nSize);
        m_pRecord->nLogMode = m_nMode;
    }
    EndDialog(win::IDOK);
}

