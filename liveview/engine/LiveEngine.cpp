/*
 * Runs the live view of several sites: it starts the network library, takes its callbacks and
 * brings each picture to the panes whose position currently shows that camera. With Connection 0 a
 * timed picture waits in the frame ring until OnFrameReady draws it on the window thread;
 * otherwise Route draws it at once. Events, site states and lost connections are posted to the
 * window thread, which works the timers, the layout and the selection. Changes to the channel
 * table, the page and the slot map are made under m_lock, while flags and cursors pass through
 * atomics. Create must come before Start, and Stop undoes Start.
 */
#include "engine/LiveEngine.h"

#include "System.h"
#include "SkinMessageBox.h"
#include "app/SkinText.h"
#include "engine/MaskBuilder.h"
#include "profile/ProfileStore.h"

#include <QPainter>

#include <algorithm>
#include <atomic>
#include <cstring>

// Picture buffers go round between the frame ring's slots and the panes.
static_assert(LIVE_PICTURE_BYTES == PANE_PICTURE_BYTES);

namespace {

// The window thread moves a cycled position's cursor while the delivery
// threads read it to route pictures: both go through these.
int ShownCursor(const PositionRecord& p)
{
    // atomic_ref wants a non-const object, hence the cast. Relaxed order is enough because the
    // number stands alone: no other data is published with it.
    const int cursor =
        std::atomic_ref<std::int32_t>(const_cast<std::int32_t&>(p.switchCursor)).load(std::memory_order_relaxed);
    // The result indexes the position's camera and channel lists, so a stored value outside 0 to
    // LIVE_CAMERAS - 1 is read as 0.
    return cursor >= 0 && cursor < LIVE_CAMERAS ? cursor : 0;
}

void MoveCursor(PositionRecord& p, int cursor)
{
    std::atomic_ref<std::int32_t>(p.switchCursor).store(cursor, std::memory_order_relaxed);
}

// A channel's ready and video-loss flags are set by the window thread and by
// the delivery threads (a camera not in use, a video loss) and read by both.
int Flag(const int& field)
{
    return std::atomic_ref<int>(const_cast<int&>(field)).load(std::memory_order_relaxed);
}

void SetFlag(int& field, int value)
{
    std::atomic_ref<int>(field).store(value, std::memory_order_relaxed);
}

// Five minutes between two resets of the frame statistics, and ten seconds from the loss of a site
// to the restart of its channels.
constexpr int kStatisticsMs = 300000;
constexpr int kRestartMs = 10000;

win::SYSTEMTIME Widen(const tagFRAME_TIME& t)
{
    win::SYSTEMTIME s{};
    s.wYear = t.wYear;
    s.wMonth = t.wMonth;
    s.wDayOfWeek = 0;
    s.wDay = t.wDay;
    s.wHour = t.wHour;
    s.wMinute = t.wMinute;
    s.wSecond = t.wSecond;
    s.wMilliseconds = t.wMilliSecond;
    return s;
}

} // namespace

// The channel table gets its full size here and keeps it; m_nChannels tells how many entries are
// filled, so an index below it stays valid while the engine runs.
CLiveEngine::CLiveEngine(QWidget* parent)
    : QWidget(parent), m_table(LIVE_CHANNELS), m_builder(GetSkinText),
      m_pPicture(std::make_unique<win::BYTE[]>(LIVE_PICTURE_BYTES))
{
    // The queued call moves the work to the thread of this widget, where panes may be painted,
    // whichever thread the ring posts from.
    m_ring.SetPostFunction([this] {
        QMetaObject::invokeMethod(this, [this] { OnFrameReady(); }, Qt::QueuedConnection);
    });
    m_ring.Resize(FRAME_RING_SLOTS);
}

// The order matters: Stop ends the library's callbacks, which feed the ring, before the ring's
// thread ends, and it still needs the timers to kill them.
CLiveEngine::~CLiveEngine()
{
    Stop();
    m_ring.StopThread();
    m_pTimers.reset();
}

// ---- Life ----------------------------------------------------------------

int CLiveEngine::Create(QWidget* parent, SiteProfile* profile)
{
    if (parent)
        setParent(parent);
    // Only the pointer is kept. The engine reads the profile throughout and also writes captions,
    // switching and cursors into it, so it must outlive the engine's use of it.
    m_pProfile = profile;
    setObjectName(QStringLiteral("LiveEngine"));
    m_layout.SetSingleViewSize(profile ? profile->OneSplit : 2);
    for (int i = 0; i < LIVE_POSITIONS; ++i) {
        auto* pane = new CVideoPane(this, i, this);
        pane->setObjectName(QStringLiteral("Pane%1").arg(LIVE_PANE_FIRST_ID + i));
        pane->SetCaptionBits(profile ? profile->general.Caption : 1);
        // Kind 0 without a picture puts up the logo. The same call clears a pane wherever a
        // channel or a site stops.
        pane->Draw(0, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
        m_panes[static_cast<std::size_t>(i)] = pane;
    }
    show();
    m_pTimers = CWindowTimers::Create(this, [this](win::UINT id) { OnTimer(id); });
    // Without a profile, or with an interval of 0 or less, the cameras are cycled once a second.
    m_pTimers->SetTimer(ENGINE_TIMER_SWITCHING, profile && profile->general.Switching > 0
                                                     ? static_cast<win::UINT>(profile->general.Switching)
                                                     : 1000);
    // This comes after the panes exist, because it places them and also makes the first selection,
    // the pane in the first shown slot.
    ApplyLayout();
    return 1;
}

void CLiveEngine::MoveTo(const win::RECT& rect)
{
    setGeometry(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    ApplyLayout();
}

void CLiveEngine::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void CLiveEngine::resizeEvent(QResizeEvent*)
{
    ApplyLayout();
}

// Out of range numbers, among them the -1 that stands for no pane, give null, so callers test the
// result instead of the number.
CVideoPane* CLiveEngine::Pane(int pane) const
{
    return pane >= 0 && pane < LIVE_POSITIONS ? m_panes[static_cast<std::size_t>(pane)] : nullptr;
}

ChannelEntry CLiveEngine::Channel(int i) const
{
    std::lock_guard lock(m_lock);
    if (i < 0 || i >= m_nChannels.load())
        return {};
    // The flags may change under the lock's nose: they are read as the
    // delivery threads write them.
    const ChannelEntry& e = m_table[static_cast<std::size_t>(i)];
    // The entry is copied field by field so that the two flags go through atomic reads; a plain
    // copy of the structure would read them while a delivery thread writes.
    ChannelEntry copy;
    copy.site = e.site;
    copy.camera = e.camera;
    copy.posCount = e.posCount;
    std::copy(std::begin(e.pos), std::end(e.pos), std::begin(copy.pos));
    copy.ready = Flag(e.ready);
    copy.videoLoss = Flag(e.videoLoss);
    copy.restart = e.restart;
    return copy;
}

void CLiveEngine::ResetStatistics()
{
    m_llFrames = 0;
    m_llBytes = 0;
    m_ullStartTick = win::GetTickCount64();
}

float CLiveEngine::GetFrameRate() const
{
    const unsigned long long now = win::GetTickCount64();
    // The added 1 keeps the divisor above zero when both ticks are equal. 500 frames with 19999 ms
    // between the ticks give 500 * 1000 / 20000 = 25 frames a second.
    return static_cast<float>(m_llFrames.load()) * 1000.0f /
           static_cast<float>(now - m_ullStartTick.load() + 1);
}

const char* CLiveEngine::SiteKey(int site) const
{
    if (!m_pProfile || site < 0 || site >= m_pProfile->SiteCount || !m_pProfile->sites)
        return "";
    return m_pProfile->sites[site].Key;
}

int CLiveEngine::BoardType(int site)
{
    return m_pNet ? m_pNet->GetBoardType(site) : -1;
}

// Builds up a session in a fixed order: library and callbacks, sites, channel table, panes, and
// last the channels and the notify service. A second call while started does nothing, and without
// a profile nothing starts.
void CLiveEngine::Start()
{
    if (!m_pProfile || m_bStarted)
        return;
    m_bStarted = true;
    ResetStatistics();
    m_llFrames = 0;
    m_pNet = std::make_unique<CNetSDK>();
    // The pointer given here comes back as the owner argument of the static callbacks, which cast
    // it to the engine.
    m_pNet->Initialize(this);
    m_pNet->SetGeneralProcEx2(LiveDataProc);
    m_pNet->SetToolsProc(LiveToolsProc);
    m_pNet->SetSoundProc(LiveSoundProc);
    m_pNet->SetEventProc2(LiveEventProc2);
    m_pNet->SetEventProc3(LiveEventProc3);
    m_pNet->SetSetupProc(LiveSetupProc);
    m_pNet->SetSecurity(static_cast<win::WORD>(m_pProfile->securityCode & 0xFFFF));
    for (int i = 0; i < m_pProfile->SiteCount && m_pProfile->sites; ++i) {
        const SiteRecord& s = m_pProfile->sites[i];
        const int index = m_pNet->AddSiteInfoEx(s.Key, s.Address, s.siteUser, s.sitePassword, s.Method, s.Port1,
                                                s.Port2, s.Port3, s.Port4, s.Port7);
        if (index >= 0)
            m_pNet->SetLiveTimeOut(index, 1, 0, 50);
    }
    {
        // The table is emptied first so that no flag or position of an earlier session survives in
        // entries the new table does not fill. Each site also gets its own lost mark, starting at
        // 0.
        std::lock_guard lock(m_lock);
        std::fill(m_table.begin(), m_table.end(), ChannelEntry{});
        CProfileStore store;
        m_nChannels = store.BuildChannelTable(m_pProfile, m_table.data(), LIVE_CHANNELS);
        m_lostSites.assign(static_cast<std::size_t>(m_pProfile->SiteCount), 0);
    }
    // Bit 0x20 of the caption bits switches the text overlay; the library has to be told for each
    // channel.
    const bool overlay = (m_pProfile->general.Caption & 0x20) != 0;
    for (int i = 0; i < m_nChannels.load(); ++i) {
        m_pNet->SetChannelInfo(i, m_table[static_cast<std::size_t>(i)].site, m_table[static_cast<std::size_t>(i)].camera);
        m_pNet->SetTextOverlayMode(i, overlay ? win::TRUE : win::FALSE);
    }
    for (int i = 0; i < LIVE_POSITIONS; ++i)
        m_panes[static_cast<std::size_t>(i)]->SetSwitchState(IsSwitchingPosition(i) ? 1 : 0);
    {
        // The record builder has its own mutex because callbacks use it from MakeRecord, apart
        // from the channel table.
        std::lock_guard lock(m_recordMutex);
        m_builder.Reset();
    }
    m_ring.Clear();
    StartChannels();
    // The interval is multiplied by 60000 on its way to the library: 5 becomes 300000.
    if (m_pProfile->UseIPServer)
        m_pNet->SetRegisterServer(m_pProfile->ipServer.ipServerAddress, m_pProfile->ipServer.ipServerCode,
                                  m_pProfile->ipServer.NotifyInterval * 60000);
    m_pNet->StartNotify();
    if (m_pTimers)
        m_pTimers->SetTimer(ENGINE_TIMER_STATISTICS, kStatisticsMs);
}

// Starts each channel that is ready, at the start, when the view is shown again and when the
// restart timer fires. A channel whose ready flag is 0 is passed over unless its site is due for a
// restart.
void CLiveEngine::StartChannels()
{
    if (!m_pNet)
        return;
    {
        std::lock_guard lock(m_lock);
        const int n = m_nChannels.load();
        for (int i = 0; i < n; ++i) {
            ChannelEntry& e = m_table[static_cast<std::size_t>(i)];
            ReadyIfRestarting(e);
            if (!Flag(e.ready))
                continue;
            const int board = BoardType(e.site);
            // Board types 1 and 4 get their panes' key frame dropped before the channel starts;
            // the same two types are set apart in ApplyStreamSpeed.
            for (int k = 0; k < e.posCount; ++k)
                if (board == 1 || board == 4)
                    m_panes[static_cast<std::size_t>(e.pos[k])]->DropKeyFrame();
            m_pNet->StartChannel(i, nullptr, nullptr, 1);
        }
        // One request a site is enough. Comparing with the previous entry finds the first channel
        // of each site only as long as the table keeps a site's channels together.
        for (int i = 0; i < n; ++i)
            if (i == 0 || m_table[static_cast<std::size_t>(i)].site != m_table[static_cast<std::size_t>(i - 1)].site)
                m_pNet->RequestNextImageEx(m_table[static_cast<std::size_t>(i)].site, m_nRateStep * 10, m_nSizeStep);
        // The cleared mark makes the first picture that arrives send the camera masks. m_bRunning
        // comes last, since OnLive discards pictures while it is false.
        m_bMasksSent = false;
        m_bRunning = true;
    }
}

// Keeps the two steps even without a library, so that a later StartChannels asks for pictures with
// them.
void CLiveEngine::ApplyStreamSpeed(int rate, int size)
{
    m_nRateStep = rate;
    m_nSizeStep = size;
    if (!m_pNet)
        return;
    std::lock_guard lock(m_lock);
    const int n = m_nChannels.load();
    for (int i = 0; i < n; ++i) {
        ChannelEntry& e = m_table[static_cast<std::size_t>(i)];
        ReadyIfRestarting(e);
        if (!Flag(e.ready))
            continue;
        const int board = BoardType(e.site);
        for (int k = 0; k < e.posCount; ++k) {
            CVideoPane* pane = m_panes[static_cast<std::size_t>(e.pos[k])];
            if (board == 1 || board == 4)
                pane->DropKeyFrame();
            // A channel is asked again only if one of its positions is on the page or recording.
            // The break limits that to one request a channel, even when several positions show it.
            if (m_layout.IsShown(e.pos[k]) || pane->IsRecording()) {
                if (board != 1 && board != 4) {
                    m_pNet->StartChannel(i, nullptr, nullptr, 1);
                    m_pNet->RequestNextImageEx(e.site, rate * 10, size);
                }
                break;
            }
        }
    }
    // This second pass speaks to whole sites and leaves out board types 1 and 4, which therefore
    // get no rate request from this method.
    for (int i = 0; i < n; ++i) {
        const int site = m_table[static_cast<std::size_t>(i)].site;
        if (i > 0 && site == m_table[static_cast<std::size_t>(i - 1)].site)
            continue;
        const int board = BoardType(site);
        if (board != 1 && board != 4)
            m_pNet->RequestNextImageEx(site, rate * 10, size);
    }
    m_bMasksSent = false;
    m_bRunning = true;
}

// The callers choose what survives: SetVisible stops the library's channels but keeps the ready
// flags, whereas Stop clears the flags and leaves the library to Uninitialize.
void CLiveEngine::StopChannels(bool stopLibrary, bool keepReady)
{
    // The flag falls before the panes are cleared, so that pictures arriving from now on are
    // turned away in OnLive instead of being drawn over the logo.
    m_bRunning = false;
    {
        std::lock_guard lock(m_lock);
        const int n = m_nChannels.load();
        for (int i = 0; i < n; ++i) {
            if (!keepReady)
                SetFlag(m_table[static_cast<std::size_t>(i)].ready, 0);
            if (stopLibrary && m_pNet)
                m_pNet->StopChannel(i, 0);
        }
    }
    for (CVideoPane* pane : m_panes)
        pane->Draw(0, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
}

void CLiveEngine::SetVisible(bool on)
{
    // Hiding kept the ready flags, and StartChannels relies on them: with the flags cleared it
    // would pass over every channel that is not due for a restart.
    if (on)
        StartChannels();
    else
        StopChannels(true, true);
}

void CLiveEngine::Stop()
{
    // The timers are killed even if the engine was not started, because this runs before the early
    // return below.
    if (m_pTimers)
        m_pTimers->KillTimer(ENGINE_TIMER_STATISTICS);
    if (m_pTimers && m_bRestartArmed) {
        m_pTimers->KillTimer(ENGINE_TIMER_RESTART);
        m_bRestartArmed = false;
    }
    if (!m_pNet || !m_bStarted)
        return;
    // From here a second Stop returns early, so the destructor can call it after an explicit one.
    m_bStarted = false;
    m_pNet->StopNotify();
    StopChannels(false, false);
    ResetStatistics();
    // No lock is held here: a callback waiting for one must be able to end.
    m_pNet->Uninitialize();
    m_sound.Close();
    m_nAudioPane = -1;
    // The panes are cleared again after Uninitialize, as a callback still running during
    // StopChannels may have drawn one more picture.
    for (CVideoPane* pane : m_panes) {
        pane->SetRecording(false);
        pane->SetRecordNote({});
        pane->Draw(0, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
    }
    {
        // The table is emptied only after Uninitialize, because the callbacks index it.
        std::lock_guard lock(m_lock);
        m_nChannels = 0;
        std::fill(m_table.begin(), m_table.end(), ChannelEntry{});
        m_lostSites.clear();
    }
    m_ring.Clear();
    // The library object stays (uninitialised) until the next start: a
    // caller may still ask it harmless questions.
}

// ---- Callbacks ------------------------------------------------------------

void CLiveEngine::LiveDataProc(void* owner, int site, int code, int channel, int camera, int width, int height,
                               const win::BYTE* picture, int pictureLength, const tagFRAME_TIME* frameTime, int,
                               const tagTEXT_HEADER* textHeader, const char* text, const win::BYTE* frame,
                               int frameLength, char codec, int frameKind)
{
    static_cast<CLiveEngine*>(owner)->OnLive(site, code, channel, camera, width, height, picture, pictureLength,
                                             frameTime, textHeader, text, frame, frameLength, codec, frameKind);
}

void CLiveEngine::LiveToolsProc(void* owner, int site, int code, int channel, int camera, const win::BYTE* data,
                                int length)
{
    static_cast<CLiveEngine*>(owner)->OnTools(site, code, channel, camera, data, length);
}

void CLiveEngine::LiveSoundProc(void* owner, int site, int code, int, const win::BYTE* data, int length)
{
    auto* engine = static_cast<CLiveEngine*>(owner);
    // Codes from 110 up are reports and become records; of the lower ones only 30 carries sound to
    // play.
    if (code >= 110)
        engine->MakeRecord(RECORD_TYPE_SOUND, site, code, 0, -1, 0, nullptr);
    else if (code == 30)
        engine->m_sound.Play(data, length);
}

void CLiveEngine::LiveEventProc2(void* owner, int site, int code, int index, int year, int month, int day, int hour,
                                 int minute, int second)
{
    win::SYSTEMTIME t{};
    t.wYear = static_cast<win::WORD>(year);
    t.wMonth = static_cast<win::WORD>(month);
    t.wDay = static_cast<win::WORD>(day);
    t.wHour = static_cast<win::WORD>(hour);
    t.wMinute = static_cast<win::WORD>(minute);
    t.wSecond = static_cast<win::WORD>(second);
    // This form of the event has no mask and no state. Its index travels in the mask argument, and
    // -2 fills both the index and the state.
    static_cast<CLiveEngine*>(owner)->OnEvent(site, code, -2, t, index, -2);
}

void CLiveEngine::LiveEventProc3(void* owner, int site, int code, int index, int year, int month, int day, int hour,
                                 int minute, int second, win::DWORD mask, int state)
{
    win::SYSTEMTIME t{};
    t.wYear = static_cast<win::WORD>(year);
    t.wMonth = static_cast<win::WORD>(month);
    t.wDay = static_cast<win::WORD>(day);
    t.wHour = static_cast<win::WORD>(hour);
    t.wMinute = static_cast<win::WORD>(minute);
    t.wSecond = static_cast<win::WORD>(second);
    static_cast<CLiveEngine*>(owner)->OnEvent(site, code, index, t, static_cast<int>(mask), state);
}

void CLiveEngine::LiveSetupProc(void* owner, int site, int code, const win::BYTE*, int)
{
    static_cast<CLiveEngine*>(owner)->OnSetup(site, code);
}

// Turns a callback into an event record and hands it to the window. Build runs under the record
// mutex because callbacks and Start share the builder; if it returns false there is nothing to
// announce.
void CLiveEngine::MakeRecord(int type, int site, int code, int mask, int index, int state,
                             const win::SYSTEMTIME* time)
{
    EventRecord record;
    {
        std::lock_guard lock(m_recordMutex);
        if (!m_builder.Build(m_pProfile, type, site, code, mask, index, state, time, record))
            return;
    }
    // The record is captured by value, so it outlives this call, and the signal is emitted on the
    // window thread.
    QMetaObject::invokeMethod(this, [this, site, record] { emit LiveEvent(site, record); }, Qt::QueuedConnection);
}

void CLiveEngine::OnEvent(int site, int code, int index, const win::SYSTEMTIME& time, int mask, int state)
{
    MakeRecord(RECORD_TYPE_EVENT, site, code, mask, index, state, &time);
}

void CLiveEngine::OnSetup(int site, int code)
{
    if (code <= 110)
        return;
    int ok = 0;
    int value = 0;
    // Permission is only an answer the window can act on once the board type
    // is known; without it the user is told the setup cannot start.
    if (code == 115) {
        const int board = BoardType(site);
        if (board >= 0) {
            ok = 1;
            // Site and board type share one number, the site in the upper half: site 3 with board
            // type 4 gives 3 * 65536 + 4 = 196612. Any other code above 110 is sent with both
            // values 0.
            value = (site << 16) | (board & 0xFFFF);
        }
    }
    QMetaObject::invokeMethod(this, [this, ok, value] { emit LiveSetup(ok, value); }, Qt::QueuedConnection);
}

// Remembers cameras a site reported as not in use, one row of 33 characters a site, so that
// SwitchCameras can step over them.
void CLiveEngine::MarkNotInUse(int site, int camera)
{
    if (!m_pProfile || site < 0 || camera < 0 || camera >= 33)
        return;
    std::lock_guard lock(m_useMutex);
    // The rows are made at the first report and made anew, with all cameras in use, when the
    // number of sites has changed.
    if (m_nUseSiteCount != m_pProfile->SiteCount) {
        m_useRows.assign(m_pProfile->SiteCount, std::string(33, '1'));
        m_nUseSiteCount = m_pProfile->SiteCount;
    }
    if (site < static_cast<int>(m_useRows.size()))
        m_useRows[static_cast<std::size_t>(site)][static_cast<std::size_t>(camera)] = '0';
}

bool CLiveEngine::IsCameraInUse(int site, int camera) const
{
    std::lock_guard lock(m_useMutex);
    // A camera nothing is known about counts as in use; before the first report there are no rows
    // at all, and cycling must still work.
    if (site < 0 || site >= static_cast<int>(m_useRows.size()) || camera < 0 || camera >= 33)
        return true;
    return m_useRows[static_cast<std::size_t>(site)][static_cast<std::size_t>(camera)] == '1';
}

void CLiveEngine::Route(int pane, int kind, int site, const win::SYSTEMTIME* time, const char* cameraName, int camera,
                        const win::BYTE* picture, int width, int height)
{
    // The ring orders its pictures by time, so one without a time is drawn directly even with
    // Connection 0.
    if (m_pProfile && m_pProfile->Connection == 0 && time) {
        m_ring.Put(*time, camera, width, height, picture, site, pane, kind);
        return;
    }
    const char* key = SiteKey(site);
    // A negative pane number means all panes.
    if (pane < 0) {
        for (CVideoPane* p : m_panes)
            p->Draw(kind, key, time, cameraName, camera, picture, width, height);
    } else if (CVideoPane* p = Pane(pane)) {
        p->Draw(kind, key, time, cameraName, camera, picture, width, height);
    }
}

// Sorts a callback by its code. A lost site is taken down and its restart posted; 60 to 63 are
// only recorded; other codes below 110 concern one channel and its pictures; the rest change the
// state of a site and are recorded.
void CLiveEngine::OnLive(int site, int code, int channel, int camera, int width, int height,
                         const win::BYTE* picture, int pictureLength, const tagFRAME_TIME* frameTime,
                         const tagTEXT_HEADER* textHeader, const char* text, const win::BYTE* frame, int frameLength,
                         char codec, int frameKind)
{
    if (code == STATEDEFINE_NET_SITELOST) {
        MakeRecord(RECORD_TYPE_LIVE, site, code, 0, -1, 0, nullptr);
        {
            // From here until the restart the site's panes show the logo. The
            // library reconnects on its own, and its pictures may come before
            // the window thread has stopped the site's channels: a connection
            // does not make them ready before their restart.
            std::lock_guard lock(m_lock);
            if (site >= 0 && site < static_cast<int>(m_lostSites.size()))
                m_lostSites[static_cast<std::size_t>(site)] = 1;
            TakeSiteDown(site);
        }
        QMetaObject::invokeMethod(this, [this, site] { OnSiteLost(site); }, Qt::QueuedConnection);
        return;
    }
    if (code >= 60 && code <= 63) {
        MakeRecord(RECORD_TYPE_LIVE, site, code, 0, -1, 0, nullptr);
        return;
    }
    if (code < 110) {
        if (!m_bRunning || channel < 0 || channel >= m_nChannels.load() || !m_pProfile)
            return;
        ChannelEntry& e = m_table[static_cast<std::size_t>(channel)];
        // A channel that is not ready is dropped here, which keeps pictures of a lost site off its
        // logo until the restart.
        if (!Flag(e.ready))
            return;
        if (code == STATEDEFINE_NET_NOTUSED) {
            // There is no return here: the loop below still has to clear the panes that show this
            // camera.
            SetFlag(e.ready, 0);
            MarkNotInUse(e.site, e.camera);
        }
        if (code == STATEDEFINE_DATA_VIDEOLOSS)
            SetFlag(e.videoLoss, 1);
        // A picture is copied only when its size and length agree and fit.
        const bool pictureOk = picture && pictureLength > 0 && IsLivePictureSize(width, height, pictureLength);
        win::SYSTEMTIME time{};
        if (frameTime)
            time = Widen(*frameTime);
        const bool overlay = (m_pProfile->general.Caption & 0x20) != 0;
        for (int k = 0; k < e.posCount; ++k) {
            const int pos = e.pos[k];
            const PositionRecord& p = m_pProfile->positions[pos];
            if (p.CameraCount == 0)
                continue;
            const int cursor = ShownCursor(p);
            // A position with the full number of cameras uses the cursor itself as the camera
            // number. Otherwise the cursor indexes its list: with cameras 2, 5, 7 and cursor 1 the
            // shown camera is 5, and pictures of the others are skipped.
            const int shown = p.CameraCount == LIVE_CAMERAS ? cursor : p.cameras[cursor];
            if (shown != camera)
                continue;
            CVideoPane* pane = m_panes[static_cast<std::size_t>(pos)];
            if (code == STATEDEFINE_NET_NOTUSED) {
                pane->Draw(0, nullptr, nullptr, nullptr, camera, nullptr, 0, 0);
                continue;
            }
            if ((code == 0 && pictureOk) || code == 1) {
                const char* name = m_pNet ? m_pNet->GetCameraName(channel) : "";
                // Code 0 is drawn as kind 1 with its picture; code 1 is drawn as kind 2 and
                // carries none, so its size is passed as 0.
                Route(pos, code == 0 ? 1 : 2, site, frameTime ? &time : nullptr, name, camera,
                      code == 0 ? picture : nullptr, code == 0 ? width : 0, code == 0 ? height : 0);
            }
            if (code == 0 || code == 2) {
                SetFlag(e.videoLoss, 0);
                // The clip takes the frame bytes, not the picture. Code 2 therefore records
                // without drawing, and a code 0 whose picture has a wrong size can still be
                // recorded.
                const int sizeCode = ClipSizeCode(width, height, BoardType(site));
                if (sizeCode >= 0 && frame && frameLength > 0)
                    pane->RecordFrame(camera, time, frame, sizeCode, frameLength, ClipCodecNumber(codec), frameKind,
                                      overlay ? textHeader : nullptr, overlay ? text : nullptr);
            }
        }
        if (code == 0) {
            ++m_llDelivered;
            // The clock starts with the first counted picture, so the time spent waiting for it
            // does not lower the frame rate.
            if (m_llFrames.load() == 0)
                m_ullStartTick = win::GetTickCount64();
            if (!m_bClosing) {
                ++m_llFrames;
                m_llBytes += frameLength;
            }
            // Several delivery threads may arrive here together; exchange lets exactly one of them
            // send the masks after a start.
            if (!m_bMasksSent.exchange(true))
                SendMasks();
        }
        return;
    }
    // An unknown error takes the site down only when it names no channel.
    if (code == STATEDEFINE_NET_DISCONNECTED || (code == STATEDEFINE_NET_UNKNOWNERROR && channel < 0)) {
        std::lock_guard lock(m_lock);
        TakeSiteDown(site);
        ResetStatistics();
    } else if (code == STATEDEFINE_NET_CONNECTED) {
        {
            std::lock_guard lock(m_lock);
            for (int i = 0; i < m_nChannels.load(); ++i) {
                ChannelEntry& e = m_table[static_cast<std::size_t>(i)];
                if (!IsSiteLost(e.site))
                    SetFlag(e.ready, 1);
            }
        }
    }
    // Only codes that have a status word are passed on for display, but the record is made for
    // each code that comes this far.
    if (code != STATEDEFINE_NET_NOTUSED && GetStatusWord(code))
        PostSiteState(site, code);
    MakeRecord(RECORD_TYPE_LIVE, site, code, 0, -1, 0, nullptr);
}

// The caller must hold m_lock, as both callers in OnLive do. OnFrameReady pops and draws under the
// same lock, so no older picture can slip in after the logo. Clearing the ring also drops the
// waiting pictures of other sites.
void CLiveEngine::TakeSiteDown(int site)
{
    // Pictures still waiting in the ring are older than the loss: shown
    // after the logo they would stand for a live picture.
    m_ring.Clear();
    for (int i = 0; i < m_nChannels.load(); ++i) {
        ChannelEntry& e = m_table[static_cast<std::size_t>(i)];
        if (e.site != site)
            continue;
        for (int k = 0; k < e.posCount; ++k)
            m_panes[static_cast<std::size_t>(e.pos[k])]->Draw(0, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
        SetFlag(e.ready, 0);
    }
}

bool CLiveEngine::IsSiteLost(int site) const
{
    return site >= 0 && site < static_cast<int>(m_lostSites.size()) && m_lostSites[static_cast<std::size_t>(site)] != 0;
}

// Ends the lost state of a channel marked by OnSiteLost; the caller holds m_lock. Whichever of
// StartChannels, ApplyStreamSpeed and SendMasks comes first does it, and the cleared mark lets
// later connections make the channel ready again.
void CLiveEngine::ReadyIfRestarting(ChannelEntry& e)
{
    if (!e.restart)
        return;
    SetFlag(e.ready, 1);
    e.restart = 0;
    if (e.site < m_lostSites.size())
        m_lostSites[static_cast<std::size_t>(e.site)] = 0;
}

// A site that refused the login or cannot be reached says so in words on
// its panes, over the logo; once it lets the user in, the words go and the
// selected pane on it is announced again, with the rights the login brought
// (the selection made at the start knew none).
void CLiveEngine::OnSiteState(int site, int code)
{
    // All positions of the site with at least one camera get the word, whether or not they are on
    // the current page.
    if (!m_pProfile)
        return;
    const bool connected = code == STATEDEFINE_NET_CONNECTED;
    const char* word = GetStatusWord(code);
    for (int i = 0; i < LIVE_POSITIONS; ++i)
        if (m_pProfile->positions[i].siteIndex == site && m_pProfile->positions[i].CameraCount > 0)
            m_panes[static_cast<std::size_t>(i)]->SetStatusWord(connected || !word ? std::string() : word);
    const int pane = m_nSelected.load();
    if (!connected || pane < 0 || pane >= LIVE_POSITIONS || m_pProfile->positions[pane].siteIndex != site)
        return;
    const int flags = (HasPictureRight(pane) ? 0x10000 : 0) | (IsSwitchingPosition(pane) ? 1 : 0);
    emit LiveSelected(pane, flags);
}

void CLiveEngine::PostSiteState(int site, int code)
{
    // A recorder may repeat its state as fast as the link takes it: the
    // window thread gets one call for all that came meanwhile, with each
    // site's newest state, never a queue of them that an exit would have to
    // wait behind.
    {
        std::lock_guard lock(m_stateMutex);
        m_pendingStates[site] = code;
        if (m_bStatePosted)
            return;
        m_bStatePosted = true;
    }
    QMetaObject::invokeMethod(this, [this] { DeliverSiteStates(); }, Qt::QueuedConnection);
}

void CLiveEngine::DeliverSiteStates()
{
    // The map is emptied and the mark cleared under one lock: a state arriving after that posts a
    // new call and is not lost. The states are handled outside the lock, since OnSiteState emits a
    // signal.
    std::map<int, int> states;
    {
        std::lock_guard lock(m_stateMutex);
        states.swap(m_pendingStates);
        m_bStatePosted = false;
    }
    for (const auto& [site, code] : states)
        OnSiteState(site, code);
}

void CLiveEngine::OnSiteLost(int site)
{
    if (!m_pTimers || !m_pNet)
        return;
    // Another loss starts the ten seconds afresh, so sites lost shortly after one another are
    // restarted together by one timer.
    if (m_bRestartArmed)
        m_pTimers->KillTimer(ENGINE_TIMER_RESTART);
    m_pTimers->SetTimer(ENGINE_TIMER_RESTART, kRestartMs);
    m_bRestartArmed = true;
    std::lock_guard lock(m_lock);
    const int n = m_nChannels.load();
    // The restart marks are set first, because StartChannels passes over a channel that is neither
    // ready nor marked.
    for (int i = 0; i < n; ++i)
        if (m_table[static_cast<std::size_t>(i)].site == site)
            m_table[static_cast<std::size_t>(i)].restart = 1;
    for (int i = 0; i < n; ++i)
        if (m_table[static_cast<std::size_t>(i)].site == site)
            m_pNet->StopChannel(i, 1);
}

void CLiveEngine::OnTools(int site, int code, int channel, int camera, const win::BYTE* data, int length)
{
    if (code >= 110) {
        // Code 110 is answered with two questions about the selected pane: the -1 arguments ask
        // for the present values instead of setting any.
        if (code == 110) {
            const int selected = m_nSelected.load();
            SendRelay(selected, -1, 0);
            SendPictureValues(selected, -1, -1, -1, -1);
        }
        MakeRecord(RECORD_TYPE_TOOLS, site, code, 0, -1, 0, nullptr);
        return;
    }
    if (!m_pProfile)
        return;
    const int selected = m_nSelected.load();
    if (code == STATEDEFINE_TOOLS_IMAGEINFO) {
        // The header is read from the first COLORHEADER_SIZE bytes, so a shorter reply is ignored.
        if (channel < 0 || channel >= m_nChannels.load() || !data || length < static_cast<int>(COLORHEADER_SIZE))
            return;
        const ChannelEntry& e = m_table[static_cast<std::size_t>(channel)];
        if (!Flag(e.ready))
            return;
        for (int k = 0; k < e.posCount; ++k) {
            if (e.pos[k] != selected)
                continue;
            const PositionRecord& p = m_pProfile->positions[selected];
            // On a position that is cycling the answer could belong to a camera already left, so
            // it is dropped; further down the camera must also match the one shown now.
            if (p.CameraCount >= 2 && p.switching)
                return;
            const int cursor = ShownCursor(p);
            const int shown = p.CameraCount == LIVE_CAMERAS ? cursor : p.cameras[cursor];
            if (p.CameraCount != 0 && shown == camera) {
                _tagCOLORHEADER values{};
                LoadColorHeader(std::span<const win::BYTE, COLORHEADER_SIZE>(data, COLORHEADER_SIZE), values);
                QMetaObject::invokeMethod(this, [this, selected, values] { emit LiveColors(selected, values); },
                                          Qt::QueuedConnection);
            }
            return;
        }
        return;
    }
    if (code == STATEDEFINE_TOOLS_RELAYINFO) {
        if (!data || length < static_cast<int>(RELAY_STATES_SIZE))
            return;
        // The states are unpacked into a local value that the queued call copies, so the library's
        // buffer is not needed after this callback.
        RelayStates states{};
        LoadRelayStates(std::span<const win::BYTE, RELAY_STATES_SIZE>(data, RELAY_STATES_SIZE), states);
        for (int i = 0; i < m_nChannels.load(); ++i) {
            const ChannelEntry& e = m_table[static_cast<std::size_t>(i)];
            if (e.site != site)
                continue;
            for (int k = 0; k < e.posCount; ++k)
                if (e.pos[k] == selected) {
                    QMetaObject::invokeMethod(this, [this, selected, states] { emit LiveRelays(selected, states); },
                                              Qt::QueuedConnection);
                    return;
                }
        }
    }
}

void CLiveEngine::OnFrameReady()
{
    // With a direct connection nothing is paced: what still waits is thrown away. Delivered is
    // called on this way out as well as on the normal one.
    if (m_pProfile && m_pProfile->Connection != 0) {
        m_ring.Clear();
        m_ring.Delivered();
        return;
    }
    tagRINGITEM item;
    // Taking a picture and drawing it is one step for a site going down,
    // which clears the ring and draws the logo under the same lock.
    std::lock_guard lock(m_lock);
    if (m_ring.PopExchange(&item, m_pPicture)) {
        const char* key = SiteKey(item.nSite);
        const char* name = m_pNet ? m_pNet->GetCameraName(item.nCamera) : "";
        if (item.nPane < 0) {
            for (CVideoPane* p : m_panes)
                p->DrawPaced(item.nKind, key, &item.time, name, item.nCamera, m_pPicture.get(), item.nWidth,
                             item.nHeight);
        } else if (CVideoPane* p = Pane(item.nPane)) {
            // A picture for one pane is handed over by exchanging buffers, which saves a copy and
            // leaves the pane's old buffer in m_pPicture for the next pop. A picture for all panes
            // must stay here while each one draws it.
            if (item.nKind == 1)
                p->DrawPacedExchange(key, &item.time, name, item.nCamera, m_pPicture, item.nWidth,
                                     item.nHeight);
            else
                p->DrawPaced(item.nKind, key, &item.time, name, item.nCamera, m_pPicture.get(), item.nWidth,
                             item.nHeight);
        }
    }
    // The ring is given the measured rate after each delivery, so its pace follows the pictures
    // that really arrive.
    m_ring.SetRate(GetFrameRate());
    m_ring.Delivered();
}

// ---- Requests ---------------------------------------------------------------

int CLiveEngine::ChannelOfPane(int& pane) const
{
    // The argument is changed in place: a negative pane becomes the selected one, and the callers
    // go on to index the positions with it. It is valid whenever the result is not -1.
    if (pane < 0)
        pane = m_nSelected.load();
    if (!m_pProfile || pane < 0 || pane >= LIVE_POSITIONS)
        return -1;
    const PositionRecord& p = m_pProfile->positions[pane];
    if (p.CameraCount == 0)
        return -1;
    const int cursor = ShownCursor(p);
    const int channel = p.channels[cursor];
    // A channel that is not ready gives -1, so no command goes to a site that is down.
    if (channel >= m_nChannels.load() || !Flag(m_table[static_cast<std::size_t>(channel)].ready))
        return -1;
    return channel;
}

int CLiveEngine::SendPtzCommand(int pane, int command, int argument, int last)
{
    const int channel = ChannelOfPane(pane);
    if (channel < 0 || !m_pNet)
        return 0;
    if (m_pNet->GetUserAuthority(m_pProfile->positions[pane].siteIndex, 6) != 1)
        return 0;
    return m_pNet->RequestPtzCommand(channel, command, argument, last);
}

int CLiveEngine::SendPictureValues(int pane, int b, int co, int s, int h)
{
    const int channel = ChannelOfPane(pane);
    if (channel < 0 || !m_pNet)
        return 0;
    // Values are set only when all four are 0 or more; one negative value turns the call into a
    // question. Asking needs no right, whereas setting needs right 6 and tells the user if it is
    // missing.
    if (b >= 0 && co >= 0 && s >= 0 && h >= 0) {
        if (m_pNet->GetUserAuthority(m_pProfile->positions[pane].siteIndex, 6) != 1) {
            ShowSkinTextMessage(1008, this);
            return 0;
        }
        _tagCOLORHEADER values{static_cast<win::BYTE>(b), static_cast<win::BYTE>(co), static_cast<win::BYTE>(s),
                               static_cast<win::BYTE>(h)};
        return m_pNet->RequestImageInfo(channel, &values);
    }
    return m_pNet->RequestImageInfo(channel, nullptr);
}

int CLiveEngine::SendRelay(int pane, int relay, int state)
{
    const int channel = ChannelOfPane(pane);
    if (channel < 0 || !m_pNet)
        return 0;
    return m_pNet->RequestRelayInfo(channel, relay, state);
}

int CLiveEngine::SetAudioMode(int pane, int mode)
{
    // The sound stays with the pane it was opened on: the window asks for
    // "the selected pane", and switching off must reach the camera that was
    // switched on even if the selection has moved since.
    if (pane < 0 && m_nAudioPane.load() >= 0)
        pane = m_nAudioPane.load();
    const int channel = ChannelOfPane(pane);
    // ChannelOfPane has replaced a negative number by the selected pane, so a real pane is
    // remembered here.
    m_nAudioPane = pane;
    int result = 0;
    if (channel >= 0 && m_pNet)
        result = m_pNet->SetSoundMode(channel, mode, 1024, 16);
    // A request that could not be made or was refused leaves no sound pane behind; otherwise
    // SelectPane would go on refusing to move the selection.
    if (result == 0) {
        m_nAudioPane = -1;
        return 0;
    }
    if (mode != 0) {
        m_sound.Open();
    } else {
        m_nAudioPane = -1;
        m_sound.Close();
    }
    return result;
}

void CLiveEngine::SetSwitchingInterval(int ms)
{
    if (m_pProfile)
        m_pProfile->general.Switching = ms;
    if (m_pTimers)
        m_pTimers->SetTimer(ENGINE_TIMER_SWITCHING, static_cast<win::UINT>(ms > 0 ? ms : 1));
}

void CLiveEngine::SetCaptionBits(int bits)
{
    if (!m_pProfile || bits == m_pProfile->general.Caption)
        return;
    // The library hears only of a change in bit 0x20: from 0x21 to 0x01 the exclusive or is 0x20
    // and the overlay is switched off, while from 0x01 to 0x03 just the panes are told.
    if (((bits ^ m_pProfile->general.Caption) & 0x20) && m_pNet)
        for (int i = 0; i < m_nChannels.load(); ++i)
            m_pNet->SetTextOverlayMode(i, (bits & 0x20) ? win::TRUE : win::FALSE);
    m_pProfile->general.Caption = static_cast<std::uint16_t>(bits);
    for (CVideoPane* pane : m_panes)
        pane->SetCaptionBits(bits);
}

void CLiveEngine::RecordAll(bool on)
{
    // Positions that cycle through cameras are left out, both when switching on and when switching
    // off.
    for (int i = 0; i < LIVE_POSITIONS; ++i)
        if (!IsSwitchingPosition(i))
            m_panes[static_cast<std::size_t>(i)]->SetRecording(on);
}

void CLiveEngine::OnRecordingFailed(int)
{
    // Sixteen panes failing on one full disk make one report.
    if (!m_bRecordLossPosted.exchange(true))
        QMetaObject::invokeMethod(this, [this] { ReportRecordingLoss(); }, Qt::QueuedConnection);
}

void CLiveEngine::OnRecordingStarted(int)
{
    // A new recording allows the next loss to be reported again.
    m_bRecordLossReported = false;
}

void CLiveEngine::ReportRecordingLoss()
{
    // Cleared before the panes are asked, so a failure that comes during this pass posts another
    // one.
    m_bRecordLossPosted = false;
    int error = 0;
    int first = -1;
    for (int i = 0; i < LIVE_POSITIONS; ++i) {
        CVideoPane* pane = m_panes[static_cast<std::size_t>(i)];
        const int failure = pane->Recorder().TakeFailure();
        if (failure == 0)
            continue;
        // Each failed pane gets its own note, but only the first failure found is kept for the
        // signal and for the disk test below.
        pane->SetRecordNote(RecordingLossWord(failure));
        if (first < 0) {
            first = i;
            error = failure;
        }
    }
    if (first < 0)
        return;
    // The other clips lie on the same full disk: they end now, whole,
    // rather than one by one at their next frames.
    if (IsDiskFullError(error))
        for (CVideoPane* pane : m_panes)
            if (pane->IsRecording()) {
                pane->SetRecording(false);
                pane->SetRecordNote(RecordingLossWord(error));
            }
    // The notes above are set each time; the signal goes out once until a recording starts again.
    if (m_bRecordLossReported)
        return;
    m_bRecordLossReported = true;
    emit RecordingLost(first, error);
}

int CLiveEngine::IsAnyRecording() const
{
    for (CVideoPane* pane : m_panes)
        if (pane->IsRecording())
            return 1;
    return 0;
}

void CLiveEngine::SetPtzMouse(bool on)
{
    for (CVideoPane* pane : m_panes)
        pane->SetPtzMouse(on);
}

void CLiveEngine::LoadLogo(const char* path)
{
    for (CVideoPane* pane : m_panes)
        pane->LoadLogo(path);
}

int CLiveEngine::GetRecordingFolder(char* buffer, int size)
{
    if (!m_pProfile || !buffer || size <= 0)
        return 0;
    const std::size_t length = std::strlen(m_pProfile->general.AviPath);
    // The text needs one more byte for its end: a buffer of 10 takes at most 9 characters, and a
    // longer path is refused, not cut.
    if (length >= static_cast<std::size_t>(size))
        return 0;
    std::memcpy(buffer, m_pProfile->general.AviPath, length + 1);
    return 1;
}

int CLiveEngine::GetSiteAddress(int site, char* buffer)
{
    if (!m_pProfile || !buffer || m_pProfile->SiteCount == 0 || site < 0 || site >= m_pProfile->SiteCount)
        return 0;
    const SiteRecord& s = m_pProfile->sites[site];
    if (s.Method == 2)
        return m_pNet ? m_pNet->RequestConnectIpFromServer(site, buffer) : 0;
    // The whole Address field is copied, not just its text, so the caller's buffer must be at
    // least that large.
    std::memcpy(buffer, s.Address, sizeof s.Address);
    return 1;
}

int CLiveEngine::GetSetupBoardType(int site)
{
    if (!m_pNet)
        return -2;
    const int board = m_pNet->GetBoardType(site);
    // Three answers are possible: a board type of 0 or more, -1 if the type is unknown but the
    // setup login succeeds, and -2 if that fails too or there is no library.
    if (board >= 0)
        return board;
    return m_pNet->CheckSetupLogin(site, nullptr, nullptr) ? -1 : -2;
}

int CLiveEngine::GetSiteVersion(int pane)
{
    if (!m_pNet || !m_pProfile || pane < 0 || pane >= LIVE_POSITIONS)
        return 0;
    return m_pNet->GetMainNetworkVersion(m_pProfile->positions[pane].siteIndex);
}

int CLiveEngine::ContainsPoint(int x, int y) const
{
    // The point is given in screen coordinates and is mapped to the widget before the test.
    return rect().contains(mapFromGlobal(QPoint(x, y))) ? 1 : 0;
}

// ---- Timers -----------------------------------------------------------------

void CLiveEngine::OnTimer(win::UINT id)
{
    switch (id) {
    case ENGINE_TIMER_SWITCHING:
        if (m_bRunning)
            SwitchCameras();
        break;
    case ENGINE_TIMER_RESTART:
        // The timer would fire again every ten seconds; killing it first makes the restart a
        // single event.
        m_pTimers->KillTimer(ENGINE_TIMER_RESTART);
        m_bRestartArmed = false;
        StartChannels();
        break;
    case ENGINE_TIMER_STATISTICS:
        ResetStatistics();
        m_ring.RequestFrequencyReread();
        break;
    default: break;
    }
}

// Moves each cycling position on to its next usable camera. The pictures follow by themselves,
// since OnLive compares the camera with the cursor. With Connection 0 nothing is cycled.
void CLiveEngine::SwitchCameras()
{
    if (!m_pProfile || m_pProfile->Connection == 0)
        return;
    for (int j = 0; j < LIVE_POSITIONS; ++j) {
        PositionRecord& p = m_pProfile->positions[j];
        if (p.siteIndex < 0 || !p.switching || p.CameraCount < 2)
            continue;
        const int count = p.CameraCount > LIVE_CAMERAS ? LIVE_CAMERAS : p.CameraCount;
        // Only this thread moves the cursor: its own reads need no care.
        const int start = p.switchCursor;
        int cursor = start;
        bool found = false;
        // The search tries each entry once and ends at the one it began with: three cameras from
        // cursor 2 are tried as 0, 1, 2. A position with one usable camera thus stays on it.
        for (int tries = 0; tries < count && !found; ++tries) {
            cursor = cursor + 1 >= count ? 0 : cursor + 1;
            MoveCursor(p, cursor);
            const int camera = p.CameraCount == LIVE_CAMERAS ? cursor : p.cameras[cursor];
            const int channel = p.channels[cursor];
            // Skipped are entries holding 255, channels beyond the table and cameras reported as
            // not in use.
            if (camera == 255 || channel >= m_nChannels.load() || !IsCameraInUse(p.siteIndex, camera))
                continue;
            found = true;
            // A channel with video loss may send no picture to replace the previous camera's, so
            // the pane is drawn as kind 2 right away.
            if (Flag(m_table[static_cast<std::size_t>(channel)].videoLoss))
                m_panes[static_cast<std::size_t>(j)]->Draw(2, SiteKey(p.siteIndex), nullptr, nullptr, camera,
                                                           nullptr, 0, 0);
        }
        if (!found) {
            // With no usable camera the pane shows the logo, and the cursor returns to where it
            // stood for the next round.
            m_panes[static_cast<std::size_t>(j)]->Draw(0, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
            MoveCursor(p, start);
        }
    }
}

// ---- Layout -------------------------------------------------------------------

void CLiveEngine::ApplyLayout()
{
    std::lock_guard lock(m_lock);
    const win::RECT client{0, 0, width(), height()};
    m_layout.Apply(client);
    // All panes are hidden first, so those that left the page go without a comparison of old and
    // new pages.
    for (CVideoPane* pane : m_panes)
        if (pane)
            pane->hide();
    const int first = m_layout.First();
    for (int slot = first; slot < first + m_layout.Count(); ++slot) {
        CVideoPane* pane = Pane(m_layout.PaneAt(slot));
        if (!pane)
            continue;
        const win::RECT& r = m_layout.RectOfSlotOffset(slot - first);
        pane->setGeometry(r.left, r.top, r.right - r.left, r.bottom - r.top);
        pane->update();
        pane->show();
    }
    const int selected = m_nSelected.load();
    // The selection must lie on the page; if it has moved off, the pane in the first shown slot is
    // offered to SelectPane.
    if (selected < 0 || !m_layout.IsShown(selected))
        SelectPane(m_layout.PaneAt(first));
}

void CLiveEngine::SetLayout(int count, int page)
{
    const int oldCount = m_layout.Count();
    {
        // SendMasks reads the layout and can run on a delivery thread, hence the lock. It ends
        // with this block because ApplyLayout takes it again.
        std::lock_guard lock(m_lock);
        if (!m_layout.SetLayout(count, page))
            return;
    }
    ApplyLayout();
    if (count != oldCount)
        update();
    SendMasks();
    emit LiveLayout(m_layout.Count(), m_layout.Page());
    // Pictures still waiting were queued for the former page.
    m_ring.Clear();
}

void CLiveEngine::SendMasks()
{
    if (!m_pNet || !m_pProfile)
        return;
    std::lock_guard lock(m_lock);
    const int n = m_nChannels.load();
    // The masks are built from the channel table and the shown slots under the lock, so they
    // describe one single state of both.
    const std::vector<tagCAMERAMASK> rows = CMaskBuilder::Build(*m_pProfile, m_table.data(), n, m_layout);
    for (int i = 0; i < n; ++i) {
        ChannelEntry& e = m_table[static_cast<std::size_t>(i)];
        ReadyIfRestarting(e);
        if (Flag(e.ready))
            for (int k = 0; k < e.posCount; ++k)
                m_panes[static_cast<std::size_t>(e.pos[k])]->DropKeyFrame();
    }
    for (const tagCAMERAMASK& row : rows)
        m_pNet->RequestChangeFastOnOffCamera(row.nSite, row.strMask.c_str());
    // A count of 0 makes OnLive restart the clock with the next picture, so the rate is measured
    // afresh for the changed set of cameras.
    m_llFrames = 0;
}

void CLiveEngine::NextPage()
{
    SetLayout(m_layout.Count(), m_layout.NextPageNumber());
}

void CLiveEngine::ShowPane(int pane)
{
    SetLayout(m_layout.Count(), m_layout.PageOfPane(pane));
}

int CLiveEngine::IsOnCurrentPage(int pane) const
{
    return m_layout.IsShown(pane) ? 1 : 0;
}

void CLiveEngine::ChangeSingleViewSize(bool larger)
{
    if (m_layout.Count() != 1)
        return;
    const int before = m_layout.SingleViewSize();
    m_layout.SetSingleViewSize(before + (larger ? 1 : -1));
    // The model limits the size to 0 to 2, so a step past either end changes nothing and needs no
    // new layout.
    if (m_layout.SingleViewSize() != before)
        ApplyLayout();
}

int CLiveEngine::SelectPane(int pane)
{
    if (pane < 0 || pane >= LIVE_POSITIONS || pane == m_nSelected.load())
        return 0;
    const int audio = m_nAudioPane.load();
    // While sound is on, the selection is held on the pane it belongs to; the user is told and the
    // call returns 0.
    if (audio >= 0 && audio != pane) {
        ShowSkinTextMessage(1345, this);
        return 0;
    }
    if (CVideoPane* old = Pane(m_nSelected.load()))
        old->SetSelected(false);
    m_panes[static_cast<std::size_t>(pane)]->SetSelected(true);
    m_nSelected = pane;
    // The upper half carries the right to set the picture, bit 0 the cycling: a pane with both
    // gives 0x10001. OnSiteState packs the same flags when a login changes the rights.
    const int flags = (HasPictureRight(pane) ? 0x10000 : 0) | (IsSwitchingPosition(pane) ? 1 : 0);
    emit LiveSelected(pane, flags);
    return 1;
}

void CLiveEngine::OnPaneDoubleClick(int pane)
{
    if (m_nDragSource >= 0 && m_nDragSource != pane)
        if (CVideoPane* p = Pane(m_nDragSource))
            p->ClearPressed();
    m_nDragSource = -1;
    if (m_nAudioPane.load() >= 0) {
        ShowSkinTextMessage(1345, this);
        if (CVideoPane* p = Pane(m_nSelected.load()))
            p->SetSelected(true);
        return;
    }
    if (m_layout.HasSaved()) {
        // The second double click goes back to the saved layout, and TakeSaved empties the store
        // so that the next one enlarges again.
        int count = 0, page = 0;
        m_layout.TakeSaved(count, page);
        SetLayout(count, page);
    } else {
        m_layout.Save();
        // With one pane a page the page number equals the slot: a pane in slot 7 is shown by page
        // 7.
        SetLayout(1, m_layout.SlotOf(pane));
    }
}

void CLiveEngine::SetDragSource(int pane)
{
    // Only one pane may look pressed, so the former drag source is released before the new one is
    // stored.
    if (m_nDragSource >= 0 && m_nDragSource != pane)
        if (CVideoPane* p = Pane(m_nDragSource))
            p->ClearPressed();
    m_nDragSource = pane;
}

void CLiveEngine::DropOnPane(int pane)
{
    if (m_nDragSource < 0)
        return;
    // Dropping a pane on itself is allowed: the map stays as it is, the pressed look goes away and
    // no masks are sent.
    SwapPanes(m_nDragSource, pane);
    m_nDragSource = -1;
}

void CLiveEngine::SwapPanes(int a, int b)
{
    if (CVideoPane* p = Pane(a))
        p->ClearPressed();
    {
        std::lock_guard lock(m_lock);
        m_layout.Swap(a, b);
    }
    ApplyLayout();
    // The shown cameras changed: tell the recorders.
    if (a != b)
        SendMasks();
}

int CLiveEngine::IsSwitchingPosition(int pane) const
{
    if (!m_pProfile || pane < 0 || pane >= LIVE_POSITIONS)
        return 0;
    const PositionRecord& p = m_pProfile->positions[pane];
    // One camera is not cycled even if its switching mark is set, as there is nothing to change
    // to.
    return p.CameraCount >= 2 && p.switching ? 1 : 0;
}

int CLiveEngine::HasPictureRight(int pane)
{
    if (!m_pNet || !m_pProfile || pane < 0 || pane >= LIVE_POSITIONS)
        return 0;
    return m_pNet->GetUserAuthority(m_pProfile->positions[pane].siteIndex, 6) == 1 ? 1 : 0;
}

void CLiveEngine::StartSwitching(int pane)
{
    if (!m_pProfile || pane < 0 || pane >= LIVE_POSITIONS || m_pProfile->positions[pane].CameraCount < 2)
        return;
    m_pProfile->positions[pane].switching = 1;
    m_panes[static_cast<std::size_t>(pane)]->SetSwitchState(1);
}

void CLiveEngine::StopSwitching(int pane)
{
    if (!m_pProfile || pane < 0 || pane >= LIVE_POSITIONS || m_pProfile->positions[pane].CameraCount < 2)
        return;
    m_pProfile->positions[pane].switching = 0;
    // A pane stopped by the user gets state 2, whereas Start gives 0 to a position that is not
    // cycling. The cursor is left alone, so the camera shown now stays.
    m_panes[static_cast<std::size_t>(pane)]->SetSwitchState(2);
}
