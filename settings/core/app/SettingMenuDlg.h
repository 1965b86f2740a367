#pragma once

// The standard main window (dialog template 102): the skin's section buttons
// down the left, the hovered section's captions beside them, and buttons for
// the log viewer, the backup viewer and exit. A section button opens its page
// modally over the window; the page is deleted when it closes. The exit
// button carries out the start mode's exit actions.
//
// In the remote mode the window first downloads the recorder's files through
// the remote-setup session and uploads what changed at exit.

#include "SettingStore.h"
#include "SkinWindow.h"

#include <QIcon>

#include <array>
#include <atomic>
#include <memory>
#include <string>

class CSettingPage;
class CSkinButton;
class CSkinPanel;
class CRemoteSetupSession;
class CStatusWnd;
class QThread;

class CSettingMenuDlg : public CSkinWindow {
    Q_OBJECT
public:
    explicit CSettingMenuDlg(QWidget* parent = nullptr);
    ~CSettingMenuDlg() override;

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    void OnDestroy() override;
    win::BOOL OnCommand(int id, int code) override;
    win::BOOL OnNotify(int id, int code, void* payload) override;

    // 2010: the start mode's exit actions, then the window closes.
    void OnExit();
    // Starts the recorder main program (the only companion: which is 0).
    void LaunchCompanion(int which);
    // Opens what an item value names: a program, or a page run modally.
    void OpenItem(int item);
    void OnViewLog();
    void OnViewBackups();
    void StartBackupProgram();

    // The remote-setup session's window side.
    void ShowStatus(int show, int textId);
    void FinishSession();
    void EnableControls(int how);

    // The window's handle in the window directory (what the recorder is given).
    win::HWND GetSafeHwnd() const { return m_hWnd; }
    CSkinButton* GetButton(int id) const;
    CSkinPanel* GetPanel() const { return m_pPanel; }
    CStatusWnd* GetStatusWnd() const { return m_pStatusWnd.get(); }
    const std::string& GetCaption(int index) const { return m_strCaptions[static_cast<std::size_t>(index)]; }
    int GetShownGroup() const { return m_nShownGroup; }
    int GetCaptionRedraws() const { return m_nCaptionRedraws; }
    // The page open now (while its modal run lasts), or null.
    CSettingPage* GetOpenPage() const { return m_pOpenPage; }
    win::BOOL GetSessionResult() const;
    const CRemoteSetupSession* GetSession() const { return m_pSession.get(); }
    // The worker thread procedure: runs one session of the window.
    static int SetupThread(std::shared_ptr<CRemoteSetupSession> session, win::BOOL upload);

    // Button ids in creation order.
    static constexpr std::array<int, 12> kButtonIds{2002, 2003, 2004, 2005, 2006, 2007,
                                                     2011, 2019, 2010, 2008, 2009, 2020};

protected:
    void paintEvent(QPaintEvent* event) override;
    // Starts the remote-setup worker (download, or upload at exit); FALSE
    // when no session could be started, which ends it as failed.
    virtual win::BOOL StartSetupWorker(win::BOOL upload);

private:
    void SendClose();
    // Stops and joins a worker still running when the window goes.
    void ReleaseWorker();
    void OnSectionButton(int id);

    // Pages of kinds 5, 3, 1, 4, 2, 6, 12 while open.
    std::array<CSettingPage*, 7> m_pPages{};
    CSkinPanel* m_pPanel = nullptr;
    std::array<CSkinButton*, 12> m_pButtons{};
    std::unique_ptr<CStatusWnd> m_pStatusWnd;
    // Remote-setup state: the session (shared with its worker) and the
    // worker of the newest session.
    win::BOOL m_bUpload = win::FALSE;
    std::shared_ptr<CRemoteSetupSession> m_pSession;
    QThread* m_pWorker = nullptr;
    CSettingStore m_store;
    QIcon m_icon;
    std::array<std::string, 7> m_strCaptions;
    int m_nShownGroup = 0;

    win::HWND m_hWnd = 0;
    CSettingPage* m_pOpenPage = nullptr;
    int m_nCaptionRedraws = 0;
};
