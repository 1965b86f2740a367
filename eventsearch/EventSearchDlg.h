#pragma once

// The smart search client's main window: one search connection to one
// recorder, a picture area on which motion areas are drawn, the motion and
// POS text pages, the result list and the controls that step through it.
//
// Two threads meet here. The window thread owns every control, the area
// table, the result count, the current row and the step mode, and makes the
// requests of the pages and the list. The network library's thread runs
// OnSearchCallback: it keeps the last picture (under its own lock), draws it
// into the picture area's back buffer (under that control's lock) and queues
// everything else it learns to the window thread with copied data, in the
// order it arrived; it never waits for the window thread.

#include "EventSearchLogic.h"
#include "NetSDK.h"
#include "WindowTimers.h"
#include "cmdline/ClientCommandLine.h"

#include <QWidget>

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CEventPicture;
class CMotionSearchPage;
class CTextSearchPage;
class CResultList;
class QComboBox;
class QEventLoop;
class QMessageBox;
class QLabel;
class QPushButton;
class QSlider;
class QTabBar;

inline constexpr win::UINT EVENT_TIMER_STEP = 2000;

// Where the window's outside calls go; tests replace them.
struct tagEVENTSEARCHHOOKS {
    // A message box with an OK button.
    std::function<void(const std::string& text)> messageBox;
    // The about box.
    std::function<void()> about;
    // Save and Print of the held picture (width x |height| x 3 bytes).
    std::function<void(const std::vector<win::BYTE>& picture, int width, int height, const win::SYSTEMTIME& time,
                       int camera)>
        save;
    std::function<void(const win::SYSTEMTIME& time, int camera, const std::vector<win::BYTE>& picture, int width,
                       int height)>
        print;
};

// The picture last shown, as the window keeps it.
// How long hits waited between the library's callback and their row in the
// list (window thread), since the window was made: for measuring the list's
// delay, as the benchmark does.
struct tagHITROWDELAYS {
    int nRows = 0;
    double dTotalMs = 0;
    double dWorstMs = 0;
};

struct tagHELDPICTURE {
    std::vector<win::BYTE> bits;
    int nWidth = 0;
    int nHeight = 0;
    int nCamera = -1;
    win::SYSTEMTIME time{};
    std::string strCaption;
};

class CEventSearchDlg : public QWidget {
public:
    explicit CEventSearchDlg(const tagCLIENTCOMMANDLINE& commandLine, QWidget* parent = nullptr);
    ~CEventSearchDlg() override;

    // Shows the window and runs until it ends ("Close", the window closed).
    int DoModal();
    void EndDialog(int result = 1);
    bool HasEnded() const { return m_bEnded; }

    tagEVENTSEARCHHOOKS& Hooks() { return m_hooks; }

    // Connects (once) and lays out the pages; DoModal calls it, tests may
    // call it themselves.
    void OnInitDialog();
    // The about box (the program's name, version and an OK button).
    static std::unique_ptr<QMessageBox> MakeAboutBox(QWidget* parent);
    void ConnectSite();
    // The default user, password and address when the command line gives none.
    static std::string DefaultSetting(const char* key, const char* fallback);

    // ---- The library's side ----
    void OnSearchCallback(int site, int code, int camera, const win::BYTE* info, int infoLength, int width,
                          int height, const win::BYTE* data, int dataLength);

    // ---- Window-thread operations, as the window's messages do them ----
    void OnSelChangeTab(int tab);
    int OnAreaBegin(int x, int y);
    int OnAreaDrag(int x, int y);
    int OnAreaEnd(int x, int y);
    int OnAreaRedraw();
    int OnAreaClear();
    void OnMotionSearch(bool start);
    void OnPosFields(int camera);
    void OnTextSearch(int length, bool start);
    void ShowRow(int row);
    void OnStepBackward();
    void OnStepForward();
    void OnStepStop();
    void OnTimer(win::UINT id);
    void ContinueStep();
    void OnSave();
    void OnPrint();

    // ---- State, for tests ----
    CNetSDK* Net() const { return m_pNet.get(); }
    int Site() const { return m_nSite.load(); }
    const win::SYSTEMTIME& StartTime() const { return m_start; }
    int Camera() const { return m_nCamera; }
    int CurrentTab() const { return m_nTab.load(); }
    int AreaCount() const { return m_nAreaCount; }
    const tagSEARCHAREA& Area(int i) const { return m_areas[static_cast<std::size_t>(i)]; }
    int ResultCount() const { return m_nResultCount; }
    int CurrentRow() const { return m_nCurrentRow; }
    int StepMode() const { return m_nStepMode; }
    tagHELDPICTURE HeldPicture() const;
    const tagHITROWDELAYS& HitRowDelays() const { return m_hitDelays; }
    CEventPicture* Picture() const { return m_pPicture; }
    CMotionSearchPage* MotionPage() const { return m_pMotion; }
    CTextSearchPage* TextPage() const { return m_pText; }
    CResultList* List() const { return m_pList; }
    QTabBar* Tabs() const { return m_pTabs; }
    QSlider* Slider() const { return m_pSlider; }
    QLabel* CountLabel() const { return m_pCount; }
    QComboBox* SkipList() const { return m_pSkip; }
    QPushButton* BackButton() const { return m_pBack; }
    QPushButton* ForwardButton() const { return m_pForward; }
    QPushButton* PauseButton() const { return m_pPause; }
    QPushButton* SaveButton() const { return m_pSave; }
    QPushButton* PrintButton() const { return m_pPrint; }
    QPushButton* CloseButton() const { return m_pClose; }
    CWindowTimers& Timers() { return *m_pTimers; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void CreatePages();
    void OnPictureNotify(win::UINT message, int x, int y);
    void OnPageNotify(win::UINT message, int wparam, int lparam);
    // Window thread: a hit's row, or the end of the search.
    void AddHitRow(int camera, const tagFRAME_TIME& time, const std::string& text, int posIndex,
                   const std::string& position, bool textTab);
    void EndSearch();
    void UpdateCountLabel(int current);
    void StepButtonsOff();
    void Message(const std::string& text);
    void Queue(std::function<void()> work);
    void Shutdown();

    tagCLIENTCOMMANDLINE m_commandLine;
    tagEVENTSEARCHHOOKS m_hooks;
    std::unique_ptr<CNetSDK> m_pNet;
    std::atomic<int> m_nSite{-1};
    win::SYSTEMTIME m_start{};
    int m_nCamera = 0;
    std::atomic<int> m_nTab{0};
    bool m_bInitialized = false;

    mutable std::mutex m_pictureMutex; // the held picture
    tagHELDPICTURE m_held;

    std::array<tagSEARCHAREA, EVENT_AREA_TABLE> m_areas{};
    int m_nAreaCount = 0;
    int m_nDragCounter = 0;
    bool m_bDragging = false;

    int m_nResultCount = 0;
    int m_nCurrentRow = 0;
    tagHITROWDELAYS m_hitDelays; // window thread
    int m_nStepMode = STEP_NONE;

    CEventPicture* m_pPicture = nullptr;
    CMotionSearchPage* m_pMotion = nullptr;
    CTextSearchPage* m_pText = nullptr;
    CResultList* m_pList = nullptr;
    QTabBar* m_pTabs = nullptr;
    QSlider* m_pSlider = nullptr;
    QLabel* m_pCount = nullptr;
    QComboBox* m_pSkip = nullptr;
    QPushButton* m_pBack = nullptr;
    QPushButton* m_pPause = nullptr;
    QPushButton* m_pForward = nullptr;
    QPushButton* m_pSave = nullptr;
    QPushButton* m_pPrint = nullptr;
    QPushButton* m_pClose = nullptr;
    std::unique_ptr<CWindowTimers> m_pTimers;
    QEventLoop* m_pLoop = nullptr;
    bool m_bEnded = false;
    int m_nResult = 0;
};
