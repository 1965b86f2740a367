#pragma once

// The player's view: it owns the clip (its path and the playback engine with
// the reader, decoders, sound output and playback thread), shows the
// pictures, and carries out what the control panel (WM_PANEL_*) and the
// menu ask for. It opens clips from the command line, through the Open
// dialog and by drops; it sizes the frame (1x, 2x, 3x, full screen), shows
// and hides the frame's caption and menu, and lets the picture be dragged
// to move the window.
//
// Everything here runs on the window thread; the engine's reports from its
// playback thread arrive through the window thread's event queue.

#include "PanelViewTarget.h"
#include "PlaybackEngine.h"
#include "QueuedPlaybackHost.h"

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class CMainFrame;
class QPainter;

class CLumbrikView : public QWidget, public IPanelViewTarget {
    Q_OBJECT
public:
    CLumbrikView(CMainFrame* frame, QWidget* parent, tagENGINEPARTS parts = {});
    ~CLumbrikView() override;

    // At start (and when the framework starts a new document): sizes the
    // frame, opens the clip of the command line, gives the frame this view,
    // and sizes the frame to 1x.
    void OnInitialUpdate(const std::vector<std::string>& args);
    // The framework's new or opened document: the view is set up again from
    // the start's command line, after playback has stopped and the clip is
    // closed.
    void InitialUpdateAgain();
    // The view's paint onto any surface (the window, a printer).
    void PaintPicture(QPainter& painter, const QRect& area);

    // The operations of the panel and the menu.
    void OpenWithDialog();
    bool OpenClip(const std::string& path);
    bool ReopenClip();
    void SetSound(bool bOn);
    void ToggleSound();
    void ResizeWindow(int factor);
    void ToggleMenuAndCaption();
    void ToggleFullScreen();
    void ExitPlayer();
    void Play();
    void Pause();
    void StopAndRewind();
    void StepPrevious();
    void StepNext();
    void StartFastForward();
    void StartFastBackward();
    // Stops playback and waits for the playback thread.
    void StopPlayback();

    // IPanelViewTarget
    win::LRESULT SendPanelMessage(win::UINT message, win::WPARAM wParam) override;
    void PostPanelMessage(win::UINT message, win::WPARAM wParam) override;
    bool IsClipShown() const override;

    const std::string& GetClipPath() const { return m_strPath; }
    int GetSizeFactor() const { return m_nSizeFactor; }
    bool IsCaptionHidden() const { return m_bCaptionHidden; }
    bool IsFullScreen() const { return m_bFullScreen; }
    bool IsSoundOn() const { return m_pEngine->GetSound(); }
    CPlaybackEngine& GetEngine() { return *m_pEngine; }
    CQueuedPlaybackHost& GetHost() { return m_host; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The path the view keeps (as given) and the engine's (native) one.
    void TakePath(const std::string& path);
    // Stops what plays and opens the clip of the path taken, titled with it.
    bool OpenTakenClip();
    // After a clip was refused: nothing shown, the panel's run buttons released.
    void ForgetRefusedClip();
    void SetTitleFromInfo();
    void OnPlaybackEnded(unsigned nRun, int followUp);
    void ShowMessage(const QString& text);

    CMainFrame* m_pFrame;
    // The host outlives the engine, which reports through it until its
    // thread is joined.
    CQueuedPlaybackHost m_host;
    std::unique_ptr<CPlaybackEngine> m_pEngine;

    std::string m_strPath;
    // The command line of the start, which a new document opens again.
    std::vector<std::string> m_vStartArgs;
    int m_nSizeFactor = 1;
    bool m_bCaptionHidden = true;
    bool m_bFullScreen = false;
    QRect m_rcSaved;

    // Dragging the picture moves the window.
    bool m_bDragPending = false;
    bool m_bDragging = false;
    QPoint m_ptPress;
    QPoint m_ptDragOffset;
};
