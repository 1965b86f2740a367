// The search session: connecting, taking down, logging in again, and the
// receiver of everything the recorder sends.

#include "SearchDlg.h"

#include "SearchAudioPlayer.h"
#include "SearchCalendar.h"

#include "NetCodes.h"
#include "System.h"

#include <cstdio>
#include <cstring>

bool ReadFrameTime(const win::BYTE* info, int length, tagSEARCHFRAMETIME& t)
{
    if (!info || length < 14)
        return false;
    auto word = [info](int i) { return info[2 * i] | (info[2 * i + 1] << 8); };
    t = tagSEARCHFRAMETIME{word(0), word(1), word(2), word(3), word(4), word(5), word(6)};
    return true;
}

void CSearchDlg::ConnectSite(std::string user, std::string password, std::string address, int port)
{
    if (user.empty())
        user = DefaultSetting("DefaultUser", "1");
    if (password.empty())
        password = DefaultSetting("DefaultPassword", "1");
    if (address.empty())
        address = DefaultSetting("DefaultAddress", "127.0.0.1");
    m_session.strUser = user;
    m_session.strPassword = password;
    m_session.strAddress = address;
    m_session.nPort = port;

    m_nSlowDelay = m_nFastFactor = m_nNormal = 0;
    m_nNewPosition = 1;
    {
        std::lock_guard lock(m_pictureMutex);
        for (tagCAMERA& camera : m_cameras) {
            camera.picture.reset(new win::BYTE[SEARCH_PICTURE_BYTES]);
            camera.frame.reset(new win::BYTE[SEARCH_FRAME_BYTES]);
            camera.nFrameLength = 0;
            camera.nWidth = 0;
            camera.nHeight = 0;
            camera.time = tagSEARCHFRAMETIME{};
            camera.shown = tagSEARCHFRAMETIME{};
        }
        m_spare.reset(new win::BYTE[SEARCH_PICTURE_BYTES]);
        m_bBuffers = true;
    }
    m_net.Initialize(this);
    m_pScreen->SetLayout(1, 50);
    m_nSite = m_net.AddSiteInfo(address.c_str(), address.c_str(), user.c_str(), password.c_str(), 0,
                                port ? port : 3000, 3001, 8800, 3003);
    if (m_nSite < 0) {
        Message("Add Error!!!");
        return;
    }
    m_bConnected = false;
    m_nSessionState = 1;
    m_nClosing = 0;
    m_net.SetSearchProc2(&CSearchDlg::SearchDataProc);
    m_net.StartSearch(m_nSite, nullptr, nullptr);
    m_pTimers->SetTimer(SEARCH_TIMER_LOGIN, 3000);
}

void CSearchDlg::DisconnectSite()
{
    m_nClosing = 1;
    ++m_nGeneration;
    m_bArmAsked = false;
    m_spare.reset();
    if (m_nPictureTimerArmed > 0)
        m_pTimers->KillTimer(SEARCH_TIMER_PICTURE);
    if (m_nExportTimerArmed > 0)
        m_pTimers->KillTimer(SEARCH_TIMER_EXPORT);
    m_nPictureTimerArmed = m_nExportTimerArmed = 0;
    m_pTimers->KillTimer(SEARCH_TIMER_LOGIN);
    if (m_nSite != -1) {
        m_net.StopSearch(m_nSite);
        m_nSite = -1;
    }
    // No callback runs once this returns, so the buffers may go.
    m_net.Uninitialize();
    m_nSessionState = 0;
    StopAudioPlayer();
    {
        std::lock_guard lock(m_pictureMutex);
        for (tagCAMERA& camera : m_cameras) {
            camera.picture.reset();
            camera.frame.reset();
            camera.nWidth = 0;
            camera.nHeight = 0;
        }
        m_bBuffers = false;
    }
    Sleep(1000);
}

void CSearchDlg::Relogin()
{
    DisconnectSite();
    tagSEARCHCOMMANDLINE values = m_commandLine;
    if (values.nPort == 0)
        values.nPort = 3007;
    bool ok = m_hooks.login ? m_hooks.login(values) : false;
    if (!ok) {
        EndDialog(1);
        return;
    }
    ConnectSite(values.strUser, values.strPassword, values.strAddress, values.nPort);
}

// ---- The receiver -----------------------------------------------------------

void CSearchDlg::SearchDataProc(void* owner, int site, int code, int camera, const win::BYTE* info,
                                int infoLength, int width, int height, const win::BYTE* picture, int pictureLength,
                                const tagTEXT_HEADER* textHeader, const char* text, const win::BYTE* frame,
                                int frameLength, char codec, int frameKind)
{
    if (owner)
        static_cast<CSearchDlg*>(owner)->OnSearchData(site, code, camera, info, infoLength, width, height, picture,
                                                      pictureLength, textHeader, text, frame, frameLength, codec,
                                                      frameKind);
}

void CSearchDlg::OnSearchData(int, int code, int camera, const win::BYTE* info, int infoLength, int width,
                              int height, const win::BYTE* picture, int pictureLength,
                              const tagTEXT_HEADER* textHeader, const char* text, const win::BYTE* frame,
                              int frameLength, char codec, int frameKind)
{
    if (m_nClosing.load())
        return;
    if (code == STATEDEFINE_NET_CONNECTED)
        m_bConnected = true;
    if (code != STATEDEFINE_NET_DISCONNECTED || m_bConnected.load())
        m_nSessionState = 2;
    // The way back after an export: its picture (or the word that there is
    // none) comes after everything the run had on its way.
    if (m_bDraining.load() && camera == m_nDrainCamera.load()) {
        tagSEARCHFRAMETIME t;
        const bool wayBack = code == STATEDEFINE_DATA_IMAGE && ReadFrameTime(info, infoLength, t)
            && (t.nHour * 60 + t.nMinute) * 60 + t.nSecond == m_nDrainSecond.load();
        if (code == STATEDEFINE_DATA_NODATA || wayBack)
            m_bDraining = false;
    }
    // A clip export keeps each camera's last key frame, to begin its clip
    // with, and its feeds take the pictures and the sound.
    if (code == STATEDEFINE_DATA_IMAGE && m_nExportKind.load() == 1 && frameKind >= 1 && camera >= 0
        && camera < SEARCH_CAMERAS && frame && frameLength > 0 && frameLength <= SEARCH_FRAME_BYTES) {
        std::lock_guard lock(m_pictureMutex);
        tagCAMERA& c = m_cameras[static_cast<std::size_t>(camera)];
        if (c.frame) {
            std::memcpy(c.frame.get(), frame, static_cast<std::size_t>(frameLength));
            c.nFrameLength = frameLength;
        }
    }
    if (code == STATEDEFINE_DATA_IMAGE || code == STATEDEFINE_DATA_SOUND) {
        const int kind = m_nExportKind.load();
        const int state = m_nExportState.load();
        if (kind == 0 && (state == 1 || state == 2))
            FeedAvi(code, camera, info, infoLength, width, height, picture, pictureLength);
        else if (kind == 1)
            FeedMp4(code, camera, info, infoLength, width, height, picture, textHeader, text, frame, frameLength,
                    codec, frameKind);
    }

    if (code == STATEDEFINE_NET_CONNECTED) {
        for (auto& a : m_available)
            a = 1;
    }
    if (code == STATEDEFINE_NET_NOTUSED) {
        if (camera >= 0 && camera < SEARCH_CAMERAS)
            m_available[static_cast<std::size_t>(camera)] = 0;
        return;
    }
    if (code >= STATEDEFINE_NET_CONNECTED) {
        m_nPictureCounter = 0;
        // The state of the link is said in words over the pictures, as long
        // as it lasts, on the window thread.
        if (GetStatusWord(code))
            Post([this, code] { ShowLinkState(code); });
        if (code == STATEDEFINE_NET_CONNECTED) {
            // The library starts with the overlay off; the captions start on.
            const int caption = m_nCaption.load();
            Post([this, caption] {
                if (m_nSite >= 0)
                    m_net.SetSearchTextOverlayMode(m_nSite, caption);
            });
        } else if (code == STATEDEFINE_NET_NOAUTHORITY || code == STATEDEFINE_NET_LOGINFAIL) {
            // A refused login (a wrong password) asks for the login again, as
            // a user without the right does: the library does not try again
            // by itself, so without the dialog nothing would ever come.
            Post([this] { Relogin(); });
        } else if (code == STATEDEFINE_NET_READY) {
            win::SYSTEMTIME now{};
            win::GetLocalTime(&now);
            const int year = now.wYear;
            const int month = now.wMonth;
            // Asked from the window thread, in turn with the month changes
            // made there: a month paged to at once is asked for after this
            // one, and its answer, which comes after this one's, stays.
            Post([this, year, month] {
                m_nYear = year;
                m_nMonth = month;
                m_pCalendar->SetMonth(year, month);
                if (m_nSite >= 0)
                    m_net.RequestDateTable(m_nSite, year, month);
            });
        }
        return;
    }
    if (!info || infoLength <= 0)
        return;
    switch (code) {
    case STATEDEFINE_DATA_DATETABLE:
    case STATEDEFINE_DATA_TIMETABLE:
    case STATEDEFINE_DATA_MINUTETABLE:
        OnTableData(code, camera, info, infoLength);
        break;
    case STATEDEFINE_DATA_SOUND:
        if (camera >= 0 && camera < SEARCH_CAMERAS && !m_nFeedActive.load())
            OnSoundData(picture, pictureLength);
        break;
    case STATEDEFINE_DATA_IMAGE:
        PictureSteps(camera, info, infoLength, width, height, picture, pictureLength, frameKind);
        break;
    case STATEDEFINE_DATA_VIDEOLOSS:
    case STATEDEFINE_DATA_FRAMEONLY:
    case STATEDEFINE_DATA_NODATA:
    case STATEDEFINE_DATA_ENDOFSEARCH:
    case STATEDEFINE_DATA_ERROR:
        StepPacing();
        break;
    default:
        break;
    }
}

void CSearchDlg::ShowLinkState(int code)
{
    if (code == STATEDEFINE_NET_CONNECTED) {
        // A new login: whatever was refused while the link was down (a
        // playback, a step, a seek) said nothing of what the recorder can
        // do, so it is taken to play again, as at the start; a recorder that
        // cannot refuses the next playback as it did the first.
        m_nCapability = 2;
        m_pScreen->SetStatusWord({});
        return;
    }
    const char* word = GetStatusWord(code);
    m_pScreen->SetStatusWord(word ? word : "");
}

void CSearchDlg::StepPacing()
{
    if (m_nCapability.load() >= 2 || m_nSingleStep.load() != 0)
        return;
    m_net.RequestSearchImage(m_nSite, m_nStepDirection.load(), 0);
    const int speed = m_nSpeed.load();
    if (m_nFast.load() == 1)
        Sleep(100 - 10 * speed);
    else if (speed == 5)
        Sleep(50);
}

std::string CSearchDlg::Caption(int camera, const tagSEARCHFRAMETIME& t, int width, int height) const
{
    const int rows = height < 0 ? -height : height;
    int shown = rows;
    if (m_net.GetBoardType(m_nSite) == 0 && width > 600 && rows < 289)
        shown = rows * 2;
    char caption[128];
    std::snprintf(caption, sizeof(caption), "%02d:%04d-%02d-%02d %02d:%02d:%02d:%03d %dx%d", camera + 1, t.nYear,
                  t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond, t.nMilli, width, shown);
    return caption;
}

int CSearchDlg::TileOfCamera(int camera) const
{
    const int tiles = m_nTileCount.load();
    if (tiles == 1)
        return camera == m_nSelectedCamera.load() ? 0 : -1;
    const int start = m_nGroup.load() * 4;
    int position = -1;
    for (int i = 0; i < tiles && start + i < SEARCH_CAMERAS; ++i)
        if (m_table[static_cast<std::size_t>(start + i)].load() == camera)
            position = i;
    return position;
}

void CSearchDlg::DrawLogoInTile(int tile)
{
    m_pScreen->DrawPictureInTile(tile, m_logo);
}

void CSearchDlg::PictureSteps(int camera, const win::BYTE* info, int infoLength, int width, int height,
                              const win::BYTE* picture, int pictureLength, int frameKind)
{
    // While an export feeds, nothing is shown and no step is asked for.
    if (m_nFeedActive.load())
        return;
    if (camera < 0 || camera >= SEARCH_CAMERAS) {
        StepPacing();
        return;
    }
    ++m_nSincePosition;
    // The time-out counts from the last picture: its time is noted here, and
    // the timer, armed on the window thread once while pictures keep coming,
    // looks at it when it ticks.
    m_nLastPictureMs = m_pTimers->Now();
    if (!m_bArmAsked.exchange(true))
        Post([this] { ArmPictureTimer(); });
    if (++m_nPictureCounter > 100)
        m_nPictureCounter = 51;

    if (width <= 0 || pictureLength == 0) {
        if (pictureLength == 0 && camera >= m_nFirstTile.load()) {
            m_play[static_cast<std::size_t>(camera)] = 0;
            DrawLogoInTile(camera - m_nFirstTile.load());
        }
        StepPacing();
        return;
    }
    // A picture must be what its size says and fit its buffer; anything else
    // is not copied or drawn.
    const int rows = height < 0 ? -height : height;
    if (width > 720 || rows < 1 || rows > 576 || !picture
        || static_cast<long>(pictureLength) != static_cast<long>(width) * rows * 3) {
        StepPacing();
        return;
    }
    tagSEARCHFRAMETIME t;
    if (!ReadFrameTime(info, infoLength, t)) {
        StepPacing();
        return;
    }

    const int currentHour = m_nHour.load();
    if (!(currentHour == t.nHour + 1 && t.nMinute > 50)) {
        if (currentHour != t.nHour && m_nPictureCounter.load() > 58) {
            {
                std::lock_guard lock(m_pictureMutex);
                m_cameras[static_cast<std::size_t>(camera)].time = t;
            }
            Post([this] { StopPlayback(0); });
            return;
        }
        if (m_nMinute.load() != t.nMinute) {
            std::lock_guard lock(m_lock);
            m_pMinuteRow->ClearCells();
            for (int m = 0; m < 60; ++m)
                if (static_cast<signed char>(m_minuteTable[static_cast<std::size_t>(m)]) > 0)
                    m_pMinuteRow->SetCellKind(m, static_cast<signed char>(m_minuteTable[static_cast<std::size_t>(m)]));
            m_pMinuteRow->PaintCellSelected(t.nMinute);
            m_pMinuteRow->SetSelection(t.nMinute);
        }
    }
    {
        tagCAMERA& c = m_cameras[static_cast<std::size_t>(camera)];
        int storedMinute;
        {
            std::lock_guard lock(m_pictureMutex);
            storedMinute = c.time.nMinute;
        }
        if (c.nWidth.load() > 0 && c.nHeight.load() > 0 && storedMinute != t.nMinute) {
            std::lock_guard lock(m_lock);
            m_pMinuteRow->PaintCellOwn(storedMinute);
            m_pMinuteRow->PaintCellSelected(t.nMinute);
        }
    }

    std::string caption;
    int tile;
    {
        std::lock_guard lock(m_pictureMutex);
        tagCAMERA& c = m_cameras[static_cast<std::size_t>(camera)];
        if (!c.picture)
            return;
        // Every picture brings its own time, key frames too (backward and
        // fast play show nothing else): the caption, a still, a print and
        // the smart search go by the time of the picture they show.
        c.time = t;
        std::memcpy(c.picture.get(), picture, static_cast<std::size_t>(pictureLength));
        c.nWidth = width;
        c.nHeight = height;
        tile = TileOfCamera(camera);
        if (tile >= m_nTileCount.load() || (frameKind != 0 && frameKind != 1))
            tile = -2;
        else
            caption = Caption(camera, c.time, width, height);
    }
    PictureForImageTools(camera);
    std::string zoomText;
    if (tile >= 0 && m_nDigitalZoom.load() > 0 && m_nTileCount.load() == 1 && camera == m_nSelectedCamera.load()) {
        ApplyDigitalZoom();
        zoomText = std::to_string(m_nDigitalZoom.load() + 1) + " X";
    }
    if (tile != -2) {
        // Titles.
        // Each title shows the picture's own date and time: it changes
        // whenever its text does (a new hour with the same minute and
        // second, or a new day at the same hour, included).
        char date[64];
        char time[64];
        std::snprintf(date, sizeof(date), "%04d-%02d-%02d", t.nYear, t.nMonth, t.nDay);
        std::snprintf(time, sizeof(time), "%02d:%02d:%02d", t.nHour, t.nMinute, t.nSecond);
        bool dateChanged = false;
        bool timeChanged = false;
        {
            std::lock_guard lock(m_titleMutex);
            if (m_strDateTitle != date) {
                m_strDateTitle = date;
                dateChanged = true;
            }
            if (m_strTimeTitle != time) {
                m_strTimeTitle = time;
                timeChanged = true;
            }
        }
        m_nHour = t.nHour;
        m_nMinute = t.nMinute;
        m_nSecond = t.nSecond;
        // Only the title that changed is painted again, not the window.
        if (dateChanged || timeChanged)
            Post([this, dateChanged, timeChanged] {
                if (dateChanged)
                    RepaintSectionText("ID_REMOTE_TITLE_DATE");
                if (timeChanged)
                    RepaintSectionText("ID_REMOTE_TITLE_TIME");
            });
        if (m_nSincePosition.load() > 2 && tile >= 0) {
            std::lock_guard lock(m_pictureMutex);
            tagCAMERA& c = m_cameras[static_cast<std::size_t>(camera)];
            if (c.picture) {
                m_pScreen->DrawTile(tile, camera, caption, width, height, c.picture.get(), m_nCaption.load(),
                                    zoomText);
                c.shown = t;
            }
        }
    }
    StepPacing();
}

// ---- Tables -------------------------------------------------------------------

void CSearchDlg::OnTableData(int code, int camera, const win::BYTE* info, int infoLength)
{
    if (code == STATEDEFINE_DATA_DATETABLE) {
        std::array<int, 32> marks{};
        for (int d = 0; d < 31 && d < infoLength; ++d)
            marks[static_cast<std::size_t>(d)] = info[d] != 0 ? 1 : 0;
        Post([this, marks] {
            m_dayMarks = marks;
            m_pCalendar->SetDayFlags(m_dayMarks.data());
        });
        return;
    }
    if (code == STATEDEFINE_DATA_TIMETABLE) {
        std::array<win::BYTE, 772> table{};
        std::memcpy(table.data(), info, static_cast<std::size_t>(std::min(infoLength, 772)));
        Post([this, table] {
            m_timeTable = table;
            FillHourRows(m_nGroup.load() * 4);
        });
        return;
    }
    // The minute table of the asked hour and camera.
    (void)camera;
    int first = -1;
    {
        std::lock_guard lock(m_lock);
        m_minuteTable.fill(0);
        std::memcpy(m_minuteTable.data(), info, static_cast<std::size_t>(std::min(infoLength, 60)));
        for (int m = 0; m < 60; ++m) {
            const int kind = static_cast<signed char>(m_minuteTable[static_cast<std::size_t>(m)]);
            if (kind > 0) {
                m_pMinuteRow->SetCellKind(m, kind);
                if (first < 0)
                    first = m;
            }
        }
        m_pMinuteRow->Repaint();
        if (first >= 0) {
            m_pMinuteRow->PaintCellSelected(first);
            m_pMinuteRow->SetSelection(first);
        }
    }
    // Without a recorded minute the position stays as it is.
    if (first >= 0)
        Post([this, first] { OnMinuteClicked(0, first); });
}

void CSearchDlg::SetupRows()
{
    m_nTileCount = 1;
    m_nCaption = 1;
    m_nGroup = 0;
    m_nFirstTile = 0;
    m_nLayoutBusy = 0;
    static const char* rows[5] = {"ID_GRID_TIME_ROW_1", "ID_GRID_TIME_ROW_2", "ID_GRID_TIME_ROW_3",
                                  "ID_GRID_TIME_ROW_4", "ID_GRID_MINUTE"};
    win::COLORREF back[5];
    for (int i = 0; i < 5; ++i) {
        int r = 0x9B, g = 0x9B, b = 0x9B;
        if (m_skin.GetItemBackColour(rows[i], r, g, b) != 1)
            r = g = b = 0x9B;
        back[i] = win::RGB(r & 0xFF, g & 0xFF, b & 0xFF);
    }
    m_pMinuteRow->Setup(CTimeTableRow::KIND_MINUTE, 0, 60, back[4], 0x0000FF, 0);
    for (int i = 0; i < 4; ++i)
        m_pHourRows[static_cast<std::size_t>(i)]->Setup(CTimeTableRow::KIND_HOUR, i, 24, back[i], 0x0000FF, 0);
    m_pProgress->hide();
}

void CSearchDlg::FillHourRows(int firstEntry)
{
    for (CTimeTableRow* row : m_pHourRows)
        row->ClearCells();
    for (int k = 0; k < 4 && firstEntry + k < SEARCH_CAMERAS; ++k) {
        const int camera = m_table[static_cast<std::size_t>(firstEntry + k)].load();
        if (camera < 0 || camera >= SEARCH_CAMERAS)
            continue;
        for (int h = 0; h < 24; ++h) {
            const int kind = static_cast<signed char>(m_timeTable[static_cast<std::size_t>(4 + h * 32 + camera)]);
            if (kind > 0)
                m_pHourRows[static_cast<std::size_t>(k)]->SetCellKind(h, kind);
        }
    }
    std::lock_guard lock(m_lock);
    m_pMinuteRow->ClearCells();
}

void CSearchDlg::OnHourClicked(int row, int hour)
{
    StopPlayback(1);
    m_nMinute = 0;
    m_nHour = hour;
    m_nSecond = 0;
    const int entry = m_nGroup.load() * 4 + row;
    const int camera = entry >= 0 && entry < SEARCH_CAMERAS ? m_table[static_cast<std::size_t>(entry)].load() : 0;
    m_nRowCamera = camera;
    m_nSelectedCamera = camera;
    m_nSoundCamera = camera;
    {
        std::lock_guard lock(m_lock);
        m_pMinuteRow->ClearCells();
    }
    for (int i = 0; i < 4; ++i)
        if (i != row)
            m_pHourRows[static_cast<std::size_t>(i)]->RedrawMarked();
    if (m_nEdited.load() == 1) {
        // The tools' steps were made on the camera shown before: they start
        // over from this camera's picture, so none of them is played into it.
        int width = 0, height = 0;
        const std::vector<win::BYTE> picture = CameraPicture(camera, width, height);
        m_imageEdit.SetPicture(picture.empty() ? nullptr : picture.data(), width, height);
    }
    ClearTiles();
    m_nNewPosition = 1;
    m_nSincePosition = 2;
    m_net.RequestMinuteTable(m_nSite, m_nYear, m_nMonth, m_nDay, hour, camera);
    update();
}

void CSearchDlg::OnMinuteClicked(int, int minute)
{
    if (m_nPlayMode.load() != 0)
        StopPlayback(1);
    for (auto& p : m_play)
        p = 0;
    {
        std::lock_guard lock(m_pictureMutex);
        for (tagCAMERA& c : m_cameras)
            c.time.nYear = c.time.nMonth = c.time.nDay = 0;
    }
    const int tiles = m_nTileCount.load();
    const int group = m_nGroup.load();
    if (tiles == 1) {
        m_nFirstTile = m_nRowCamera;
        m_nSelectedCamera = m_nRowCamera;
        m_play[static_cast<std::size_t>(m_nRowCamera)] = 1;
    } else {
        if (tiles == 16)
            m_nFirstTile = group < 4 ? 0 : 16;
        else
            m_nFirstTile = group * 4;
        SetFlagsFromTiles();
    }
    DropUnavailableCameras();
    m_nSecond = 0;
    m_nMinute = minute;
    ClearTiles();
    // Set before the seeks: their first pictures may come back before the
    // last seek is sent, and the first one is to be drawn.
    m_nSincePosition = 2;
    m_nNewPosition = 1;
    for (int c = 0; c < SEARCH_CAMERAS; ++c)
        if (m_play[static_cast<std::size_t>(c)].load())
            SeekCamera(c, 0);
}

void CSearchDlg::SeekCamera(int camera, int second)
{
    if (!m_net.RequestMoveSecond(m_nSite, m_nYear, m_nMonth, m_nDay, m_nHour.load(), m_nMinute.load(), second,
                                 camera)) {
        m_nCapability = 0;
        m_net.RequestMoveMinute(m_nSite, m_nYear, m_nMonth, m_nDay, m_nHour.load(), m_nMinute.load(), camera);
    }
}

void CSearchDlg::OnDayClicked()
{
    m_dayMarks.fill(0);
    m_timeTable.fill(0);
    m_pScreen->ClearScreen();
    static const char* const splits[4] = {"ID_BTN_SPLIT1", "ID_BTN_SPLIT4", "ID_BTN_SPLIT9", "ID_BTN_SPLIT16"};
    PressOnly(splits, 4, "ID_BTN_SPLIT1");
    for (CTimeTableRow* row : m_pHourRows)
        row->ClearCells();
    {
        std::lock_guard lock(m_lock);
        m_pMinuteRow->ClearCells();
    }
    m_nYear = m_pCalendar->Year();
    m_nMonth = m_pCalendar->Month();
    m_nDay = m_pCalendar->SelectedDay() + 1;
    m_nNewPosition = 1;
    ClearTiles();
    m_net.RequestTimeTable(m_nSite, m_nYear, m_nMonth, m_nDay);
    update();
}

void CSearchDlg::OnMonthChanged(int year, int month)
{
    // The hours shown and the day marks belonged to the old month: they go,
    // and the day the calendar keeps framed in the new month is asked for,
    // so the rows never show another day's recordings under that frame (an
    // hour click would then ask for a day that has none of them).
    m_nYear = year;
    m_nMonth = month;
    m_dayMarks.fill(0);
    m_pCalendar->SetDayFlags(m_dayMarks.data());
    m_timeTable.fill(0);
    for (CTimeTableRow* row : m_pHourRows)
        row->ClearCells();
    {
        std::lock_guard lock(m_lock);
        m_pMinuteRow->ClearCells();
    }
    m_net.RequestDateTable(m_nSite, year, month);
    const int day = m_pCalendar->SelectedDay();
    if (day >= 0) {
        m_nDay = day + 1;
        m_net.RequestTimeTable(m_nSite, year, month, m_nDay);
    }
}

void CSearchDlg::ClearTiles()
{
    for (int k = 0; k < m_nTileCount.load(); ++k)
        DrawLogoInTile(k);
}
