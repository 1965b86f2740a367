#pragma once

// The live-view engine: the child window (id 50) of the main window that
// shows the 36 positions of a profile from one or more recorders. It owns the
// network library object, the channel table, the 36 panes, the frame ring,
// the sound player and the layout, turns the library's callbacks into
// drawing, recording, status and event records and notifications, and
// carries out the main window's requests.
//
// Threads: callbacks run on the library's threads. They touch only the
// channel table's flags, atomics, the ring, the panes' renderers and
// recorders (each with its own lock); everything for the window thread goes
// there as a queued call with copied data. Stop releases no lock around
// Uninitialize, after which no callback runs, and only then clears the table.

#include "engine/EventRecord.h"
#include "engine/FrameRing.h"
#include "engine/LayoutModel.h"
#include "NetSDK.h"
#include "pane/SoundPlayer.h"
#include "pane/VideoPane.h"
#include "profile/SiteProfile.h"
#include "WindowTimers.h"

#include <QWidget>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

enum {
    LIVE_ENGINE_ID = 50,
    LIVE_PANE_FIRST_ID = 51,
    ENGINE_TIMER_SWITCHING = 301,
    ENGINE_TIMER_RESTART = 302,
    ENGINE_TIMER_STATISTICS = 303,
};

class CLiveEngine : public QWidget, public IPaneHost {
    Q_OBJECT
public:
    explicit CLiveEngine(QWidget* parent = nullptr);
    ~CLiveEngine() override;

    // ---- Life ----
    int Create(QWidget* parent, SiteProfile* profile);
    void MoveTo(const win::RECT& rect);
    void Start();
    void Stop();
    void SetVisible(bool on);
    bool IsRunning() const { return m_bRunning.load(); }
    void SetClosing(bool on) { m_bClosing = on; }

    // ---- Requests ----
    void ApplyStreamSpeed(int rate, int size);
    int SendPtzCommand(int pane, int command, int argument, int last) override;
    int SendPictureValues(int pane, int b, int co, int s, int h);
    int SendRelay(int pane, int relay, int state);
    int SetAudioMode(int pane, int mode);
    int GetAudioPane() const { return m_nAudioPane.load(); }
    void SetSwitchingInterval(int ms);
    void SetCaptionBits(int bits);
    void RecordAll(bool on);
    int IsAnyRecording() const;
    void OnRecordingFailed(int pane) override;
    void OnRecordingStarted(int pane) override;
    void SetPtzMouse(bool on);
    void LoadLogo(const char* path);
    int GetRecordingFolder(char* buffer, int size) override;
    int GetSiteAddress(int site, char* buffer);
    int GetSetupBoardType(int site);
    int GetSiteVersion(int pane) override;
    int ContainsPoint(int x, int y) const;
    long long GetFrameCount() const { return m_llFrames.load(); }
    long long GetByteCount() const { return m_llBytes.load(); }
    float GetFrameRate() const;
    // Pictures the library delivered since construction (never reset).
    long long DeliveredPictures() const { return m_llDelivered.load(); }

    // ---- Layout and selection ----
    void SetLayout(int count, int page);
    void NextPage();
    void ShowPane(int pane);
    int GetLastPage() const { return CLayoutModel::LastPage(m_layout.Count()); }
    int GetLayout() const { return m_layout.Count(); }
    int GetPage() const { return m_layout.Page(); }
    int IsOnCurrentPage(int pane) const;
    void ChangeSingleViewSize(bool larger);
    int SelectPane(int pane) override;
    int GetSelected() const { return m_nSelected.load(); }
    void OnPaneDoubleClick(int pane) override;
    void SetDragSource(int pane) override;
    void DropOnPane(int pane) override;
    void SwapPanes(int a, int b);
    int IsSwitchingPosition(int pane) const;
    int HasPictureRight(int pane);
    void StartSwitching(int pane) override;
    void StopSwitching(int pane) override;

    // ---- For the main window and tests ----
    CVideoPane* Pane(int pane) const;
    const CLayoutModel& Layout() const { return m_layout; }
    int ChannelCount() const { return m_nChannels.load(); }
    ChannelEntry Channel(int i) const;
    CNetSDK* Net() const { return m_pNet.get(); }
    CFrameRing& Ring() { return m_ring; }
    bool IsCameraInUse(int site, int camera) const;
    // The engine's timers, as the window system would tick them.
    void OnTimer(win::UINT id);
    void OnFrameReady();

signals:
    void LiveSelected(int pane, int flags);
    void LiveLayout(int count, int page);
    void LiveRelays(int pane, const RelayStates& states);
    void LiveColors(int pane, const _tagCOLORHEADER& values);
    void LiveEvent(int site, const EventRecord& record);
    void LiveSetup(int ok, int value);
    // Recording was lost to a clip that could not be opened or written: the
    // first pane it happened on and the system's error number. Once until a
    // pane records again.
    void RecordingLost(int pane, int error);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Library callbacks.
    static void LiveDataProc(void* owner, int site, int code, int channel, int camera, int width, int height,
                             const win::BYTE* picture, int pictureLength, const tagFRAME_TIME* frameTime,
                             int frameTimeLength, const tagTEXT_HEADER* textHeader, const char* text,
                             const win::BYTE* frame, int frameLength, char codec, int frameKind);
    static void LiveToolsProc(void* owner, int site, int code, int channel, int camera, const win::BYTE* data,
                              int length);
    static void LiveSoundProc(void* owner, int site, int code, int channel, const win::BYTE* data, int length);
    static void LiveEventProc2(void* owner, int site, int code, int index, int year, int month, int day, int hour,
                               int minute, int second);
    static void LiveEventProc3(void* owner, int site, int code, int index, int year, int month, int day, int hour,
                               int minute, int second, win::DWORD mask, int state);
    static void LiveSetupProc(void* owner, int site, int code, const win::BYTE* data, int length);

    void OnLive(int site, int code, int channel, int camera, int width, int height, const win::BYTE* picture,
                int pictureLength, const tagFRAME_TIME* frameTime, const tagTEXT_HEADER* textHeader,
                const char* text, const win::BYTE* frame, int frameLength, char codec, int frameKind);
    void OnTools(int site, int code, int channel, int camera, const win::BYTE* data, int length);
    void OnEvent(int site, int code, int index, const win::SYSTEMTIME& time, int mask, int state);
    void OnSetup(int site, int code);

    void StartChannels();
    void StopChannels(bool stopLibrary, bool keepReady);
    void SendMasks();
    void ApplyLayout();
    void SwitchCameras();
    void OnSiteLost(int site);
    void OnSiteState(int site, int code);
    // Any thread: the site's state reaches OnSiteState on the window thread.
    void PostSiteState(int site, int code);
    void DeliverSiteStates();
    // Under the engine lock: the site's panes show the logo, its channels
    // stop delivering and the ring's waiting pictures are dropped.
    void TakeSiteDown(int site);
    bool IsSiteLost(int site) const;
    // A channel whose site was lost is ready again at its restart.
    void ReadyIfRestarting(ChannelEntry& e);
    void MakeRecord(int type, int site, int code, int mask, int index, int state, const win::SYSTEMTIME* time);
    void Route(int pane, int kind, int site, const win::SYSTEMTIME* time, const char* cameraName, int camera,
               const win::BYTE* picture, int width, int height);
    void ResetStatistics();
    // Window thread: the panes whose recording failed are marked, and on a
    // full disk every other recording ends as well (its clip whole).
    void ReportRecordingLoss();
    void MarkNotInUse(int site, int camera);
    // The ready channel of a pane's camera at its cursor, or -1.
    int ChannelOfPane(int& pane) const;
    // The site's key as the profile holds it ("" for no site): no copy per
    // picture.
    const char* SiteKey(int site) const;
    int BoardType(int site);

    SiteProfile* m_pProfile = nullptr;
    std::unique_ptr<CNetSDK> m_pNet;
    std::vector<ChannelEntry> m_table;
    std::atomic<int> m_nChannels{0};
    std::array<CVideoPane*, LIVE_POSITIONS> m_panes{};
    CLayoutModel m_layout;
    CFrameRing m_ring;
    CSoundPlayer m_sound;
    CRecordBuilder m_builder;
    std::unique_ptr<CWindowTimers> m_pTimers;
    // The picture taken from the ring; its buffer goes round between the
    // ring's slots, this and the panes, so a picture is copied only once.
    std::unique_ptr<win::BYTE[]> m_pPicture;
    // Per site: lost, and kept from delivering until its channels restart
    // (engine lock).
    std::vector<std::uint8_t> m_lostSites;

    mutable std::recursive_mutex m_lock;   // channel starts, masks, layout
    mutable std::mutex m_useMutex;         // the camera-use table
    std::vector<std::string> m_useRows;
    int m_nUseSiteCount = -1;
    std::mutex m_recordMutex;              // the record builder

    std::mutex m_stateMutex;               // the site states on their way
    std::map<int, int> m_pendingStates;
    bool m_bStatePosted = false;
    std::atomic<bool> m_bRecordLossPosted{false};
    bool m_bRecordLossReported = false;
    std::atomic<bool> m_bRunning{false};
    std::atomic<bool> m_bMasksSent{false};
    std::atomic<bool> m_bClosing{false};
    std::atomic<long long> m_llFrames{0};
    std::atomic<long long> m_llBytes{0};
    std::atomic<long long> m_llDelivered{0};
    std::atomic<unsigned long long> m_ullStartTick{0};
    int m_nRateStep = 0;
    int m_nSizeStep = 0;
    std::atomic<int> m_nAudioPane{-1};
    std::atomic<int> m_nSelected{-1};
    int m_nDragSource = -1;
    bool m_bRestartArmed = false;
    bool m_bStarted = false;
};
