#pragma once

// The camera page (page kind 3): every camera's recording settings (section
// 1), its weekly recording and notification schedules (section 2) and its
// picture (section 3), edited in memory and written on Apply and OK. A row of
// camera buttons picks the camera shown in every section; the skin decides
// which controls each section has (an item naming its sections exists only
// while one of them is chosen), so CreateControls runs again on every section
// switch. Closing journals every camera shown (change log, kind 204).

#include "SettingPage.h"

#include "CameraSetup.h"

#include <QPointer>
#include <QTimer>

#include "FrameCheck.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include <memory>
#include <optional>

#include <array>
#include <map>
#include <string>

class CSkinButton;
class CSkinCombo;
class CSkinEdit;
class CSkinLabel;
class CSkinPanel;
class CSkinSlider;
class CTimeTableCtrl;
class CWebcamDriver;
class CCaptureSession;
class CMotionDetector;
class CNetSDK;
class CVideoPreviewWnd;
struct tagCAPTUREFRAME;
struct tagTEXT_HEADER;

class CCameraPage : public CSettingPage {
    Q_OBJECT
public:
    static constexpr int kPageKind = 3;
    static constexpr int kTitleText = 74;

    // Control ids.
    enum : int {
        IDC_SECTION1 = 5001, IDC_SECTION2 = 5002, IDC_SECTION3 = 5003,
        IDC_APPLY_ALL = 5004, IDC_CAMERA_FIRST = 5005, IDC_CAMERA_LAST = 5036,
        IDC_USE = 5037, IDC_CAMERA_LABEL = 5045,
        IDC_STORE_ONLY = 5054, IDC_STORE_TV = 5055, IDC_STORE_NETWORK = 5056,
        IDC_LOSS_EVENT = 5057, IDC_LOSS_ACTIONS = 5058, IDC_NAME = 5059, IDC_COMPRESS = 5060,
        IDC_SOUND = 5061, IDC_PICTURE_SIZE = 5062, IDC_NORMAL_FRAME = 5063, IDC_EVENT_FRAME = 5064,
        IDC_PRE_SAVE = 5065, IDC_POST_SAVE = 5066, IDC_COMPRESS_SLIDER = 5069,
        IDC_SPEED_CONSTANT = 5071, IDC_SPEED_CONTROLLED = 5072, IDC_MODE_FRAME = 5073, IDC_MODE_FIELD = 5074,
        IDC_SCHEDULE = 5079, IDC_NOTIFY = 5080, IDC_PAINT_FIRST = 5081, IDC_PAINT_LAST = 5086,
        IDC_NOTIFY_ON = 5087, IDC_NOTIFY_OFF = 5088,
        IDC_SOURCE_DIALOG = 5132, IDC_SOURCE_KIND = 5133, IDC_MOVE_CHECK = 5134, IDC_MOVE_LEVEL = 5135,
        IDC_MOVE_ACTIONS = 5143, IDC_HOLIDAYS = 5149, IDC_MOTION_ACTIONS = 5095, IDC_PTZ_SETUP = 5111,
        IDC_OK = 1202, IDC_KEYBOARD = 1203, IDC_APPLY = 1204,
        // The picture section.
        IDC_PREVIEW = 1242, IDC_BRIGHT = 5099, IDC_CONTRAST = 5100, IDC_SATURATION = 5101, IDC_HUE = 5102,
        IDC_MD_VALUE = 5103, IDC_MD_PERCENT = 5104, IDC_WHOLE = 5105, IDC_AREAS = 5106, IDC_DRAW_AREAS = 5107,
        IDC_AREAS_WHOLE = 5108, IDC_AREAS_CLEAR = 5109, IDC_MOTION_TEST = 5112, IDC_DEFAULT_COLOUR = 5113,
        IDC_BRIGHT_TEXT = 5115, IDC_CONTRAST_TEXT = 5117, IDC_SATURATION_TEXT = 5119, IDC_HUE_TEXT = 5121,
        IDC_MD_VALUE_TEXT = 5123, IDC_MD_PERCENT_TEXT = 5125, IDC_MASK_ERASE = 5145, IDC_DRAW_MASKS = 5146,
        IDC_MASKS_CLEAR = 5147, IDC_SHOW_CELLS = 5098, IDC_MOTION_EVENT = 5096, IDC_PTZ_USE = 5097,
    };
    // Colour kinds of ApplyColour.
    enum : int { COLOUR_BRIGHT = 1, COLOUR_CONTRAST = 2, COLOUR_SATURATION = 3, COLOUR_HUE = 4, COLOUR_ALL = 5 };
    static constexpr int kSharedBufferBytes = 1244260;
    static constexpr int kTextPreview = 579;
    static constexpr int kTextNoSite = 581;
    static constexpr int kTextNoSignal = 777;
    static constexpr int kNoSignalMs = 3000;

    static constexpr int kTextSectionDisabled = 588;
    static constexpr int kTextNameCut = 760;
    static constexpr int kTextApplyAll = 381;
    static constexpr int kTextNoSound = 698;
    static constexpr int kTextNoAddress = 613;
    static constexpr const char* kLogFile = "c:\\SettingLog.dat";
    static constexpr int kLogLimitMB = 5;

    explicit CCameraPage(QWidget* parent = nullptr);
    ~CCameraPage() override;

    win::BOOL OnInitDialog() override;
    void CreateControls() override;
    void DestroyControls() override;
    win::BOOL OnCommand(int id, int code) override;
    win::BOOL OnNotify(int id, int code, void* payload) override;
    void OnHScroll(int id, int code, int pos) override;
    void OnOK() override;
    void OnCancel() override;

    // The page's state, for its main window and tests.
    int GetCurrentCamera() const { return m_nCamera; }
    int GetCurrentSection() const { return m_nCurSection; }
    bool IsVisited(int camera) const;
    bool IsApplied() const { return m_bApplied; }
    tagCAMERASETUP* GetCameraRecords() const { return m_pCameras; }
    tagPTZSETUP* GetPtzRecords() const { return m_pPtz; }
    CWebcamDriver* GetWebcamDriver() const { return m_pWebcam.get(); }
    bool IsWebFailed(int camera) const;
    // A control of the page by id, or null when the skin has none now.
    QWidget* Control(int id) const;

    // The live picture of the picture section. Every source (board driver,
    // network, web-camera library, shared memory) calls OnFrame on its own
    // thread.
    void OnFrame(int camera, int noPicture, int width, int height, const std::uint8_t* picture, int size,
                 int format);
    void ApplyColour(int kind, int camera, const int* values);
    CVideoPreviewWnd* GetPreview() const { return m_pPreviewLive.load(); }
    CMotionDetector* GetMotionDetector() const { return m_pDetector.get(); }
    int GetBoardState() const { return m_nBoardState; }
    int GetNoPicture() const { return m_nNoPicture.load(); }
    bool IsLiveRunning() const { return m_bLive; }
    bool IsNoSignalTimerActive() const { return m_noSignalTimer.isActive(); }
    CNetSDK* GetNetwork() const { return m_pNet.get(); }
    long long GetDroppedFrames() const { return m_frameGate.GetDropped(); }
    // The frame sink's work on the current camera's pictures (checks, copy,
    // motion test), for whoever measures it: time passed, and time the
    // sink's thread ran.
    struct tagSINKCOUNTS {
        long long llPictures = 0;
        long long llNanoseconds = 0;
        long long llCpuNanoseconds = 0;
    };
    tagSINKCOUNTS GetSinkCounts() const
    {
        return {m_llSinkPictures.load(), m_llSinkNanoseconds.load(), m_llSinkCpuNanoseconds.load()};
    }
    // Tests shorten the board's stop pauses.
    void SetBoardStopPauses(int beforeMs, int afterMs) { m_nStopBefore = beforeMs; m_nStopAfter = afterMs; }

private:
    enum class EKind { Button, ItemRadio, Check, Radio, Combo, Slider, Edit, Table, Panel, Label };
    struct tagCONTROLITEM {
        int nId;
        EKind kind;
        int nText;   // skin text, 0 none
        int nGroup;  // radio group; edit style for edits
    };
    static const std::vector<tagCONTROLITEM>& ControlOrder();
    QWidget* MakeControl(const tagCONTROLITEM& item);
    void FillControl(int id);

    CSkinButton* Button(int id) const;
    CSkinCombo* Combo(int id) const;
    CSkinEdit* Edit(int id) const;
    CSkinSlider* Slider(int id) const;
    CTimeTableCtrl* Table(int id) const;
    void Enable(int id, bool enable);
    void Check(int id, bool checked);
    bool IsChecked(int id) const;
    void SetLabelText(int id, const char* text);

    void SwitchSection(int section);
    void SelectCameraButton(int camera);
    void SelectCamera(int camera, bool sectionChange);
    void ShowSection(int section, int camera);
    void ShowRecording(tagCAMERASETUP& cam);
    void ShowSchedules(tagCAMERASETUP& cam);
    void FillPictureSizes(int camera);
    void SelectComboData(int id, int data, int searchCount = -1);

    void OnName();
    void OnCompress();
    void OnPictureSize();
    void OnSourceKind();
    void OnSourceDialog();
    void EditEventActions(std::optional<tagEVENTACTION>& record, int mode, bool hasCamera, int kind);
    void OnSpeed(int id);
    void OnMoveCheck();
    void OnSchedulePainted(int id, const win::RECT& cells);
    void OnApplyAll();
    // The PTZ setup of the current camera's line, which Apply and OK write.
    void OnPtzSetup();
    void OnApply();
    // False (and the user told) when the cameras could not be saved.
    bool SaveAll();
    void WriteChangeLog();

    // The picture section (its controls, its handlers and its live sources).
    void CreatePreview();
    void HandCameraToPreview(int camera);
    void ShowPicture(tagCAMERASETUP& cam, int camera);
    void SetColourSlider(int slider, int label, int value);
    bool OnPictureCommand(int id);
    bool OnPictureScroll(int id);
    void OnDefaultColour();
    void KeepMotionAndMasks();
    void SetCompareMode(int whole);
    void OnDrawAreas();
    void OnDrawMasks();
    void OnMotionTest();
    void EnableSettingsDuringTest(bool enable);
    void ApplyPictureState(int noPicture);
    void StartLive();
    void StopLive(bool sectionSwitch);
    void PlaceWebDisplay(int previous, int camera, bool entering);
    void ForgetWebDisplay();
    void ConnectRemote();
    void OnNoSignal();
    void PollPictureState();
    void SharedReader();
    bool IsBoardCamera(int camera) const;
    bool IsCameraInUse(int camera) const;
    static void BoardFrame(void* context, const tagCAPTUREFRAME* frame);
    static void WebFrame(void* owner, int channel, const std::uint8_t* picture, int width, int height, int size,
                         int format, int unused, int kind);
    static void LiveFrame(void* owner, int site, int code, int channel, int camera, int width, int height,
                          const std::uint8_t* picture, int length, const tagTEXT_HEADER* header, const char* text);
    static void ToolsAnswer(void* owner, int site, int code, int channel, int camera, const std::uint8_t* data,
                            int length);

    bool WebUsable() const { return m_bWebUsable; }
    void StartWebCameras();
    void OnDestroy() override;

    std::map<int, QPointer<QWidget>> m_controls;
    tagCAMERASETUP* m_pCameras = nullptr;
    tagPTZSETUP* m_pPtz = nullptr;
    int m_nCamera = 0;
    int m_nPrevCamera = 0;
    int m_nCurSection = 0;
    int m_nPrevSection = 0;
    std::array<int, MAX_CAMERA> m_visited{};
    bool m_bApplied = false;
    bool m_bWebUsable = false;
    bool m_bHybrid = false;
    int m_nImageFormat = 0;
    int m_nSoundUse = 0;
    int m_nSoundChannels = 1;
    int m_nChannels = 0;
    std::unique_ptr<CWebcamDriver> m_pWebcam;
    std::array<int, MAX_CAMERA + 1> m_webFailed{};

    // Live picture. Lock order: page lock, then the preview's, then the
    // detector's; nothing waits for the window thread while holding one.
    std::mutex m_pageLock;
    QPointer<CVideoPreviewWnd> m_pPreview;
    std::atomic<CVideoPreviewWnd*> m_pPreviewLive{nullptr};
    std::atomic<int> m_nLiveCamera{0};
    std::atomic<bool> m_bShowCells{false};
    std::unique_ptr<CMotionDetector> m_pDetector;
    std::unique_ptr<CCaptureSession> m_pCapture;
    int m_nBoardState = 0;
    int m_nStopBefore = 100;
    int m_nStopAfter = 500;
    std::unique_ptr<CNetSDK> m_pNet;
    int m_nSite = -1;
    int m_nRemoteColourCamera = 1;
    std::vector<std::uint8_t> m_sharedBuffer;
    std::atomic<bool> m_bSharedStop{false};
    std::thread m_sharedThread;
    std::atomic<int> m_nNoPicture{0};
    std::atomic<int> m_nLastWidth{0};
    std::atomic<int> m_nLastHeight{0};
    std::atomic<long long> m_llSinkPictures{0};
    std::atomic<long long> m_llSinkNanoseconds{0};
    std::atomic<long long> m_llSinkCpuNanoseconds{0};
    int m_nWatcherLast = 3;
    QTimer m_watcher;
    QTimer m_noSignalTimer;
    bool m_bLive = false;
    bool m_bAreasEdited = false;
    bool m_bMasksEdited = false;
    int m_nAreaCount = 0;
    CFrameGate m_frameGate{"camera page"};
    std::vector<std::uint8_t> m_flipBuffer;  // under the page lock
};
