#pragma once

// The search pop-up player: a small frameless, always-on-top window that
// walks one recorder's search tables down to a target moment of one camera,
// shows the picture there and plays forward or backward from it.
//
// Two threads meet here. The network library's thread runs the receivers:
// they make the walk's requests, pace playback (a wait that closing the
// window cuts short), and draw into the back buffer under the window's lock.
// Play state is atomic or under the state lock; every message box, button
// state and repaint goes to the window thread queued, with copied data.

#include "HoverButton.h"
#include "PopupLogic.h"
#include "NetSDK.h"
#include "WindowTimers.h"
#include "cmdline/ClientCommandLine.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class QEventLoop;
class QMessageBox;

struct tagPOPUPHOOKS {
    // A message box with an OK button.
    std::function<void(const std::string& text)> messageBox;
    std::function<void()> about;
    // A line for the debugger.
    std::function<void(const std::string& line)> debugOutput;
};

struct tagDISPLAYSETTINGS {
    int nMonitor = 0; // MM5
    int nX = 0;       // POPUPX
    int nY = 0;       // POPUPY
    int nMinutes = 0; // POPTIME
};

class CPopupPlayerDlg : public QWidget {
public:
    // The command line and the program folder (skin/ and CFG/ below it).
    CPopupPlayerDlg(const tagCLIENTCOMMANDLINE& commandLine, const std::string& programFolder,
                    QWidget* parent = nullptr);
    ~CPopupPlayerDlg() override;

    int DoModal();
    void EndDialog(int result = 1);
    bool HasEnded() const { return m_bEnded; }
    tagPOPUPHOOKS& Hooks() { return m_hooks; }

    void OnInitDialog();
    // The about box (the program's name, version and an OK button).
    static std::unique_ptr<QMessageBox> MakeAboutBox(QWidget* parent);
    static tagDISPLAYSETTINGS ReadDisplaySettings(const std::string& programFolder);
    // Where the window goes for those settings and monitors.
    static win::POINT Placement(const tagDISPLAYSETTINGS& settings, const class CMonitorList& monitors);

    // ---- The library's side ----
    void OnSearchCallback(int site, int code, int camera, const win::BYTE* info, int infoLength, int width,
                          int height, const win::BYTE* picture, int pictureLength);
    void OnLiveCallback(int code, int camera, int width, int height, const win::BYTE* picture, int pictureLength,
                        const tagFRAME_TIME* frameTime);
    void DrawPicture(int kind, int camera, const win::BYTE* picture, int width, int height, const std::string& text);
    void ShowStatus(int code);

    // ---- Commands (window thread) ----
    void OnCommand(int id);
    void MoveToTarget();
    void StopPlay();
    void OnTimer(win::UINT id);
    void Layout();

    // ---- Skin ----
    void LoadSkin();
    bool SkinFromFiles() const { return m_bSkinFromFiles; }

    // ---- State, for tests ----
    CNetSDK* Net() const { return m_pNet.get(); }
    int Site() const { return m_nSite.load(); }
    tagTARGETTIME Target() const;
    int Direction() const { return m_nDirection.load(); }
    bool Walking() const { return m_nWalking.load() != 0; }
    bool Positioned() const { return m_nPositioned.load() != 0; }
    std::string LastCaption() const;
    int LastCamera() const;
    win::RECT PictureArea() const { return m_picture; }
    CHoverButton* Button(int id) const;
    // What the picture area of the back buffer holds.
    QImage PictureImage() const;
    CWindowTimers& Timers() { return *m_pTimers; }
    const QImage& SkinBitmap() const { return m_skin; }
    const std::array<tagBUTTONSKIN, POPUP_BUTTONS>& ButtonSkins() const { return m_buttonSkins; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void Connect();
    void Queue(std::function<void()> work);
    void Message(const std::string& text);
    // Stops play from the library's thread: at once for the requests, the
    // buttons on the window thread.
    void StopPlayFromLibrary();
    void SetTarget(const tagTARGETTIME& target);
    void DrawPictureLocked(int kind);
    void DrawStatusLocked(const std::string& text);
    // Waits up to ms on the library's thread; closing the window ends it.
    void PaceWait(int ms);
    void SetPlayButtonsEnabled(bool enabled);
    Qt::Edges EdgesAt(const QPoint& point) const;

    tagCLIENTCOMMANDLINE m_commandLine;
    std::string m_strProgramFolder;
    tagPOPUPHOOKS m_hooks;
    std::unique_ptr<CNetSDK> m_pNet;
    std::atomic<int> m_nSite{-1};
    int m_nCamera = 0;

    mutable std::mutex m_stateMutex; // the target time
    tagTARGETTIME m_target;
    std::atomic<int> m_nDirection{0};
    std::atomic<int> m_nWalking{0};
    std::atomic<int> m_nPositioned{1};
    std::atomic<int> m_nPlayLatch{0};
    std::atomic<int> m_nBackLatch{0};

    mutable std::mutex m_lock; // the back buffer, the last picture, the skin's drawing
    QImage m_surface;
    std::vector<win::BYTE> m_last;
    int m_nLastWidth = 0;
    int m_nLastHeight = 0;
    int m_nLastCamera = -1;
    std::string m_strCaption;
    win::RECT m_picture{};

    QImage m_skin;
    bool m_bSkinFromFiles = false;
    std::array<tagBUTTONSKIN, POPUP_BUTTONS> m_buttonSkins{};
    std::array<CHoverButton*, POPUP_BUTTONS> m_buttons{};

    std::mutex m_waitMutex;
    std::condition_variable m_waitCv;
    bool m_bClosing = false;

    std::unique_ptr<CWindowTimers> m_pTimers;
    bool m_bInitialized = false;
    QEventLoop* m_pLoop = nullptr;
    bool m_bEnded = false;
    int m_nResult = 0;
    // A press on the body or an edge: moving or sizing by hand where the
    // window system does not do it for us.
    QPoint m_pressGlobal;
    QRect m_pressGeometry;
    Qt::Edges m_pressEdges;
    bool m_bPressing = false;
};
