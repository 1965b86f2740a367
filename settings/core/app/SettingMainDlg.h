#pragma once

// What the two main windows (the standard CSettingMenuDlg and the framed
// CSettingFrameDlg) have in common: the entry "DVR Setting" in the window
// directory, the skin's push and section buttons, the remote-setup session
// with its worker and status window, and the start modes' exit actions.
// Each window keeps its own layout and page handling, names its buttons and
// the ones a session turns off while it runs, and adds its own exit steps.

#include "RemoteSetupSession.h"
#include "SkinWindow.h"

#include <array>
#include <memory>
#include <span>
#include <vector>

class CSettingPage;
class CSkinButton;
class CStatusWnd;
class QThread;

class CSettingMainDlg : public CSkinWindow {
    Q_OBJECT
public:
    ~CSettingMainDlg() override;

    // The template's initial steps, then the window registers as "DVR Setting".
    win::BOOL OnInitDialog() override;
    void OnDestroy() override;

    // 2010: the start mode's exit actions, then the window closes.
    virtual void OnExit();
    // Starts the recorder main program (the only companion: which is 0).
    void LaunchCompanion(int which);

    // The remote-setup session's window side.
    void ShowStatus(int show, int textId);
    void FinishSession();
    // 2 turns the session's buttons off (all but exit), 1 on again; remote
    // mode only.
    virtual void EnableControls(int how);

    // The window's handle in the window directory (what the recorder is given).
    win::HWND GetSafeHwnd() const { return m_hWnd; }
    CSkinButton* GetButton(int id) const;
    CStatusWnd* GetStatusWnd() const { return m_pStatusWnd.get(); }
    win::BOOL GetSessionResult() const;
    const CRemoteSetupSession* GetSession() const { return m_pSession.get(); }
    // The worker thread procedure: runs one session of the window.
    static int SetupThread(std::shared_ptr<CRemoteSetupSession> session, win::BOOL upload);

protected:
    static constexpr int kExitButton = 2010;
    static constexpr int kTextConnecting = 582;

    // buttonIds: the buttons in creation order; sessionButtons: the ones a
    // session turns off and on, in that order. Both are the window's own
    // static tables.
    CSettingMainDlg(QWidget* parent, int templateId, ESetupLayout layout, std::span<const int> buttonIds,
                    std::span<const int> sessionButtons);

    // Creates the buttons the skin has and that do not exist yet, with their
    // skin faces. With sections, every button but exit is a radio button of
    // group 1.
    void CreateButtons(bool sections);
    void DestroyButtons();
    // A section button stays off while the page of its item opens (a modal
    // page: while it runs).
    void OnSectionButton(int id);
    // Opens the page of an item value the way the layout shows pages.
    virtual void OpenSection(int item) = 0;

    // FALSE, after telling the user (skin text 588), when the skin turns
    // the item off.
    bool CheckItemEnabled(int item);
    // The page of that kind waiting in its slot, created when the slot is
    // empty; null for a kind without a page.
    CSettingPage* PageOfKind(int kind);
    // Empties the slots once their page is shown (its new owner deletes it).
    void ForgetPages();
    void DeletePages();

    // Starts the remote-setup worker (download, or upload at exit); FALSE
    // when no session could be started, which ends it as failed.
    virtual win::BOOL StartSetupWorker(win::BOOL upload);
    // Removes the remote session's downloaded copies (remote mode only):
    // the user list copy holds every password in clear.
    static void RemoveWorkingCopies();
    // The last exit step outside the remote mode, before the window closes.
    virtual void OnLocalExit() {}
    // After a failed upload the window stays: its sections work again.
    virtual void ResumeEditing() { EnableControls(1); }
    // The copies hold edits the recorder has not got yet.
    bool HasUnsentChanges() const;
    // Asks whether to leave without the unsent edits; true for Yes. No is
    // the default: the edits stay.
    bool ConfirmDroppingChanges();
    void SendClose();

private:
    // Stops and joins a worker still running when the window goes.
    void ReleaseWorker();

    const ESetupLayout m_layout;
    const std::span<const int> m_buttonIds;
    const std::span<const int> m_sessionButtons;
    std::vector<CSkinButton*> m_pButtons;
    // One slot per page kind, in the order of kPageKinds.
    std::array<CSettingPage*, 7> m_pPages{};
    std::unique_ptr<CStatusWnd> m_pStatusWnd;
    // Remote-setup state: the session (shared with its worker) and the
    // worker of the newest session.
    win::BOOL m_bUpload = win::FALSE;
    win::BOOL m_bLeaving = win::FALSE;      // an exit during the upload closed the window
    std::shared_ptr<CRemoteSetupSession> m_pSession;
    QThread* m_pWorker = nullptr;
    win::HWND m_hWnd = 0;
};
