#pragma once

// Tulvar's one main window: a borderless face painted by the skin that holds
// the live-view engine, the split, page, camera, relay and sound buttons,
// the labels, the activity bar and the event status line. It turns button
// presses into engine requests and shows what the engine reports.

#include "engine/EventLog.h"
#include "engine/LiveEngine.h"
#include "profile/SiteProfile.h"
#include "window/LiveNotice.h"
#include "window/LiveSkinControls.h"
#include "window/Panels.h"
#include "window/TrayIcon.h"
#include "WindowTimers.h"

#include <QDialog>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class QMenu;

enum {
    LIVE_TIMER_CLOCK = 101,
    LIVE_TIMER_BAR = 102,
    LIVE_TIMER_START = 103,
    LIVE_ID_EXIT = 1001,
    LIVE_ID_NEXT = 1002,
    LIVE_ID_SPLIT_FIRST = 1003,
    LIVE_ID_MINIMIZE = 1010,
    LIVE_ID_RELAY_FIRST = 1013,
    LIVE_ID_SPEAK = 1021,
    LIVE_ID_LISTEN = 1022,
    LIVE_ID_DUPLEX = 1023,
    LIVE_ID_AUDIO_STOP = 1024,
    LIVE_ID_PLUS = 1025,
    LIVE_ID_MINUS = 1026,
    LIVE_ID_ENLARGE = 1027,
    LIVE_ID_RELAY_NINTH = 1028,
    LIVE_ID_CAMERA_FIRST = 1039,
    LIVE_ID_PTZ_MOUSE = 1076,
    LIVE_ID_SAVE_ALL = 1077,
    // The tray menu's only command, "E&xit".
    LIVE_ID_TRAY_EXIT = 32771,
    // The tray icon's id and the message that tells what the mouse did on it.
    LIVE_TRAY_ID = 1,
    WM_TRAY_NOTIFY = win::WM_USER + 3,
};

class CLiveViewDlg : public QDialog {
    Q_OBJECT
public:
    explicit CLiveViewDlg(QWidget* parent = nullptr);
    ~CLiveViewDlg() override;

    // The profile the window runs on; filled before Start. The window frees
    // its sites.
    SiteProfile& Profile() { return m_profile; }
    // Builds the controls, opens the journal (stored profiles) and arms the
    // engine's start one second later.
    void Start(int profileIndex, bool startHidden);

    // ---- For the program and tests ----
    CLiveEngine* Engine() const { return m_engine; }
    CLiveSkinButton* Button(int id) const;
    CLiveSkinLabel* Label(int item) const;
    int LayoutFlag() const { return m_nLayout; }
    int AudioMode() const { return m_nAudioMode; }
    const CActivityBar& Bar() const { return m_bar; }
    const CBeepCounter& Beeps() const { return m_beeps; }
    CSpeedPanel* SpeedPanel() const { return m_pSpeed; }
    CDisplayPanel* DisplayPanel() const { return m_pDisplay; }
    CColorPanel* ColorPanel() const { return m_pColor; }
    CPtzPanel* PtzPanel() const { return m_pPtz; }
    int CurrentPanel() const { return m_nPanel; }
    void ShowPanel(int panel);
    QWidget* PanelWidget(int panel) const;
    void OnTimer(win::UINT id);
    void OnCommand(int id);
    // Yes/No questions; tests answer them.
    using Question = std::function<bool(const std::string& text)>;
    static void SetQuestionForTesting(Question question);
    // The warning sound; tests count it.
    static void SetBeepForTesting(std::function<void()> beep);

    // Engine notifications.
    void OnLiveSelected(int pane, int flags);
    void OnLiveLayout(int count, int page);
    void OnLiveRelays(int pane, const RelayStates& states);
    void OnLiveEvent(int site, const EventRecord& record);
    void OnLiveSetup(int ok, int value);
    // The engine lost a recording (window thread).
    void OnRecordingLost(int pane, int error);

    // The window's handle in the window directory ("Tulvar"), as the search
    // client's command line names it.
    win::HWND Handle() const { return m_hWnd; }
    // Tests choose the site instead of the chooser (-1: cancelled).
    static void SetSiteChoiceForTesting(std::function<int(const SiteProfile&)> choose);

    void HideToTray();
    // Logout: the login again; on a new choice the engine stops, the old
    // profile's general values are saved and the chosen one starts.
    void Logout();
    void SwitchProfile(int slot, bool startHidden);
    // The system menu (Alt+Space): "&About Tulvar...".
    void ShowSystemMenu();
    static void ShowAbout(QWidget* parent);
    void ShowFromTray();
    CTrayIcon& TrayIcon() { return m_tray; }
    // The tray's menu while it is open (null before the first right click).
    QMenu* TrayMenu() const { return m_pTrayMenu; }
    // Whether the taskbar state found at the switch to auto-hide is held to
    // be put back.
    bool HoldsTaskbarState() const { return m_bTaskbarSaved; }
    // Config: the setup window on this profile; on Apply the profile is
    // loaded again and the engine restarted.
    void Configure();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

private:
    struct tagCONTROL;
    static std::vector<tagCONTROL> ControlTable();
    void CreateControls();
    void ApplyLayout();
    void SelectSplit(int count);
    void SetAudio(int mode);
    void StopAudio();
    void OpenJournal();
    void SaveGeneralValues();
    // The storage values the setup window saved, into the window's profile.
    void TakeSavedStorageValues();
    void Finish();
    bool Ask(int textId);
    // The site a program is started for, with its address resolved; -1 when
    // none (the failure text already shown).
    int ChooseSite(int failureText);
    void StartSearchClient();
    void StartSetupProgram();
    void ReportSetupNotStarted(int boardType);
    void StartJournalViewer();
    // Messages for the window's handle: the tray's notices and the tray
    // host's start.
    win::LRESULT OnWindowMessage(win::UINT msg, win::WPARAM wParam, win::LPARAM lParam);
    void ShowTrayMenu();
    // Saves the taskbar's state and switches it to auto-hide; puts the saved
    // state back (when one was saved) and forgets it.
    void SetTaskbarAutoHide();
    void RestoreTaskbar();

    SiteProfile m_profile;
    int m_nProfileIndex = -1;
    bool m_bStartHidden = false;
    CLiveEngine* m_engine = nullptr;
    std::map<int, CLiveSkinButton*> m_buttons;
    std::map<int, CLiveSkinLabel*> m_labels;
    std::array<CLiveSkinButton*, 7> m_splits{};
    CLiveSkinButton* m_pLastSplit = nullptr;
    bool m_bSelectingSplit = false;
    std::unique_ptr<CWindowTimers> m_pTimers;
    CEventLog m_journal;
    bool m_bJournalOn = false;
    int m_nLayout = 0;
    int m_nAudioMode = 0;
    bool m_bPictureRight = false;
    win::RECT m_rcBar{};
    CActivityBar m_bar;
    CBeepCounter m_beeps;
    CTrayIcon m_tray;
    win::HICON m_hIcon = 0;
    QMenu* m_pTrayMenu = nullptr;
    bool m_bTaskbarSaved = false;
    win::UINT_PTR m_uTaskbarState = 0;
    bool m_bFinished = false;
    CSpeedPanel* m_pSpeed = nullptr;
    CDisplayPanel* m_pDisplay = nullptr;
    CColorPanel* m_pColor = nullptr;
    CPtzPanel* m_pPtz = nullptr;
    int m_nPanel = 0;
    win::HWND m_hWnd = 0;
    class CWaitBox* m_pWait = nullptr;
};
