/*
 * Runs the standard main menu. A click arrives as a command id, which the skin turns into an item
 * value, and that item is either a program to launch or a page to run modally. Initialisation
 * loads the store and builds the controls before it posts the window handle to the recorder, and
 * in the remote mode it then starts the download worker. Hovering takes a separate path: button
 * notifications refill the caption texts, and painting reads them back. Exit runs in the base
 * class, which calls back here for the backup step.
 */
#include "SettingMenuDlg.h"

#include "CompanionPrograms.h"
#include "Process.h"
#include "SettingApp.h"
#include "SettingMessages.h"
#include "SettingPage.h"
#include "SkinButton.h"
#include "SkinMessageBox.h"
#include "SkinPanel.h"
#include "Vinchar.h"
#include "Windows.h"

#include <QPainter>

namespace {

constexpr int kMainWindow = 1101;
constexpr int kPanel = 2018;
// Captions use skin items 2011 to 2017; the number 2011 is also the id of a push button.
constexpr int kFirstCaption = 2011;
constexpr int kCaptionCount = 7;

constexpr int kTextNotInRemoteMode = 580;

// The buttons the remote-setup session disables and enables again.
constexpr std::array<int, 10> kSessionButtons{2002, 2003, 2004, 2005, 2006, 2007, 2010, 2008, 2009, 2020};

} // namespace

// The base keeps spans, not copies, of the two id tables, so both must have static storage.
CSettingMenuDlg::CSettingMenuDlg(QWidget* parent)
    : CSettingMainDlg(parent, IDD_MAIN_MENU, ESetupLayout::Standard, kButtonIds, kSessionButtons),
      m_icon(QStringLiteral(":/harnix/harnix.png"))
{
    // Qt no longer clears the window before a paint, so paintEvent has to cover the whole area
    // with the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CSettingMenuDlg::~CSettingMenuDlg() = default;

win::BOOL CSettingMenuDlg::OnInitDialog()
{
    CSettingMainDlg::OnInitDialog();
    setWindowIcon(m_icon);
    Vinchar_PlaceWindow(kMainWindow, this, VINCHAR_SET_MAIN);

    m_store.SetFile(theApp.m_strSettingsFile.c_str(), 0);
    theApp.CopySettings(m_store);

    CreateControls();

    const int mode = theApp.m_nStartMode;
    // The handle exists because the base's OnInitDialog has already registered the window; posting
    // it does not wait for the recorder.
    if ((mode == START_MODE_REMOTE || mode == START_MODE_EMBEDDED) && theApp.m_hNotifyWnd)
        win::PostMessageA(theApp.m_hNotifyWnd, WM_SETUP_HWND, 0, static_cast<win::LPARAM>(GetSafeHwnd()));
    if (mode == START_MODE_REMOTE) {
        // This turns the session buttons off through EnableControls(2). Ids 2011 and 2019 are not
        // in kSessionButtons, so they are disabled separately below and EnableControls(1) does not
        // bring them back.
        ShowStatus(1, kTextConnecting);
        // Log viewing and text capture stay off for the whole remote run.
        for (int id : {2011, 2019})
            if (CSkinButton* button = GetButton(id))
                button->setEnabled(false);
        StartSetupWorker(win::FALSE);
    } else if (mode == START_MODE_EMBEDDED && theApp.m_hNotifyWnd) {
        // Sent rather than posted, so initialisation goes on after the recorder's window has
        // handled the notice.
        win::SendMessageA(theApp.m_hNotifyWnd, WM_SETUP_NOTIFY, SETUP_NOTIFY_STARTED, 0);
    }
    return win::TRUE;
}

void CSettingMenuDlg::CreateControls()
{
    CreateButtons(false);
    if (!m_pPanel && Vinchar_HasItem(kPanel, VINCHAR_SET_MAIN)) {
        const QImage* skin = Vinchar_GetBitmap(VINCHAR_SET_MAIN);
        win::RECT rect{};
        Vinchar_GetItemRect(kPanel, &rect, VINCHAR_SET_MAIN);
        m_pPanel = new CSkinPanel;
        m_pPanel->Create(&rect, this, kPanel, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP);
        m_pPanel->SetBackground(skin, Vinchar_GetItemImageRect(kPanel, 1, VINCHAR_SET_MAIN));
    }
}

void CSettingMenuDlg::DestroyControls()
{
    DestroyButtons();
    delete m_pPanel;
    // The null pointer lets CreateControls build the panel again, since it skips one that exists.
    m_pPanel = nullptr;
}

void CSettingMenuDlg::OnDestroy()
{
    DeletePages();
    CSettingMainDlg::OnDestroy();
}

void CSettingMenuDlg::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    Vinchar_DrawBackground(kMainWindow, &painter, 0, VINCHAR_SET_MAIN);
    for (int i = 0; i < kCaptionCount; ++i)
        Vinchar_DrawItemLabel(kFirstCaption + i, &painter, m_strCaptions[static_cast<std::size_t>(i)].c_str(),
                              VINCHAR_SET_MAIN);
}

win::BOOL CSettingMenuDlg::OnNotify(int id, int code, void* payload)
{
    if (code == NM_SKINACTION && payload &&
        static_cast<const tagBUTTONACTION*>(payload)->nAction == BUTTONACTION_MOVED) {
        int group = 0;
        if (id >= 2002 && id <= 2007) {
            group = id;
            // Each section owns seven consecutive texts: 2002 gives 1 to 7, 2003 gives 8 to 14,
            // and 2007 gives 36 to 42.
            const int first = (id - 2002) * kCaptionCount + 1;
            for (int i = 0; i < kCaptionCount; ++i)
                m_strCaptions[static_cast<std::size_t>(i)] = Vinchar_GetText(first + i, VINCHAR_SET_MAIN);
        }
        // Further moves over the same button leave the group unchanged and cause no redraw.
        // Buttons outside 2002 to 2007 count as group 0.
        if (group != m_nShownGroup) {
            m_nShownGroup = group;
            for (int i = 0; i < kCaptionCount; ++i)
                Vinchar_RedrawItem(kFirstCaption + i, this, 0, VINCHAR_SET_MAIN);
            ++m_nCaptionRedraws;
        }
    }
    return CSettingMainDlg::OnNotify(id, code, payload);
}

win::BOOL CSettingMenuDlg::OnCommand(int id, int code)
{
    if (code != BN_CLICKED)
        return CSettingMainDlg::OnCommand(id, code);
    switch (id) {
    case 2002:
        if (theApp.m_nStartMode == START_MODE_REMOTE || theApp.m_nStartMode == START_MODE_EMBEDDED) {
            SkinMessageBox(kTextNotInRemoteMode, win::MB_OK, nullptr, this);
            return win::TRUE;
        }
        OnSectionButton(id);
        return win::TRUE;
    case 2003:
    case 2004:
    case 2005:
    case 2006:
    case 2007:
    case 2011:
        OnSectionButton(id);
        return win::TRUE;
    case 2008:
    case 2009:
        // These two skip OnSectionButton, so the button is not disabled and no wait cursor is set
        // while the item opens.
        OpenItem(Vinchar_GetItem(id, VINCHAR_SET_MAIN));
        return win::TRUE;
    case 2010:
        OnExit();
        return win::TRUE;
    case 2019:
        OnViewLog();
        return win::TRUE;
    case 2020:
        OnViewBackups();
        return win::TRUE;
    default:
        return CSettingMainDlg::OnCommand(id, code);
    }
}

void CSettingMenuDlg::OpenItem(int item)
{
    // Program items are launched and return here, before the enabled check and the page slots are
    // reached.
    if (Vinchar_IsProgramItem(item) == 1) {
        char command[win::MAX_PATH] = {};
        if (Vinchar_GetProgramCommand(item, command))
            win::WinExec(command, win::SW_SHOW);
        return;
    }
    if (!CheckItemEnabled(item))
        return;
    CSettingPage* page = PageOfKind(Vinchar_GetPageKind(item));
    if (!page)
        return;
    page->SetSection(item);
    // A page that already has its window is in a modal run further up the call stack, so it gets
    // the new section but no second DoModal.
    if (!page->HasWindow()) {
        m_pOpenPage = page;
        page->DoModal();
        m_pOpenPage = nullptr;
        delete page;
        // ForgetPages clears the slots without deleting, hence the delete above. A slot left
        // filled would make PageOfKind hand out the deleted page.
        ForgetPages();
    }
}

void CSettingMenuDlg::OnLocalExit()
{
    if (ShouldStartBackupProgram(m_store.GetBackupLen()))
        StartBackupProgram();
}

void CSettingMenuDlg::OnViewLog()
{
    OpenViewerProgram(this, "Kembrel.exe");
}

void CSettingMenuDlg::OnViewBackups()
{
    OpenViewerProgram(this, "Uskar.exe");
}

// The leading :: in the body selects the free function; without it this member would call itself
// endlessly.
void CSettingMenuDlg::StartBackupProgram()
{
    ::StartBackupProgram();
}
