// The camera page's picture section: the live picture in the preview window,
// where it comes from in each start mode, the colour values reaching the
// picture source at once, motion areas and masks drawn over the picture, and
// the live motion test.

#include "CameraPage.h"

#include "CameraPictureRules.h"
#include "CaptureSession.h"
#include "ControlFactory.h"
#include "MotionDetector.h"
#include "NetSDK.h"
#include "Paths.h"
#include "SkinFactory.h"
#include "Quellan.h"
#include "SettingApp.h"
#include "SettingUtility.h"
#include "SkinButton.h"
#include "SkinLabel.h"
#include "SkinMessageBox.h"
#include "SkinSlider.h"
#include "System.h"
#include "VideoPreviewWnd.h"
#include "Vinchar.h"
#include "WebcamDriver.h"

#include <QLoggingCategory>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Frames from four kinds of source all reach OnFrame on the source's own thread, which passes them
// to the preview and, while detection is on, to the motion detector, holding m_pageLock. OnFrame
// never touches the page's controls: it leaves atomics behind, which PollPictureState turns into
// enabled or disabled controls, and queues its timer stop to the window thread. User edits go
// straight into the current camera's record, and colours also go on to the board or web library.
// StartLive and StopLive bracket the sources. HandCameraToPreview loads a camera's areas and masks
// into the preview under the same lock the frames take.
Q_DECLARE_LOGGING_CATEGORY(lcCameraPage)

namespace {

constexpr int kSet = VINCHAR_SET_PAGES;
constexpr win::COLORREF kBlue = 0x00FF0000;  // RGB(0, 0, 255)
constexpr const char* kCaptionFace = "Microsoft Sans Serif";

// These are the two start modes in which the page drives the capture board itself, so colour
// values can be sent to the board. StartLive opens the board session and starts the web library in
// the same two modes.
bool LocalMode()
{
    return theApp.m_nStartMode == START_MODE_MANUAL || theApp.m_nStartMode == START_MODE_RECORDER;
}

} // namespace

// A missing record array or an index outside 0 to MAX_CAMERA - 1 counts as a board camera, so
// callers never index the records with it. With nType 4, for example, the answer is false.
bool CCameraPage::IsBoardCamera(int camera) const
{
    return !m_pCameras || camera < 0 || camera >= MAX_CAMERA || m_pCameras[camera].nType == 0;
}

// The fallback is the reverse of IsBoardCamera: no records or an index out of range means not in
// use, and OnFrame then shows the bitmap instead of a picture.
bool CCameraPage::IsCameraInUse(int camera) const
{
    return m_pCameras && camera >= 0 && camera < MAX_CAMERA && m_pCameras[camera].nUse != 0;
}

// ---- The preview window -------------------------------------------------------

void CCameraPage::CreatePreview()
{
    const bool defined = Vinchar_HasItem(IDC_PREVIEW, kSet) != 0;
    // An existing window is reused and only shown or hidden, so calling this on each rebuild of
    // the controls never makes a second preview or disturbs the pointer that the source threads
    // read.
    if (m_pPreview) {
        m_pPreview->setVisible(defined);
        return;
    }
    if (!defined)
        return;
    char module[win::MAX_PATH] = {};
    win::GetModuleFileNameA(0, module, sizeof(module));
    char drive[win::MAX_PATH] = {};
    char dir[win::MAX_PATH] = {};
    win::_splitpath(module, drive, dir, nullptr, nullptr);
    std::string folder = std::string(drive) + dir;
    while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        folder.pop_back();
    char logo[2 * win::MAX_PATH];
    if (m_nImageFormat == 0)
        std::snprintf(logo, sizeof(logo), "%s\\logo.bmp", folder.c_str());
    else
        std::snprintf(logo, sizeof(logo), "%s\\rlogo%d.bmp", folder.c_str(), theApp.m_nVideoSort);
    const std::string logoPath = win::NativePath(logo);
    auto* preview = new CVideoPreviewWnd(this);
    const win::RECT rect = skinfactory::ItemRect(IDC_PREVIEW, kSet);
    if (!preview->Create(rect, this, IDC_PREVIEW, m_nChannels, m_nImageFormat, theApp.m_nVideoSort,
                         theApp.m_nOverlayUpdate, theApp.m_nStartMode, logoPath.c_str(), 0, 0x000000FF, 0x0000FF00,
                         0x0000FF00)) {
        qCWarning(lcCameraPage, "the picture window could not be made: the picture section shows no picture");
        delete preview;
        return;
    }
    preview->show();
    preview->SetWindowText(Vinchar_GetText(kTextPreview, 1));
    preview->ShowBitmap();
    // Both pointers name the same window. The QPointer is for the window thread and the atomic is
    // what the source threads load. They are set last, after creation and the first bitmap, so a
    // frame cannot reach a half-made window.
    m_pPreview = preview;
    m_pPreviewLive.store(preview);
}

// Under the page lock, so that no picture is tested against another camera's
// areas.
void CCameraPage::HandCameraToPreview(int camera)
{
    // Switches the preview and detector to another camera. The order matters: end any running
    // test, let messages drain, then take the lock and replace areas and masks together. Nothing
    // happens in a section without the motion test control.
    if (!Control(IDC_MOTION_TEST) || !m_pPreview || !m_pCameras)
        return;
    Check(IDC_MOTION_TEST, false);
    // Pumping messages must happen before the lock is taken, since handlers run here and a frame
    // thread may be waiting for the same lock.
    WaitPumping(100);
    std::lock_guard lock(m_pageLock);
    // The box was just cleared, so this takes the branch that ends a test: it hides the detection
    // display and enables the settings again. It runs with the page lock held, and a std::mutex
    // cannot be locked twice by one thread, so OnMotionTest must never take that lock itself.
    OnMotionTest();
    m_pPreview->ClearZones();
    // The detector is made once, from the preview's client area, and then kept for later cameras;
    // a switch only gives it new settings and areas.
    if (!m_pDetector) {
        const win::RECT area = m_pPreview->ClientRect();
        m_pDetector = std::make_unique<CMotionDetector>(win::TRUE, nullptr, &area);
    }
    m_pPreview->SetMotionDetector(m_pDetector.get());
    tagCAMERASETUP& cam = m_pCameras[camera];
    m_pDetector->SetMotionSettings(&cam);
    // The counts come from the stored record, so they are clamped to the array sizes before the
    // preview walks the arrays: a negative count becomes 0 and one that is too large becomes
    // MAX_MOTION_AREA. The mask counts get the same treatment.
    m_pPreview->SetZones(cam.nMdCompare != 0 ? win::TRUE : win::FALSE, std::clamp(cam.nMdCount, 0, MAX_MOTION_AREA),
                         cam.mdAreas, m_bAreasEdited ? win::FALSE : win::TRUE);
    m_pPreview->ShowMasks(win::TRUE);
    m_pPreview->SetMasks(std::clamp(cam.nMaskCount, 0, MAX_MASK_RECT), cam.maskRects,
                         std::clamp(cam.nMaskAreaCount, 0, MAX_MASK_AREA), cam.maskAreas,
                         m_bMasksEdited ? win::FALSE : win::TRUE);
}

void CCameraPage::SetColourSlider(int slider, int label, int value)
{
    if (CSkinSlider* s = Slider(slider))
        s->SetPos(value);
    SetLabelText(label, std::to_string(value).c_str());
}

// Fills the section from one camera's record. Stored colours are sent to the source first, and the
// web branch then reads the sliders back from the library. SetCompareMode below works on
// m_nCamera, so that member must already name the camera passed here.
void CCameraPage::ShowPicture(tagCAMERASETUP& cam, int camera)
{
    const int mode = theApp.m_nStartMode;
    const bool board = cam.nType == 0;
    const bool web = !board && WebUsable();
    if (LocalMode()) {
        if (board) {
            const int values[4] = {cam.nBright, cam.nContrast, cam.nSaturationU, cam.nHue};
            ApplyColour(COLOUR_ALL, camera, values);
        } else if (web) {
            m_pWebcam->SetBright(camera, picturerules::WebColourValue(cam.nBright, cam.nDefaultBright));
            m_pWebcam->SetContrast(camera, picturerules::WebColourValue(cam.nContrast, cam.nDefaultContrast));
            m_pWebcam->SetSaturation(camera, picturerules::WebColourValue(cam.nSaturationU, cam.nDefaultSaturation));
            m_pWebcam->SetHue(camera, picturerules::WebColourValue(cam.nHue, cam.nDefaultHue));
        }
    }
    Check(IDC_WHOLE, cam.nMdCompare == 1);
    Check(IDC_AREAS, cam.nMdCompare != 1);
    // SetCompareMode returns early while the whole-picture button is disabled, so both buttons are
    // enabled before it is called. In embedded mode they keep the state that ApplyPictureState
    // last gave them.
    if (mode != START_MODE_EMBEDDED) {
        Enable(IDC_WHOLE, true);
        Enable(IDC_AREAS, true);
    }
    SetCompareMode(cam.nMdCompare == 1 ? 1 : 0);

    const int sliders[4] = {IDC_BRIGHT, IDC_CONTRAST, IDC_SATURATION, IDC_HUE};
    const int labels[4] = {IDC_BRIGHT_TEXT, IDC_CONTRAST_TEXT, IDC_SATURATION_TEXT, IDC_HUE_TEXT};
    if (web) {
        // Web sliders show what the library reports, not what the record holds. The mask keeps
        // each reading within 0 to 255, so an answer of -1 appears as 255.
        const int values[4] = {m_pWebcam->GetBright(camera) & 0xFF, m_pWebcam->GetContrast(camera) & 0xFF,
                               m_pWebcam->GetSaturation(camera) & 0xFF, m_pWebcam->GetHue(camera) & 0xFF};
        const bool colour = m_pWebcam->IsEnableColorControl(camera) != 0;
        for (int k = 0; k < 4; ++k) {
            SetColourSlider(sliders[k], labels[k], values[k]);
            Enable(sliders[k], colour);
        }
        Enable(IDC_DEFAULT_COLOUR, colour);
    } else if (board) {
        const int values[4] = {cam.nBright, cam.nContrast, cam.nSaturationU, cam.nHue};
        for (int k = 0; k < 4; ++k) {
            SetColourSlider(sliders[k], labels[k], values[k]);
            Enable(sliders[k], LocalMode());
        }
        Enable(IDC_DEFAULT_COLOUR, LocalMode());
    } else {
        // A web camera whose library is not here is unavailable: its colours
        // read as the missing library answers (0) and cannot be changed, so
        // no other camera's values stay on show or reach its record.
        for (int k = 0; k < 4; ++k) {
            SetColourSlider(sliders[k], labels[k], 0);
            Enable(sliders[k], false);
        }
        Enable(IDC_DEFAULT_COLOUR, false);
    }

    // Both motion sliders run opposite to the stored values: a stored 30 is shown as 70, and
    // OnPictureScroll turns 70 back into 30. Change the two places together.
    SetColourSlider(IDC_MD_VALUE, IDC_MD_VALUE_TEXT, 100 - cam.nMdValue);
    SetColourSlider(IDC_MD_PERCENT, IDC_MD_PERCENT_TEXT, 100 - cam.nMdPercent);
    Enable(IDC_MD_VALUE, true);
    Enable(IDC_MD_PERCENT, true);

    tagPTZSETUP* ptz = m_pPtz ? &m_pPtz[camera] : nullptr;
    // In remote mode the PTZ state can be seen but not changed, so both controls are disabled
    // whatever the camera's type.
    if (mode == START_MODE_REMOTE) {
        if (ptz)
            Check(IDC_PTZ_USE, ptz->nUse != 0);
        Enable(IDC_PTZ_USE, false);
        Enable(IDC_PTZ_SETUP, false);
    } else if (board) {
        const int use = ptz ? ptz->nUse : 0;
        Check(IDC_PTZ_USE, use != 0);
        Enable(IDC_PTZ_USE, true);
        Enable(IDC_PTZ_SETUP, use != 0);
    } else {
        // For web cameras the PTZ state follows the type reported by the store or the library,
        // with 1 used when neither is asked. If WebPtzSwitch has no answer for the type, the
        // controls and the record stay as they are.
        int type = 1;
        if (mode == START_MODE_EMBEDDED)
            type = m_store.GetWebPtzType(camera);
        else if (WebUsable())
            type = m_pWebcam->GetPtzUseType(camera);
        if (const auto sw = picturerules::WebPtzSwitch(type)) {
            Check(IDC_PTZ_USE, sw->bChecked);
            Enable(IDC_PTZ_USE, false);
            // Merely showing a web camera can change its PTZ record here, because the reported
            // type overrides the stored choice. A null PTZ array skips the write but not the
            // controls.
            if (ptz)
                ptz->nUse = sw->nPtUse;
            Enable(IDC_PTZ_SETUP, sw->bDialog);
        }
    }
    Check(IDC_MASK_ERASE, cam.nMaskErase != 0);
    Check(IDC_MOTION_EVENT, cam.nMotionEvent != 0);
    Enable(IDC_MOTION_ACTIONS, cam.nMotionEvent != 0);
}

// ---- Colours ------------------------------------------------------------------

void CCameraPage::ApplyColour(int kind, int camera, const int* values)
{
    // Values are dropped while the board is closed (state 0), in other start modes and for camera
    // -1; the caller's record still keeps them. A single kind reads just values[0], while
    // COLOUR_ALL needs four values in the order brightness, contrast, saturation, hue.
    if (!values || camera == -1 || !LocalMode() || !m_pCapture || m_nBoardState == 0)
        return;
    switch (kind) {
    case COLOUR_BRIGHT: m_pCapture->SetBrightness(camera, values[0]); break;
    case COLOUR_CONTRAST: m_pCapture->SetContrast(camera, values[0]); break;
    case COLOUR_SATURATION: m_pCapture->SetSaturation(camera, values[0]); break;
    case COLOUR_HUE: m_pCapture->SetHue(camera, values[0]); break;
    case COLOUR_ALL:
        m_pCapture->SetBrightness(camera, values[0]);
        m_pCapture->SetContrast(camera, values[1]);
        m_pCapture->SetSaturation(camera, values[2]);
        m_pCapture->SetHue(camera, values[3]);
        break;
    default: break;
    }
}

// Writes a moved slider into the current camera's record and, for colours, sends it on to the
// source. The result tells the caller whether the id was handled, so it is also true when the move
// was deliberately ignored.
bool CCameraPage::OnPictureScroll(int id)
{
    CSkinSlider* slider = Slider(id);
    if (!slider || !m_pCameras)
        return false;
    tagCAMERASETUP& cam = m_pCameras[m_nCamera];
    const int pos = slider->GetPos();
    // The colours of an unavailable web camera are not the page's to change.
    if (id >= IDC_BRIGHT && id <= IDC_HUE && cam.nType != 0 && !WebUsable())
        return true;
    int kind = 0;
    int label = 0;
    // Colour cases only store the value and pick the kind and label, and the sending follows after
    // the switch. The two motion cases finish here because no picture source takes their values.
    switch (id) {
    case IDC_BRIGHT: cam.nBright = pos; kind = COLOUR_BRIGHT; label = IDC_BRIGHT_TEXT; break;
    case IDC_CONTRAST: cam.nContrast = pos; kind = COLOUR_CONTRAST; label = IDC_CONTRAST_TEXT; break;
    case IDC_SATURATION:
        // One slider drives both saturation components, so they are always written together; the
        // board and the web library are later given the single position.
        cam.nSaturationU = pos;
        cam.nSaturationV = pos;
        kind = COLOUR_SATURATION;
        label = IDC_SATURATION_TEXT;
        break;
    case IDC_HUE: cam.nHue = pos; kind = COLOUR_HUE; label = IDC_HUE_TEXT; break;
    case IDC_MD_VALUE:
        SetLabelText(IDC_MD_VALUE_TEXT, std::to_string(pos).c_str());
        cam.nMdValue = 100 - pos;
        return true;
    case IDC_MD_PERCENT:
        cam.nMdPercent = 100 - pos;
        SetLabelText(IDC_MD_PERCENT_TEXT, std::to_string(pos).c_str());
        return true;
    default: return false;
    }
    SetLabelText(label, std::to_string(pos).c_str());
    if (cam.nType != 0) {
        if (WebUsable()) {
            // The table is indexed by colour kind, 1 to 4, so slot 0 is only padding. It serves
            // the slider's zero position: with a default brightness of 128, position 0 sends 128
            // to the library while the record keeps 0. Any other position is sent unchanged.
            const int defaults[5] = {0, cam.nDefaultBright, cam.nDefaultContrast, cam.nDefaultSaturation,
                                     cam.nDefaultHue};
            const int value = pos != 0 ? pos : defaults[kind];
            switch (kind) {
            case COLOUR_BRIGHT: m_pWebcam->SetBright(m_nCamera, value); break;
            case COLOUR_CONTRAST: m_pWebcam->SetContrast(m_nCamera, value); break;
            case COLOUR_SATURATION: m_pWebcam->SetSaturation(m_nCamera, value); break;
            default: m_pWebcam->SetHue(m_nCamera, value); break;
            }
        }
    } else {
        // The address of one int is enough here, since kind is never COLOUR_ALL at this point and
        // ApplyColour then reads a single value.
        ApplyColour(kind, m_nCamera, &pos);
    }
    return true;
}

void CCameraPage::OnDefaultColour()
{
    if (!m_pCameras)
        return;
    tagCAMERASETUP& cam = m_pCameras[m_nCamera];
    if (cam.nType != 0) {
        if (!WebUsable())
            return;
        m_pWebcam->SetDefaultColorValue(m_nCamera);
        int v[4] = {};
        m_pWebcam->GetDefaultColorValue(m_nCamera, &v[0], &v[1], &v[2], &v[3]);
        SetColourSlider(IDC_BRIGHT, IDC_BRIGHT_TEXT, v[0] & 0xFF);
        SetColourSlider(IDC_CONTRAST, IDC_CONTRAST_TEXT, v[1] & 0xFF);
        SetColourSlider(IDC_SATURATION, IDC_SATURATION_TEXT, v[2] & 0xFF);
        SetColourSlider(IDC_HUE, IDC_HUE_TEXT, v[3] & 0xFF);
        return;
    }
    // A board camera's defaults are part of its own record, so they are copied over the working
    // values first, and sliders and board are then set from the result. Both saturation components
    // take the same default.
    cam.nBright = cam.nDefaultBright;
    cam.nContrast = cam.nDefaultContrast;
    cam.nSaturationU = cam.nDefaultSaturation;
    cam.nSaturationV = cam.nDefaultSaturation;
    cam.nHue = cam.nDefaultHue;
    const std::pair<int, int> controls[4] = {{IDC_BRIGHT, IDC_BRIGHT_TEXT},
                                             {IDC_CONTRAST, IDC_CONTRAST_TEXT},
                                             {IDC_SATURATION, IDC_SATURATION_TEXT},
                                             {IDC_HUE, IDC_HUE_TEXT}};
    const int values[4] = {cam.nBright, cam.nContrast, cam.nSaturationU, cam.nHue};
    for (int k = 0; k < 4; ++k) {
        SetColourSlider(controls[k].first, controls[k].second, values[k]);
        // The arrays follow the order of the colour kinds, so k + 1 is the kind: k = 2 is
        // saturation, COLOUR_SATURATION being 3. Reordering either array would send values to the
        // wrong control.
        ApplyColour(k + 1, m_nCamera, &values[k]);
    }
}

// ---- Areas, masks and the motion test ----------------------------------------

void CCameraPage::KeepMotionAndMasks()
{
    // Brings what was drawn in the preview into the current camera's record. A negative result
    // leaves the previous area count standing, and OnMotionTest later hands that count to the
    // detector.
    if (!m_pPreview || !m_pCameras)
        return;
    const int count = picturerules::KeepMotionAndMasks(*m_pPreview, m_pCameras[m_nCamera]);
    if (count >= 0)
        m_nAreaCount = count;
}

// Switches between comparing the whole picture (1) and drawn areas (0). While the whole-picture
// button is disabled, by a missing picture or a running test, the call changes nothing. A skin
// without that button does not block it.
void CCameraPage::SetCompareMode(int whole)
{
    if (!m_pPreview || !m_pCameras)
        return;
    if (QWidget* w = Control(IDC_WHOLE); w && !w->isEnabled())
        return;
    // Drawn areas are kept before the switch to whole picture, because the zones are hidden
    // further down and editing ends.
    if (whole == 1)
        KeepMotionAndMasks();
    Check(IDC_DRAW_AREAS, false);
    if (whole == 1) {
        Enable(IDC_DRAW_AREAS, false);
        // The drawing box was cleared just above, so this call takes the branch that ends editing.
        // Swapping the two steps would let a ticked box start editing instead.
        OnDrawAreas();
    } else {
        Enable(IDC_DRAW_AREAS, true);
    }
    Enable(IDC_AREAS_WHOLE, whole == 0);
    Enable(IDC_AREAS_CLEAR, whole == 0);
    Check(IDC_DRAW_MASKS, false);
    m_pCameras[m_nCamera].nMdCompare = whole;
    m_pPreview->SetEditMode(0);
    m_pPreview->ShowZones(whole == 0 ? win::TRUE : win::FALSE);
}

// Starts or ends area drawing according to the box. Areas and masks share the preview's single
// edit mode, so starting one clears the other's box.
void CCameraPage::OnDrawAreas()
{
    if (!m_pPreview)
        return;
    if (!IsChecked(IDC_DRAW_AREAS)) {
        m_pPreview->SetEditMode(0);
        m_pPreview->EndEditing();
        return;
    }
    m_pPreview->SetEditMode(CVideoPreviewWnd::EDIT_ZONES);
    m_pPreview->EnableEditing();
    // HandCameraToPreview passes this flag on, inverted, with the areas it loads, so it stays set
    // after drawing ends.
    m_bAreasEdited = true;
    // The detector is set up for the size of the last accepted picture. Both dimensions are 0
    // until the first one has arrived.
    if (m_pDetector)
        m_pDetector->Configure(m_nImageFormat, m_nLastWidth, m_nLastHeight, nullptr);
    Check(IDC_DRAW_MASKS, false);
}

void CCameraPage::OnDrawMasks()
{
    if (!m_pPreview)
        return;
    if (!IsChecked(IDC_DRAW_MASKS)) {
        m_pPreview->SetEditMode(0);
        m_pPreview->EndEditing();
        return;
    }
    if (m_pDetector)
        m_pDetector->Configure(m_nImageFormat, m_nLastWidth, m_nLastHeight, nullptr);
    m_bMasksEdited = true;
    m_pPreview->SetEditMode(CVideoPreviewWnd::EDIT_MASKS);
    m_pPreview->EnableEditing();
    m_pPreview->ShowMasks(win::TRUE);
    Check(IDC_DRAW_AREAS, false);
}

// Locks the rest of the page while a test runs (false) and opens it afterwards (true). With the
// camera and section buttons disabled, the user cannot change the camera whose areas are being
// tested.
void CCameraPage::EnableSettingsDuringTest(bool e)
{
    const int mode = theApp.m_nStartMode;
    for (int i = 0; i < m_nChannels; ++i)
        Enable(IDC_CAMERA_FIRST + i, e);
    for (int id : {int(IDC_SECTION1), int(IDC_SECTION2), int(IDC_SECTION3), int(IDC_OK), 1201, int(IDC_APPLY),
                   int(IDC_KEYBOARD), int(IDC_APPLY_ALL), int(IDC_MOTION_EVENT)})
        Enable(id, e);
    // Opening must not enable more than ShowPicture allowed: the PTZ box belongs to board cameras
    // outside remote mode. The action and setup buttons also need their own box ticked, so with
    // the box clear they stay disabled when the test ends.
    if (IsBoardCamera(m_nCamera) && mode != START_MODE_REMOTE)
        Enable(IDC_PTZ_USE, e);
    Enable(IDC_MOTION_ACTIONS, IsChecked(IDC_MOTION_EVENT) && e);
    if (mode != START_MODE_REMOTE)
        Enable(IDC_PTZ_SETUP, IsChecked(IDC_PTZ_USE) && e);
    for (int id : {int(IDC_MASK_ERASE), int(IDC_DRAW_MASKS), int(IDC_MASKS_CLEAR), int(IDC_SHOW_CELLS)})
        Enable(id, e);
    if (LocalMode())
        for (int id : {int(IDC_DEFAULT_COLOUR), int(IDC_BRIGHT), int(IDC_CONTRAST), int(IDC_SATURATION),
                       int(IDC_HUE)})
            Enable(id, e);
    if (CSkinSlider* s = Slider(IDC_MD_VALUE))
        SetLabelText(IDC_MD_VALUE_TEXT, std::to_string(s->GetPos()).c_str());
    if (CSkinSlider* s = Slider(IDC_MD_PERCENT))
        SetLabelText(IDC_MD_PERCENT_TEXT, std::to_string(s->GetPos()).c_str());
}

// Brings page, preview and detector in line with the test box, in both directions. It can be
// called when no test was running, as HandCameraToPreview does, and then simply restores the
// normal state.
void CCameraPage::OnMotionTest()
{
    if (!m_pPreview || !m_pCameras)
        return;
    const bool t = IsChecked(IDC_MOTION_TEST);
    EnableSettingsDuringTest(!t);
    if (t) {
        if (IsChecked(IDC_WHOLE))
            m_pPreview->SetZones(win::TRUE, 0, nullptr, win::FALSE);
        // The areas must be in the record before the detector is set up, since SetZones below
        // reads the count and the rectangles that this call refreshes.
        KeepMotionAndMasks();
        // The flag is atomic because OnFrame reads it on a source thread to decide whether to pass
        // on the detected cells.
        m_bShowCells = IsChecked(IDC_SHOW_CELLS);
        if (m_bShowCells)
            m_pPreview->ShowDetectedCells();
        else
            m_pPreview->HideDetectedCells();
        if (m_pDetector) {
            m_bAreasEdited = true;
            m_pDetector->Configure(m_nImageFormat, m_nLastWidth, m_nLastHeight, nullptr);
            m_pDetector->SetZones(IsChecked(IDC_WHOLE) ? win::TRUE : win::FALSE,
                                  std::clamp(m_nAreaCount, 0, MAX_MOTION_AREA), m_pCameras[m_nCamera].mdAreas);
        }
        // Detection is switched on last, once format, size and areas are in place, because OnFrame
        // runs the detector as soon as the preview carries the detection flag.
        m_pPreview->ShowDetection();
    } else {
        m_pPreview->HideDetection();
    }
    Enable(IDC_AREAS, !t);
    Enable(IDC_WHOLE, !t);
    // Area tools open only when no test runs and areas are being compared. After a test on the
    // whole picture, for instance, the two mode buttons come back but these three stay disabled.
    const bool areas = !t && !IsChecked(IDC_WHOLE);
    for (int id : {int(IDC_DRAW_AREAS), int(IDC_AREAS_WHOLE), int(IDC_AREAS_CLEAR)})
        Enable(id, areas);
    if (t)
        m_pPreview->EndEditing();
    else if (IsChecked(IDC_DRAW_AREAS))
        m_pPreview->EnableEditing();
    // Mask drawing left ticked before the test is resumed through its handler, which sets the edit
    // mode again and clears the area box.
    if (!t && IsChecked(IDC_DRAW_MASKS))
        OnDrawMasks();
}

// Handles the picture section's buttons and boxes for the current camera. False means the id is
// not one of them, or there are no records, so the caller can try elsewhere.
bool CCameraPage::OnPictureCommand(int id)
{
    if (!m_pCameras)
        return false;
    tagCAMERASETUP& cam = m_pCameras[m_nCamera];
    switch (id) {
    case IDC_DEFAULT_COLOUR: OnDefaultColour(); return true;
    case IDC_WHOLE:
        SetCompareMode(1);
        // The pair is set explicitly because SetCompareMode may return early and never touches
        // these two buttons itself.
        Check(IDC_WHOLE, true);
        Check(IDC_AREAS, false);
        return true;
    case IDC_AREAS: {
        // Clicking it again keeps it checked and changes nothing else.
        const bool was = cam.nMdCompare == 0;
        if (!was) {
            SetCompareMode(0);
            if (m_pPreview)
                m_pPreview->update();
        }
        Check(IDC_AREAS, true);
        Check(IDC_WHOLE, false);
        return true;
    }
    case IDC_DRAW_AREAS: OnDrawAreas(); return true;
    case IDC_DRAW_MASKS: OnDrawMasks(); return true;
    case IDC_AREAS_WHOLE:
        if (m_pPreview)
            m_pPreview->SetZones(win::TRUE, 0, nullptr, win::FALSE);
        return true;
    case IDC_AREAS_CLEAR:
        if (m_pPreview)
            m_pPreview->ClearZones();
        return true;
    case IDC_MASKS_CLEAR:
        if (m_pPreview)
            m_pPreview->ClearMasks();
        return true;
    case IDC_MASK_ERASE: cam.nMaskErase = IsChecked(id) ? 1 : 0; return true;
    case IDC_SHOW_CELLS:
        m_bShowCells = IsChecked(id);
        if (m_pPreview) {
            if (m_bShowCells)
                m_pPreview->ShowDetectedCells();
            else
                m_pPreview->HideDetectedCells();
        }
        return true;
    case IDC_MOTION_EVENT:
        cam.nMotionEvent = IsChecked(id) ? 1 : 0;
        Enable(IDC_MOTION_ACTIONS, cam.nMotionEvent != 0);
        return true;
    case IDC_PTZ_USE:
        if (m_pPtz)
            m_pPtz[m_nCamera].nUse = IsChecked(id) ? 1 : 0;
        Enable(IDC_PTZ_SETUP, IsChecked(id));
        return true;
    case IDC_MOTION_TEST: OnMotionTest(); return true;
    default: return false;
    }
}

// ---- The picture state and its watcher ----------------------------------------

void CCameraPage::PollPictureState()
{
    // Source threads store just 0 or 1 in the atomic, and the controls are changed here on the
    // window thread. Comparing with the last value seen avoids redoing the controls at every tick.
    const int v = m_nNoPicture.load();
    if (v == m_nWatcherLast)
        return;
    m_nWatcherLast = v;
    ApplyPictureState(v);
}

// Opens the drawing and test controls when a picture is there (0) and closes them when it is not.
// Areas and masks are drawn over a picture, so editing makes no sense without one.
void CCameraPage::ApplyPictureState(int v)
{
    // During a test the controls are governed by OnMotionTest; enabling them here would unlock
    // settings that the test has locked.
    if (IsChecked(IDC_MOTION_TEST))
        return;
    const bool picture = v == 0;
    for (int id : {int(IDC_MASK_ERASE), int(IDC_MASKS_CLEAR), int(IDC_SHOW_CELLS), int(IDC_WHOLE), int(IDC_AREAS)})
        Enable(id, picture);
    if (picture) {
        Enable(IDC_DRAW_MASKS, true);
        // A mask box still ticked when the picture returns means drawing should go on, so its
        // handler is run again. Area drawing differs: its box is cleared when the picture is lost.
        if (IsChecked(IDC_DRAW_MASKS))
            OnDrawMasks();
    } else {
        Enable(IDC_DRAW_MASKS, false);
    }
    if (!picture) {
        Enable(IDC_AREAS_CLEAR, false);
        if (Control(IDC_DRAW_AREAS)) {
            if (m_pPreview)
                m_pPreview->EndEditing();
            Check(IDC_DRAW_AREAS, false);
            Enable(IDC_DRAW_AREAS, false);
        }
    } else if (IsChecked(IDC_WHOLE)) {
        Enable(IDC_AREAS_CLEAR, false);
        Enable(IDC_DRAW_AREAS, false);
    } else {
        Enable(IDC_AREAS_CLEAR, true);
        if (IsChecked(IDC_DRAW_AREAS) && m_pPreview)
            m_pPreview->ShowZones(win::TRUE);
        Enable(IDC_DRAW_AREAS, true);
    }
    Enable(IDC_MOTION_TEST, picture);
}

void CCameraPage::OnNoSignal()
{
    // Stopping the timer makes this a single event per start, so the caption is not drawn again at
    // every interval.
    m_noSignalTimer.stop();
    if (!m_pPreview)
        return;
    m_pPreview->FillColour(0);
    char text[512];
    std::snprintf(text, sizeof(text), "%s", Vinchar_GetText(kTextNoSignal, 1));
    m_pPreview->DrawCaption(text, kCaptionFace, 20);
}

// ---- The frame sink -----------------------------------------------------------

void CCameraPage::OnFrame(int camera, int noPicture, int width, int height, const std::uint8_t* picture, int size,
                          int format)
{
    CVideoPreviewWnd* preview = m_pPreviewLive.load();
    if (!preview)
        return;
    const int current = m_nLiveCamera.load();
    if (camera != current) {
        if (!IsCameraInUse(current))
            preview->ShowBitmap();
        return;
    }
    // A QTimer may only be stopped from its own thread, so the stop is queued. A blocking call
    // could deadlock, with the window thread waiting for a source thread to end, as StopLive does
    // when it joins the reader.
    QMetaObject::invokeMethod(this, [this] { m_noSignalTimer.stop(); }, Qt::QueuedConnection);
    if (!IsCameraInUse(current)) {
        preview->ShowBitmap();
        return;
    }
    // Measures one picture by scope: the destructor adds the times on every way out, rejected
    // pictures included. It is declared before the lock, so the elapsed time includes waiting for
    // the lock, while the thread's CPU time hardly grows during that wait.
    struct tagTIMED {
        static long long Cpu()
        {
            timespec t{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
        }
        CCameraPage& page;
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
        long long llCpu = Cpu();
        ~tagTIMED()
        {
            page.m_llSinkNanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::steady_clock::now() - started)
                                            .count();
            page.m_llSinkCpuNanoseconds += Cpu() - llCpu;
            ++page.m_llSinkPictures;
        }
    } timed{*this};
    // Held until the end, so HandCameraToPreview cannot swap areas or detector settings in the
    // middle of a picture. The flip buffer relies on it too.
    std::lock_guard lock(m_pageLock);
    // Pictures come from outside: one that does not hold what it claims is
    // shown as no picture rather than read past its end.
    const bool fits = picture && noPicture == 0 &&
                      m_frameGate.Pass(tagFRAMEINFO{camera, width, height, size, format}, m_nChannels, size);
    if (!fits) {
        preview->FillColour(kBlue);
        m_nNoPicture = 1;
        return;
    }
    preview->SetPicture(width, height, picture, size, format);
    m_nNoPicture = 0;
    m_nLastWidth = width;
    // A negative height marks top-down rows, so -480 is kept as 480 lines. The sign itself is
    // still needed below to decide on flipping.
    m_nLastHeight = std::abs(height);
    // The picture is already on show by now; the costlier detector work is done only while the
    // preview has detection switched on.
    if (!m_pDetector || (preview->GetFlags() & CVideoPreviewWnd::FLAG_DETECTION) == 0)
        return;
    m_pDetector->Configure(format, m_nLastWidth, m_nLastHeight, nullptr);
    const std::uint8_t* rows = picture;
    if (height < 0) {
        // The detector reads bottom-up rows.
        const long long stride = static_cast<long long>(size) / m_nLastHeight;
        m_flipBuffer.resize(static_cast<std::size_t>(stride * m_nLastHeight));
        // Rows are copied in reverse: with 480 lines, row 0 of the buffer comes from row 479 of
        // the picture. The buffer is a member so that its memory is reused from picture to
        // picture.
        for (int i = 0; i < m_nLastHeight; ++i)
            std::memcpy(m_flipBuffer.data() + stride * i, picture + stride * (m_nLastHeight - 1 - i),
                        static_cast<std::size_t>(stride));
        rows = m_flipBuffer.data();
    }
    std::vector<win::RECT> cells;
    const win::BOOL detected = m_pDetector->Detect(rows, &cells);
    if (m_bShowCells)
        preview->SetDetectedCells(cells);
    preview->SetDetectionText(detected, kBlue, 15);
}

// Board channels and web cameras share one numbering, so board pictures are turned away while a
// web camera is on show; otherwise board channel 2 could paint over web camera 2. The format is
// the page's, as it is not taken from the frame.
void CCameraPage::BoardFrame(void* context, const tagCAPTUREFRAME* frame)
{
    auto* page = static_cast<CCameraPage*>(context);
    if (!page || !frame || !page->m_pPreviewLive.load() || !page->IsBoardCamera(page->m_nLiveCamera.load()))
        return;
    page->OnFrame(frame->nChannel, frame->nNoPicture, frame->nWidth, frame->nHeight, frame->pPicture, frame->nSize,
                  page->m_nImageFormat);
}

// Kind 0 carries a picture and kinds 1 to 3 report a connection state, shown as a caption. Nothing
// is taken while a board camera is on show, for the same reason of shared numbers.
void CCameraPage::WebFrame(void* owner, int channel, const std::uint8_t* picture, int width, int height, int size,
                           int format, int, int kind)
{
    auto* page = static_cast<CCameraPage*>(owner);
    if (!page)
        return;
    const int current = page->m_nLiveCamera.load();
    if (page->IsBoardCamera(current))
        return;
    if (kind == 0) {
        page->OnFrame(channel, 0, width, height, picture, size, format);
        return;
    }
    // The range check also protects the text table below, which is indexed by kind - 1: kind 3
    // reads entry 2, the last one.
    if (kind < 1 || kind > 3 || channel != current)
        return;
    // Qt runs the queued call on the page's thread and drops it if the page is destroyed first.
    // The camera may have changed by the time it runs, so camera, preview and use are all checked
    // again inside.
    QMetaObject::invokeMethod(
        page,
        [page, channel, kind] {
            page->m_noSignalTimer.stop();
            CVideoPreviewWnd* preview = page->m_pPreviewLive.load();
            if (!preview || channel != page->m_nLiveCamera.load())
                return;
            if (!page->IsCameraInUse(channel)) {
                preview->ShowBitmap();
                return;
            }
            static const char* const texts[] = {"Connecting...", "Connected", "Disconnected"};
            preview->FillColour(0);
            preview->DrawCaption(texts[kind - 1], kCaptionFace, 20);
        },
        Qt::QueuedConnection);
}

void CCameraPage::LiveFrame(void* owner, int, int code, int channel, int camera, int width, int height,
                            const std::uint8_t* picture, int length, const tagTEXT_HEADER*, const char*)
{
    auto* page = static_cast<CCameraPage*>(owner);
    if (!page || code >= 60 || channel < 0 || channel >= page->m_nChannels)
        return;
    // Video loss and an empty picture are both passed on as no picture, so OnFrame paints its blue
    // field and the watcher closes the drawing controls.
    const int noPicture = code == STATEDEFINE_DATA_VIDEOLOSS || length == 0 ? 1 : 0;
    page->OnFrame(camera, noPicture, width, height, picture, length, 0);
}

// Once connected, asks the site for the colours of one camera, and shows the answer on the
// sliders. The member counts cameras from 1 and the network calls from 0, so camera 1 is requested
// and matched as 0.
void CCameraPage::ToolsAnswer(void* owner, int, int code, int, int camera, const std::uint8_t* data, int length)
{
    auto* page = static_cast<CCameraPage*>(owner);
    if (!page)
        return;
    if (code == STATEDEFINE_NET_CONNECTED) {
        if (CNetSDK* net = page->m_pNet.get()) {
            net->RequestImageInfo(page->m_nRemoteColourCamera - 1, nullptr);
            net->RequestRelayInfo(page->m_nRemoteColourCamera - 1, -1, 0);
        }
        return;
    }
    if (code != STATEDEFINE_TOOLS_IMAGEINFO || camera != page->m_nRemoteColourCamera - 1 || !data || length < 4)
        return;
    // The four bytes are copied before queueing, because the lambda runs after this callback has
    // returned and must not rely on its data pointer. Shorter answers were refused above, so all
    // four reads stay in bounds.
    const int values[4] = {data[0], data[1], data[2], data[3]};
    QMetaObject::invokeMethod(
        page,
        [page, values] {
            const std::pair<int, int> controls[4] = {{IDC_BRIGHT, IDC_BRIGHT_TEXT},
                                                     {IDC_CONTRAST, IDC_CONTRAST_TEXT},
                                                     {IDC_SATURATION, IDC_SATURATION_TEXT},
                                                     {IDC_HUE, IDC_HUE_TEXT}};
            for (int k = 0; k < 4; ++k)
                page->SetColourSlider(controls[k].first, controls[k].second, values[k]);
        },
        Qt::QueuedConnection);
}

// ---- Live sources -----------------------------------------------------------

void CCameraPage::ConnectRemote()
{
    m_pNet = std::make_unique<CNetSDK>();
    m_pNet->Initialize(this);
    const std::string& address = theApp.m_strSiteAddress;
    m_nSite = m_pNet->AddSiteInfo(address.c_str(), address.c_str(), theApp.m_strUser.c_str(),
                                  theApp.m_strPassword.c_str(), 0, theApp.m_nPort1, theApp.m_nPort2, theApp.m_nPort3,
                                  theApp.m_nPort4);
    // A negative site number means the site was not accepted. It stays in m_nSite, and StartLive
    // checks it before starting any channel.
    if (m_nSite < 0) {
        SkinMessageBox(kTextNoSite, win::MB_OK, nullptr, this);
        return;
    }
    for (int i = 0; i < m_nChannels; ++i)
        m_pNet->SetChannelInfo(i, m_nSite, i);
    m_pNet->SetGeneralProc(&CCameraPage::LiveFrame);
    m_pNet->SetToolsProc(&CCameraPage::ToolsAnswer);
    // Connecting and StartLive can come in either order. If the live picture was started first, it
    // found no site and started no channels, so they are started here; otherwise StartLive does it
    // later.
    if (m_bLive)
        for (int i = 0; i < m_nChannels; ++i)
            m_pNet->StartChannel(i, nullptr, nullptr, 0);
}

// Body of the reader thread in embedded mode. It polls shared memory for the camera on show and
// feeds OnFrame until the stop flag is set.
void CCameraPage::SharedReader()
{
    while (theApp.m_nStartMode == START_MODE_EMBEDDED && !m_bSharedStop.load() && !m_sharedBuffer.empty()) {
        // The pause comes before the read, so a run of empty reads, which jump back to the loop's
        // start, cannot keep a processor core busy.
        win::Sleep(1);
        std::uint8_t info[QUELLAN_INFO_SIZE] = {};
        const int current = m_nLiveCamera.load();
        if (ZVQ_ReadCurrentImageInfoEx(current, info, m_sharedBuffer.data(), kSharedBufferBytes, 0, 0) == 0)
            continue;
        const tagSHAREDIMAGEINFO record = SharedImageFromBytes(info);
        int camera = record.nCamera;
        int noPicture = 1;
        // State 1 is reported for the camera on show, whatever number the record carries, and with
        // no picture. Only state 0 with a positive size counts as a picture; every other
        // combination keeps noPicture at 1.
        if (record.nState == 1)
            camera = current;
        else if (record.nState == 0 && record.nSize > 0)
            noPicture = 0;
        // The claimed size is capped at the buffer's length: a record claiming 2000000 bytes is
        // passed on as 1244260. OnFrame's own checks then decide whether the picture's dimensions
        // fit that.
        OnFrame(camera, noPicture, record.nWidth, record.nHeight, m_sharedBuffer.data(),
                std::min(record.nSize, kSharedBufferBytes), record.nFormat);
    }
}

// Starts the sources of the current start mode. A second call without StopLive in between does
// nothing, which also protects the reader thread from being started twice.
void CCameraPage::StartLive()
{
    if (m_bLive)
        return;
    m_bLive = true;
    const int mode = theApp.m_nStartMode;
    if (mode == START_MODE_MANUAL || mode == START_MODE_RECORDER) {
        if (m_nBoardState == 0) {
            if (!m_pCapture) {
                m_pCapture = std::make_unique<CCaptureSession>();
                m_pCapture->SetStopPauses(m_nStopBefore, m_nStopAfter);
                m_pCapture->SetPrompt([this](const char* text) { ShowMessageBox(this, text, win::MB_OK); });
            }
            // Board state goes from 0 (closed) to 1 (open) to 2 (running). If opening fails it
            // stays 0, ApplyColour then sends nothing, and web cameras are still started below.
            if (m_pCapture->Open(2, m_nImageFormat, theApp.m_nVideoSort, win::FALSE, m_nChannels, m_pCameras, this,
                                 &CCameraPage::BoardFrame)) {
                m_nBoardState = 1;
                m_pCapture->Start();
                m_nBoardState = 2;
            }
        }
        if (WebUsable()) {
            // The callback is registered before capture starts, so the first pictures already have
            // somewhere to go.
            m_pWebcam->SetImageDataProc(&CCameraPage::WebFrame);
            m_pWebcam->StartCapture();
        }
    } else if (mode == START_MODE_REMOTE) {
        if (m_pNet && m_nSite >= 0)
            for (int i = 0; i < m_nChannels; ++i)
                m_pNet->StartChannel(i, nullptr, nullptr, 0);
    } else if (mode == START_MODE_EMBEDDED && !m_sharedBuffer.empty()) {
        // StopLive leaves the flag set, so it must be cleared before the thread starts or a new
        // reader would end at once. The assignment also needs the old thread joined: std::thread
        // terminates the program when a joinable one is overwritten.
        m_bSharedStop = false;
        m_sharedThread = std::thread([this] { SharedReader(); });
    }
    // 3 is neither of the values OnFrame stores, so the first poll after a start always sets the
    // controls, even if the state is the same as before the stop.
    m_nWatcherLast = 3;
    m_watcher.start();
    PlaceWebDisplay(-1, m_nCamera, true);
}

// Undoes StartLive, and does nothing when no live picture runs. The caller must not hold the page
// lock: the reader thread may be waiting for it inside OnFrame, and joining that thread would then
// never end.
void CCameraPage::StopLive(bool sectionSwitch)
{
    if (!m_bLive)
        return;
    m_bLive = false;
    m_watcher.stop();
    m_noSignalTimer.stop();
    const int mode = theApp.m_nStartMode;
    if (mode == START_MODE_MANUAL || mode == START_MODE_RECORDER) {
        if (m_pCapture) {
            // The board is unwound in the reverse of its start, running to open to closed. One
            // that was opened but is not running skips the stop and is only closed.
            if (m_nBoardState == 2) {
                m_pCapture->Stop();
                m_nBoardState = 1;
            }
            if (m_nBoardState != 0)
                m_pCapture->Close();
        }
        m_nBoardState = 0;
        if (WebUsable()) {
            m_pWebcam->StopCapture();
            ForgetWebDisplay();
        }
    } else if (mode == START_MODE_REMOTE) {
        if (m_pNet) {
            for (int i = 0; i < m_nChannels; ++i)
                m_pNet->StopChannel(i, 1);
            // A section switch gives the network a second to settle, still handling messages
            // meanwhile.
            if (sectionSwitch)
                WaitPumping(1000);
        }
    } else if (mode == START_MODE_EMBEDDED) {
        m_bSharedStop = true;
        if (m_sharedThread.joinable())
            m_sharedThread.join();
    }
}

// The web-camera library draws file-source cameras (kind 4) itself into the
// picture window. The camera hidden is the file camera being left (each one
// on entering), never the camera being shown: a file camera left drawing
// would paint over the next camera's pictures.
void CCameraPage::PlaceWebDisplay(int previous, int camera, bool entering)
{
    if (!WebUsable() || !m_pPreview || !m_pCameras)
        return;
    void* container = m_pPreview->WebSurface();
    const win::RECT client = m_pPreview->ClientRect();
    // An index out of range has kind 0, so the previous camera of -1 passed by StartLive is simply
    // not a file camera.
    auto kind = [this](int c) { return c >= 0 && c < MAX_CAMERA ? m_pCameras[c].nType : 0; };
    auto show = [&](int c) {
        m_pWebcam->SetContainer(c, container);
        m_pWebcam->SetPosition(c, client.left, client.top, client.right, client.bottom);
    };
    // Hiding means an empty rectangle; the container stays set, so the camera can be shown again
    // by giving it a size.
    auto hide = [&](int c) {
        m_pWebcam->SetContainer(c, container);
        m_pWebcam->SetPosition(c, 0, 0, 0, 0);
    };
    if (entering) {
        for (int i = 0; i < m_nChannels; ++i)
            if (kind(i) == 4)
                hide(i);
    } else if (kind(previous) == 4 && previous != camera) {
        hide(previous);
    }
    // Going from file camera 2 to file camera 5 hides 2 and then shows 5. Choosing 5 again changes
    // nothing, since it is already placed. On entering it is always placed, because every file
    // camera was hidden just before.
    if (kind(camera) == 4 && IsCameraInUse(camera) && (entering || kind(previous) != 4 || previous != camera))
        show(camera);
    if (!IsBoardCamera(camera) && IsWebFailed(camera))
        m_pPreview->ShowBitmap();
}

// The picture window goes with the section: the library forgets it before it
// can draw into a window that is no more.
void CCameraPage::ForgetWebDisplay()
{
    if (!WebUsable() || !m_pCameras)
        return;
    // Each file camera is first shrunk to nothing and then detached. StopLive calls this after
    // capture has stopped, while the window still exists.
    for (int i = 0; i < m_nChannels; ++i)
        if (m_pCameras[i].nType == 4) {
            m_pWebcam->SetPosition(i, 0, 0, 0, 0);
            m_pWebcam->SetContainer(i, nullptr);
        }
}
