/*
 * Runs the camera settings page on the records held by m_store: handlers write edits into the
 * record of m_nCamera, and Apply or OK saves the records to the file. The three sections share one
 * map of controls, which CreateControls adjusts to the section the skin currently answers for.
 * OnInitDialog loads the records before it makes controls; SwitchSection and SelectCamera refill
 * them afterwards. Section 3 also carries the live picture, so KeepMotionAndMasks has to run
 * before the section or camera changes and before a save.
 */
#include "CameraPage.h"

#include "CameraPageRules.h"
#include "CameraSourceDlgs.h"
#include "EventActionDlg.h"
#include "HolidayDlg.h"
#include "PtzSetupDlg.h"
#include "ControlFactory.h"
#include "Paths.h"
#include "Profile.h"
#include "SettingApp.h"
#include "settinglog/SettingLog.h"
#include "text/TextCut.h"
#include "SettingUtility.h"
#include "SkinButton.h"
#include "SkinFactory.h"
#include "SkinLabel.h"
#include "SkinPanel.h"
#include "SkinMessageBox.h"
#include "System.h"
#include "Vinchar.h"
#include "WebcamDriver.h"
#include "CaptureSession.h"
#include "MotionDetector.h"
#include "NetSDK.h"
#include "SkinSlider.h"
#include "VideoPreviewWnd.h"

#include <QLoggingCategory>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

Q_LOGGING_CATEGORY(lcCameraPage, "ostrel.camerapage", QtInfoMsg)

namespace {

constexpr int kSet = VINCHAR_SET_PAGES;

} // namespace

// The timers are only prepared here. The single-shot one is started by SelectCamera when a web
// camera is shown in section 3 and stopped there for a board camera.
CCameraPage::CCameraPage(QWidget* parent) : CSettingPage(parent)
{
    m_watcher.setInterval(5);
    connect(&m_watcher, &QTimer::timeout, this, [this] { PollPictureState(); });
    m_noSignalTimer.setSingleShot(true);
    m_noSignalTimer.setInterval(kNoSignalMs);
    connect(&m_noSignalTimer, &QTimer::timeout, this, [this] { OnNoSignal(); });
}

CCameraPage::~CCameraPage()
{
    // No source may call into a page that is going.
    m_pPreviewLive.store(nullptr);
    // The flag goes up before the join, which waits for the thread to end. A std::thread destroyed
    // while still joinable would terminate the program.
    m_bSharedStop = true;
    if (m_sharedThread.joinable())
        m_sharedThread.join();
    if (m_pNet)
        m_pNet->Uninitialize();
    if (m_pCapture && m_nBoardState != 0)
        m_pCapture->Close();
    if (m_pWebcam && m_bWebUsable)
        m_pWebcam->Uninitialize();
}

bool CCameraPage::IsWebFailed(int camera) const
{
    return camera >= 0 && camera < MAX_CAMERA && m_webFailed[static_cast<std::size_t>(camera)] != 0;
}

bool CCameraPage::IsVisited(int camera) const
{
    return camera >= 0 && camera < MAX_CAMERA && m_visited[static_cast<std::size_t>(camera)] != 0;
}

// ---- Controls ---------------------------------------------------------------

const std::vector<CCameraPage::tagCONTROLITEM>& CCameraPage::ControlOrder()
{
    // Built once, on the first call, and shared by all sections: it lists what may exist, and the
    // skin decides in CreateControls what does.
    static const std::vector<tagCONTROLITEM> order = [] {
        std::vector<tagCONTROLITEM> o;
        auto add = [&o](int id, EKind kind, int text = 0, int group = 0) { o.push_back({id, kind, text, group}); };
        for (int id : {IDC_SECTION1, IDC_SECTION2, IDC_SECTION3})
            add(id, EKind::ItemRadio, 0, 1);
        add(IDC_APPLY_ALL, EKind::Button);
        // The buttons of the whole id range are listed; CreateControls leaves out those at or
        // above m_nChannels.
        for (int id = IDC_CAMERA_FIRST; id <= IDC_CAMERA_LAST; ++id)
            add(id, EKind::ItemRadio, 0, 2);
        for (int id : {IDC_LOSS_ACTIONS, IDC_SOURCE_DIALOG, IDC_MOVE_ACTIONS, IDC_HOLIDAYS})
            add(id, EKind::Button);
        for (int id : {IDC_OK, IDC_KEYBOARD, IDC_APPLY})
            add(id, EKind::Button);
        add(IDC_USE, EKind::Check, 80);
        add(IDC_STORE_ONLY, EKind::Check, 104);
        add(IDC_STORE_TV, EKind::Check, 484);
        add(IDC_STORE_NETWORK, EKind::Check, 331);
        add(IDC_LOSS_EVENT, EKind::Check, 411);
        add(IDC_MOVE_CHECK, EKind::Check, 702);
        add(IDC_SPEED_CONSTANT, EKind::Radio, 107, 10);
        add(IDC_SPEED_CONTROLLED, EKind::Radio, 108, 10);
        add(IDC_MODE_FRAME, EKind::Radio, 851, 20);
        add(IDC_MODE_FIELD, EKind::Radio, 486, 20);
        for (int k = 0; k < 6; ++k)
            add(IDC_PAINT_FIRST + k, EKind::Radio, 120 + k, 100);
        add(IDC_NOTIFY_ON, EKind::Radio, 126, 200);
        add(IDC_NOTIFY_OFF, EKind::Radio, 127, 200);
        add(IDC_COMPRESS_SLIDER, EKind::Slider);
        // Takes the slider ids from IDC_BRIGHT to IDC_MD_PERCENT as one unbroken run, so an id of
        // another kind must not be placed between them.
        for (int id = IDC_BRIGHT; id <= IDC_MD_PERCENT; ++id)
            add(id, EKind::Slider);
        const std::pair<int, int> checks[] = {{IDC_WHOLE, 133},       {IDC_AREAS, 134},       {IDC_DRAW_AREAS, 489},
                                              {IDC_DRAW_MASKS, 489},  {IDC_MASK_ERASE, 815},  {IDC_MOTION_TEST, 140},
                                              {IDC_SHOW_CELLS, 135},  {IDC_MOTION_EVENT, 587}, {IDC_PTZ_USE, 83}};
        for (auto [id, text] : checks)
            add(id, EKind::Check, text);
        // The PTZ button takes its caption from the skin: the event-action
        // text its neighbour shows would name the wrong dialog.
        const std::pair<int, int> buttons[] = {{IDC_DEFAULT_COLOUR, 147}, {IDC_AREAS_WHOLE, 490},
                                               {IDC_AREAS_CLEAR, 139},    {IDC_MASKS_CLEAR, 139},
                                               {IDC_MOTION_ACTIONS, 433}, {IDC_PTZ_SETUP, 0}};
        for (auto [id, text] : buttons)
            add(id, EKind::Button, text);
        for (int id : {IDC_BRIGHT_TEXT, IDC_CONTRAST_TEXT, IDC_SATURATION_TEXT, IDC_HUE_TEXT, IDC_MD_VALUE_TEXT,
                       IDC_MD_PERCENT_TEXT})
            add(id, EKind::Label);
        for (int id : {IDC_PICTURE_SIZE, IDC_NORMAL_FRAME, IDC_EVENT_FRAME, IDC_PRE_SAVE, IDC_POST_SAVE,
                       IDC_SOURCE_KIND, IDC_SOUND, IDC_MOVE_LEVEL})
            add(id, EKind::Combo);
        // An Edit carries its style flags in the group field, and MakeControl passes them on as
        // the style. For radios the same field is the group number.
        add(IDC_NAME, EKind::Edit, 0, static_cast<int>(ES_AUTOHSCROLL));
        add(IDC_COMPRESS, EKind::Edit, 0, static_cast<int>(ES_NUMBER));
        add(IDC_SCHEDULE, EKind::Table);
        add(IDC_NOTIFY, EKind::Table);
        const std::pair<int, int> panels[] = {{5038, 408}, {5039, 106}, {5040, 103}, {5042, 102}, {5041, 101},
                                              {5043, 90},  {5044, 341}, {5077, 111}, {5078, 112}, {5089, 0},
                                              {5090, 410}, {5091, 497}, {5092, 132}, {5093, 142}, {5094, 148},
                                              {5144, 816}};
        for (auto [id, text] : panels)
            add(id, EKind::Panel, text);
        // The Low and High labels 5126..5129 stand at the ends of the two
        // motion sliders.
        const std::pair<int, int> labels[] = {{IDC_CAMERA_LABEL, 0}, {5046, 409}, {5047, 332}, {5048, 365},
                                              {5130, 431}, {5049, 697}, {5050, 91}, {5051, 316}, {5052, 92},
                                              {5053, 316}, {5067, 700}, {5068, 700}, {5075, 120}, {5076, 699},
                                              {5114, 143}, {5116, 144}, {5118, 145}, {5120, 146}, {5122, 150},
                                              {5124, 492}, {5126, 365}, {5127, 366}, {5128, 365}, {5129, 366},
                                              {5148, 820}};
        for (auto [id, text] : labels)
            add(id, EKind::Label, text);
        return o;
    }();
    return order;
}

// Null is a normal result: the source list and its dialog button are not made while web cameras
// are unusable. The slot then stays empty, and the next CreateControls tries again.
QWidget* CCameraPage::MakeControl(const tagCONTROLITEM& item)
{
    using namespace skinfactory;
    switch (item.kind) {
    case EKind::Button:
        if (item.nId == IDC_SOURCE_DIALOG && !WebUsable())
            return nullptr;
        return MakeButton(this, item.nId, kSet, item.nText);
    case EKind::ItemRadio: return MakeItemRadio(this, item.nId, kSet, item.nGroup, item.nText);
    case EKind::Check: return MakeCheck(this, item.nId, kSet, item.nText, 0);
    case EKind::Radio: return MakeRadio(this, item.nId, kSet, item.nText, item.nGroup);
    case EKind::Combo:
        if (item.nId == IDC_SOURCE_KIND && !WebUsable())
            return nullptr;
        return MakeCombo(this, item.nId, kSet);
    case EKind::Slider: {
        // The default is the compression slider's limit. The colour sliders, found by their id
        // range from IDC_BRIGHT to IDC_HUE, go to 255 and the two motion sliders to 99.
        int maximum = camerarules::kCompressMax;
        if (item.nId >= IDC_BRIGHT && item.nId <= IDC_HUE)
            maximum = 255;
        else if (item.nId == IDC_MD_VALUE || item.nId == IDC_MD_PERCENT)
            maximum = 99;
        return MakeSlider(this, item.nId, kSet, maximum, 0);
    }
    case EKind::Edit: {
        CSkinEdit* edit = MakeEdit(this, item.nId, kSet, static_cast<win::DWORD>(item.nGroup));
        // The field shows the name as it is stored.
        if (edit && item.nId == IDC_NAME)
            edit->SetFieldLimit(static_cast<int>(camerarules::kNameLimit), kTextNameCut);
        return edit;
    }
    case EKind::Table:
        return MakeTimeTable(this, item.nId, kSet, 7, 24, camerarules::kScheduleGrey, Vinchar_GetText(487, 1),
                             Vinchar_GetText(488, 1));
    case EKind::Panel: {
        CSkinPanel* panel = MakePanel(this, item.nId, kSet, item.nText);
        if (panel)
            panel->lower();  // a frame behind the controls it groups
        return panel;
    }
    case EKind::Label: return MakeLabel(this, item.nId, kSet, item.nText);
    }
    return nullptr;
}

// The fixed items of a list made anew.
void CCameraPage::FillControl(int id)
{
    // Runs once for each control made; a control that survives a section change keeps its items.
    // The picture sizes are missing here because they depend on the camera, see FillPictureSizes.
    CSkinCombo* combo = Combo(id);
    if (combo) {
        switch (id) {
        case IDC_NORMAL_FRAME:
        case IDC_EVENT_FRAME:
            for (int i = 0; i < camerarules::kFrameRateItems; ++i) {
                const int at = combo->AddString(camerarules::FrameRateText(i).c_str());
                // OnCommand stores this value in the record, while ShowRecording finds the
                // position again with FrameRateIndex.
                combo->SetItemData(at, static_cast<win::DWORD_PTR>(camerarules::FrameRateValue(i)));
            }
            break;
        case IDC_PRE_SAVE:
            // The position is the value itself, 0 to 9, so these items carry no data and OnCommand
            // stores the position. The post-save list works the same way.
            for (int i = 0; i <= 9; ++i)
                combo->AddString(std::to_string(i).c_str());
            break;
        case IDC_POST_SAVE:
            for (int i = 0; i <= 199; ++i)
                combo->AddString(std::to_string(i).c_str());
            break;
        case IDC_MOVE_LEVEL:
            // Level n stands at position n - 1 and carries n as data: level 5 is at position 4,
            // the one shown while the check is off.
            for (int i = 1; i <= 10; ++i)
                combo->SetItemData(combo->AddString(std::to_string(i).c_str()), static_cast<win::DWORD_PTR>(i));
            break;
        case IDC_SOURCE_KIND: {
            combo->SetItemData(combo->AddString("Board"), 0);
            const CWebcamStrings strings;
            const int count = std::min(strings.GetCount(), 1000);
            // Kinds count from 1 because 0 is the board. Kinds with an empty text are left out, so
            // position and kind can differ, and the list must be searched by its data.
            for (int k = 1; k <= count; ++k) {
                char text[256];
                strings.GetText(k, text, sizeof(text));
                if (text[0])
                    combo->SetItemData(combo->AddString(text), static_cast<win::DWORD_PTR>(k));
            }
            break;
        }
        case IDC_SOUND: {
            // "No sound" stands at position 0 with data -1 and channel i at position i + 1.
            // ShowRecording uses this shift: nUseSound -1 selects position 0, and nUseSound 2
            // selects position 3.
            const int at = combo->AddString(Vinchar_GetText(kTextNoSound, 1));
            combo->SetItemData(at, static_cast<win::DWORD_PTR>(-1));
            if (m_nSoundUse != 0)
                for (int i = 0; i < m_nSoundChannels; ++i)
                    combo->SetItemData(combo->AddString(std::to_string(i + 1).c_str()),
                                       static_cast<win::DWORD_PTR>(i));
            break;
        }
        default: break;
        }
        return;
    }
    if (id == IDC_BRIGHT_TEXT || id == IDC_CONTRAST_TEXT || id == IDC_SATURATION_TEXT || id == IDC_HUE_TEXT ||
        id == IDC_MD_VALUE_TEXT || id == IDC_MD_PERCENT_TEXT) {
        SetLabelText(id, "0");
        return;
    }
    if (id == IDC_CAMERA_LABEL) {
        char text[32];
        std::snprintf(text, sizeof(text), "Camera %d", m_nCamera + 1);
        SetLabelText(id, text);
    }
}

// Brings the controls in line with the section the skin answers for: missing ones are made and
// filled, ones the section does not define are deleted, and the others stay with their contents.
// It runs again on each section change, so it has to cope with controls that already exist.
void CCameraPage::CreateControls()
{
    CSettingPage::CreateControls();

    // The sound switches come straight from the settings file (the store has
    // no family for them).
    char folder[win::MAX_PATH] = {};
    win::GetWindowsDirectoryA(folder, sizeof(folder));
    char path[2 * win::MAX_PATH];
    std::snprintf(path, sizeof(path), "%s\\%s", folder,
                  theApp.m_nStartMode == START_MODE_REMOTE ? "CressikCam.tmp" : "CressikCam.dat");
    m_nSoundUse = static_cast<int>(win::GetPrivateProfileIntA("System", "SoundUse", 0, path));
    m_nSoundChannels = static_cast<int>(win::GetPrivateProfileIntA("System", "SoundChannel", 1, path));
    // The count comes from a file and later bounds the sound list, so a negative or oversized
    // number is cut to 0..MAX_CAMERA.
    m_nSoundChannels = std::clamp(m_nSoundChannels, 0, MAX_CAMERA);

    for (const tagCONTROLITEM& item : ControlOrder()) {
        if (item.nId >= IDC_CAMERA_FIRST && item.nId <= IDC_CAMERA_LAST && item.nId - IDC_CAMERA_FIRST >= m_nChannels)
            continue;
        // A QPointer turns null when its widget is deleted elsewhere, so such a control is simply
        // made anew here.
        QPointer<QWidget>& slot = m_controls[item.nId];
        const bool defined = Vinchar_HasItem(item.nId, kSet) != 0;
        if (defined && !slot) {
            slot = MakeControl(item);
            if (slot)
                FillControl(item.nId);
        } else if (!defined && slot) {
            delete slot.data();
            slot = nullptr;
        }
    }
    CreatePreview();
    SetPageTitle(kTitleText);
}

void CCameraPage::DestroyControls()
{
    CSettingPage::DestroyControls();
    // Cleared before the preview is deleted, so that a reader of this atomic pointer no longer
    // picks up a widget that is about to go.
    m_pPreviewLive.store(nullptr);
    delete m_pPreview.data();
    m_pPreview = nullptr;
    m_sharedBuffer.clear();
    m_sharedBuffer.shrink_to_fit();
    // A slot may already be null, because the item was never made or its widget is gone; deleting
    // null does nothing.
    for (auto& [id, control] : m_controls)
        delete control.data();
    m_controls.clear();
}

// Uses find, so asking for an unknown id does not add an empty slot to the map. The typed helpers
// below cast the result and give null when the control is missing or of another type, which is why
// their callers test for null.
QWidget* CCameraPage::Control(int id) const
{
    const auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second.data();
}

CSkinButton* CCameraPage::Button(int id) const { return qobject_cast<CSkinButton*>(Control(id)); }
CSkinCombo* CCameraPage::Combo(int id) const { return qobject_cast<CSkinCombo*>(Control(id)); }
CSkinEdit* CCameraPage::Edit(int id) const { return qobject_cast<CSkinEdit*>(Control(id)); }
CSkinSlider* CCameraPage::Slider(int id) const { return qobject_cast<CSkinSlider*>(Control(id)); }
CTimeTableCtrl* CCameraPage::Table(int id) const { return qobject_cast<CTimeTableCtrl*>(Control(id)); }

// The combo is tried first because it is a QWidget too and would otherwise be switched by
// setEnabled instead of its own EnableCombo.
void CCameraPage::Enable(int id, bool enable)
{
    if (CSkinCombo* combo = Combo(id))
        combo->EnableCombo(enable ? win::TRUE : win::FALSE);
    else if (QWidget* control = Control(id))
        control->setEnabled(enable);
}

void CCameraPage::Check(int id, bool checked)
{
    if (CSkinButton* button = Button(id))
        button->SetCheck(checked ? BST_CHECKED : BST_UNCHECKED);
}

// A control that does not exist counts as unchecked.
bool CCameraPage::IsChecked(int id) const
{
    const CSkinButton* button = Button(id);
    return button && button->GetCheck() == BST_CHECKED;
}

void CCameraPage::SetLabelText(int id, const char* text)
{
    if (auto* label = qobject_cast<CSkinLabel*>(Control(id)))
        label->SetText(text, win::TRUE);
}

// ---- Opening ----------------------------------------------------------------

win::BOOL CCameraPage::OnInitDialog()
{
    CSettingPage::OnInitDialog();
    // Clamped before anything else uses it: the loops over the camera records and the per-camera
    // arrays run up to m_nChannels.
    m_nChannels = std::clamp(theApp.m_nChannelCount, 0, MAX_CAMERA);
    for (int i = 0; i < m_nChannels; ++i)
        m_store.LoadCamera(i);
    m_bHybrid = m_store.GetHybridUse() == 1;
    if (m_bHybrid) {
        m_pWebcam = std::make_unique<CWebcamDriver>();
        m_bWebUsable = m_pWebcam->Load() != win::FALSE;
        // Without the library its cameras keep their kind and source (they
        // show as unavailable), so that saving does not make board cameras
        // of them.
        if (!m_bWebUsable)
            qCWarning(lcCameraPage, "the web-camera library could not be loaded: web cameras are unavailable");
    }
    Vinchar_PlaceWindow(1101, this, kSet);
    m_nImageFormat = theApp.m_nStartMode == START_MODE_REMOTE ? 0 : m_store.GetImageFormat();
    // These point at the store's own records, not at copies, so an edit changes what SaveCamera
    // will write without a further step. The file itself changes only in SaveAll.
    m_pCameras = m_store.GetCameras();
    m_pPtz = m_store.GetPtz();
    if (theApp.m_nStartMode == START_MODE_EMBEDDED)
        m_sharedBuffer.assign(kSharedBufferBytes, 0);
    // The delay lets the page finish opening first. The page is the timer's context object, so the
    // call is dropped if the page is destroyed before it is due.
    if (theApp.m_nStartMode == START_MODE_REMOTE)
        QTimer::singleShot(100, this, [this] { ConnectRemote(); });
    // The skin answers for the first section while the page is built.
    Vinchar_GetItem(IDC_SECTION1, kSet);
    CreateControls();
    if (WebUsable())
        StartWebCameras();

    Check(IDC_SECTION1, true);
    m_nCurSection = 1;
    theApp.m_nCameraSection = 1;
    SelectCamera(0, true);
    Check(IDC_CAMERA_FIRST + m_nCamera, true);
    // Without sound in the settings file the loaded cameras are put to "no sound", the data -1 of
    // the first list item, and a later save stores them so.
    if (m_nSoundUse == 0 && m_pCameras)
        for (int i = 0; i < m_nChannels; ++i)
            m_pCameras[i].nUseSound = -1;
    return win::TRUE;
}

// Hands every web camera's set-up to the library. A camera without an
// address is named in a message and marked as failed.
void CCameraPage::StartWebCameras()
{
    if (!WebUsable() || !m_pCameras)
        return;
    // Starts the library from scratch and clears the failure marks, so the function can be called
    // again after a source has been changed; OnSourceDialog does this.
    m_pWebcam->Uninitialize();
    m_pWebcam->Initialize(this);
    m_webFailed.fill(0);
    for (int i = 0; i < m_nChannels; ++i) {
        const tagCAMERASETUP& cam = m_pCameras[i];
        if (cam.nType == 0)
            continue;
        // The failure mark is the only trace a camera without an address leaves here: it is
        // skipped, and the cameras after it are still started.
        if (!cam.pSource || cam.pSource->szKey1[0] == '\0') {
            char text[512];
            std::snprintf(text, sizeof(text), "%d %s", i + 1, Vinchar_GetText(kTextNoAddress, 1));
            ShowMessageBox(this, text, win::MB_OK);
            m_webFailed[static_cast<std::size_t>(i)] = 1;
            continue;
        }
        m_pWebcam->InitializeChannel(ChannelInitBytes(cam, i));
        m_pWebcam->SetOutputFormat(i, static_cast<std::uint16_t>(m_nImageFormat));
    }
}

void CCameraPage::OnDestroy()
{
    CSettingPage::OnDestroy();
    // The live picture stops first, then the sources are shut down, and the detector goes last,
    // when none of them should still need it.
    StopLive(false);
    if (m_pNet) {
        m_pNet->Uninitialize();
        m_pNet.reset();
    }
    // The library's threads are gone once Uninitialize returns.
    if (WebUsable())
        m_pWebcam->Uninitialize();
    // The preview was given the detector's address, so it has to let go before the detector is
    // deleted.
    if (m_pPreview)
        m_pPreview->SetMotionDetector(nullptr);
    m_pDetector.reset();
}

// ---- Sections and cameras -----------------------------------------------------

void CCameraPage::SwitchSection(int section)
{
    if (section == m_nCurSection)
        return;
    ShowWaitCursor();
    // This request also turns the skin to the wanted section, and CreateControls below depends on
    // that when it asks which items are defined.
    const int item = Vinchar_GetItem(IDC_SECTION1 + section - 1, kSet);
    if (Vinchar_IsItemEnabled(item) < 1) {
        // Back to the section shown: the skin answers for it again.
        Vinchar_GetItem(IDC_SECTION1 + m_nCurSection - 1, kSet);
        SkinMessageBox(kTextSectionDisabled, win::MB_OK, nullptr, this);
        for (int s = 1; s <= 3; ++s)
            Check(IDC_SECTION1 + s - 1, s == m_nCurSection);
        return;
    }
    // Must happen while the controls and the preview of section 3 still exist, since
    // CreateControls deletes what the new section does not define.
    if (m_nCurSection == 3) {
        KeepMotionAndMasks();
        StopLive(true);
    }
    m_nPrevSection = m_nCurSection;
    m_nCurSection = section;
    // The application is told only two states: 2 for section 3 and 1 for sections 1 and 2.
    theApp.m_nCameraSection = section == 3 ? 2 : 1;
    // Disabled during the rebuild, so that another section click cannot start a second rebuild
    // inside this one.
    for (int id : {IDC_SECTION1, IDC_SECTION2, IDC_SECTION3})
        Enable(id, false);
    CreateControls();
    // m_nCurSection is already the new section. With false, entering section 3 would run
    // KeepMotionAndMasks on controls that have not been filled from the record yet.
    SelectCamera(m_nCamera, true);
    Check(IDC_CAMERA_FIRST + m_nCamera, true);
    if (section == 3)
        StartLive();
    for (int id : {IDC_SECTION1, IDC_SECTION2, IDC_SECTION3})
        Enable(id, true);
    if (theApp.m_nFramedLayout != 0 && theApp.m_pMainWnd)
        for (int id : {2010, 2002, 2003, 2004, 2005, 2006, 2007, 2011})
            if (QWidget* control = GetDlgItem(theApp.m_pMainWnd, id))
                control->setEnabled(true);
}

// A click on the camera already shown, or on one outside the channel count, does nothing. The
// buttons are disabled while the page is refilled, so that no second choice arrives half way.
void CCameraPage::SelectCameraButton(int camera)
{
    if (camera == m_nCamera || camera < 0 || camera >= m_nChannels)
        return;
    for (int i = 0; i < m_nChannels; ++i)
        Enable(IDC_CAMERA_FIRST + i, false);
    SelectCamera(camera, false);
    for (int i = 0; i < m_nChannels; ++i)
        Enable(IDC_CAMERA_FIRST + i, true);
}

void CCameraPage::SelectCamera(int camera, bool sectionChange)
{
    if (camera < 0 || camera >= MAX_CAMERA)
        return;
    // Has to run while m_nCamera still names the camera being left. On a section change the caller
    // has already dealt with it.
    if (m_nCurSection == 3 && !sectionChange)
        KeepMotionAndMasks();
    m_nPrevCamera = m_nCamera;
    // Set before the controls are refilled. Setting the text of an edit reports EN_CHANGE, as
    // OnCompress relies on, and the handlers write into the record of m_nCamera; with the old
    // index the new camera's name would land in the old camera's record.
    m_nCamera = camera;
    m_nLiveCamera = camera;
    m_nWatcherLast = 3;
    if (m_nCurSection == 3) {
        HandCameraToPreview(camera);
        // Starting a running timer begins the wait anew, so each newly chosen web camera gets the
        // full kNoSignalMs.
        if (!IsBoardCamera(camera))
            m_noSignalTimer.start();
        else
            m_noSignalTimer.stop();
        if (m_bLive)
            PlaceWebDisplay(m_nPrevCamera, camera, false);
    }
    char text[32];
    std::snprintf(text, sizeof(text), "Camera %d", camera + 1);
    SetLabelText(IDC_CAMERA_LABEL, text);
    // The list depends on the kind of camera and must be filled before ShowSection selects the
    // stored size in it.
    if (m_nCurSection == 1)
        FillPictureSizes(camera);
    ShowSection(m_nCurSection, camera);
    if (m_pPreview) {
        // A camera not in use shows its logo, then white.
        if (!IsCameraInUse(camera)) {
            m_pPreview->ShowBitmap();
            m_pPreview->FillColour(camerarules::kWhite);
        } else if (!IsBoardCamera(camera) && !WebUsable()) {
            // Its library is not here: the camera cannot start, as a failed one.
            m_pPreview->ShowBitmap();
        } else if (IsBoardCamera(camera) && m_nBoardState == 0 &&
                   (theApp.m_nStartMode == START_MODE_MANUAL || theApp.m_nStartMode == START_MODE_RECORDER)) {
            // No board delivers here: the logo rather than what the camera
            // left showed.
            m_pPreview->ShowBitmap();
        }
    }
}

// Fills the list with the value to be stored as item data: the library's resolution value for a
// web camera, the size's nMode for a board camera. OnPictureSize and SelectComboData both work on
// this data, not on the position.
void CCameraPage::FillPictureSizes(int camera)
{
    CSkinCombo* combo = Combo(IDC_PICTURE_SIZE);
    if (!combo || !m_pCameras)
        return;
    combo->ResetContent();
    const int type = m_pCameras[camera].nType;
    if (type != 0) {
        if (!WebUsable())
            return;  // unavailable: no sizes
        const int count = m_pWebcam->GetResolutionRangeByType(type, -1);
        for (int i = 0; i < count; ++i) {
            int width = 0;
            int height = 0;
            const int value = m_pWebcam->GetResolutionValueByType(type, -1, i, &width, &height);
            // A negative value makes no item of its own; it replaces the data of the first size,
            // if there is one yet.
            if (value < 0) {
                if (combo->GetCount() > 0)
                    combo->SetItemData(0, static_cast<win::DWORD_PTR>(value));
                continue;
            }
            char text[32];
            std::snprintf(text, sizeof(text), "%d*%d", width, height);
            combo->SetItemData(combo->AddString(text), static_cast<win::DWORD_PTR>(value));
        }
        return;
    }
    int values[5];
    int names[5];
    m_store.GetEnabledResolutions(theApp.m_nVideoSort, 5, values, names);
    for (int i = 0; i < 5; ++i) {
        const camerarules::tagPICTURESIZE* size = camerarules::PictureSize(values[i]);
        // A value without a known picture size ends the list, so entries after it are not shown
        // either.
        if (!size)
            break;
        char text[32];
        // A size with a text number shows that text from the skin; otherwise its measures are
        // shown in the form width*height.
        if (names[i] > 0)
            std::snprintf(text, sizeof(text), "%s", Vinchar_GetText(names[i], 1));
        else
            std::snprintf(text, sizeof(text), "%d*%d", size->nWidth, size->nHeight);
        combo->SetItemData(combo->AddString(text), static_cast<win::DWORD_PTR>(size->nMode));
    }
}

// Searches the first searchCount items, or the whole list when the count is negative. Without a
// match the selection is cleared instead of keeping the previous camera's. A count of 0 never
// matches, which ShowRecording uses for a web camera whose library is missing.
void CCameraPage::SelectComboData(int id, int data, int searchCount)
{
    CSkinCombo* combo = Combo(id);
    if (!combo)
        return;
    const int count = searchCount < 0 ? combo->GetCount() : std::min(searchCount, combo->GetCount());
    for (int i = 0; i < count; ++i)
        if (static_cast<int>(combo->GetItemData(i)) == data) {
            combo->SetCurSel(i);
            return;
        }
    combo->SetCurSel(-1);
}

void CCameraPage::ShowSection(int section, int camera)
{
    if (!m_pCameras || camera < 0 || camera >= MAX_CAMERA)
        return;
    // Set by showing the camera, whether or not anything is edited; WriteChangeLog writes records
    // for the cameras marked here.
    m_visited[static_cast<std::size_t>(camera)] = 1;
    tagCAMERASETUP& cam = m_pCameras[camera];
    // Without web cameras every camera is a board camera, unless the
    // installation uses them and only their library is missing here: then the
    // camera keeps its kind and source, so saving does not turn it into one.
    if (!WebUsable() && !m_bHybrid)
        cam.nType = 0;
    if (section == 1)
        ShowRecording(cam);
    else if (section == 2)
        ShowSchedules(cam);
    else if (section == 3)
        ShowPicture(cam, camera);
}

void CCameraPage::ShowRecording(tagCAMERASETUP& cam)
{
    // In the other start modes the use check, the picture size, the compression and the source are
    // shown but cannot be changed.
    const bool local = theApp.m_nStartMode == START_MODE_MANUAL || theApp.m_nStartMode == START_MODE_RECORDER;
    Check(IDC_USE, cam.nUse != 0);
    Enable(IDC_USE, local);
    Enable(IDC_SOURCE_KIND, true);
    if (CSkinEdit* name = Edit(IDC_NAME))
        name->SetWindowText(cam.szName);
    // A web camera's size can be changed only with the library present, since the list is empty
    // without it.
    Enable(IDC_PICTURE_SIZE, local && (cam.nType == 0 || WebUsable()));
    if (cam.nType == 0)
        SelectComboData(IDC_PICTURE_SIZE, cam.nImageResolution);
    else
        SelectComboData(IDC_PICTURE_SIZE, cam.nWebResolution,
                        WebUsable() ? m_pWebcam->GetResolutionRangeByType(cam.nType, -1) : 0);
    Check(IDC_SPEED_CONSTANT, cam.nSaveSpeedCtrl == 0);
    Check(IDC_SPEED_CONTROLLED, cam.nSaveSpeedCtrl == 1);
    Enable(IDC_NORMAL_FRAME, cam.nSaveSpeedCtrl == 1);
    Enable(IDC_EVENT_FRAME, cam.nSaveSpeedCtrl == 1);
    if (CSkinCombo* sound = Combo(IDC_SOUND))
        sound->SetCurSel(m_nSoundUse != 0 ? cam.nUseSound + 1 : 0);
    if (CSkinCombo* normal = Combo(IDC_NORMAL_FRAME))
        normal->SetCurSel(camerarules::FrameRateIndex(cam.nNormalSaveFrame));
    if (CSkinCombo* event = Combo(IDC_EVENT_FRAME))
        event->SetCurSel(camerarules::FrameRateIndex(cam.nEventSaveFrame));
    Check(IDC_STORE_ONLY, cam.nStoreImageOnly != 0);
    Check(IDC_STORE_TV, cam.nStoreImageOnlyTv != 0);
    Check(IDC_STORE_NETWORK, cam.nStoreImageOnlyNetwork != 0);
    for (int id : {IDC_MODE_FRAME, IDC_MODE_FIELD})
        if (QWidget* mode = Control(id))
            mode->show();
    Check(IDC_MODE_FRAME, cam.nPictureMode != 0);
    Check(IDC_MODE_FIELD, cam.nPictureMode == 0);
    if (CSkinSlider* slider = Slider(IDC_COMPRESS_SLIDER))
        slider->SetPos(cam.nCompressRate);
    if (CSkinEdit* compress = Edit(IDC_COMPRESS))
        compress->SetWindowText(std::to_string(cam.nCompressRate).c_str());
    Enable(IDC_COMPRESS_SLIDER, local);
    Enable(IDC_COMPRESS, local);
    if (CSkinCombo* pre = Combo(IDC_PRE_SAVE))
        pre->SetCurSel(cam.nPreSave);
    if (CSkinCombo* post = Combo(IDC_POST_SAVE))
        post->SetCurSel(cam.nPostSave);
    Check(IDC_LOSS_EVENT, cam.nLossEvent != 0);
    Enable(IDC_LOSS_ACTIONS, cam.nLossEvent != 0);
    // nCheckCheat is switch and level in one: 0 is off, and 1 to 10 is on with that level at the
    // position one below. When off, the disabled list shows position 4, so OnMoveCheck starts from
    // level 5 when the check is set.
    if (cam.nCheckCheat == 0) {
        Check(IDC_MOVE_CHECK, false);
        if (CSkinCombo* level = Combo(IDC_MOVE_LEVEL))
            level->SetCurSel(4);
        Enable(IDC_MOVE_LEVEL, false);
        Enable(IDC_MOVE_ACTIONS, false);
    } else {
        Check(IDC_MOVE_CHECK, true);
        Enable(IDC_MOVE_LEVEL, true);
        if (CSkinCombo* level = Combo(IDC_MOVE_LEVEL))
            level->SetCurSel(cam.nCheckCheat - 1);
        Enable(IDC_MOVE_ACTIONS, true);
    }
    // Stays false when there is no source list, which is the case while web cameras are unusable,
    // or when the list does not hold the camera's kind. The source dialog then stays closed to the
    // user.
    bool found = false;
    if (CSkinCombo* kind = Combo(IDC_SOURCE_KIND)) {
        SelectComboData(IDC_SOURCE_KIND, cam.nType);
        found = kind->GetCurSel() >= 0;
    }
    if (local) {
        Enable(IDC_SOURCE_DIALOG, found && cam.nType != 0);
    } else {
        Enable(IDC_SOURCE_KIND, false);
        Enable(IDC_SOURCE_DIALOG, false);
    }
}

void CCameraPage::ShowSchedules(tagCAMERASETUP& cam)
{
    // The radio and the paint colour are reset together, so that the checked kind matches what
    // painting does after a change of camera.
    Check(IDC_PAINT_FIRST, true);
    if (CTimeTableCtrl* table = Table(IDC_SCHEDULE)) {
        table->SetPaintColor(camerarules::kGreen);
        for (int day = 0; day < 7; ++day)
            for (int hour = 0; hour < 24; ++hour)
                if (auto colour = camerarules::ScheduleColour(cam.nSchedule[day][hour]))
                    table->SetCellColor(day, hour, *colour);
        table->Redraw();
    }
    Check(IDC_NOTIFY_ON, true);
    if (CTimeTableCtrl* table = Table(IDC_NOTIFY)) {
        table->SetPaintColor(camerarules::kGreen);
        // Only 0 and 1 have a colour here; a cell with another value is not touched.
        for (int day = 0; day < 7; ++day)
            for (int hour = 0; hour < 24; ++hour)
                if (cam.nNotify[day][hour] == 0 || cam.nNotify[day][hour] == 1)
                    table->SetCellColor(day, hour, camerarules::NotifyColour(cam.nNotify[day][hour]));
        table->Redraw();
    }
}

// ---- Handlers ---------------------------------------------------------------

win::BOOL CCameraPage::OnCommand(int id, int code)
{
    if (id == IDC_OK || id == 1201)
        return CSettingPage::OnCommand(id, code);
    if (!m_pCameras)
        return CSettingPage::OnCommand(id, code);
    tagCAMERASETUP& cam = m_pCameras[m_nCamera];
    if (code == EN_CHANGE) {
        if (id == IDC_NAME)
            OnName();
        else if (id == IDC_COMPRESS)
            OnCompress();
        return win::TRUE;
    }
    if (code == CBN_SELCHANGE) {
        CSkinCombo* combo = Combo(id);
        if (!combo)
            return win::TRUE;
        const int sel = combo->GetCurSel();
        // The data is stored where the items carry any; the pre- and post-save lists store the
        // position. Without a selection these fields keep their value, whereas OnSourceKind takes
        // no selection as kind 0, the board.
        const int data = sel >= 0 ? static_cast<int>(combo->GetItemData(sel)) : 0;
        switch (id) {
        case IDC_SOURCE_KIND: OnSourceKind(); break;
        case IDC_PICTURE_SIZE: OnPictureSize(); break;
        case IDC_NORMAL_FRAME: if (sel >= 0) cam.nNormalSaveFrame = data; break;
        case IDC_EVENT_FRAME: if (sel >= 0) cam.nEventSaveFrame = data; break;
        case IDC_PRE_SAVE: if (sel >= 0) cam.nPreSave = sel; break;
        case IDC_POST_SAVE: if (sel >= 0) cam.nPostSave = sel; break;
        case IDC_MOVE_LEVEL: if (sel >= 0) cam.nCheckCheat = data; break;
        case IDC_SOUND: if (sel >= 0) cam.nUseSound = data; break;
        default: break;
        }
        return win::TRUE;
    }
    if (code != BN_CLICKED)
        return CSettingPage::OnCommand(id, code);
    if (id >= IDC_SECTION1 && id <= IDC_SECTION3) {
        SwitchSection(id - IDC_SECTION1 + 1);
        return win::TRUE;
    }
    if (id >= IDC_CAMERA_FIRST && id <= IDC_CAMERA_LAST) {
        SelectCameraButton(id - IDC_CAMERA_FIRST);
        return win::TRUE;
    }
    if (id >= IDC_PAINT_FIRST && id <= IDC_PAINT_LAST) {
        if (CTimeTableCtrl* table = Table(IDC_SCHEDULE))
            table->SetPaintColor(camerarules::SchedulePaintColour(id - IDC_PAINT_FIRST));
        return win::TRUE;
    }
    // The commands of the picture section are tried first; true means the command has been dealt
    // with and must not reach the switch.
    if (OnPictureCommand(id))
        return win::TRUE;
    switch (id) {
    case IDC_APPLY_ALL: OnApplyAll(); break;
    case IDC_SOURCE_DIALOG: OnSourceDialog(); break;
    case IDC_LOSS_ACTIONS: EditEventActions(cam.pLossAction, eventaction::MODE_LOSS, false, 0); break;
    case IDC_MOVE_ACTIONS:
        EditEventActions(cam.pCameraMoveAction, eventaction::MODE_CAMERA, true, eventaction::EVENT_KIND_MOVE);
        break;
    case IDC_HOLIDAYS: {
        CHolidayDlg dialog(this);
        dialog.SetCameraRecord(&cam);
        dialog.DoModal();
        break;
    }
    case IDC_MOTION_ACTIONS: EditEventActions(cam.pMotionAction, eventaction::MODE_CAMERA, true, 0); break;
    case IDC_PTZ_SETUP: OnPtzSetup(); break;
    case IDC_APPLY: OnApply(); break;
    case IDC_KEYBOARD: ShowOnScreenKeyboard(262, 568, win::FALSE); break;
    case IDC_USE: cam.nUse = IsChecked(IDC_USE) ? 1 : 0; break;
    case IDC_MODE_FRAME: cam.nPictureMode = 1; break;
    case IDC_MODE_FIELD: cam.nPictureMode = 0; break;
    case IDC_SPEED_CONSTANT:
    case IDC_SPEED_CONTROLLED: OnSpeed(id); break;
    case IDC_STORE_ONLY: cam.nStoreImageOnly = IsChecked(id) ? 1 : 0; break;
    case IDC_STORE_TV: cam.nStoreImageOnlyTv = IsChecked(id) ? 1 : 0; break;
    case IDC_STORE_NETWORK: cam.nStoreImageOnlyNetwork = IsChecked(id) ? 1 : 0; break;
    case IDC_LOSS_EVENT:
        cam.nLossEvent = IsChecked(id) ? 1 : 0;
        Enable(IDC_LOSS_ACTIONS, cam.nLossEvent != 0);
        break;
    case IDC_MOVE_CHECK: OnMoveCheck(); break;
    case IDC_NOTIFY_ON:
        if (CTimeTableCtrl* table = Table(IDC_NOTIFY))
            table->SetPaintColor(camerarules::kGreen);
        break;
    case IDC_NOTIFY_OFF:
        if (CTimeTableCtrl* table = Table(IDC_NOTIFY))
            table->SetPaintColor(camerarules::kWhite);
        break;
    default: return CSettingPage::OnCommand(id, code);
    }
    return win::TRUE;
}

win::BOOL CCameraPage::OnNotify(int id, int code, void* payload)
{
    // The payload of this notification is the rectangle of painted cells. The table already shows
    // the new colours, so only the record has to follow, and the base class still gets the
    // notification.
    if ((id == IDC_SCHEDULE || id == IDC_NOTIFY) && code == NM_SKINACTION && payload)
        OnSchedulePainted(id, *static_cast<const win::RECT*>(payload));
    return CSettingPage::OnNotify(id, code, payload);
}

void CCameraPage::OnHScroll(int id, int code, int pos)
{
    // The slider does not touch the record. It writes its position into the edit, whose EN_CHANGE
    // leads to OnCompress, so typing and sliding share one place that checks and stores the value.
    if (id == IDC_COMPRESS_SLIDER) {
        CSkinSlider* slider = Slider(id);
        CSkinEdit* edit = Edit(IDC_COMPRESS);
        if (slider && edit)
            edit->SetWindowText(std::to_string(slider->GetPos()).c_str());
        return;
    }
    if (OnPictureScroll(id))
        return;
    CSettingPage::OnHScroll(id, code, pos);
}

void CCameraPage::OnName()
{
    CSkinEdit* edit = Edit(IDC_NAME);
    if (!edit || !m_pCameras)
        return;
    const std::string name = camerarules::CutCameraName(edit->GetWindowText(), nullptr);
    // Clearing the whole field first removes the rest of a longer old name. The copy below has no
    // length check of its own and relies on CutCameraName to keep the name within the field.
    std::memset(m_pCameras[m_nCamera].szName, 0, sizeof(m_pCameras[m_nCamera].szName));
    std::memcpy(m_pCameras[m_nCamera].szName, name.data(), name.size());
}

void CCameraPage::OnCompress()
{
    CSkinEdit* edit = Edit(IDC_COMPRESS);
    if (!edit || !m_pCameras)
        return;
    const std::string text = edit->GetWindowText();
    // Reads the leading digits only: "45x" gives 45 and an empty field gives 0. The cap in each
    // step keeps a long row of digits from overflowing before the limit is checked.
    long value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = std::min<long>(value * 10 + (c - '0'), 1000000);
    }
    if (value > camerarules::kCompressMax) {
        edit->SetWindowText(std::to_string(camerarules::kCompressMax).c_str());  // reports again and stores 90
        return;
    }
    m_pCameras[m_nCamera].nCompressRate = static_cast<int>(value);
    if (CSkinSlider* slider = Slider(IDC_COMPRESS_SLIDER))
        slider->SetPos(static_cast<int>(value));
}

void CCameraPage::OnPictureSize()
{
    CSkinCombo* combo = Combo(IDC_PICTURE_SIZE);
    if (!combo || !m_pCameras)
        return;
    const int sel = combo->GetCurSel();
    if (sel < 0)
        return;
    const int v = static_cast<int>(combo->GetItemData(sel));
    const int type = m_store.GetBoardType();
    const int sub = m_store.GetBoardSubType();
    // A web camera's size concerns that camera alone and is also passed to the running library. It
    // is taken only when the board type accepts it.
    if (m_pCameras[m_nCamera].nType != 0) {
        if (camerarules::BoardTakesPictureSize(type, sub)) {
            m_pCameras[m_nCamera].nWebResolution = v;
            if (WebUsable())
                m_pWebcam->SetResolution(m_nCamera, v);
        }
        return;
    }
    // For a board camera one choice may reach further than this camera: the rules work out from
    // the board, video standard and channel which records take the value.
    const camerarules::tagSIZEGROUP group =
        camerarules::PictureSizeGroup(type, sub, theApp.m_nVideoSort, m_nChannels, m_nCamera, v);
    camerarules::ApplyPictureSize(m_pCameras, group, v);
}

void CCameraPage::OnSourceKind()
{
    CSkinCombo* combo = Combo(IDC_SOURCE_KIND);
    if (!combo || !m_pCameras)
        return;
    const int sel = combo->GetCurSel();
    const int data = sel >= 0 ? static_cast<int>(combo->GetItemData(sel)) : 0;
    // Stored before the sizes are refilled, because FillPictureSizes and OnPictureSize both decide
    // by the record's nType.
    m_pCameras[m_nCamera].nType = data;
    Enable(IDC_SOURCE_DIALOG, data != 0);
    if (data != 0) {
        FillPictureSizes(m_nCamera);
        if (CSkinCombo* sizes = Combo(IDC_PICTURE_SIZE))
            sizes->SetCurSel(0);
    } else if (m_nCurSection == 1) {
        FillPictureSizes(m_nCamera);
        if (CSkinCombo* sizes = Combo(IDC_PICTURE_SIZE))
            sizes->SetCurSel(0);
        m_pCameras[m_nCamera].nWebResolution = 0;
    }
    // Brings the record in line with the size just selected for the new kind; without this call it
    // would keep the value chosen for the old kind.
    OnPictureSize();
}

void CCameraPage::OnSourceDialog()
{
    CSkinCombo* kinds = Combo(IDC_SOURCE_KIND);
    if (!kinds || !m_pCameras)
        return;
    const int sel = kinds->GetCurSel();
    const int kind = sel >= 0 ? static_cast<int>(kinds->GetItemData(sel)) : 0;
    tagCAMERASETUP& cam = m_pCameras[m_nCamera];
    int result;
    // Kind 4 takes its pictures from a file and has its own dialog; the other kinds share the
    // network dialog, which is told the kind.
    if (kind == 4) {
        CCameraFileSourceDlg dialog(this);
        dialog.SetOptions(m_nChannels, theApp.m_nStartMode);
        dialog.SetCameraRecord(&cam);
        result = dialog.DoModal();
    } else {
        CNetworkSourceDlg dialog(this);
        dialog.SetOptions(m_nChannels, theApp.m_nStartMode, kind);
        dialog.SetCameraRecord(&cam);
        result = dialog.DoModal();
    }
    if (result == win::IDOK) {
        // Restarts all web cameras, not just this one, because StartWebCameras sets the library up
        // as a whole.
        StartWebCameras();
        return;
    }
    // Without an address the camera cannot be a web camera: back to the board.
    if (cam.pSource && cam.pSource->szKey1[0] == '\0') {
        kinds->SetCurSel(0);
        cam.nType = 0;
        // Reads the list just set to position 0, the board, and so refills the sizes and stores a
        // board size.
        if (kind != 4)
            OnSourceKind();
    }
}

// The editor works on its own copy and writes the record only on OK; a
// record made here for it goes again when the editor is cancelled.
void CCameraPage::EditEventActions(std::optional<tagEVENTACTION>& record, int mode, bool hasCamera, int kind)
{
    // The dialog needs the address of a record inside the optional, so an empty one has to be
    // filled first. The flag remembers this, so that a cancel does not leave an empty action
    // behind where none existed.
    const bool made = !record.has_value();
    if (made)
        record = tagEVENTACTION{};
    CEventActionDlg dialog(this);
    dialog.SetRelayCount(theApp.m_nRelayCount);
    dialog.SetMailEnabled(m_store.IsEmailUsed() != win::FALSE ? 1 : 0);
    dialog.SetAction(&*record);
    if (hasCamera)
        dialog.SetHasCamera(1);
    if (kind != 0)
        dialog.SetEventKind(kind);
    dialog.SetMode(mode);
    if (dialog.DoModal() != win::IDOK && made)
        record.reset();
}

void CCameraPage::OnSpeed(int id)
{
    // Ignores a report from a radio that is not checked, so only the chosen button sets the value.
    // The two frame-rate lists are usable with controlled speed, value 1, only.
    if (!IsChecked(id))
        return;
    const int value = id == IDC_SPEED_CONSTANT ? 0 : 1;
    m_pCameras[m_nCamera].nSaveSpeedCtrl = value;
    Enable(IDC_NORMAL_FRAME, value == 1);
    Enable(IDC_EVENT_FRAME, value == 1);
}

void CCameraPage::OnMoveCheck()
{
    const bool on = IsChecked(IDC_MOVE_CHECK);
    CSkinCombo* level = Combo(IDC_MOVE_LEVEL);
    if (on) {
        Enable(IDC_MOVE_LEVEL, true);
        // Takes over the level the list shows, because the record holds 0 while the check is off.
        if (level && level->GetCurSel() >= 0)
            m_pCameras[m_nCamera].nCheckCheat = static_cast<int>(level->GetItemData(level->GetCurSel()));
    } else {
        // The list goes back to position 4, so checking again starts at level 5 and not at the
        // level used before.
        Enable(IDC_MOVE_LEVEL, false);
        if (level)
            level->SetCurSel(4);
        m_pCameras[m_nCamera].nCheckCheat = 0;
    }
    Enable(IDC_MOVE_ACTIONS, on);
}

void CCameraPage::OnSchedulePainted(int id, const win::RECT& cells)
{
    CTimeTableCtrl* table = Table(id);
    if (!table || !m_pCameras)
        return;
    tagCAMERASETUP& cam = m_pCameras[m_nCamera];
    // The edges are inclusive cell numbers, with days down and hours across, cut to 7 by 24: a
    // rectangle from hour 20 to 30 covers 20 to 23. Without the cut the loops could write outside
    // nSchedule and nNotify.
    const int top = std::max(0, static_cast<int>(cells.top));
    const int bottom = std::min(6, static_cast<int>(cells.bottom));
    const int left = std::max(0, static_cast<int>(cells.left));
    const int right = std::min(23, static_cast<int>(cells.right));
    for (int day = top; day <= bottom; ++day)
        for (int hour = left; hour <= right; ++hour) {
            // The value is found from the colour the table now shows; a colour that stands for no
            // value leaves the cell's record as it was.
            const auto colour = static_cast<win::COLORREF>(table->GetCellColor(day, hour));
            if (id == IDC_SCHEDULE) {
                if (auto v = camerarules::ScheduleValue(colour))
                    cam.nSchedule[day][hour] = *v;
            } else if (auto v = camerarules::NotifyValue(colour)) {
                cam.nNotify[day][hour] = *v;
            }
        }
}

void CCameraPage::OnApplyAll()
{
    // Asked first because the values of the other cameras are overwritten in the records. The file
    // stays as it is until Apply or OK saves.
    if (SkinMessageBox(kTextApplyAll, win::MB_YESNO, "", this) != win::IDYES)
        return;
    camerarules::ApplyToAll(m_nCurSection, theApp.m_nStartMode, theApp.m_nVideoSort, m_store.GetBoardType(),
                            m_pCameras, m_pPtz, m_nChannels, m_nCamera);
}

// Returns false only when the commit fails. OnOK then stays open and OnApply does not count the
// changes as applied.
bool CCameraPage::SaveAll()
{
    ShowWaitCursor();
    bool secret = false;
    {
        // Every camera in one replacement of the file: a disk that fills up
        // half way leaves the file as it was, not cameras 1-5 new and the
        // rest gone.
        CSettingStore::CSaveScope save(m_store, "SaveCamera");
        for (int i = 0; i < m_nChannels; ++i) {
            m_store.SaveCamera(i);
            // Once true it stays true: a single camera with a password is enough to restrict the
            // whole file.
            secret = secret || (m_pCameras && m_pCameras[i].pSource && m_pCameras[i].pSource->szKey8[0] != '\0');
        }
        if (!save.Commit()) {
            ReportSaveFailure();
            return false;
        }
    }
    // Reached only after a successful commit, so a failed save does not announce changed settings.
    theApp.m_bSettingsChanged = win::TRUE;
    // Camera passwords are stored in clear (the recorder reads them so): the
    // file that holds one is readable by its owner only.
    if (secret) {
        const std::string path = win::NativePath(m_store.GetFilePath());
        // Owner read and write only. When this fails the settings are stored all the same, so it
        // is logged and the save still counts as done.
        if (::chmod(path.c_str(), 0600) != 0)
            qCWarning(lcCameraPage, "the settings file could not be made private");
    }
    return true;
}

void CCameraPage::OnApply()
{
    if (m_nCurSection == 3)
        KeepMotionAndMasks();
    // Remembered for OnCancel: what was applied stays in the file even when the page is cancelled,
    // so it still has to be logged.
    if (SaveAll())
        m_bApplied = true;
}

void CCameraPage::OnOK()
{
    // Collected before the save, while the preview is still there to give it; StopLive follows
    // only once the save has succeeded.
    if (m_nCurSection == 3)
        KeepMotionAndMasks();
    // A save that failed keeps the page, its edits and its live pictures.
    if (!SaveAll())
        return;
    StopLive(false);
    // Disabled so that no further click on these buttons is taken during the wait and the logging
    // that follow.
    if (theApp.m_nStartMode == START_MODE_MANUAL || theApp.m_nStartMode == START_MODE_RECORDER)
        for (int id : {static_cast<int>(IDC_APPLY_ALL), 1201, static_cast<int>(IDC_KEYBOARD), static_cast<int>(IDC_APPLY),
                       static_cast<int>(IDC_OK)})
            Enable(id, false);
    WaitPumping(100);
    WriteChangeLog();
    EndDialog(win::IDOK);
}

// Saves nothing and does not take back an earlier Apply. The change log is written only if there
// was one, since otherwise the file has not changed.
void CCameraPage::OnCancel()
{
    StopLive(false);
    if (theApp.m_nStartMode == START_MODE_MANUAL || theApp.m_nStartMode == START_MODE_RECORDER) {
        ShowWaitCursor();
        for (int id : {static_cast<int>(IDC_APPLY_ALL), static_cast<int>(IDC_OK), static_cast<int>(IDC_KEYBOARD),
                       static_cast<int>(IDC_APPLY), 1201})
            Enable(id, false);
    }
    WaitPumping(100);
    if (m_bApplied)
        WriteChangeLog();
    EndDialog(win::IDCANCEL);
}

void CCameraPage::WriteChangeLog()
{
    if (!m_pCameras)
        return;
    CSettingLog log;
    log.Init(CSettingLog::LOG_MODE_WRITE);
    // A log that cannot be opened is only reported: the settings are already stored, and closing
    // the page must not depend on it.
    if (log.Open(kLogFile, kLogLimitMB) != 1) {
        qCWarning(lcCameraPage, "the change log could not be opened");
        return;
    }
    // Texts 120 to 125, the same six that caption the schedule's paint radios, so the log names
    // the kinds as the page does.
    std::string kinds[6];
    for (int k = 0; k < 6; ++k)
        kinds[k] = Vinchar_GetText(120 + k, 1);
    const bool mail = m_store.IsEmailUsed() != win::FALSE;
    // Every record of one save carries the moment the save began.
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    for (int i = 0; i < m_nChannels; ++i) {
        if (!m_visited[static_cast<std::size_t>(i)])
            continue;
        tagSETTINGLOG record{};
        record.nItem = i;
        record.nKind = LOG_KIND_CAMERA;
        record.stTime = now;
        const std::string text =
            camerarules::ChangeLogText(theApp.m_strUser, m_pCameras[i], m_pPtz ? m_pPtz[i] : tagPTZSETUP{}, mail,
                                       kinds);
        CopyToField(record.szText, sizeof(record.szText), text);
        // A record that fails is reported with the camera's number counted from 1, and the
        // remaining cameras are still tried.
        if (log.Write(record) != 1)
            qCWarning(lcCameraPage, "a change-log record of camera %d could not be written", i + 1);
    }
    log.Close();
}

void CCameraPage::OnPtzSetup()
{
    if (!m_pCameras || !m_pPtz)
        return;
    CPtzSetupDlg dialog(this);
    // The dialog is given the address of the current camera's PTZ record, so nothing has to be
    // copied back here after it closes.
    dialog.SetCamera(&m_pPtz[m_nCamera], m_pCameras[m_nCamera].nType, m_nCamera);
    dialog.DoModal();
}
