#pragma once

// The player's main window: a frame without caption or menu (both come and
// go with ToggleMenuAndCaption) that holds the view and, docked at its
// bottom, the control panel. Other programs reach it through the window
// directory under its title; when it closes, a window titled "Calvorn" is
// told with WM_PLAYER_CLOSED.
//
// Sizes the view asks for are the window's sizes as Windows counts them:
// the window with its decorations, and the client area below the menu bar.
// The minimum size (360 x 320) holds for resizing by the user only; the
// program's own sizes (1x is smaller) are taken as they are.

#include "PlaybackEngine.h"
#include "PlayerPanelBar.h"
#include "WinTypes.h"

#include <QRect>
#include <QSize>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class CLumbrikView;
class QMenuBar;
class QAction;

class CMainFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr int MIN_TRACK_WIDTH = 360;
    static constexpr int MIN_TRACK_HEIGHT = 320;

    CMainFrame();
    ~CMainFrame() override;

    // Makes the panel and the view and registers the window; false when the
    // panel cannot be made. skinFolders: where the panel looks for its skin.
    bool Create(const std::vector<std::string>& skinFolders, tagENGINEPARTS parts = {});

    CLumbrikView* GetView() const { return m_pView; }
    // The view the panel talks to, set by the view at its initial update.
    void SetActiveView(CLumbrikView* view);
    CPlayerPanelBar* GetPanel() const { return m_pPanel; }
    win::HWND GetHwnd() const { return m_hWnd; }
    QMenuBar* GetMenu() const { return m_pMenuBar; }

    // The frame's title (the window directory's too).
    void SetTitle(const std::string& title);
    std::string GetTitle() const;

    // Window and client sizes as Windows counts them.
    QSize GetWindowSize() const;
    QSize GetClientSize() const;
    QRect GetWindowRect() const;
    // Sizes the window (decorations included) without moving it.
    void SetWindowSize(QSize size);
    // Moves and sizes the window (decorations included).
    void SetWindowRect(const QRect& rect);

    // The caption style and menu 128.
    void ShowCaptionAndMenu(bool bShow);
    bool IsMenuShown() const;

    // A menu command (the menu's ids).
    void OnCommand(int id);
    // Brings the menu's items up to date (PREVIOUS and NEXT disabled and
    // SOUND checked while the sound is on).
    void UpdateMenu();
    QAction* FindMenuAction(int id) const;

    // The framework's standard keys of a document window: Ctrl+N a new
    // document (it holds nothing, so the view is set up again), Ctrl+O opens
    // a clip as the panel's Open does, Ctrl+S says there is nothing to save,
    // Ctrl+P prints the view. The frame has one pane, so F6 and Shift+F6
    // (the next and previous pane) have nowhere to go, and the editing keys
    // have no handler.
    void OnFileNew();
    void OnFileOpen();
    void OnFileSave();
    void OnFilePrint();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void RecalcLayout();
    void LoadMenu();
    void CreateAccelerators();
    win::LRESULT OnWindowMessage(win::UINT message, win::WPARAM wParam, win::LPARAM lParam);

    CPlayerPanelBar* m_pPanel = nullptr;
    CLumbrikView* m_pView = nullptr;
    CLumbrikView* m_pActiveView = nullptr;
    QMenuBar* m_pMenuBar = nullptr;
    win::HWND m_hWnd = 0;
    // The size this program last gave the window; any other size smaller
    // than the minimum came from the user.
    std::optional<QSize> m_programSize;
    bool m_bClosed = false;
};
