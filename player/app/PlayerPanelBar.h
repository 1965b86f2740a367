#pragma once

// The player's control panel: a bar docked under the picture whose buttons
// and sliders are drawn from the skin (CPanelSkin) or, without one, from the
// built-in bitmaps. It keeps the playing state of its buttons (the busy flag:
// a play or fast play runs) and turns every user action into one of the
// view's messages WM_PANEL_*.
//
// Window thread only. The end of playback reaches the panel through the
// view (ResetAndRewind / ResetAndPause), never from a playback thread.

#include "PanelBackground.h"
#include "PanelDialogBar.h"
#include "PanelImageStrip.h"
#include "PanelOwner.h"
#include "PanelToggleButton.h"
#include "PanelSlider.h"
#include "PanelSkin.h"
#include "PanelViewTarget.h"

#include <QImage>

#include <map>
#include <string>
#include <vector>

// Control ids of the panel's dialog template.
inline constexpr int IDC_PANEL_FIRST = 1021;
inline constexpr int IDC_PANEL_PREVIOUS = 1022;
inline constexpr int IDC_PANEL_PLAY = 1023;
inline constexpr int IDC_PANEL_STOP = 1024;
inline constexpr int IDC_PANEL_NEXT = 1025;
inline constexpr int IDC_PANEL_EXIT = 1026;
inline constexpr int IDC_PANEL_OPEN = 1027;
inline constexpr int IDC_PANEL_MENU = 1028;
inline constexpr int IDC_PANEL_SIZE1 = 1029;
inline constexpr int IDC_PANEL_SIZE2 = 1030;
inline constexpr int IDC_PANEL_SIZE3 = 1031;
inline constexpr int IDC_PANEL_RIGHTBACK = 1032;
inline constexpr int IDC_PANEL_FASTBACKWARD = 1033;
inline constexpr int IDC_PANEL_FASTFORWARD = 1034;
inline constexpr int IDC_PANEL_SOUND = 1035;
inline constexpr int IDC_PANEL_VOLUME = 1009;
inline constexpr int IDC_PANEL_FASTSTEP = 1010;
// The left background has no control of its own.
inline constexpr int IDC_PANEL_LEFTBACK = 0;

enum class EPanelControl { Push, Toggle, Slider, Background };

// One control of the panel's dialog template: where it sits, its size until
// it takes its picture's, and its pictures (skin sections and built-in
// bitmap numbers: normal, down, hover, disabled; a slider's channel and
// thumb; a background's picture).
struct tagPANELCONTROL {
    int nId;
    EPanelControl kind;
    int x, y, w, h;
    const char* sections[4];
    int resources[4];
};

class CPlayerPanelBar : public CPanelDialogBar, public IPanelOwner {
    Q_OBJECT
public:
    static constexpr int PANEL_WIDTH = 354;
    static constexpr int PANEL_HEIGHT = 61;
    // The right background is stretched from here to the right edge.
    static constexpr int RIGHT_BACKGROUND_X = 353;
    static constexpr int SLIDER_RANGE = 100;
    // Slider positions per step of the volume and of the fast step.
    static constexpr int SLIDER_STEP = 20;

    // The dialog template (IDD_PANEL).
    static const std::vector<tagPANELCONTROL>& Template();
    static const tagPANELCONTROL* FindControl(int id);

    explicit CPlayerPanelBar(QWidget* parent = nullptr);
    ~CPlayerPanelBar() override;

    // Where the skin is looked for (before Create); CPanelSkin::DefaultFolders
    // unless set.
    void SetSkinFolders(std::vector<std::string> folders) { m_vSkinFolders = std::move(folders); }
    // The view the panel talks to; none drops its messages.
    void SetViewTarget(IPanelViewTarget* view) { m_pView = view; }

    // The end of playback, or the view asking: the run buttons are enabled
    // and released, previous and next enabled, then the view is sent
    // WM_PANEL_REOPEN (ResetAndRewind) or WM_PANEL_PAUSE (ResetAndPause).
    void ResetAndRewind();
    void ResetAndPause();
    // The view's sound switch: the sound flag and the sound button follow.
    void SetSoundState(bool bOn);

    bool IsBusy() const { return m_bBusy; }
    bool IsSoundOn() const { return m_bSound; }
    bool IsSkinLoaded() const { return m_bSkinLoaded; }
    const tagPANELSKINFILES& GetSkinFiles() const { return m_skinFiles; }

    CPanelButton* GetButton(int id) const;
    CPanelToggleButton* GetToggle(int id) const;
    CPanelSlider* GetSlider(int id) const;
    const CPanelBackground& GetLeftBackground() const { return m_backLeft; }
    const CPanelBackground& GetRightBackground() const { return m_backRight; }

    win::LRESULT OnPanelButtonMessage(win::UINT message, CPanelButton* button) override;
    void OnPanelHScroll(CPanelSlider* slider, int code, int position) override;

protected:
    bool OnInitBar() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void SetUpSkin();
    void DrawBackgrounds();
    int IdOf(const QWidget* widget) const;

    win::LRESULT Send(win::UINT message, win::WPARAM wParam = 0);
    void Post(win::UINT message, win::WPARAM wParam = 0);
    bool ClipShown() const { return m_pView && m_pView->IsClipShown(); }

    void OnPushButton(int id);
    void OnToggleButton(int id);
    void Reset();
    void EnableButton(int id, bool bEnable);
    void SetPressed(int id, bool bPressed);
    bool IsPressed(int id) const;
    void SetSize(int id);

    std::vector<std::string> m_vSkinFolders;
    IPanelViewTarget* m_pView = nullptr;

    CPanelImageStrip m_strip;
    tagPANELSKINFILES m_skinFiles;
    bool m_bSkinLoaded = false;
    CPanelBackground m_backLeft;
    CPanelBackground m_backRight;
    std::map<int, CPanelButton*> m_mapButtons;
    std::map<int, CPanelSlider*> m_mapSliders;

    QImage m_surface;
    win::COLORREF m_crBack;
    bool m_bBackDrawn = false;
    bool m_bBusy = false;
    bool m_bSound = false;
};
