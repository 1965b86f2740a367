/*
 * Runs a frameless export dialog drawn from a skin: a table of named items is laid out, input
 * controls are moved onto some of them, and mouse events are hit-tested against the others. The
 * owner sets m_nSearchYear, m_start and m_end before FillBoxes, then reads the choices back
 * through the getters. Start and Stop switch the enabled state of hidden push buttons and send a
 * message through m_send; the owner calls SetFinished when the run ends. paintEvent dims skin
 * items from that same button state. Closing by CloseDialog or by the window's close command sends
 * the stop message once, guarded by m_bClosing.
 */
#include "ClipExportDlg.h"

#include "SkinComboBox.h"
#include "SkinPicture.h"

#include "FolderPicker.h"
#include "folder/WindowsPath.h"

#include "Gdi.h"
#include "Paths.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <cstring>

namespace {

// One row per skin item: the name and nClickable go to AddItem, nKind and nState to
// CutItemPicture. A negative nKind skips the cutting, so the item only gives a rectangle for a
// control to sit on.
struct tagITEMUSE {
    const char* pszName;
    int nClickable;
    int nKind; // -1: a place only
    int nState;
};

// ID_AVIMAKE_DIALOGPOS has to stay first, since LoadDialogSkin sizes the dialog from the first
// row. The two save options start as 1 and 0 to agree with m_nKind, which starts as KIND_AVI.
const tagITEMUSE kItems[] = {
    {"ID_AVIMAKE_DIALOGPOS", 0, CBitmapSkin::KIND_PICTURE, 1},
    {"ID_AVIMAKE_STARTSAVE", 1, CBitmapSkin::KIND_MOMENTARY, 0},
    {"ID_AVIMAKE_STOP", 1, CBitmapSkin::KIND_MOMENTARY, 0},
    {"ID_AVIMAKE_CLOSE", 1, CBitmapSkin::KIND_MOMENTARY, 0},
    {"ID_AVIMAKE_SAVE_PATH_SELECT", 1, CBitmapSkin::KIND_MOMENTARY, 0},
    {"ID_AVIMAKE_SAVE_OPTION1", 1, CBitmapSkin::KIND_PICTURE, 1},
    {"ID_AVIMAKE_SAVE_OPTION2", 1, CBitmapSkin::KIND_PICTURE, 0},
    {"ID_SKIN_COMBOBOX1", 0, CBitmapSkin::KIND_PICTURE, 0},
    {"ID_SKIN_COMBOBOX2", 0, CBitmapSkin::KIND_PICTURE, 0},
    {"ID_AVIMAKE_SAVE_PATH", 0, -1, 0},
    {"ID_AVIMAKE_MSG", 0, -1, 0},
    {"ID_AVIMAKE_VIDEO_CODEC", 0, -1, 0},
    {"ID_AVIMAKE_START_YEAR", 0, -1, 0},
    {"ID_AVIMAKE_START_MONTH", 0, -1, 0},
    {"ID_AVIMAKE_START_DAY", 0, -1, 0},
    {"ID_AVIMAKE_START_HOUR", 0, -1, 0},
    {"ID_AVIMAKE_START_MINUTE", 0, -1, 0},
    {"ID_AVIMAKE_START_SECOND", 0, -1, 0},
    {"ID_AVIMAKE_END_YEAR", 0, -1, 0},
    {"ID_AVIMAKE_END_MONTH", 0, -1, 0},
    {"ID_AVIMAKE_END_DAY", 0, -1, 0},
    {"ID_AVIMAKE_END_HOUR", 0, -1, 0},
    {"ID_AVIMAKE_END_MINUTE", 0, -1, 0},
    {"ID_AVIMAKE_END_SECOND", 0, -1, 0},
    {"ID_AVIMAKE_CHECK_CAM01", 0, -1, 0},
};

// The items the combo boxes sit on, in the order of their ids (1004..1016).
const char* const kComboItems[13] = {
    "ID_AVIMAKE_START_YEAR", "ID_AVIMAKE_START_MONTH", "ID_AVIMAKE_START_DAY", "ID_AVIMAKE_START_HOUR",
    "ID_AVIMAKE_START_MINUTE", "ID_AVIMAKE_START_SECOND", "ID_AVIMAKE_END_YEAR", "ID_AVIMAKE_END_MONTH",
    "ID_AVIMAKE_END_DAY", "ID_AVIMAKE_END_HOUR", "ID_AVIMAKE_END_MINUTE", "ID_AVIMAKE_END_SECOND",
    "ID_AVIMAKE_CHECK_CAM01"};

// Where a control goes when the skin does not place it.
const QRect kFallbackCombos[13] = {{110, 44, 66, 24},  {180, 44, 52, 24},  {236, 44, 52, 24}, {292, 44, 52, 24},
                                   {348, 44, 52, 24},  {404, 44, 52, 24},  {110, 78, 66, 24}, {180, 78, 52, 24},
                                   {236, 78, 52, 24},  {292, 78, 52, 24},  {348, 78, 52, 24}, {404, 78, 52, 24},
                                   {110, 112, 90, 24}};

// The user can't type here; the text changes only through code such as SetMessage or
// SetSaveFolder. The parent widget owns the edit.
QLineEdit* ReadOnlyEdit(QWidget* parent, const QRect& place)
{
    auto* edit = new QLineEdit(parent);
    edit->setReadOnly(true);
    edit->setFrame(false);
    edit->setGeometry(place);
    edit->setStyleSheet(QStringLiteral("QLineEdit { background: #0c1117; color: #e6edf3; padding-left: 4px; }"));
    return edit;
}

// Stays hidden because the skin picture shows the button instead. It still holds the enabled state
// that paintEvent reads, and its clicked signal runs the same command as the skin item.
QPushButton* HiddenButton(QWidget* parent, const char* text)
{
    auto* button = new QPushButton(QString::fromLatin1(text), parent);
    button->hide();
    return button;
}

// Gives -1 for a missing box and also for one with nothing selected, so a getter that adds 1
// reports month 0 or day 0 in that case.
int Index(const CSkinComboBox* combo)
{
    return combo ? combo->currentIndex() : -1;
}

} // namespace

// Builds a dialog that works before any skin is loaded: each control gets a fallback place, which
// LoadDialogSkin may later change.
CClipExportDlg::CClipExportDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowTitle(QStringLiteral("Export"));
    setModal(false);
    // Qt deletes the dialog once it has closed, so it must be created with new, and a pointer kept
    // by the owner is dead after that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(460, 330);
    // The order is fixed: 0 to 5 are the start's year to second, 6 to 11 the end's, 12 the camera.
    // kComboItems, Combo and the time getters all count on it.
    for (int i = 0; i < 13; ++i) {
        auto* combo = new CSkinComboBox(this);
        combo->setGeometry(kFallbackCombos[i]);
        combo->SetBorder(0x000000, 1);
        m_combos[static_cast<std::size_t>(i)] = combo;
    }
    m_pFolder = ReadOnlyEdit(this, QRect(110, 146, 290, 24));
    m_pMessage = ReadOnlyEdit(this, QRect(110, 214, 346, 24));
    m_pCodec = ReadOnlyEdit(this, QRect(110, 248, 346, 24));
    m_pStart = HiddenButton(this, "Start");
    m_pStop = HiddenButton(this, "Stop");
    m_pClose = HiddenButton(this, "Close");
    m_pBrowse = HiddenButton(this, "...");
    // Nothing runs yet, so Stop is off until Start switches it on.
    m_pStop->setEnabled(false);
    connect(m_pStart, &QPushButton::clicked, this, [this] { Start(); });
    connect(m_pStop, &QPushButton::clicked, this, [this] { Stop(); });
    connect(m_pClose, &QPushButton::clicked, this, [this] { CloseDialog(); });
    connect(m_pBrowse, &QPushButton::clicked, this, [this] { ChooseFolder(); });
    // Only a default: the owner can replace the function before ChooseFolder calls it.
    m_browse = [this] { return BrowseForFolder(this, EXPORT_FOLDER_TITLE); };

    // The save folder starts on drive C: of the data root.
    win::EnsureDirectory(win::NativePath("c:\\"));
    // Has to come after m_pFolder is created, because SetSaveFolder writes into that edit.
    SetSaveFolder("c:\\");
}

CClipExportDlg::~CClipExportDlg() = default;

// Registers the items, cuts their pictures, then moves the controls onto their items. A null
// picture still gives the layout, only without cut pictures.
void CClipExportDlg::LoadDialogSkin(const std::string& programFolder, const CSkinPicture* picture)
{
    m_skin.Init(programFolder + "/skin/search.ini");
    // The dialog's own rectangle (the first item) lies on the main window;
    // every other item lies on the dialog.
    bool first = true;
    for (const tagITEMUSE& item : kItems) {
        m_skin.AddItem(item.pszName, item.nClickable, 0);
        if (picture && item.nKind >= 0)
            m_skin.CutItemPicture(item.pszName, item.nKind, item.nState, *picture);
        // The dialog takes the size of the first item right away, so SetWindowSize gets the final
        // width and height before the other items are added. An empty rectangle leaves the size as
        // it was.
        if (first) {
            const win::RECT back = m_skin.GetItemRect("ID_AVIMAKE_DIALOGPOS");
            if (!gdi::IsRectEmpty(back))
                resize(gdi::Width(back), gdi::Height(back));
            m_skin.SetWindowSize(width(), height());
            first = false;
        }
    }
    for (int i = 0; i < 13; ++i) {
        CSkinComboBox* combo = m_combos[static_cast<std::size_t>(i)];
        m_skin.MoveToItem(combo, kComboItems[i]);
        // All thirteen boxes share the same two button pictures, one from each ID_SKIN_COMBOBOX
        // item.
        combo->SetButtonBitmaps(m_skin.GetItemPicture("ID_SKIN_COMBOBOX1"),
                                m_skin.GetItemPicture("ID_SKIN_COMBOBOX2"));
    }
    m_skin.MoveToItem(m_pFolder, "ID_AVIMAKE_SAVE_PATH");
    m_skin.MoveToItem(m_pMessage, "ID_AVIMAKE_MSG");
    m_skin.MoveToItem(m_pCodec, "ID_AVIMAKE_VIDEO_CODEC");
    // From here on paintEvent draws the skin items instead of a plain background.
    m_bSkinLoaded = true;
    // Centred on the main window.
    if (QWidget* owner = parentWidget()) {
        const QRect o = owner->geometry();
        // Uses the width and height set from the skin above, so it must follow the resize. With an
        // owner at x 100 and 1000 wide, a dialog 460 wide goes to 100 + 540 / 2 = 370.
        move(o.x() + (o.width() - width()) / 2, o.y() + (o.height() - height()) / 2);
    }
    update();
}

// Each list is cleared before it is filled, so this can be called again for another day.
// Selections come from m_start and m_end, which must be set first.
void CClipExportDlg::FillBoxes()
{
    auto fill = [](CSkinComboBox* combo, int first, int last) {
        combo->clear();
        for (int n = first; n <= last; ++n)
            combo->addItem(QString::number(n));
    };
    for (int side = 0; side < 2; ++side) {
        const std::array<int, 6>& t = side == 0 ? m_start : m_end;
        // Side 1 begins at box 6, the end's year; the array is contiguous, so boxes[0] to boxes[5]
        // are the six fields of one side.
        CSkinComboBox* const* boxes = &m_combos[static_cast<std::size_t>(side * 6)];
        boxes[0]->clear();
        // The year list holds the searched year alone, which is why the time getters don't return
        // a year.
        boxes[0]->addItem(QString::number(m_nSearchYear));
        boxes[0]->setCurrentIndex(0);
        fill(boxes[1], 1, 12);
        fill(boxes[2], 1, 31);
        fill(boxes[3], 0, 23);
        fill(boxes[4], 0, 59);
        fill(boxes[5], 0, 59);
        // Months and days are listed from 1, so the index is one less than the value: month 3 is
        // index 2. Hours, minutes and seconds start at 0 and are their own index. A month or day
        // left at 0 gives index -1, which selects nothing.
        boxes[1]->setCurrentIndex(t[1] - 1);
        boxes[2]->setCurrentIndex(t[2] - 1);
        boxes[3]->setCurrentIndex(t[3]);
        boxes[4]->setCurrentIndex(t[4]);
        boxes[5]->setCurrentIndex(t[5]);
    }
    // Cameras are shown as 1 to 32, while GetCamera returns the index, 0 to 31.
    fill(m_combos[12], 1, 32);
    m_combos[12]->setCurrentIndex(0);
}

// Reverses the index mapping of FillBoxes: index 2 in the month box is month 3, index 14 in the
// hour box is hour 14.
void CClipExportDlg::GetStartTime(int& month, int& day, int& hour, int& minute, int& second) const
{
    month = Index(m_combos[1]) + 1;
    day = Index(m_combos[2]) + 1;
    hour = Index(m_combos[3]);
    minute = Index(m_combos[4]);
    second = Index(m_combos[5]);
}

// Same mapping as GetStartTime on boxes 7 to 11; box 6 is the end's year.
void CClipExportDlg::GetEndTime(int& month, int& day, int& hour, int& minute, int& second) const
{
    month = Index(m_combos[7]) + 1;
    day = Index(m_combos[8]) + 1;
    hour = Index(m_combos[9]);
    minute = Index(m_combos[10]);
    second = Index(m_combos[11]);
}

tagEXPORTTIME CClipExportDlg::StartTime() const
{
    tagEXPORTTIME t;
    GetStartTime(t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond);
    return t;
}

tagEXPORTTIME CClipExportDlg::EndTime() const
{
    tagEXPORTTIME t;
    GetEndTime(t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond);
    return t;
}

// Zero-based: the entry shown as 5 gives 4. Before FillBoxes the list is empty and the result is
// -1.
int CClipExportDlg::GetCamera() const
{
    return Index(m_combos[12]);
}

void CClipExportDlg::SetMessage(const std::string& text)
{
    m_pMessage->setText(gdi::FromAnsi(text));
}

void CClipExportDlg::SetCodecName(const std::string& text)
{
    m_pCodec->setText(gdi::FromAnsi(text));
}

// Puts the buttons back as Stop does, but sends nothing, since the run has ended by itself. The
// repaint moves the dimming to the Stop item.
void CClipExportDlg::SetFinished()
{
    m_pStart->setEnabled(true);
    m_pClose->setEnabled(true);
    m_pStop->setEnabled(false);
    update();
}

// Keeps the string as given for SaveFolder and shows a converted copy in the edit, so the two must
// be changed together here.
void CClipExportDlg::SetSaveFolder(const std::string& folder)
{
    m_strSaveFolder = folder;
    m_pFolder->setText(gdi::FromAnsi(folder));
}

// Turns a control id into an array index, which works because ids 1004 to 1016 are consecutive:
// 1010 gives box 6. Other ids give null.
CSkinComboBox* CClipExportDlg::Combo(int id) const
{
    if (id < IDC_START_YEAR || id > IDC_CAMERA)
        return nullptr;
    return m_combos[static_cast<std::size_t>(id - IDC_START_YEAR)];
}

QLineEdit* CClipExportDlg::Edit(int id) const
{
    switch (id) {
    case IDC_SAVE_FOLDER:
        return m_pFolder;
    case IDC_MESSAGE:
        return m_pMessage;
    case IDC_CODEC:
        return m_pCodec;
    default:
        return nullptr;
    }
}

// The two kind options, IDC_AVI and IDC_MP4, exist only as skin items, so they give null here.
QPushButton* CClipExportDlg::Button(int id) const
{
    switch (id) {
    case IDC_START:
        return m_pStart;
    case IDC_STOP:
        return m_pStop;
    case IDC_CLOSE:
        return m_pClose;
    case IDC_BROWSE:
        return m_pBrowse;
    default:
        return nullptr;
    }
}

// Does nothing while the owner has not set m_send.
void CClipExportDlg::Send(win::UINT message, int wparam)
{
    if (m_send)
        m_send(message, wparam);
}

// Buttons and export kind are set before the message goes out. The call is synchronous, so the
// receiver can already read ExportKind, and if it calls SetFinished at once, that button state
// stays.
void CClipExportDlg::Start()
{
    m_pStart->setEnabled(false);
    m_pClose->setEnabled(false);
    m_pStop->setEnabled(true);
    // Maps the shown option, 1 or 2, to the export kind, 0 or 1. Later clicks on the options don't
    // touch this value until the next Start.
    m_nExportKind = m_nKind == KIND_CLIP ? 1 : 0;
    update();
    Send(WM_EXPORT_START, 0);
}

// The message goes first, so the owner has handled the stop before Start can be used again.
void CClipExportDlg::Stop()
{
    Send(WM_EXPORT_STOP, 0);
    m_pClose->setEnabled(true);
    m_pStart->setEnabled(true);
    m_pStop->setEnabled(false);
    update();
}

void CClipExportDlg::CloseDialog()
{
    if (m_bClosing)
        return;
    // Set before sending, so a second call made while the message is handled returns at once, and
    // closeEvent, entered through close(), doesn't send the stop again.
    m_bClosing = true;
    Send(WM_EXPORT_STOP, 0);
    close();
}

void CClipExportDlg::ChooseFolder()
{
    const std::string chosen = m_browse ? m_browse() : std::string();
    // An empty answer means cancelled; the earlier folder stays.
    if (chosen.empty())
        return;
    SetSaveFolder(WithTrailingSeparator(chosen));
}

// Any value other than KIND_CLIP counts as KIND_AVI. Both item states are written each time, so
// exactly one option is lit.
void CClipExportDlg::SelectKind(int kind)
{
    m_nKind = kind == KIND_CLIP ? KIND_CLIP : KIND_AVI;
    m_skin.SetItemState("ID_AVIMAKE_SAVE_OPTION1", m_nKind == KIND_AVI ? 1 : 0);
    m_skin.SetItemState("ID_AVIMAKE_SAVE_OPTION2", m_nKind == KIND_CLIP ? 1 : 0);
    // A codec name applies to AVI only. Going back to AVI doesn't restore it; SetCodecName has to
    // be called again.
    if (m_nKind == KIND_CLIP)
        m_pCodec->clear();
    update();
}

// An item without a rectangle can't be repainted by itself, so the whole dialog is.
void CClipExportDlg::RepaintItem(const char* name)
{
    const win::RECT r = m_skin.GetItemRect(name);
    if (gdi::IsRectEmpty(r))
        update();
    else
        update(gdi::ToQRect(r));
}

void CClipExportDlg::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!m_bSkinLoaded) {
        p.fillRect(rect(), QColor(0x13, 0x1A, 0x23));
        return;
    }
    p.fillRect(rect(), QColor(0x13, 0x1A, 0x23));
    // The face comes first because the other items lie on top of it.
    for (const char* item : {"ID_AVIMAKE_DIALOGPOS", "ID_AVIMAKE_STARTSAVE", "ID_AVIMAKE_STOP", "ID_AVIMAKE_CLOSE",
                             "ID_AVIMAKE_SAVE_OPTION1", "ID_AVIMAKE_SAVE_OPTION2", "ID_AVIMAKE_SAVE_PATH_SELECT"})
        m_skin.DrawItem(p, item);
    // A button that is off looks dimmed.
    const std::pair<const char*, QPushButton*> buttons[] = {
        {"ID_AVIMAKE_STARTSAVE", m_pStart}, {"ID_AVIMAKE_STOP", m_pStop}, {"ID_AVIMAKE_CLOSE", m_pClose}};
    // Runs after the items are drawn, since the half-transparent fill (alpha 150 of 255) has to
    // lie over the button's picture.
    for (const auto& [item, button] : buttons) {
        const win::RECT r = m_skin.GetItemRect(item);
        if (!button->isEnabled() && !gdi::IsRectEmpty(r))
            p.fillRect(gdi::ToQRect(r), QColor(0x0C, 0x11, 0x17, 150));
    }
}

// Start and the two kind options act on the press; Stop, Close and the folder button act on the
// release.
void CClipExportDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pt = event->position().toPoint();
    char name[256] = {};
    if (m_skin.HitTestPress(pt.x(), pt.y(), name, 0) < 0) {
        // The face moves the dialog, as its caption would.
        if (QWindow* w = windowHandle())
            w->startSystemMove();
        return;
    }
    const std::string item = name;
    if (item == "ID_AVIMAKE_STARTSAVE") {
        // The skin item knows nothing of the hidden button's enabled state, so the owner is asked
        // whether an export is already running.
        if (!(m_isRunning && m_isRunning()))
            Start();
    } else if (item == "ID_AVIMAKE_SAVE_OPTION1") {
        SelectKind(KIND_AVI);
    } else if (item == "ID_AVIMAKE_SAVE_OPTION2") {
        SelectKind(KIND_CLIP);
    }
    RepaintItem(name);
}

void CClipExportDlg::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint pt = event->position().toPoint();
    char name[256] = {};
    if (m_skin.HitTest(pt.x(), pt.y(), name, 0) < 0)
        return;
    const std::string item = name;
    // The options keep the state SelectKind gave them; the reset below would switch off the chosen
    // one.
    if (item == "ID_AVIMAKE_SAVE_OPTION1" || item == "ID_AVIMAKE_SAVE_OPTION2") {
        update();
        return;
    }
    // The button goes back to its normal look before its command runs, because ChooseFolder waits
    // for an answer and CloseDialog closes the window.
    m_skin.SetItemState(name, 0);
    RepaintItem(name);
    if (item == "ID_AVIMAKE_STOP")
        Stop();
    else if (item == "ID_AVIMAKE_CLOSE")
        CloseDialog();
    else if (item == "ID_AVIMAKE_SAVE_PATH_SELECT")
        ChooseFolder();
}

void CClipExportDlg::closeEvent(QCloseEvent* event)
{
    // The window's close command stops a running export first.
    if (!m_bClosing) {
        // Reached when the close did not come through CloseDialog, which sets the flag and sends
        // the message itself.
        m_bClosing = true;
        Send(WM_EXPORT_STOP, 0);
    }
    QDialog::closeEvent(event);
}

void CClipExportDlg::keyPressEvent(QKeyEvent* event)
{
    // Escape closes as the close command does; Enter does nothing.
    if (event->key() == Qt::Key_Escape) {
        CloseDialog();
        return;
    }
    // The key is not passed on to QDialog, whose handler would let Enter click a default push
    // button, even though the buttons here are hidden.
    event->accept();
}
