#pragma once

// The search client's main window: one recorder's recordings by day, hour
// and minute, played back in 1, 4, 9 or 16 tiles with sound.
//
// Two threads meet here. The window thread runs the skin, the mouse, the
// timers and every request; the network library's delivery thread runs
// OnSearchData, which stores and draws pictures, fills the minute row, plays
// sound and asks for the next picture while stepping. Values that both read
// are atomics; every window action the callback asks for is queued to the
// window thread with copied data, in the order asked, so the callback never
// waits for the window thread.

#include "BitmapSkin.h"
#include "ClipExportDlg.h"
#include "ClipWriters.h"
#include "ExportSound.h"
#include "SerialWorker.h"
#include "Wexmor.h"
#include "imageedit/ImageEditList.h"
#include "NetSDK.h"
#include "SearchCommandLine.h"
#include "SkinPicture.h"
#include "TimeTableRow.h"
#include "VideoScreen.h"
#include "WindowTimers.h"

#include <QEventLoop>
#include <QPointer>
#include <QWidget>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CSearchCalendar;
class CSearchAudioPlayer;

inline constexpr int SEARCH_CAMERAS = 32;
// The largest picture, 720 x 576 x 3.
inline constexpr int SEARCH_PICTURE_BYTES = 1244160;
// The largest compressed frame the network library delivers.
inline constexpr int SEARCH_FRAME_BYTES = 1658880;

inline constexpr win::UINT SEARCH_IDM_ABOUTBOX = 16;
inline constexpr win::UINT SEARCH_TIMER_SOUND = 1000;
inline constexpr win::UINT SEARCH_TIMER_SHOW = 2000;
inline constexpr win::UINT SEARCH_TIMER_LOGIN = 3000;
inline constexpr win::UINT SEARCH_TIMER_PICTURE = 4000;
inline constexpr win::UINT SEARCH_TIMER_EXPORT = 5000;
inline constexpr win::UINT SEARCH_TIMER_EXPORT_CONTINUE = 2001;

inline constexpr const char* SEARCH_NOT_SUPPORTED = "Not Support or Network failure";
inline constexpr const char* SEARCH_SELECT_FIRST =
    "Please select a date and click on hour square to view the picture then click play.";

// Where the window's defaults and outside calls go; tests replace them.
struct tagSEARCHHOOKS {
    // A message box with an OK button.
    std::function<void(const std::string& text)> messageBox;
    // Sleep on the calling thread.
    std::function<void(int ms)> sleep;
    // The login dialog: fills in the four values; false for Cancel.
    std::function<bool(tagSEARCHCOMMANDLINE& values)> login;
    // The layout dialog on a copy of the table; false for Cancel.
    std::function<bool(int tiles, std::array<int, 32>& table)> layout;
    // Starts a program: file, parameters, folder; above 32 when started.
    std::function<std::intptr_t(const std::string& file, const std::string& parameters, const std::string& folder)>
        launch;
    // The about box.
    std::function<void()> about;
    // Each picture the AVI export writes, as received (width, signed
    // height, bytes), before the caption is burnt in; on the callback thread.
    std::function<void(int width, int height, const win::BYTE* picture, int length)> exportPicture;
};

struct tagSEARCHFRAMETIME {
    int nYear = 0, nMonth = 0, nDay = 0, nHour = 0, nMinute = 0, nSecond = 0, nMilli = 0;
};

// The frame time of a callback's info block (seven 16-bit words); false
// when it is too short.
bool ReadFrameTime(const win::BYTE* info, int length, tagSEARCHFRAMETIME& t);

// An export run's times as the run sees them.
struct tagEXPORTRUN {
    int nYear = 0;
    tagEXPORTTIME start;
    tagEXPORTTIME end;
    int nCamera = 0;
    std::string strFolder;
    // The seek to the start was refused and went to the start's minute.
    bool bMinuteSeek = false;
    // The position the window goes back to (year .. second).
    std::array<int, 6> saved{};
    // The time of the last sound written (year .. second), -1 before any.
    std::array<int, 6> lastWritten{-1, -1, -1, -1, -1, -1};
};

class CSearchDlg : public QWidget, public IScreenOwner {
public:
    // The command line, and the program folder (skins and companions).
    CSearchDlg(const tagSEARCHCOMMANDLINE& commandLine, const std::string& programFolder,
               QWidget* parent = nullptr);
    ~CSearchDlg() override;

    // Shows the window and runs until it ends (the exit item, a cancelled
    // login, EndDialog). The window is taken down before this returns.
    int DoModal();
    // Ends the window as its "OK" does.
    void EndDialog(int result = 1);
    bool HasEnded() const { return m_bEnded; }

    tagSEARCHHOOKS& Hooks() { return m_hooks; }

    // ---- Start-up and session ----
    void LoadSkin();
    void ConnectSite(std::string user, std::string password, std::string address, int port);
    void DisconnectSite();
    void Relogin();
    // The link's state (a connection notice, 110 and up) said over the
    // pictures; a new login (110) takes the words away and the recorder's
    // abilities back to what a new session assumes.
    void ShowLinkState(int code);
    void OnTimer(win::UINT id);
    // The system menu's commands (16..31: the about box).
    void OnSysCommand(win::UINT id);
    static std::string DefaultSetting(const char* key, const char* fallback);

    // ---- The callback ----
    void OnSearchData(int site, int code, int camera, const win::BYTE* info, int infoLength, int width, int height,
                      const win::BYTE* picture, int pictureLength, const tagTEXT_HEADER* textHeader,
                      const char* text, const win::BYTE* frame, int frameLength, char codec, int frameKind);

    // ---- Playback ----
    enum EPlayCommand { PLAY_FAST_BACK, PLAY_FAST_FORWARD, PLAY_FORWARD, PLAY_BACK, PLAY_PREVIOUS, PLAY_NEXT };
    void PlayCommand(EPlayCommand command);
    void SpeedChange(int delta);
    void UpdateSpeedValues();
    void SetFlagsFromTiles();
    void DropUnavailableCameras();
    void StopPlayback(int readDialog);

    // ---- Tables ----
    void SetupRows();
    void FillHourRows(int firstEntry);
    void OnHourClicked(int row, int hour);
    void OnMinuteClicked(int row, int minute);
    void OnDayClicked();
    void OnMonthChanged(int year, int month);

    // ---- Sound ----
    void ToggleSound();

    // ---- Layouts ----
    int ShowSingleTile();
    int ShowFourTiles(int keep) { return ShowManyTiles(4, keep); }
    int ShowNineTiles(int keep) { return ShowManyTiles(9, keep); }
    int ShowSixteenTiles() { return ShowManyTiles(16, 0); }
    void OnSplitDoubleClick(int tiles);
    void CameraGroupUp();
    void CameraGroupDown();
    void ReSplitDraw();
    void ToggleCaption();
    void ZoomStep(int delta);
    void OnTileSelected(int tile, int camera);

    // ---- Mouse commands ----
    void OnLButtonDown(int x, int y);
    void OnLButtonUp(int x, int y);
    void OnLButtonDblClk(int x, int y);
    void LaunchSmartSearch();

    // ---- Image tools, stills and prints ----
    // The panel tabs: "ID_SEARCH" closes the image-tool panel, "ID_IMGTOOL"
    // stops playback and opens it (single view only).
    void OnSearchTab();
    void OnImageToolTab();
    // A tool item of the open panel by its skin name.
    void RunImageTool(const std::string& item);
    // The rectangle dragged with the zoom tool (the picture area's 4036).
    void OnZoomRect();
    // A right click in the picture area at (x, y) (4037).
    void OnDigitalZoomClick(int x, int y);
    // The zoom of the digital zoom's level on the selected camera's picture;
    // from either thread.
    void ApplyDigitalZoom();
    void ResetDigitalZoom();
    // A new picture of the camera arrived (the callback): an edited picture
    // starts over from it.
    void PictureForImageTools(int camera);
    void SaveStill();
    void PrintShownStill();
    int ImagePanel() const { return m_nImagePanel; }
    int Edited() const { return m_nEdited.load(); }
    int DigitalZoomLevel() const { return m_nDigitalZoom.load(); }
    bool ZoomTool() const { return m_bZoomTool.load(); }
    CImageEditList& ImageEdit() { return m_imageEdit; }
    // A copy of the camera's picture and its size (empty without one).
    std::vector<win::BYTE> CameraPicture(int camera, int& width, int& height) const;

    // ---- Clip export ----
    // "ID_AVISAVE": the export dialog, once; nothing while an export runs.
    void OpenExportDialog();
    // WM_EXPORT_START (c = 1 continues after a sound gap) and WM_EXPORT_STOP.
    void OnExportStart(int c);
    void OnExportStop();
    CClipExportDlg* ExportDialog() const { return m_pExportDlg.data(); }
    int ExportKind() const { return m_nExportKind.load(); }
    int ExportState() const { return m_nExportState.load(); }
    int ExportBusy() const { return m_nExportBusy.load(); }
    int FeedActive() const { return m_nFeedActive.load(); }
    // The AVI names used since the dialog opened.
    std::vector<std::string> ExportNames() const;
    // The clip file of the last run (AVI or MP4), as named.
    std::string LastExportPath() const;
    int FramesFed() const { return m_nFramesFed.load(); }

    // ---- IScreenOwner ----
    bool IsZoomMode() const override { return m_bZoomTool.load(); }
    void SetZoomRect(const win::RECT& rect) override { m_zoomRect = rect; }
    win::RECT ZoomRect() const override { return m_zoomRect; }
    void DrawShownCameras() override;
    void OnScreenMessage(win::UINT message, int wparam, int lparam) override;

    // ---- State, for the window's own parts and for tests ----
    CNetSDK& Net() { return m_net; }
    CBitmapSkin& Skin() { return m_skin; }
    CVideoScreen* Screen() { return m_pScreen; }
    CSearchCalendar* Calendar() { return m_pCalendar; }
    CTimeTableRow* HourRow(int i) { return m_pHourRows[static_cast<std::size_t>(i)]; }
    CTimeTableRow* MinuteRow() { return m_pMinuteRow; }
    int Site() const { return m_nSite.load(); }
    int SessionState() const { return m_nSessionState.load(); }
    int PlayMode() const { return m_nPlayMode.load(); }
    int FastFlag() const { return m_nFast.load(); }
    int Speed() const { return m_nSpeed.load(); }
    int SlowDelay() const { return m_nSlowDelay; }
    int FastFactor() const { return m_nFastFactor; }
    int NormalFlag() const { return m_nNormal; }
    int NewPosition() const { return m_nNewPosition; }
    int Capability() const { return m_nCapability.load(); }
    int StepDirection() const { return m_nStepDirection.load(); }
    int SingleStep() const { return m_nSingleStep.load(); }
    int TileCount() const { return m_nTileCount.load(); }
    int FirstTile() const { return m_nFirstTile.load(); }
    int CameraGroup() const { return m_nGroup.load(); }
    int SelectedCamera() const { return m_nSelectedCamera.load(); }
    int SoundCamera() const { return m_nSoundCamera.load(); }
    int SoundMode() const { return m_nSoundMode.load(); }
    int CaptionFlag() const { return m_nCaption.load(); }
    int ZoomPercent() const { return m_nZoomPercent; }
    int PlayFlag(int camera) const { return m_play[static_cast<std::size_t>(camera)].load(); }
    int SoundFlag(int camera) const { return m_sound[static_cast<std::size_t>(camera)].load(); }
    int Available(int camera) const { return m_available[static_cast<std::size_t>(camera)].load(); }
    int TableEntry(int i) const { return m_table[static_cast<std::size_t>(i)].load(); }
    void SetTableEntry(int i, int camera) { m_table[static_cast<std::size_t>(i)] = camera; }
    const std::string& GroupLabel(int i) const { return m_labels[static_cast<std::size_t>(i)]; }
    int DayMark(int day) const { return m_dayMarks[static_cast<std::size_t>(day)]; }
    tagSEARCHFRAMETIME FrameTime(int camera) const;
    int Year() const { return m_nYear; }
    int Month() const { return m_nMonth; }
    int Day() const { return m_nDay; }
    int Hour() const { return m_nHour.load(); }
    int Minute() const { return m_nMinute.load(); }
    int Second() const { return m_nSecond.load(); }
    void SetPosition(int year, int month, int day, int hour, int minute, int second);
    int PictureCounter() const { return m_nPictureCounter.load(); }
    int PicturesSincePositioning() const { return m_nSincePosition.load(); }
    int TimeoutMs() const { return m_nTimeoutMs; }
    std::string DateTitle() const;
    std::string TimeTitle() const;
    bool HasAudioPlayer() const;
    const tagSEARCHCOMMANDLINE& SessionValues() const { return m_session; }
    win::HWND Handle() const { return m_hWnd; }
    // The caption a picture of the camera gets (width, signed height).
    std::string Caption(int camera, const tagSEARCHFRAMETIME& time, int width, int height) const;
    // The tile a camera's picture goes to, or -1.
    int TileOfCamera(int camera) const;
    // Where the tile's picture is drawn in the picture control, as the
    // mapping of the image tools takes it; false for no such tile.
    bool DrawnArea(int tile, win::RECT& area) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct tagCAMERA {
        std::unique_ptr<win::BYTE[]> picture;
        std::unique_ptr<win::BYTE[]> frame;
        int nFrameLength = 0;
        std::atomic<int> nWidth{0};
        std::atomic<int> nHeight{0};
        tagSEARCHFRAMETIME time;
        // The time of the picture last drawn from the buffer (year 0:
        // none). After a stop the buffer may hold a later picture that was
        // not drawn; a step goes on from this one.
        tagSEARCHFRAMETIME shown;
    };

    static void SearchDataProc(void* owner, int site, int code, int camera, const win::BYTE* info, int infoLength,
                               int width, int height, const win::BYTE* picture, int pictureLength,
                               const tagTEXT_HEADER* textHeader, const char* text, const win::BYTE* frame,
                               int frameLength, char codec, int frameKind);

    // Runs fn on the window thread after what was queued before it.
    void Post(std::function<void()> fn);
    void Message(const std::string& text);
    void Sleep(int ms);
    int SendPlayRequest(int mode, int slow, int fast, int normal);
    // Moves each camera about to step to the picture it shows, to the
    // millisecond; false (nothing or not all moved) when one shows none or
    // a move is refused.
    bool MoveToShownPictures();
    void PictureSteps(int camera, const win::BYTE* info, int infoLength, int width, int height,
                      const win::BYTE* picture, int pictureLength, int frameKind);
    void StepPacing();
    void OnTableData(int code, int camera, const win::BYTE* info, int infoLength);
    void OnSoundData(const win::BYTE* block, int length);
    void StopAudioPlayer();
    void ClearTiles();
    void DrawLogoInTile(int tile);
    int ShowManyTiles(int tiles, int keep);
    void ReplayMode(bool multiTile);
    void SetGroupLabels();
    void PressOnly(const char* const* items, int count, const char* pressed);
    void RepaintItem(const char* name);
    // Repaints the area of a section's text (the whole window when the
    // text may run outside its section).
    void RepaintSectionText(const char* section);
    void EmptyFrameTimesExcept(const std::vector<int>& kept);
    // The cameras the tiles of a layout show (first tile, tile count).
    std::vector<int> TileCameras(int first, int tiles) const;
    // After the layout dialog changed the table: the tiles show its cameras.
    void ShowTableCameras();
    bool ValidPosition() const;
    void SeekCamera(int camera, int second);
    void ArmPictureTimer();
    void ShowPlaced();
    // Export run helpers; the feeds run on the callback thread.
    void ExportCallbackSeen();
    // (Re)starts the five seconds after which a run that got nothing more
    // ends; window thread.
    void ArmExportWatch();
    void BeginExportPlayback();
    bool CheckExportEnd(const tagSEARCHFRAMETIME& t);
    // At the range's end: asks the run to stop once, showing message; true then.
    bool StopAtRangeEnd(const tagSEARCHFRAMETIME& t, const char* message);
    // A picture that is not the run's: another camera's, or one that came
    // before the run's seek.
    bool ForeignExportPicture(int camera, const tagSEARCHFRAMETIME& t);
    void FeedAvi(int code, int camera, const win::BYTE* info, int infoLength, int width, int height,
                 const win::BYTE* picture, int pictureLength);
    void FeedMp4(int code, int camera, const win::BYTE* info, int infoLength, int width, int height,
                 const win::BYTE* picture, const tagTEXT_HEADER* textHeader, const char* text, const win::BYTE* frame,
                 int frameLength, char codec, int frameKind);
    // Under the export lock: opens the AVI file for pictures of this size.
    bool OpenAviFileLocked(int width, int height, std::string& error);
    // A writer failed: the run stops (on the window thread), the unfinished
    // file goes, and the reason is shown.
    void ExportFailedLocked(const std::string& reason);
    void PostToExportDialog(std::function<void(CClipExportDlg&)> fn);
    // The run's message line, while the run lasts.
    void PostExportProgress(const std::string& text);
    // Tells the recorder that the run's playback ends, once a run (window
    // thread); false when it was told already.
    bool RequestExportStopSearch();
    void StartExportWhenDrained(int c, int ticket, int waitedMs);
    // The AVI feed's pictures: buffers, rows as the file keeps them, caption.
    std::vector<win::BYTE> TakeExportFrame();
    void GiveBackExportFrame(std::vector<win::BYTE> frame);
    static void AviRows(const win::BYTE* picture, int width, int height, std::vector<win::BYTE>& frame);
    // One write of the writing thread into the AVI file, unless the file
    // was closed or failed; a failed write fails the export.
    void RunAviWrite(int run, const std::function<bool()>& write);
    void BurnAviCaption(std::vector<win::BYTE>& frame, int width, int rows, const std::string& caption);
    void ReturnToSavedPosition();

    // Session
    mutable CNetSDK m_net; // GetBoardType is asked from const parts
    tagSEARCHCOMMANDLINE m_commandLine;
    tagSEARCHCOMMANDLINE m_session;
    std::string m_strProgramFolder;
    std::atomic<int> m_nSite{-1};
    std::atomic<int> m_nSessionState{0};
    std::atomic<int> m_nClosing{0};
    // Set by the session's first 110: before it, a 111 (the recorder could
    // not be reached) does not count as an answer, so the login comes up.
    std::atomic<bool> m_bConnected{false};
    std::array<tagCAMERA, SEARCH_CAMERAS> m_cameras;
    // The drawing exclusion: picture buffers, frame times and the drawing
    // of tiles, on both threads.
    mutable std::mutex m_pictureMutex;
    std::unique_ptr<win::BYTE[]> m_spare;
    bool m_bBuffers = false;
    int m_nTimeoutMs = 4000;
    int m_nPictureTimerArmed = 0;
    // Asked to arm the time-out and not yet back to unarmed, so pictures
    // ask no more; when the last picture came, on the timers' clock.
    std::atomic<bool> m_bArmAsked{false};
    std::atomic<long long> m_nLastPictureMs{0};
    int m_nExportTimerArmed = 0;
    std::mutex m_lock; // the window's lock: the minute row
    win::HWND m_hWnd = 0;
    bool m_bSkinLoaded = false;
    bool m_bEnded = false;
    int m_nResult = 0;
    QEventLoop* m_pLoop = nullptr;
    // Bumped when a session is taken down, so window actions queued by an
    // earlier session's callbacks are dropped.
    std::atomic<int> m_nGeneration{0};

    // Position and titles
    int m_nYear = 0, m_nMonth = 0, m_nDay = 0;
    std::atomic<int> m_nHour{0}, m_nMinute{0}, m_nSecond{0};
    mutable std::mutex m_titleMutex;
    std::string m_strDateTitle;
    std::string m_strTimeTitle;
    std::atomic<int> m_nPictureCounter{0};
    std::atomic<int> m_nSincePosition{0};

    // Playback
    std::atomic<int> m_nPlayMode{0};
    std::atomic<int> m_nFast{0};
    std::atomic<int> m_nSpeed{5};
    int m_nSlowDelay = 0, m_nFastFactor = 0, m_nNormal = 0;
    int m_nNewPosition = 1;
    std::atomic<int> m_nCapability{2};
    std::atomic<int> m_nStepDirection{3};
    std::atomic<int> m_nSingleStep{0};
    std::array<std::atomic<int>, SEARCH_CAMERAS> m_play{};
    std::array<std::atomic<int>, SEARCH_CAMERAS> m_sound{};
    std::array<std::atomic<int>, SEARCH_CAMERAS> m_available{};
    std::atomic<int> m_nTileCount{1};
    std::atomic<int> m_nFirstTile{0};
    std::atomic<int> m_nGroup{0};
    std::array<std::atomic<int>, SEARCH_CAMERAS> m_table{};
    std::atomic<int> m_nSelectedCamera{0};
    std::atomic<int> m_nSoundCamera{-1};
    const char* m_pszLastPlayItem = nullptr;
    const char* m_pszLastSplitItem = nullptr;

    // Tables
    std::array<int, 32> m_dayMarks{};
    std::array<win::BYTE, 772> m_timeTable{};
    std::array<win::BYTE, 60> m_minuteTable{};
    int m_nRowCamera = 0;

    // Layouts
    std::array<std::string, 4> m_labels{"1", "2", "3", "4"};
    int m_nLayoutBusy = 0;
    std::atomic<int> m_nCaption{1};
    int m_nZoomPercent = 50;
    win::RECT m_zoomRect{};

    // Image tools
    int m_nImagePanel = 0;
    std::atomic<bool> m_bZoomTool{false};
    // Read by the callback too: a new picture of an edited camera drops the
    // tools' steps, and a zoomed view is zoomed again on every picture.
    std::atomic<int> m_nEdited{0};
    std::atomic<int> m_nDigitalZoom{0};
    // The window thread's tools.
    CImageEditList m_imageEdit;
    // The digital zoom runs on both threads: its own tools, and its centre,
    // under their own lock.
    std::mutex m_zoomMutex;
    win::POINT m_zoomCentre{};
    CImageEditList m_zoomEdit;

    // Clip export. The dialog is written on the window thread under the
    // export lock and only looked at (never used) elsewhere under it; the
    // writers, the closed flags, the MP4 state and the run's times are
    // under the lock too, which is never held while waiting for the window.
    mutable std::mutex m_exportMutex;
    QPointer<CClipExportDlg> m_pExportDlg;
    bool m_bExportDlgAlive = false;
    std::atomic<int> m_nExportKind{-1};
    std::atomic<int> m_nExportState{0};
    std::atomic<int> m_nExportBusy{0};
    std::atomic<int> m_nFeedActive{0};
    std::atomic<int> m_nPositioning{0};
    std::atomic<int> m_nExportCamera{0};
    std::atomic<int> m_nFramesFed{0};
    std::atomic<bool> m_bExportArmAsked{false};
    // Bumped by every stop: a start still waiting does not go on.
    std::atomic<int> m_nExportTicket{0};
    // Set while the pictures of a stopped run may still be on their way:
    // until the picture of the way back (camera, second of the day) came.
    std::atomic<bool> m_bDraining{false};
    std::atomic<int> m_nDrainCamera{-1};
    std::atomic<int> m_nDrainSecond{-1};
    bool m_bAviClosed = false;
    // Counts the runs: a write handed over in one run never reaches the
    // file of a later one (guarded by m_exportMutex).
    int m_nAviRun = 0;
    int m_nMp4State = 0;
    bool m_bMp4Closed = false;
    // Set when the feed asked the window to stop: nothing more is written.
    bool m_bStopAsked = false;
    // The recorder was told that this run's playback ends.
    bool m_bRecorderStopped = false;
    bool m_bExportFailed = false;
    tagEXPORTRUN m_run;
    CSoundCopyCounter m_soundCounter;
    std::string m_strAviPath;
    std::string m_strMp4Path;
    std::string m_strLastExportPath;
    std::vector<std::string> m_vAviNames;
    CAviClipWriter m_avi;
    // Held by the writing thread while it writes into m_avi (before the
    // export lock, when both are taken), and by the stop that closes it.
    std::mutex m_aviWriteMutex;
    int m_nAviWidth = 0;
    int m_nAviRows = 0;
    CMp4ClipWriter m_mp4;
    CWexmor m_exportOverlay; // the writing thread's
    // Pictures that may wait for the writing thread: enough to ride out the
    // disk's slow moments (a D1 picture is 1.2 MB).
    static constexpr std::size_t kExportQueue = 16;
    // Picture buffers for the writing thread, handed back when written: one
    // for each that may wait, the one being written and the one being filled.
    std::mutex m_framePoolMutex;
    std::vector<std::vector<win::BYTE>> m_framePool;
    std::mutex m_progressMutex;
    std::string m_strExportProgress;
    std::atomic<bool> m_bProgressPosted{false};

    // Sound
    std::atomic<int> m_nSoundMode{0};
    std::atomic<int> m_nSoundData{0};
    mutable std::mutex m_audioMutex;
    std::unique_ptr<CSearchAudioPlayer> m_pAudio;

    // Skin and controls
    CBitmapSkin m_skin;
    CSkinPicture m_skinPicture;
    CBitmapSkin m_logoSkin;
    CSkinPicture m_logoPicture;
    QImage m_logo;
    CVideoScreen* m_pScreen = nullptr;
    CSearchCalendar* m_pCalendar = nullptr;
    std::array<CTimeTableRow*, 4> m_pHourRows{};
    CTimeTableRow* m_pMinuteRow = nullptr;
    QWidget* m_pProgress = nullptr;
    std::unique_ptr<CWindowTimers> m_pTimers;
    tagSEARCHHOOKS m_hooks;
    // The AVI export's writing; last, so it ends before what its jobs use.
    CSerialWorker m_exportWriter{kExportQueue};
};
