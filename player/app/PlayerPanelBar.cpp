/*
 * Builds the control panel from a table and translates clicks and slider moves into WM_PANEL_*
 * messages for the view. OnInitBar makes the widgets, then SetUpSkin gives them their pictures,
 * either from the skin or from the built-in bitmaps. Clicks arrive in OnPanelButtonMessage, which
 * finds the control's id and passes it to OnPushButton or OnToggleButton; sliders arrive in
 * OnPanelHScroll. The flag m_bBusy, set when a play or fast play is started here, decides whether
 * the next click starts or ends one, and Reset brings flag and buttons back to rest.
 */
#include "PlayerPanelBar.h"

#include "Gdi.h"
#include "PlayerMessages.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>

namespace {

using K = EPanelControl;

// Dialog template 102. Buttons take the size of their pictures; w and h
// hold until they have one.
const std::vector<tagPANELCONTROL> kTemplate = {
    {IDC_PANEL_FIRST, K::Push, 6, 7, 26, 26, {"first1", "first2", "first3", "first1"}, {191, 192, 190, 191}},
    {IDC_PANEL_PREVIOUS, K::Push, 62, 7, 26, 26, {"pre1", "pre2", "pre3", "pre4"}, {173, 180, 175, 172}},
    {IDC_PANEL_PLAY, K::Toggle, 90, 7, 34, 26, {"play1", "play2", "play3", "play4"}, {186, 187, 188, 185}},
    {IDC_PANEL_STOP, K::Push, 126, 7, 26, 26, {"stop1", "stop2", "stop3", "stop4"}, {182, 183, 184, 181}},
    {IDC_PANEL_NEXT, K::Push, 154, 7, 26, 26, {"post1", "post2", "post3", "post4"}, {169, 170, 171, 168}},
    {IDC_PANEL_EXIT, K::Push, 284, 37, 26, 20, {"exit1", "exit2", "exit3", "exit1"}, {141, 143, 140, 141}},
    {IDC_PANEL_OPEN, K::Push, 6, 37, 26, 20, {"open1", "open2", "open3", "open1"}, {166, 167, 165, 166}},
    {IDC_PANEL_MENU, K::Push, 34, 37, 26, 20, {"menu1", "menu2", "menu3", "menu1"}, {159, 160, 158, 159}},
    {IDC_PANEL_SIZE1, K::Toggle, 70, 37, 24, 20, {"1x1", "1x2", "1x3", "1x1"}, {150, 152, 150, 150}},
    {IDC_PANEL_SIZE2, K::Toggle, 96, 37, 24, 20, {"2x1", "2x2", "2x3", "2x1"}, {153, 155, 153, 153}},
    {IDC_PANEL_SIZE3, K::Toggle, 122, 37, 24, 20, {"3x1", "3x2", "3x3", "3x1"}, {156, 149, 156, 156}},
    {IDC_PANEL_FASTBACKWARD, K::Toggle, 34, 7, 26, 26, {"FPRE1", "FPRE2", "FPRE3", "FPRE4"}, {199, 200, 201, 194}},
    {IDC_PANEL_FASTFORWARD, K::Toggle, 182, 7, 26, 26, {"FPOST1", "FPOST2", "FPOST3", "FPOST4"},
     {195, 196, 197, 198}},
    {IDC_PANEL_SOUND, K::Toggle, 218, 7, 26, 26, {"AUDIO1", "AUDIO2", "AUDIO3", "AUDIO4"}, {204, 203, 204, 204}},
    {IDC_PANEL_VOLUME, K::Slider, 248, 10, 64, 20, {"sliderback2", "bar", nullptr, nullptr}, {148, 144, 0, 0}},
    {IDC_PANEL_FASTSTEP, K::Slider, 192, 37, 86, 20, {"sliderFast", "bar", nullptr, nullptr}, {193, 144, 0, 0}},
    {IDC_PANEL_RIGHTBACK, K::Background, 353, 0, 8, 61, {"back2", nullptr, nullptr, nullptr}, {189, 0, 0, 0}},
    {IDC_PANEL_LEFTBACK, K::Background, 0, 0, 353, 61, {"back1", nullptr, nullptr, nullptr}, {136, 0, 0, 0}},
};

// The buttons a play or fast play disables, and that stop and the end of
// playback enable again.
constexpr int kRunButtons[] = {IDC_PANEL_FASTFORWARD, IDC_PANEL_PLAY, IDC_PANEL_FASTBACKWARD};

} // namespace

const std::vector<tagPANELCONTROL>& CPlayerPanelBar::Template()
{
    return kTemplate;
}

// The result points into the constant table and is not the caller's to free; null for an id
// without a row.
const tagPANELCONTROL* CPlayerPanelBar::FindControl(int id)
{
    for (const tagPANELCONTROL& control : kTemplate)
        if (control.nId == id)
            return &control;
    return nullptr;
}

// Starts with the default skin folders, which the main frame replaces before it creates the bar.
CPlayerPanelBar::CPlayerPanelBar(QWidget* parent)
    : CPanelDialogBar(parent), m_vSkinFolders(CPanelSkin::DefaultFolders()),
      m_crBack(gdi::GetSysColor(gdi::COLOR_BTNFACE))
{
}

CPlayerPanelBar::~CPlayerPanelBar() = default;

CPanelButton* CPlayerPanelBar::GetButton(int id) const
{
    const auto it = m_mapButtons.find(id);
    return it == m_mapButtons.end() ? nullptr : it->second;
}

CPanelToggleButton* CPlayerPanelBar::GetToggle(int id) const
{
    // The cast gives null for a plain push button as well as for an unknown id, so SetPressed and
    // IsPressed can be called with either and do nothing or answer false.
    return dynamic_cast<CPanelToggleButton*>(GetButton(id));
}

CPanelSlider* CPlayerPanelBar::GetSlider(int id) const
{
    const auto it = m_mapSliders.find(id);
    return it == m_mapSliders.end() ? nullptr : it->second;
}

// The way back from a widget to its id, since buttons and sliders report themselves by pointer.
// The result is -1 for a widget that is in neither map.
int CPlayerPanelBar::IdOf(const QWidget* widget) const
{
    for (const auto& [id, button] : m_mapButtons)
        if (button == widget)
            return id;
    for (const auto& [id, slider] : m_mapSliders)
        if (slider == widget)
            return id;
    return -1;
}

// ---------------------------------------------------------------------------
// Creation

bool CPlayerPanelBar::OnInitBar()
{
    // A second call would replace the map entries with new widgets while the old ones were still
    // on the panel, so a panel that already has buttons is refused, as is a foreign template.
    if (GetTemplateId() != IDD_PANEL || !m_mapButtons.empty())
        return false;
    for (const tagPANELCONTROL& control : kTemplate) {
        QWidget* widget = nullptr;
        switch (control.kind) {
        case K::Push: widget = m_mapButtons[control.nId] = new CPanelButton(this); break;
        case K::Toggle: widget = m_mapButtons[control.nId] = new CPanelToggleButton(this); break;
        case K::Slider: {
            auto* slider = new CPanelSlider(this);
            slider->SetOwner(this);
            widget = m_mapSliders[control.nId] = slider;
            break;
        }
        // A background gets no widget: it is painted on the panel's own surface, beneath the
        // buttons.
        case K::Background: break;
        }
        if (widget)
            widget->setGeometry(control.x, control.y, control.w, control.h);
    }
    // Has to follow the loop, because SetUpSkin uses the buttons and sliders it looks up without
    // testing for null.
    SetUpSkin();
    resize(PANEL_WIDTH, PANEL_HEIGHT);
    update();
    return true;
}

void CPlayerPanelBar::SetUpSkin()
{
    // The choice holds for the whole panel: with a usable skin all pictures come from its pieces,
    // without one all come from the resources, and the two are not mixed.
    m_bSkinLoaded = CPanelSkin::Load(m_vSkinFolders, m_strip, &m_skinFiles);
    // Goes from a section name to its place in SECTIONS, the order in which the pieces were cut.
    // For the volume slider, "sliderback2" asks for piece 3 and "bar" for piece 4. A null name
    // gives an empty image.
    auto piece = [this](const char* section) {
        return section ? m_strip.GetPiece(CPanelSkin::SectionIndex(section)) : QImage();
    };
    for (const tagPANELCONTROL& control : kTemplate) {
        switch (control.kind) {
        case K::Push:
        case K::Toggle: {
            CPanelButton* button = GetButton(control.nId);
            if (m_bSkinLoaded)
                button->SetImagesFromPieces(this, piece(control.sections[0]), piece(control.sections[1]),
                                            piece(control.sections[2]), piece(control.sections[3]));
            else
                button->SetImagesFromResources(this, control.resources[0], control.resources[1],
                                               control.resources[2], control.resources[3]);
            break;
        }
        case K::Slider: {
            CPanelSlider* slider = GetSlider(control.nId);
            if (m_bSkinLoaded) {
                const QImage channel = piece(control.sections[0]);
                const QImage thumb = piece(control.sections[1]);
                // A slider whose pieces are missing stays unskinned: it
                // draws nothing and ignores the mouse.
                slider->SetPieces(channel, thumb, !channel.isNull() && !thumb.isNull());
            } else {
                slider->SetBitmaps(control.resources[0], control.resources[1], true);
            }
            break;
        }
        case K::Background: {
            // Whatever is not the left background is taken for the right one, so a third
            // background row in the table would overwrite the right picture.
            CPanelBackground& back = control.nId == IDC_PANEL_LEFTBACK ? m_backLeft : m_backRight;
            const QImage image = m_bSkinLoaded ? piece(control.sections[0]) : QImage();
            if (m_bSkinLoaded)
                back.SetPiece(image, 0, 0, image.width(), image.height());
            else
                back.LoadFromResource(control.resources[0]);
            break;
        }
        }
    }
    // Both sliders share one range. The volume starts at its top end and the fast step at its
    // bottom end.
    GetSlider(IDC_PANEL_VOLUME)->SetRangeAndReset(0, SLIDER_RANGE, true);
    GetSlider(IDC_PANEL_VOLUME)->SetThumbPos(SLIDER_RANGE);
    GetSlider(IDC_PANEL_FASTSTEP)->SetRangeAndReset(0, SLIDER_RANGE, true);
    GetSlider(IDC_PANEL_FASTSTEP)->SetThumbPos(0);
}

// ---------------------------------------------------------------------------
// Drawing

void CPlayerPanelBar::DrawBackgrounds()
{
    // The right background is drawn second and so covers the left one where they overlap. The
    // painter ends with this method, before paintEvent reads the surface.
    QPainter painter(&m_surface);
    m_backLeft.Draw(painter, 0, 0);
    m_backRight.StretchDraw(painter, RIGHT_BACKGROUND_X, 0, width(), height());
    m_bBackDrawn = true;
}

void CPlayerPanelBar::paintEvent(QPaintEvent*)
{
    // The surface is as wide as the screen, so that widening the panel
    // needs no new one; a panel wider than that (several screens) gets a
    // wider one rather than an undrawn strip.
    if (m_surface.isNull() || m_surface.width() < width() || m_surface.height() != height()) {
        const QScreen* screen = QGuiApplication::primaryScreen();
        const int screenWidth = screen ? screen->geometry().width() : 0;
        // On a screen 1920 wide, a panel of 400 gets a surface of 1920 and can widen to that
        // without a new one; at 2500 it gets one of 2500. The lower bound of 1 avoids a null
        // image, which cannot be painted on.
        m_surface = QImage(std::max({screenWidth, width(), 1}), std::max(height(), 1), QImage::Format_RGB32);
        // The colour stays visible wherever the backgrounds do not reach. A fresh surface has lost
        // them, so the flag is cleared to have them drawn again.
        m_surface.fill(gdi::ToQColor(m_crBack));
        m_bBackDrawn = false;
    }
    if (!m_bBackDrawn)
        DrawBackgrounds();
    QPainter painter(this);
    // Source and target are the same rectangle, so the visible part is copied without scaling.
    painter.drawImage(rect(), m_surface, rect());
}

void CPlayerPanelBar::resizeEvent(QResizeEvent* event)
{
    CPanelDialogBar::resizeEvent(event);
    // The right background is stretched to the panel's size, so a drawing made for the old size no
    // longer fits, even when the surface itself can stay.
    m_bBackDrawn = false;
    update();
}

void CPlayerPanelBar::moveEvent(QMoveEvent* event)
{
    CPanelDialogBar::moveEvent(event);
    // The frame moves the bar whenever its own height changes, so this also runs during an
    // ordinary resize of the window.
    m_bBackDrawn = false;
    update();
}

// ---------------------------------------------------------------------------
// Messages to the view

win::LRESULT CPlayerPanelBar::Send(win::UINT message, win::WPARAM wParam)
{
    // The view has handled the message by the time this returns. The result is also 0 when no view
    // is set yet, so 0 alone does not tell a refusal from a missing view.
    return m_pView ? m_pView->SendPanelMessage(message, wParam) : 0;
}

void CPlayerPanelBar::Post(win::UINT message, win::WPARAM wParam)
{
    if (m_pView)
        m_pView->PostPanelMessage(message, wParam);
}

// ---------------------------------------------------------------------------
// Button states

void CPlayerPanelBar::EnableButton(int id, bool bEnable)
{
    if (CPanelButton* button = GetButton(id))
        button->Enable(bEnable);
}

void CPlayerPanelBar::SetPressed(int id, bool bPressed)
{
    if (CPanelToggleButton* toggle = GetToggle(id))
        toggle->SetPressed(bPressed);
}

bool CPlayerPanelBar::IsPressed(int id) const
{
    const CPanelToggleButton* toggle = GetToggle(id);
    return toggle && toggle->IsPressed();
}

// Puts the panel at rest without telling the view: run buttons enabled and released, single steps
// enabled. Sound, size and sliders keep their state. Callers that also want playback to change
// send their own message, as the next two methods do.
void CPlayerPanelBar::Reset()
{
    m_bBusy = false;
    for (int id : kRunButtons)
        EnableButton(id, true);
    for (int id : kRunButtons)
        SetPressed(id, false);
    EnableButton(IDC_PANEL_PREVIOUS, true);
    EnableButton(IDC_PANEL_NEXT, true);
}

void CPlayerPanelBar::ResetAndRewind()
{
    // The panel is at rest before the view acts, so what the view sets on it while handling the
    // message is not undone.
    Reset();
    Send(WM_PANEL_REOPEN);
}

void CPlayerPanelBar::ResetAndPause()
{
    Reset();
    Send(WM_PANEL_PAUSE);
}

void CPlayerPanelBar::SetSoundState(bool bOn)
{
    // Takes over a state without sending WM_PANEL_SOUND, so the view can report its sound here
    // without getting the message back.
    m_bSound = bOn;
    SetPressed(IDC_PANEL_SOUND, bOn);
}

// Makes the three size buttons act as one group: with IDC_PANEL_SIZE2 the second is pressed and
// the other two released. An id outside the group releases all three. The view is not told.
void CPlayerPanelBar::SetSize(int id)
{
    for (int size : {IDC_PANEL_SIZE1, IDC_PANEL_SIZE2, IDC_PANEL_SIZE3})
        SetPressed(size, size == id);
}

// ---------------------------------------------------------------------------
// What the buttons and sliders do

win::LRESULT CPlayerPanelBar::OnPanelButtonMessage(win::UINT message, CPanelButton* button)
{
    // The message carries the button and not its id. One that is not in the maps is ignored.
    const int id = IdOf(button);
    if (id < 0)
        return 0;
    if (message == WM_PANEL_BUTTON)
        OnPushButton(id);
    else if (message == WM_PANEL_TOGGLE)
        OnToggleButton(id);
    return 0;
}

void CPlayerPanelBar::OnPushButton(int id)
{
    switch (id) {
    case IDC_PANEL_FIRST:
        // Play is released even when no clip is shown; the rest needs a clip.
        SetPressed(IDC_PANEL_PLAY, false);
        if (!ClipShown())
            return;
        m_bBusy = false;
        EnableButton(IDC_PANEL_PREVIOUS, true);
        EnableButton(IDC_PANEL_NEXT, true);
        // Playback is paused first and the clip reopened after that, so the reopening does not
        // meet a running play.
        Send(WM_PANEL_PLAY, 0);
        Send(WM_PANEL_REOPEN);
        return;
    case IDC_PANEL_PREVIOUS:
        // A single step needs a clip and a released play button. The test is repeated here
        // although starting a play also disables the step buttons.
        if (ClipShown() && !IsPressed(IDC_PANEL_PLAY))
            Send(WM_PANEL_PREVIOUS);
        return;
    case IDC_PANEL_STOP:
        // Stop pauses where the clip is and does not reopen it; going back to the start is what
        // IDC_PANEL_FIRST adds. The pause and the release of the run buttons happen without a clip
        // too.
        Send(WM_PANEL_PLAY, 0);
        for (int run : kRunButtons)
            EnableButton(run, true);
        for (int run : {IDC_PANEL_FASTBACKWARD, IDC_PANEL_FASTFORWARD, IDC_PANEL_PLAY})
            SetPressed(run, false);
        if (ClipShown()) {
            m_bBusy = false;
            EnableButton(IDC_PANEL_PREVIOUS, true);
            EnableButton(IDC_PANEL_NEXT, true);
        }
        return;
    case IDC_PANEL_NEXT:
        if (!IsPressed(IDC_PANEL_PLAY) && ClipShown())
            Send(WM_PANEL_NEXT);
        return;
    case IDC_PANEL_EXIT:
        // Posted and not sent, so that the click's own handler has returned before the player
        // starts to shut down under it.
        Post(WM_PANEL_EXIT);
        return;
    case IDC_PANEL_OPEN:
        Send(WM_PANEL_OPEN);
        return;
    case IDC_PANEL_MENU:
        Send(WM_PANEL_MENU);
        return;
    default:
        return;
    }
}

void CPlayerPanelBar::OnToggleButton(int id)
{
    switch (id) {
    case IDC_PANEL_FASTBACKWARD:
    case IDC_PANEL_FASTFORWARD:
        if (!ClipShown())
            return;
        // While a fast play runs, its own button is the one run button left enabled. So the first
        // click on fast backward sets the flag and disables the others, and a second click lands
        // here, pauses the view and resets the panel.
        if (m_bBusy) {
            // The running fast play ends.
            Send(WM_PANEL_PLAY, 0);
            Reset();
        } else if (id == IDC_PANEL_FASTBACKWARD) {
            m_bBusy = true;
            Send(WM_PANEL_FASTBACKWARD, 1);
            for (int other : {IDC_PANEL_FASTFORWARD, IDC_PANEL_PLAY, IDC_PANEL_PREVIOUS, IDC_PANEL_NEXT})
                EnableButton(other, false);
        } else {
            Send(WM_PANEL_FASTFORWARD, 1);
            m_bBusy = true;
            for (int other : {IDC_PANEL_FASTBACKWARD, IDC_PANEL_PLAY, IDC_PANEL_PREVIOUS, IDC_PANEL_NEXT})
                EnableButton(other, false);
        }
        return;
    case IDC_PANEL_PLAY:
        if (!ClipShown())
            return;
        // Play works as start and pause in one: the flag, not the look of the button, decides
        // which. Pausing gives back the four buttons that starting took away.
        if (m_bBusy) {
            m_bBusy = false;
            Send(WM_PANEL_PLAY, 0);
            EnableButton(IDC_PANEL_FASTFORWARD, true);
            EnableButton(IDC_PANEL_FASTBACKWARD, true);
            SetPressed(IDC_PANEL_PLAY, false);
            EnableButton(IDC_PANEL_PREVIOUS, true);
            EnableButton(IDC_PANEL_NEXT, true);
        } else {
            // Buttons and flag are set before the message goes out. The view handles it within
            // Send, so a change it makes to the panel meanwhile is kept.
            for (int other : {IDC_PANEL_FASTFORWARD, IDC_PANEL_FASTBACKWARD, IDC_PANEL_PREVIOUS, IDC_PANEL_NEXT})
                EnableButton(other, false);
            m_bBusy = true;
            Send(WM_PANEL_PLAY, 1);
        }
        return;
    case IDC_PANEL_SOUND:
        // The flag is flipped first and the button then set from it, so the two agree whatever the
        // button did on the click. This works without a clip.
        m_bSound = !m_bSound;
        SetPressed(IDC_PANEL_SOUND, m_bSound);
        Send(WM_PANEL_SOUND, m_bSound ? 1 : 0);
        return;
    case IDC_PANEL_SIZE1:
        // Sets the whole group again, so a click on the size already in use leaves its button
        // pressed, and the view is still asked to resize.
        SetSize(id);
        Send(WM_PANEL_SIZE1);
        return;
    case IDC_PANEL_SIZE2:
        SetSize(id);
        Send(WM_PANEL_SIZE2);
        return;
    case IDC_PANEL_SIZE3:
        SetSize(id);
        Send(WM_PANEL_SIZE3);
        return;
    default:
        return;
    }
}

// The scroll arguments are not used; the position is read from the slider itself, which must not
// be null. The division drops the remainder, so a position one short of 2 * SLIDER_STEP still
// sends 1. A slider without an id sends nothing.
void CPlayerPanelBar::OnPanelHScroll(CPanelSlider* slider, int, int)
{
    const int id = IdOf(slider);
    const int position = slider->GetPos();
    if (id == IDC_PANEL_VOLUME)
        Send(WM_PANEL_VOLUME, static_cast<win::WPARAM>(position / SLIDER_STEP));
    else if (id == IDC_PANEL_FASTSTEP)
        Send(WM_PANEL_FASTSTEP, static_cast<win::WPARAM>(position / SLIDER_STEP));
}
