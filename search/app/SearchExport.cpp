// The clip export run: the dialog, positioning the recorder at the start,
// the two feeds that turn the played range into an AVI file or a clip of
// the recorder's frames, splitting AVI files at gaps in the sound, the end
// and the way back to where the user was.
//
// The feeds run on the network library's delivery thread; starting,
// stopping and the timers on the window thread. The export lock keeps the
// writers' calls apart and is never held while the window is waited for:
// whatever the feeds want of the window is queued to it.

#include "SearchDlg.h"

#include "ExportNames.h"
#include "SkinPicture.h"

#include "NetCodes.h"
#include "stamp/AuthStamp.h"

#include "Gdi.h"

#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

// Seconds on one scale for comparing times a few seconds apart.
long long SecondsOf(int year, int month, int day, int hour, int minute, int second)
{
    // Days from the civil date (proleptic Gregorian).
    const int y = year - (month <= 2 ? 1 : 0);
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int mp = (month + 9) % 12;
    const int doy = (153 * mp + 2) / 5 + day - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    const long long days = static_cast<long long>(era) * 146097 + doe;
    return ((days * 24 + hour) * 60 + minute) * 60 + second;
}

std::string AviCaption(int camera, const tagSEARCHFRAMETIME& t)
{
    char text[96];
    std::snprintf(text, sizeof text, "%d : %04d-%02d-%02d %02d:%02d:%02d.%03d", camera + 1, t.nYear, t.nMonth, t.nDay,
                  t.nHour, t.nMinute, t.nSecond, t.nMilli);
    return text;
}

win::SYSTEMTIME SystemTimeOf(const tagSEARCHFRAMETIME& t)
{
    win::SYSTEMTIME s{};
    s.wYear = static_cast<win::WORD>(t.nYear);
    s.wMonth = static_cast<win::WORD>(t.nMonth);
    s.wDay = static_cast<win::WORD>(t.nDay);
    s.wHour = static_cast<win::WORD>(t.nHour);
    s.wMinute = static_cast<win::WORD>(t.nMinute);
    s.wSecond = static_cast<win::WORD>(t.nSecond);
    s.wMilliseconds = static_cast<win::WORD>(t.nMilli);
    return s;
}

ExportRange RangeOf(const tagEXPORTRUN& run)
{
    return ExportRange{run.start.nHour, run.start.nMinute, run.start.nSecond,
                       run.end.nHour,   run.end.nMinute,   run.end.nSecond};
}

// A picture the callback may hand over: its size within the buffers and its
// bytes what the size says.
bool UsablePicture(int camera, int width, int height, const win::BYTE* picture, int length)
{
    const int rows = height < 0 ? -height : height;
    return camera >= 0 && camera < SEARCH_CAMERAS && picture && width > 0 && width <= 720 && rows >= 1 && rows <= 576
        && static_cast<long>(length) == static_cast<long>(width) * rows * 3;
}

// Why the last write failed, as far as the system says.
std::string WriteFailure()
{
    const int error = errno;
    return error ? std::string(std::strerror(error)) : std::string("the file could not be written");
}

bool FieldPicture(int width, int rows)
{
    return (width == 640 || width == 704 || width == 720) && rows <= 288;
}

} // namespace

// ---- The dialog -------------------------------------------------------------

void CSearchDlg::OpenExportDialog()
{
    if (m_nExportBusy.load() || m_nExportState.load() != 0)
        return;
    if (m_pExportDlg) {
        m_pExportDlg->raise();
        m_pExportDlg->activateWindow();
        return;
    }
    auto* dlg = new CClipExportDlg(this);
    dlg->hide();
    dlg->LoadDialogSkin(m_strProgramFolder, &m_skinPicture);
    const std::array<int, 6> saved{m_nYear, m_nMonth, m_nDay, m_nHour.load(), m_nMinute.load(), m_nSecond.load()};
    dlg->m_nSearchYear = saved[0];
    dlg->m_start = saved;
    dlg->m_end = saved;
    dlg->m_strAddress = m_session.strAddress;
    dlg->m_strUser = m_session.strUser;
    dlg->m_strPassword = m_session.strPassword;
    dlg->m_send = [this](win::UINT message, int wparam) {
        if (message == WM_EXPORT_START)
            OnExportStart(wparam);
        else if (message == WM_EXPORT_STOP)
            OnExportStop();
    };
    dlg->m_isRunning = [this] { return m_nExportBusy.load() != 0; };
    QObject::connect(dlg, &QObject::destroyed, this, [this] {
        std::lock_guard lock(m_exportMutex);
        m_bExportDlgAlive = false;
    });
    {
        std::lock_guard lock(m_exportMutex);
        m_vAviNames.clear();
        m_pExportDlg = dlg;
        m_bExportDlgAlive = true;
        m_run.saved = saved;
    }
    dlg->FillBoxes();
    dlg->show();
}

std::vector<std::string> CSearchDlg::ExportNames() const
{
    std::lock_guard lock(m_exportMutex);
    return m_vAviNames;
}

std::string CSearchDlg::LastExportPath() const
{
    std::lock_guard lock(m_exportMutex);
    return m_strLastExportPath;
}

void CSearchDlg::PostExportProgress(const std::string& text)
{
    // The window shows the latest line: one showing is queued at a time,
    // whatever the pictures come at. A line that arrives after the run
    // ended (it failed, or was stopped) does not cover what the end said.
    {
        std::lock_guard lock(m_progressMutex);
        m_strExportProgress = text;
    }
    if (m_bProgressPosted.exchange(true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            std::string line;
            {
                std::lock_guard lock(m_progressMutex);
                line = m_strExportProgress;
                m_bProgressPosted = false;
            }
            CClipExportDlg* dlg = m_pExportDlg.data();
            if (dlg && m_nExportBusy.load())
                dlg->SetMessage(line);
        },
        Qt::QueuedConnection);
}

void CSearchDlg::PostToExportDialog(std::function<void(CClipExportDlg&)> fn)
{
    QMetaObject::invokeMethod(
        this,
        [this, fn = std::move(fn)] {
            if (CClipExportDlg* dlg = m_pExportDlg.data())
                fn(*dlg);
        },
        Qt::QueuedConnection);
}

// ---- Start and stop ---------------------------------------------------------

void CSearchDlg::OnExportStart(int c)
{
    CClipExportDlg* dlg = m_pExportDlg.data();
    if (!dlg || m_nExportBusy.load())
        return;
    m_nExportBusy = 1;
    StartExportWhenDrained(c, m_nExportTicket.load(), 0);
}

void CSearchDlg::StartExportWhenDrained(int c, int ticket, int waitedMs)
{
    // The pictures an earlier run left on their way come before the
    // picture of the way back to the user's position: the run starts once
    // that one came (or after 5 s), so none of them is taken for its own.
    if (ticket != m_nExportTicket.load())
        return; // stopped meanwhile
    if (m_bDraining.load() && waitedMs < 5000) {
        QTimer::singleShot(20, this, [this, c, ticket, waitedMs] { StartExportWhenDrained(c, ticket, waitedMs + 20); });
        return;
    }
    m_bDraining = false;
    CClipExportDlg* dlg = m_pExportDlg.data();
    if (!dlg) {
        m_nExportBusy = 0;
        return;
    }
    const std::string folder = dlg->SaveFolder();
    if (folder.size() > EXPORT_FOLDER_MAX) {
        m_nExportBusy = 0;
        const std::string text = "The save folder is too long: at most 255 characters.";
        dlg->SetMessage(text);
        dlg->SetFinished();
        Message(text);
        return;
    }
    const int kind = dlg->ExportKind();
    tagEXPORTRUN run;
    {
        std::lock_guard lock(m_exportMutex);
        m_nExportBusy = 1;
        m_soundCounter.Reset();
        m_nExportKind = kind;
        m_bAviClosed = false;
        ++m_nAviRun;
        m_nMp4State = 0;
        m_bMp4Closed = false;
        m_bStopAsked = false;
        m_bRecorderStopped = false;
        m_bExportFailed = false;
        m_nFramesFed = 0;
        m_nPositioning = 0;
        m_strAviPath.clear();
        m_strMp4Path.clear();
        if (kind == 1) {
            std::lock_guard pictures(m_pictureMutex);
            for (tagCAMERA& camera : m_cameras)
                camera.nFrameLength = 0;
        } else {
            m_nExportState = 1;
        }
        if (c == 1) {
            // After a split: from the second after the last sound written.
            const std::array<int, 6>& w = m_run.lastWritten;
            win::SYSTEMTIME last{};
            last.wYear = static_cast<win::WORD>(w[0] > 0 ? w[0] : m_run.saved[0]);
            last.wMonth = static_cast<win::WORD>(w[1]);
            last.wDay = static_cast<win::WORD>(w[2]);
            last.wHour = static_cast<win::WORD>(w[3]);
            last.wMinute = static_cast<win::WORD>(w[4]);
            last.wSecond = static_cast<win::WORD>(w[5]);
            const win::SYSTEMTIME next = OneSecondLater(last);
            m_run.nYear = next.wYear;
            m_run.start = tagEXPORTTIME{next.wMonth, next.wDay, next.wHour, next.wMinute, next.wSecond};
        } else {
            m_run.nYear = m_run.saved[0];
            m_run.start = dlg->StartTime();
            m_run.lastWritten = {m_run.nYear,         m_run.start.nMonth,  m_run.start.nDay,
                                 m_run.start.nHour,   m_run.start.nMinute, m_run.start.nSecond};
        }
        m_run.end = dlg->EndTime();
        m_run.nCamera = dlg->GetCamera();
        m_run.strFolder = folder;
        m_nExportCamera = m_run.nCamera;
        m_run.bMinuteSeek = false;
        m_nPositioning = 1;
        run = m_run;
    }
    // The five seconds run from here: a recorder with nothing at the start,
    // or none at all, sends no callback that would start them.
    ArmExportWatch();
    if (!m_net.RequestMoveSecond(m_nSite, run.nYear, run.start.nMonth, run.start.nDay, run.start.nHour,
                                 run.start.nMinute, run.start.nSecond, run.nCamera)) {
        m_nCapability = 0;
        {
            // The seek lands at the minute's start: its picture begins the run.
            std::lock_guard lock(m_exportMutex);
            m_run.bMinuteSeek = true;
        }
        m_net.RequestMoveMinute(m_nSite, run.nYear, run.start.nMonth, run.start.nDay, run.start.nHour,
                                run.start.nMinute, run.nCamera);
    }
}

bool CSearchDlg::RequestExportStopSearch()
{
    // The recorder is told once a run, always from the window thread: the
    // request waits for its answer, and the answer comes after every picture
    // sent before it, which only the delivery thread can take away.
    tagEXPORTRUN run;
    {
        std::lock_guard lock(m_exportMutex);
        if (m_bRecorderStopped)
            return false;
        m_bRecorderStopped = true;
        run = m_run;
    }
    int none[SEARCH_CAMERAS] = {};
    if (!m_net.RequestSearch(m_nSite, run.nYear, run.end.nMonth, run.end.nDay, run.end.nHour, run.end.nMinute,
                             run.end.nSecond, none, none, 0, 0, 0, 0, 0))
        Message(SEARCH_NOT_SUPPORTED);
    return true;
}

void CSearchDlg::OnExportStop()
{
    m_nExportBusy = 0;
    ++m_nExportTicket;
    // A stop by the user also ends a wait for the continuation.
    m_pTimers->KillTimer(SEARCH_TIMER_EXPORT_CONTINUE);
    if (m_nExportTimerArmed > 0)
        m_pTimers->KillTimer(SEARCH_TIMER_EXPORT);
    m_nExportTimerArmed = 0;
    if (CClipExportDlg* dlg = m_pExportDlg.data()) {
        std::lock_guard lock(m_exportMutex);
        m_run.end = dlg->EndTime();
    }
    const int kind = m_nExportKind.load();
    std::string problem;
    if (kind == 0) {
        // What the feed handed to the writing thread goes into the file
        // first; nothing more is handed over.
        {
            std::lock_guard lock(m_exportMutex);
            m_bStopAsked = true;
        }
        m_exportWriter.Drain();
        bool close = false;
        {
            std::lock_guard lock(m_exportMutex);
            if (!m_bAviClosed) {
                m_bAviClosed = true;
                close = true;
                m_soundCounter.Reset();
            }
        }
        if (close) {
            if (m_nExportState.load() == 2) {
                if (RequestExportStopSearch())
                    Sleep(500);
                m_nExportState = 3;
            }
            std::string path;
            bool failed = false, written = false, closed = false;
            tagEXPORTRUN run;
            {
                std::scoped_lock lock(m_aviWriteMutex, m_exportMutex);
                failed = m_bExportFailed;
                written = m_avi.IsOpen();
                path = m_strAviPath;
                run = m_run;
                if (failed) {
                    m_avi.Abandon();
                } else if (written && m_avi.VideoFrames() == 0) {
                    // Not one picture was written: no file is better than
                    // an empty one.
                    m_avi.Abandon();
                    written = false;
                } else {
                    errno = 0;
                    closed = m_avi.Close() == 1;
                    if (!closed && written)
                        problem = "The clip could not be finished: " + path + " (" + WriteFailure() + ")";
                }
            }
            if (closed && written) {
                m_strLastExportPath = path;
                const tagEXPORTTIME& e = run.end;
                if (e.nDay != 0 && e.nHour != 0 && e.nMinute != 0 && e.nSecond != 0) {
                    char text[64];
                    std::snprintf(text, sizeof text, "%d,%d,%d,%d,%d,%d", run.nYear, e.nMonth, e.nDay, e.nHour,
                                  e.nMinute, e.nSecond);
                    AppendClipStamp(path.c_str(), static_cast<std::int16_t>(run.nCamera + 1), "", text, "");
                }
            }
        }
    } else if (kind == 1) {
        bool close = false, playing = false, failed = false, closed = false;
        std::string path;
        {
            std::lock_guard lock(m_exportMutex);
            if (!m_bMp4Closed) {
                close = true;
                playing = m_nMp4State == 1;
                failed = m_bExportFailed;
                path = m_strMp4Path;
                if (failed) {
                    m_mp4.Abandon();
                } else {
                    errno = 0;
                    closed = m_mp4.Close() == 1;
                    if (!closed && playing)
                        problem = "The clip could not be finished: " + path + " (" + WriteFailure() + ")";
                }
                m_bMp4Closed = true;
            }
        }
        if (close) {
            if (playing) {
                RequestExportStopSearch();
                Sleep(500);
            }
            {
                std::lock_guard lock(m_exportMutex);
                m_nMp4State = 2;
                if (closed && playing)
                    m_strLastExportPath = path;
            }
        }
    }
    // The run is over before the window asks for its own picture again, so
    // that picture is shown, not fed.
    m_nExportState = 0;
    m_nExportKind = -1;
    m_nFeedActive = 0;
    m_nPositioning = 0;
    ReturnToSavedPosition();
    if (!problem.empty()) {
        if (CClipExportDlg* dlg = m_pExportDlg.data()) {
            dlg->SetMessage(problem);
            dlg->SetFinished();
        }
        Message(problem);
    }
}

void CSearchDlg::ReturnToSavedPosition()
{
    std::array<int, 6> saved;
    {
        std::lock_guard lock(m_exportMutex);
        saved = m_run.saved;
    }
    if (saved[0] == 0)
        return; // no dialog was ever opened
    SetPosition(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]);
    if (saved[0] > 2000 && saved[1] >= 1 && saved[1] <= 12 && saved[2] >= 1 && saved[2] <= 31) {
        const int camera = m_nSelectedCamera.load();
        m_nSincePosition = 2;
        m_nNewPosition = 1;
        m_nDrainCamera = camera;
        m_nDrainSecond = (saved[3] * 60 + saved[4]) * 60 + saved[5];
        m_bDraining = true;
        if (!m_net.RequestMoveSecond(m_nSite, saved[0], saved[1], saved[2], saved[3], saved[4], saved[5], camera)) {
            m_nCapability = 0;
            m_net.RequestMoveMinute(m_nSite, saved[0], saved[1], saved[2], saved[3], saved[4], camera);
        }
    }
}

// ---- What the feeds share ---------------------------------------------------

void CSearchDlg::ExportCallbackSeen()
{
    // The no-picture time-out gives way to the export's own, restarted on
    // the window thread; callbacks before it got there are covered by it.
    if (m_bExportArmAsked.exchange(true))
        return;
    Post([this] {
        m_bExportArmAsked = false;
        if (m_nExportBusy.load())
            ArmExportWatch();
    });
}

void CSearchDlg::ArmExportWatch()
{
    m_pTimers->KillTimer(SEARCH_TIMER_PICTURE);
    m_nPictureTimerArmed = 0;
    m_bArmAsked = false;
    if (m_nExportTimerArmed > 0)
        m_pTimers->KillTimer(SEARCH_TIMER_EXPORT);
    m_pTimers->SetTimer(SEARCH_TIMER_EXPORT, 5000);
    ++m_nExportTimerArmed;
}

void CSearchDlg::BeginExportPlayback()
{
    int expected = 1;
    if (!m_nPositioning.compare_exchange_strong(expected, 2))
        return;
    tagEXPORTRUN run;
    {
        std::lock_guard lock(m_exportMutex);
        m_soundCounter.Reset();
        m_nFramesFed = 0;
        run = m_run;
    }
    // Asked from the window thread: the request waits for its answer, which
    // must not hold the delivery of the pictures that come before it.
    const int ticket = m_nExportTicket.load();
    Post([this, run, ticket] {
        if (ticket != m_nExportTicket.load())
            return; // stopped meanwhile
        int play[SEARCH_CAMERAS] = {};
        int sound[SEARCH_CAMERAS] = {};
        if (run.nCamera >= 0 && run.nCamera < SEARCH_CAMERAS)
            play[run.nCamera] = sound[run.nCamera] = 1;
        if (!m_net.RequestSearch(m_nSite, run.nYear, run.start.nMonth, run.start.nDay, run.start.nHour,
                                 run.start.nMinute, run.start.nSecond, play, sound, 0, 0, 0, 3, 1))
            Message(SEARCH_NOT_SUPPORTED);
    });
}

bool CSearchDlg::ForeignExportPicture(int camera, const tagSEARCHFRAMETIME& t)
{
    std::lock_guard lock(m_exportMutex);
    if (camera != m_run.nCamera)
        return true;
    if (m_nPositioning.load() != 1)
        return false;
    // Until the run's playback is asked for, only the picture of the seek
    // to its start begins it: pictures of an earlier run or of the window's
    // own playback may still be on their way, and one of them would start
    // the playback before the seek (which then stops it) or end the run at
    // once.
    const long long at = SecondsOf(t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond);
    const long long start = SecondsOf(m_run.nYear, m_run.start.nMonth, m_run.start.nDay, m_run.start.nHour,
                                      m_run.start.nMinute, m_run.bMinuteSeek ? 0 : m_run.start.nSecond);
    return at < start - 1 || ExportEndReached(t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond, m_run.end.nMonth,
                                              m_run.end.nDay, m_run.end.nHour, m_run.end.nMinute,
                                              m_run.end.nSecond);
}

bool CSearchDlg::StopAtRangeEnd(const tagSEARCHFRAMETIME& t, const char* message)
{
    if (!CheckExportEnd(t))
        return false;
    std::lock_guard lock(m_exportMutex);
    if (!m_bStopAsked) {
        m_bStopAsked = true;
        const int ticket = m_nExportTicket.load();
        // The end is told to the recorder, shown and the run stopped on the
        // window thread; this thread goes on taking the pictures the
        // recorder sent before it heard of the end.
        Post([this, message, ticket] {
            if (ticket != m_nExportTicket.load() || !m_nExportBusy.load())
                return; // stopped by the user meanwhile
            RequestExportStopSearch();
            if (CClipExportDlg* dlg = m_pExportDlg.data()) {
                dlg->SetFinished();
                dlg->SetMessage(message);
            }
            OnExportStop();
        });
    }
    return true;
}

bool CSearchDlg::CheckExportEnd(const tagSEARCHFRAMETIME& t)
{
    tagEXPORTTIME end;
    {
        std::lock_guard lock(m_exportMutex);
        end = m_run.end;
    }
    if (!ExportEndReached(t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond, end.nMonth, end.nDay, end.nHour,
                          end.nMinute, end.nSecond))
        return false;
    m_nExportState = 3;
    return true;
}

void CSearchDlg::ExportFailedLocked(const std::string& reason)
{
    if (m_bExportFailed)
        return;
    m_bExportFailed = true;
    m_bStopAsked = true;
    const std::string file = m_nExportKind.load() == 1 ? m_strMp4Path : m_strAviPath;
    const std::string text = "The clip could not be written: " + file + " (" + reason + ")";
    Post([this, text] {
        OnExportStop();
        if (CClipExportDlg* dlg = m_pExportDlg.data()) {
            dlg->SetMessage(text);
            dlg->SetFinished();
        }
        Message(text);
    });
}

// ---- The AVI feed -------------------------------------------------------------

bool CSearchDlg::OpenAviFileLocked(int width, int height, std::string& error)
{
    m_strAviPath = NextAviExportName(m_run.strFolder, m_run.nCamera, RangeOf(m_run), m_vAviNames);
    if (m_strAviPath.empty()) {
        error = "the save folder is too long";
        return false;
    }
    int rows = height < 0 ? -height : height;
    if (FieldPicture(width, rows))
        rows *= 2;
    errno = 0;
    if (!m_avi.Open(m_strAviPath.c_str(), win::OF_CREATE | win::OF_WRITE)) {
        error = WriteFailure();
        return false;
    }
    if (!m_avi.CreateVideoStream(width, rows, 70, 1, 0)) {
        error = width % 4 != 0 ? "pictures " + std::to_string(width) + " wide cannot be stored" : WriteFailure();
        m_avi.Abandon();
        return false;
    }
    if (!m_avi.CreateAudioStream(1, 8000, 16, 2)) {
        error = WriteFailure();
        m_avi.Abandon();
        return false;
    }
    m_nAviWidth = width;
    m_nAviRows = rows;
    const std::string codec = m_avi.CodecName();
    PostToExportDialog([codec](CClipExportDlg& dlg) { dlg.SetCodecName(codec); });
    return true;
}

void CSearchDlg::FeedAvi(int code, int camera, const win::BYTE* info, int infoLength, int width, int height,
                         const win::BYTE* picture, int pictureLength)
{
    if (!picture || pictureLength <= 0)
        return;
    tagSEARCHFRAMETIME t;
    if (!ReadFrameTime(info, infoLength, t))
        return;
    ExportCallbackSeen();
    if (code == STATEDEFINE_DATA_SOUND) {
        std::unique_lock lock(m_exportMutex);
        if (m_nExportState.load() != 2 || m_bAviClosed || m_bStopAsked || m_nFramesFed.load() <= 2
            || camera != m_run.nCamera)
            return;
        const std::array<int, 6>& w = m_run.lastWritten;
        if (w[1] != -1 && w[2] != -1
            && SecondsOf(t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond)
                    - SecondsOf(w[0] > 0 ? w[0] : t.nYear, w[1], w[2], w[3], w[4], w[5])
                > 2) {
            // A gap in the sound: this file ends here, and a new one starts
            // from the second after this block in a little while.
            m_bStopAsked = true;
            m_run.lastWritten = {t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond};
            Post([this] {
                OnExportStop();
                if (m_pExportDlg)
                    m_pTimers->SetTimer(SEARCH_TIMER_EXPORT_CONTINUE, 2001);
            });
            return;
        }
        std::vector<win::BYTE> block = LengthenSoundBlock(picture, pictureLength);
        const int length = static_cast<int>(block.size());
        const int copies =
            static_cast<int>(SoundCopyMilliseconds(t.nMilli, m_soundCounter.CountSoundCopies(length, t.nSecond)).size());
        m_run.lastWritten = {t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond};
        const int run = m_nAviRun;
        // Written in turn with the pictures; handed over without the lock,
        // which the writing thread takes.
        lock.unlock();
        m_exportWriter.Post([this, block = std::move(block), copies, run] {
            RunAviWrite(run, [&] {
                for (int i = 0; i <= copies; ++i) {
                    errno = 0;
                    if (!m_avi.WriteAudio(block.data(), static_cast<int>(block.size())))
                        return false;
                }
                return true;
            });
        });
        return;
    }

    if (!UsablePicture(camera, width, height, picture, pictureLength))
        return;
    m_nFeedActive = 1;
    if (ForeignExportPicture(camera, t))
        return;
    if (m_nExportState.load() == 1) {
        std::lock_guard lock(m_exportMutex);
        if (!m_bExportDlgAlive || m_bStopAsked || m_bAviClosed)
            return;
        if (m_nExportState.load() == 1) {
            std::string error;
            if (!OpenAviFileLocked(width, height, error)) {
                ExportFailedLocked(error);
                return;
            }
            m_nExportState = 2;
        }
    }
    BeginExportPlayback();
    if (StopAtRangeEnd(t, "AVI Stop"))
        return;
    if (m_nExportState.load() != 2)
        return;
    const std::string caption = AviCaption(camera, t);
    std::vector<win::BYTE> frame;
    int outRows = 0;
    int run = 0;
    {
        std::lock_guard lock(m_exportMutex);
        if (m_bAviClosed || m_bStopAsked || !m_avi.IsOpen())
            return;
        run = m_nAviRun;
        const int rows = height < 0 ? -height : height;
        const bool field = FieldPicture(width, rows);
        outRows = field ? rows * 2 : rows;
        // The file holds pictures of one size: one of another size (the
        // camera was switched over) is left out.
        if (width != m_nAviWidth || outRows != m_nAviRows)
            return;
        if (m_nFramesFed.load() > 2) {
            if (m_hooks.exportPicture)
                m_hooks.exportPicture(width, height, picture, pictureLength);
            frame = TakeExportFrame();
            AviRows(picture, width, height, frame);
        }
        ++m_nFramesFed;
    }
    if (!frame.empty()) {
        // The caption and the writing go to the writing thread, in turn
        // with the sound; this thread goes on with the next picture.
        m_exportWriter.Post([this, frame = std::move(frame), caption, width, outRows, t, run]() mutable {
            RunAviWrite(run, [&] {
                BurnAviCaption(frame, width, outRows, caption);
                errno = 0;
                return m_avi.WriteVideo(frame.data(), static_cast<int>(frame.size()), t.nMinute, t.nSecond,
                                        t.nMilli) == 1;
            });
            GiveBackExportFrame(std::move(frame));
        });
    }
    PostExportProgress(caption);
}

void CSearchDlg::RunAviWrite(int run, const std::function<bool()>& write)
{
    // The export lock is held only to look at the file, not while the disk
    // takes the bytes, so the feed goes on decoding meanwhile; the writing
    // lock keeps the stop from closing the file under the write.
    std::lock_guard writing(m_aviWriteMutex);
    {
        std::lock_guard lock(m_exportMutex);
        if (run != m_nAviRun || m_bAviClosed || m_bExportFailed || !m_avi.IsOpen())
            return;
    }
    if (write())
        return;
    const std::string reason = WriteFailure();
    std::lock_guard lock(m_exportMutex);
    ExportFailedLocked(reason);
}

std::vector<win::BYTE> CSearchDlg::TakeExportFrame()
{
    std::lock_guard lock(m_framePoolMutex);
    if (m_framePool.empty())
        return {};
    std::vector<win::BYTE> frame = std::move(m_framePool.back());
    m_framePool.pop_back();
    return frame;
}

void CSearchDlg::GiveBackExportFrame(std::vector<win::BYTE> frame)
{
    std::lock_guard lock(m_framePoolMutex);
    if (m_framePool.size() < kExportQueue + 2)
        m_framePool.push_back(std::move(frame));
}

void CSearchDlg::AviRows(const win::BYTE* picture, int width, int height, std::vector<win::BYTE>& frame)
{
    const int rows = height < 0 ? -height : height;
    const std::size_t rowBytes = static_cast<std::size_t>(width) * 3;
    const bool field = FieldPicture(width, rows);
    frame.resize(rowBytes * static_cast<std::size_t>(field ? rows * 2 : rows));
    if (height > 0 && !field) {
        std::memcpy(frame.data(), picture, frame.size());
        return;
    }
    // Bottom-up rows, as a DIB keeps them, and each row of a field twice:
    // straight into the buffer that is written, with no picture between.
    const int copies = field ? 2 : 1;
    win::BYTE* to = frame.data();
    for (int r = 0; r < rows; ++r) {
        const win::BYTE* from = picture + rowBytes * static_cast<std::size_t>(height < 0 ? rows - 1 - r : r);
        for (int c = 0; c < copies; ++c, to += rowBytes)
            std::memcpy(to, from, rowBytes);
    }
}

void CSearchDlg::BurnAviCaption(std::vector<win::BYTE>& frame, int width, int rows, const std::string& caption)
{
    // Black, then white one line lower: readable on any picture.
    win::LOGFONTA font{};
    font.lfHeight = 18;
    std::strncpy(font.lfFaceName, "Arial", sizeof(font.lfFaceName) - 1);
    m_exportOverlay.SetFont(&font);
    m_exportOverlay.SetPosition(0, 0);
    m_exportOverlay.SetColor(0x000000);
    m_exportOverlay.InsertText(0, frame.data(), 0, width, rows, caption.c_str(), static_cast<int>(caption.size()),
                               nullptr, nullptr, 1);
    m_exportOverlay.SetColor(0xFFFFFF);
    m_exportOverlay.InsertText(0, frame.data(), 0, width, rows - 1, caption.c_str(),
                               static_cast<int>(caption.size()), nullptr, nullptr, 1);
}

// ---- The MP4 feed -------------------------------------------------------------

void CSearchDlg::FeedMp4(int code, int camera, const win::BYTE* info, int infoLength, int width, int height,
                         const win::BYTE* picture, const tagTEXT_HEADER* textHeader, const char* text,
                         const win::BYTE* frame, int frameLength, char codec, int frameKind)
{
    if (camera < 0 || camera >= SEARCH_CAMERAS || !frame || frameLength <= 0)
        return;
    tagSEARCHFRAMETIME t;
    if (!ReadFrameTime(info, infoLength, t))
        return;
    ExportCallbackSeen();
    const win::SYSTEMTIME when = SystemTimeOf(t);
    const int rows = height < 0 ? -height : height;
    const int pictureLength = width * rows * 3;

    if (code == STATEDEFINE_DATA_SOUND) {
        std::lock_guard lock(m_exportMutex);
        if (m_nMp4State != 1 || m_bMp4Closed || m_bStopAsked || m_nExportState.load() == 3)
            return;
        // Sound past the end belongs to no picture of the clip.
        if (ExportEndReached(t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond, m_run.end.nMonth, m_run.end.nDay,
                             m_run.end.nHour, m_run.end.nMinute, m_run.end.nSecond))
            return;
        const int ec = m_nExportCamera.load();
        const tagCAMERA& c = m_cameras[static_cast<std::size_t>(ec)];
        errno = 0;
        if (!m_mp4.SaveFrame(when, m_strMp4Path.c_str(), c.nWidth.load(), c.nHeight.load(), camera, frame, frameLength,
                             frameKind == 1 ? 2 : frameKind, 1, codec, textHeader, text,
                             static_cast<win::DWORD>(pictureLength)))
            ExportFailedLocked(WriteFailure());
        return;
    }

    if (!picture || width <= 0)
        return;
    {
        std::lock_guard lock(m_exportMutex);
        if (m_bMp4Closed)
            return;
    }
    m_nFeedActive = 1;
    if (ForeignExportPicture(camera, t))
        return;
    ++m_nFramesFed;
    m_cameras[static_cast<std::size_t>(camera)].nWidth = width;
    m_cameras[static_cast<std::size_t>(camera)].nHeight = height;
    BeginExportPlayback();
    const std::string caption = AviCaption(camera, t);
    // The clip ends at the range's end, as an AVI run does; the five-second
    // timer is left for a recorder that stopped sending.
    if (StopAtRangeEnd(t, "MP4 Stop"))
        return;
    PostExportProgress(caption);

    std::lock_guard lock(m_exportMutex);
    if (m_bMp4Closed || m_bStopAsked || !m_bExportDlgAlive)
        return;
    if (m_nMp4State == 0) {
        // The clip begins with the first key frame the range's playback
        // brings (not the seek's picture, which is counted before the
        // playback starts), and from there it keeps every frame: a predicted
        // frame builds on the frames before it, and one whose references the
        // clip did not hold shows smeared up to the next key frame.
        const long long at = SecondsOf(t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond);
        const long long start = SecondsOf(m_run.nYear, m_run.start.nMonth, m_run.start.nDay, m_run.start.nHour,
                                          m_run.start.nMinute, m_run.start.nSecond);
        if (m_nFramesFed.load() < 1 || frameKind == 0 || at < start)
            return;
        m_mp4.Reset();
        m_strMp4Path = Mp4ExportName(m_run.strFolder, m_run.nCamera, RangeOf(m_run));
        if (m_strMp4Path.empty()) {
            ExportFailedLocked("the save folder is too long");
            return;
        }
        m_nExportCamera = m_run.nCamera;
        m_nMp4State = 1;
    }
    if (m_nMp4State == 1) {
        errno = 0;
        if (!m_mp4.SaveFrame(when, m_strMp4Path.c_str(), width, height, camera, frame, frameLength,
                             frameKind != 0 ? 1 : 0, 0, codec, textHeader, text,
                             static_cast<win::DWORD>(pictureLength)))
            ExportFailedLocked(WriteFailure());
    }
}
