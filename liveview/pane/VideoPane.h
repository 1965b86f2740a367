#pragma once

// One of the engine's 36 video panes (child id 51 + pane). It shows its
// position through its renderer, turns the mouse into selection, drag and
// swap, the single view and mouse PTZ, offers the context menu (record,
// snapshot, camera switching), records its camera's frames into a clip file,
// and keeps the snapshot windows opened from it.

#include "WindowTimers.h"
#include "pane/PaneRecorder.h"
#include "pane/PaneRenderer.h"

#include <QWidget>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class CSnapshotWnd;
class QMenu;

// What a pane asks of the engine that owns it.
class IPaneHost {
public:
    virtual ~IPaneHost() = default;
    virtual int SelectPane(int pane) = 0;
    virtual void SetDragSource(int pane) = 0;
    virtual void DropOnPane(int pane) = 0;
    virtual void OnPaneDoubleClick(int pane) = 0;
    virtual int SendPtzCommand(int pane, int command, int argument, int last) = 0;
    virtual int GetSiteVersion(int pane) = 0;
    virtual int GetRecordingFolder(char* buffer, int size) = 0;
    virtual void StartSwitching(int pane) = 0;
    virtual void StopSwitching(int pane) = 0;
    // A clip could not be opened or written: the pane's recording ended.
    // Any thread.
    virtual void OnRecordingFailed(int /*pane*/) {}
    // The pane's recording started (window thread).
    virtual void OnRecordingStarted(int /*pane*/) {}
};

enum {
    PANE_TIMER = 201,
    PANE_COMMAND_RECORD = 32771,
    PANE_COMMAND_SNAPSHOT = 32772,
    PANE_COMMAND_SWITCHING = 32773,
    PANE_CURSOR_DRAG = 145,
};

class CVideoPane : public QWidget {
    Q_OBJECT
public:
    CVideoPane(IPaneHost* host, int pane, QWidget* parent);
    ~CVideoPane() override;

    int Pane() const { return m_nPane; }

    // From the engine: may run on the network library's thread. A logo face
    // (kind 0) ends a recording first; the paced path never does.
    void Draw(int kind, const char* siteName, const win::SYSTEMTIME* time, const char* cameraName, int camera,
              const win::BYTE* picture, int width, int height);
    void DrawPaced(int kind, const char* siteName, const win::SYSTEMTIME* time, const char* cameraName, int camera,
                   const win::BYTE* picture, int width, int height);
    // A picture (kind 1) whose buffer the pane takes in exchange for its
    // previous one (see CPaneRenderer::UpdateExchange).
    void DrawPacedExchange(const char* siteName, const win::SYSTEMTIME* time, const char* cameraName, int camera,
                           std::unique_ptr<win::BYTE[]>& picture, int width, int height);

    void SetSelected(bool on);
    bool IsSelected() const { return m_bSelected.load(); }
    void SetSwitchState(int state);
    // Window thread.
    void SetStatusWord(const std::string& word);
    // Window thread: the mark of a recording lost ("DISK FULL"), empty for
    // none; a new recording takes it away.
    void SetRecordNote(const std::string& word);
    int SwitchState() const { return m_nSwitchState.load(); }
    void SetCaptionBits(int bits);
    void SetPtzMouse(bool on) { m_bPtzMouse = on; }
    void ClearPressed() { m_bPressed = false; }
    bool IsPressed() const { return m_bPressed; }
    void DropKeyFrame() { m_recorder.DropKeyFrame(); }
    bool IsRecording() const { return m_recorder.IsRecording(); }
    bool LoadLogo(const char* path) { return m_renderer.LoadLogo(path); }

    // Starts or stops recording (refusals as the user sees them).
    void SetRecording(bool on);
    // One compressed frame of the pane's camera (network library's thread).
    void RecordFrame(int camera, const win::SYSTEMTIME& time, const win::BYTE* frame, int sizeCode, int length,
                     int codec, int frameKind, const tagTEXT_HEADER* textHeader, const char* text);

    // The context menu's commands, and the menu itself as it would show.
    void OnCommand(int id);
    QMenu* BuildContextMenu();

    // The 3 x 3 PTZ regions of a client size (the centre never hit), as they
    // were when a third of a side is 0.
    static bool ComputePtzRegions(int width, int height, std::array<win::RECT, 9>& regions);
    static int PtzCommandOfRegion(int region);
    static int CursorOfRegion(int region);
    int RegionAt(const QPoint& point) const;
    int CursorId() const { return m_nCursorId; }
    int HeldRegion() const { return m_nHeldRegion; }
    int WheelState() const { return m_nWheelState; }

    CPaneRenderer& Renderer() { return m_renderer; }
    CPaneRecorder& Recorder() { return m_recorder; }
    const std::vector<CSnapshotWnd*>& Snapshots() const { return m_vSnapshots; }

    // Distinct pictures a paint showed (a picture replaced before any paint
    // never counts), for measuring drops.
    unsigned long long PaintedPictures() const { return m_ullPainted; }

    // The pane's timer tick (also driven by tests through fake timers).
    void OnTimer(win::UINT id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void DrawWith(int kind, const char* siteName, const win::SYSTEMTIME* time, const char* cameraName, int camera,
                  const win::BYTE* picture, int width, int height);
    void RequestRepaint();
    void SetCursorId(int id);
    void OnDrop();

    IPaneHost* m_pHost;
    int m_nPane;
    CPaneRenderer m_renderer;
    CPaneRecorder m_recorder;
    std::unique_ptr<CWindowTimers> m_pTimers;
    std::atomic<bool> m_bSelected{false};
    std::atomic<int> m_nSwitchState{0};
    std::atomic<int> m_nWidth{0};
    std::atomic<int> m_nHeight{0};
    std::atomic<bool> m_bRepaintPosted{false};
    bool m_bPressed = false;
    bool m_bPtzMouse = false;
    int m_nHeldRegion = -1;
    int m_nWheelState = 0;
    unsigned long long m_ullLastWheel = 0;
    int m_nCursorId = 0;
    std::array<win::RECT, 9> m_regions{};
    std::vector<CSnapshotWnd*> m_vSnapshots;
    QMenu* m_pMenu = nullptr;
    unsigned long long m_ullPainted = 0;
    std::uint32_t m_uLastPaintedSerial = 0;
};
