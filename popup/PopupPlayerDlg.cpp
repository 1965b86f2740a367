/*
 * Runs the pop-up window: it seeks a recorded picture, plays on from it and draws the window by
 * hand. OnInitDialog prepares skin, place and target, then Connect starts a chain in which each
 * answer to OnSearchCallback triggers the next request. The receivers change no widget directly
 * but hand that work to the window's thread through Queue. m_lock guards the surface, the last
 * picture and its caption; m_stateMutex guards the target time; m_waitMutex guards the closing
 * flag that cuts a pacing wait short.
 */
#include "PopupPlayerDlg.h"

#include "MonitorList.h"
#include "SkinLook.h"

#include "Profile.h"
#include "System.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>

namespace {

// Plain functions the network library can call; owner must be the CPopupPlayerDlg pointer, since
// the cast back from void* checks nothing.
void PopupSearchProc(void* owner, int site, int code, int camera, const win::BYTE* info, int infoLength, int width,
                     int height, const win::BYTE* picture, int pictureLength, const tagTEXT_HEADER*, const char*)
{
    static_cast<CPopupPlayerDlg*>(owner)->OnSearchCallback(site, code, camera, info, infoLength, width, height,
                                                           picture, pictureLength);
}

void PopupLiveProc(void* owner, int, int code, int, int camera, int width, int height, const win::BYTE* picture,
                   int pictureLength, const tagFRAME_TIME* frameTime, int frameTimeLength, const tagTEXT_HEADER*,
                   const char*)
{
    // A time record shorter than FRAME_TIME_SIZE is passed on as null, and OnLiveCallback then
    // ignores the picture.
    static_cast<CPopupPlayerDlg*>(owner)->OnLiveCallback(code, camera, width, height, picture, pictureLength,
                                                         frameTimeLength >= static_cast<int>(FRAME_TIME_SIZE) ? frameTime : nullptr);
}

constexpr int kBorder = 4; // the sizing border at the window's edges

// The INI text of the built-in skin, read as the private-profile functions
// read a file: sections, keys without regard to case, first match wins.
std::map<std::string, std::string> ParseIniText(const QByteArray& text)
{
    std::map<std::string, std::string> values;
    std::string section;
    for (const QByteArray& raw : text.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[') && line.endsWith(']')) {
            section = line.mid(1, line.size() - 2).trimmed().toLower().toStdString();
            continue;
        }
        // Lines without "=" or with nothing before it are skipped, which also drops blank lines.
        const int eq = line.indexOf('=');
        if (eq <= 0)
            continue;
        const std::string key = section + "/" + line.left(eq).trimmed().toLower().toStdString();
        // emplace leaves an existing key alone, which is what makes the first match win. Section
        // and key are joined in lower case, so [ID_PLAY] with POS_DEST is stored as
        // "id_play/pos_dest", the form LoadSkin looks up.
        values.emplace(key, line.mid(eq + 1).trimmed().left(static_cast<int>(POPUP_TEXT_LIMIT)).toStdString());
    }
    return values;
}

QString ProgramFile(const std::string& folder, const char* relative)
{
    return QString::fromStdString(folder) + QLatin1Char('/') + QLatin1String(relative);
}

} // namespace

CPopupPlayerDlg::CPopupPlayerDlg(const tagCLIENTCOMMANDLINE& commandLine, const std::string& programFolder,
                                 QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_commandLine(commandLine), m_strProgramFolder(programFolder), m_nCamera(commandLine.nCamera)
{
    setWindowTitle(QStringLiteral("Nestrel"));
    setMinimumSize(POPUP_MIN_WIDTH, POPUP_MIN_HEIGHT);
    resize(POPUP_MIN_WIDTH, POPUP_MIN_HEIGHT);
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // over the border.
    setMouseTracking(true);
    // Qt no longer clears the background first, so paintEvent has to cover the whole window
    // itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Room for the largest picture DrawPicture accepts, so that storing a frame does not allocate
    // again during play.
    m_last.reserve(POPUP_PICTURE_BYTES);
    m_surface = QImage(POPUP_SURFACE_SIZE, POPUP_SURFACE_SIZE, QImage::Format_RGB32);
    m_surface.fill(Qt::black);
    MarkSkinnedWindow(this);
    // Dialogs and debugger output go through m_hooks, so a caller can put its own functions in
    // their place. Callers test a hook before using it, and an empty one is skipped.
    m_hooks.messageBox = [this](const std::string& text) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Nestrel"), QString::fromUtf8(text.c_str()),
                        QMessageBox::Ok, this);
        ApplySkinLook(&box);
        box.exec();
    };
    m_hooks.about = [this] { MakeAboutBox(this)->exec(); };
    m_hooks.debugOutput = [](const std::string& line) { win::OutputDebugStringA(line.c_str()); };
    // Creates one button per row of kPopupButtons at the same index, which LoadSkin and Layout
    // rely on. The buttons are children of this window, so Qt deletes them with it.
    for (int i = 0; i < POPUP_BUTTONS; ++i) {
        const int id = kPopupButtons[static_cast<std::size_t>(i)].nId;
        auto* button = new CHoverButton(id, this);
        m_buttons[static_cast<std::size_t>(i)] = button;
        connect(button, &QAbstractButton::clicked, this, [this, id] { OnCommand(id); });
    }
    m_pTimers = CWindowTimers::Create(this, [this](win::UINT id) { OnTimer(id); });
}

std::unique_ptr<QMessageBox> CPopupPlayerDlg::MakeAboutBox(QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(QString::fromUtf8("Nestrel 정보"));
    box->setIconPixmap(QApplication::windowIcon().pixmap(32, 32));
    box->setText(QString::fromUtf8("Nestrel 버전 1.0"));
    box->addButton(QString::fromUtf8("확인"), QMessageBox::AcceptRole);
    ApplySkinLookOver(box.get(), parent);
    return box;
}

CPopupPlayerDlg::~CPopupPlayerDlg()
{
    {
        // The flag is set under the mutex PaceWait uses, so a waiter cannot test it and then miss
        // the wake-up. Waiting receivers are released before the library is shut down, and the
        // library goes before the members its receivers use.
        std::lock_guard lock(m_waitMutex);
        m_bClosing = true;
    }
    m_waitCv.notify_all();
    if (m_pNet) {
        m_pNet->Uninitialize();
        m_pNet.reset();
    }
}

CHoverButton* CPopupPlayerDlg::Button(int id) const
{
    // Gives null for an id outside kPopupButtons. StopPlay uses the result unchecked, which holds
    // because both of its ids are in the table.
    for (auto* button : m_buttons)
        if (button->Id() == id)
            return button;
    return nullptr;
}

tagDISPLAYSETTINGS CPopupPlayerDlg::ReadDisplaySettings(const std::string& folder)
{
    const std::string file = folder + "/CFG/display.ini";
    tagDISPLAYSETTINGS s;
    s.nMonitor = static_cast<int>(win::GetPrivateProfileIntA("DISPLAY", "MM5", 0, file.c_str()));
    s.nX = static_cast<int>(win::GetPrivateProfileIntA("DISPLAY", "POPUPX", 0, file.c_str()));
    s.nY = static_cast<int>(win::GetPrivateProfileIntA("DISPLAY", "POPUPY", 0, file.c_str()));
    s.nMinutes = static_cast<int>(win::GetPrivateProfileIntA("DISPLAY", "POPTIME", 0, file.c_str()));
    return s;
}

win::POINT CPopupPlayerDlg::Placement(const tagDISPLAYSETTINGS& s, const CMonitorList& monitors)
{
    win::RECT rect{};
    // nX and nY count from the chosen monitor's corner: with a monitor starting at 1920,0, a
    // setting of 100,50 gives 2020,50. If no monitor has that index, they are used as desktop
    // coordinates.
    if (monitors.GetMonitorRect(s.nMonitor, rect))
        return {s.nX + rect.left, s.nY + rect.top};
    return {s.nX, s.nY};
}

// Loads the picture and its button description from the same source. A bitmap beside the program
// that has no INI file gives a window without placed buttons; it is not paired with the built-in
// description.
void CPopupPlayerDlg::LoadSkin()
{
    const QString bitmapFile = ProgramFile(m_strProgramFolder, "skin/Nestrel.bmp");
    const std::string iniFile = ProgramFile(m_strProgramFolder, "skin/Nestrel.ini").toStdString();
    QImage bitmap(bitmapFile);
    std::map<std::string, std::string> builtin;
    bool fromFiles = !bitmap.isNull();
    if (!fromFiles) {
        // No skin beside the program: the one built in.
        bitmap = QImage(QStringLiteral(":/nestrel/Nestrel.bmp"));
        QFile ini(QStringLiteral(":/nestrel/Nestrel.ini"));
        if (ini.open(QIODevice::ReadOnly))
            builtin = ParseIniText(ini.readAll());
    }
    std::lock_guard lock(m_lock);
    m_skin = bitmap.convertToFormat(QImage::Format_RGB32);
    m_bSkinFromFiles = fromFiles;
    // Emptied before the early return, so that no button places from an earlier load remain.
    m_buttonSkins = {};
    const bool haveDescription = fromFiles ? QFileInfo::exists(QString::fromStdString(iniFile)) : !builtin.empty();
    if (m_skin.isNull() || !haveDescription)
        return;
    // Both sources answer "0,0,0,0" for a missing entry, the value ReadButtonSkins takes as "not
    // described".
    SkinValueFn value = [&](const char* section, const char* key) {
        if (fromFiles) {
            char buffer[256] = {};
            win::GetPrivateProfileStringA(section, key, "0,0,0,0", buffer, sizeof(buffer), iniFile.c_str());
            return std::string(buffer);
        }
        const std::string name = QString::fromLatin1(section).toLower().toStdString() + "/" +
                                 QString::fromLatin1(key).toLower().toStdString();
        const auto it = builtin.find(name);
        return it == builtin.end() ? std::string("0,0,0,0") : it->second;
    };
    m_buttonSkins = ReadButtonSkins(value, m_skin.width(), m_skin.height(),
                                    fromFiles ? iniFile : std::string("the built-in skin"));
    for (int i = 0; i < POPUP_BUTTONS; ++i) {
        const tagBUTTONSKIN& skin = m_buttonSkins[static_cast<std::size_t>(i)];
        // The buttons receive the addresses of m_lock and m_skin, so both members must outlive
        // them and m_skin must be changed only under the lock.
        m_buttons[static_cast<std::size_t>(i)]->SetSkin(&m_lock, &m_skin, skin.Width(), skin.Height(),
                                                        skin.dest.left, skin.dest.top, skin.hot.x, skin.hot.y,
                                                        kPopupButtons[static_cast<std::size_t>(i)].kind);
    }
}

void CPopupPlayerDlg::OnInitDialog()
{
    // Keeps a second call from loading, placing and connecting again.
    if (m_bInitialized)
        return;
    m_bInitialized = true;
    // Comes before Layout, which takes the button places from m_buttonSkins.
    LoadSkin();
    const tagDISPLAYSETTINGS settings = ReadDisplaySettings(m_strProgramFolder);
    const CMonitorList monitors;
    const win::POINT at = Placement(settings, monitors);
    move(at.x, at.y);
    if (settings.nMinutes > 0) {
        // The cap keeps the product within a signed 32-bit int: 35791 * 60000 is 2147460000, below
        // 2147483647. A setting of 0 or less means no timer, and the window stays open.
        const int minutes = std::min(settings.nMinutes, POPUP_MAX_MINUTES);
        m_pTimers->SetTimer(POPUP_TIMER_CLOSE, static_cast<win::UINT>(minutes) * 60000u);
    }
    Layout();
    tagTARGETTIME target = ParseTargetTime(m_commandLine.strTime);
    if (target.IsValidYear()) {
        SetTarget(target);
        if (m_hooks.debugOutput)
            m_hooks.debugOutput(TargetDebugLine(target));
        Connect();
    } else {
        // Without a usable year no connection is made, so m_pNet stays null and a later Play ends
        // in MoveToTarget's message.
        SetTarget(TodayAtMidnightUtc());
    }
}

void CPopupPlayerDlg::Connect()
{
    if (!m_pNet) {
        // The receivers are registered before the site is added and the search started, so that
        // the first answers already find them.
        m_pNet = std::make_unique<CNetSDK>();
        m_pNet->Initialize(this);
        m_pNet->SetGeneralProcEx(PopupLiveProc);
        m_pNet->SetSearchProc(PopupSearchProc);
    }
    // Port 0 stands for "not given" and becomes 3000.
    const int port = m_commandLine.nPort ? m_commandLine.nPort : 3000;
    const std::string& address = m_commandLine.strAddress;
    m_nSite = m_pNet->AddSiteInfo(address.c_str(), address.c_str(), m_commandLine.strUser.c_str(),
                                  m_commandLine.strPassword.c_str(), 0, port, 3001, 8800, 3003);
    // Handed to the library: this window keeps no copy of the password.
    std::fill(m_commandLine.strPassword.begin(), m_commandLine.strPassword.end(), '\0');
    m_commandLine.strPassword.clear();
    m_pNet->StartSearch(m_nSite.load(), nullptr, nullptr);
}

// Shows the window and blocks in a local event loop until EndDialog quits it, then returns the
// result stored there. OnInitDialog runs first, so the window already has its place and skin when
// it appears.
int CPopupPlayerDlg::DoModal()
{
    OnInitDialog();
    show();
    raise();
    // If EndDialog has already run, there was no loop to quit, and starting one now would wait for
    // an end that has passed.
    if (!m_bEnded) {
        QEventLoop loop;
        m_pLoop = &loop;
        loop.exec();
        // The loop lives on this stack frame, so the pointer must not outlast it.
        m_pLoop = nullptr;
    }
    hide();
    return m_nResult;
}

// Ends the window from the close box, the Exit button, the timer or a quit signal. Closing and
// quit signals give result 2, Exit and the timer 1. It also wakes PaceWait, so that a receiver
// does not hold the window up for as long as a second.
void CPopupPlayerDlg::EndDialog(int result)
{
    {
        std::lock_guard lock(m_waitMutex);
        m_bClosing = true;
    }
    m_waitCv.notify_all();
    m_nResult = result;
    m_bEnded = true;
    if (m_pLoop)
        m_pLoop->quit();
}

void CPopupPlayerDlg::closeEvent(QCloseEvent* event)
{
    EndDialog(2);
    event->accept();
}

void CPopupPlayerDlg::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* about = menu.addAction(QString::fromUtf8("Nestrel 정보(&A)..."));
    if (menu.exec(event->globalPos()) == about && m_hooks.about)
        m_hooks.about();
}

void CPopupPlayerDlg::OnTimer(win::UINT id)
{
    if (id != POPUP_TIMER_CLOSE)
        return;
    // The timer would fire again at its interval, so it is stopped before the window ends.
    m_pTimers->KillTimer(POPUP_TIMER_CLOSE);
    EndDialog(1);
}

// Runs work later on the window's thread and returns at once, even when called from that thread.
// Receivers need this for message boxes, button changes and repaints. Qt drops work still waiting
// when the window is destroyed.
void CPopupPlayerDlg::Queue(std::function<void()> work)
{
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void CPopupPlayerDlg::Message(const std::string& text)
{
    if (m_hooks.messageBox)
        m_hooks.messageBox(text);
}

tagTARGETTIME CPopupPlayerDlg::Target() const
{
    // Returns a copy, so the caller works with one consistent time while a receiver may be storing
    // the next.
    std::lock_guard lock(m_stateMutex);
    return m_target;
}

void CPopupPlayerDlg::SetTarget(const tagTARGETTIME& target)
{
    std::lock_guard lock(m_stateMutex);
    m_target = target;
}

std::string CPopupPlayerDlg::LastCaption() const
{
    std::lock_guard lock(m_lock);
    return m_strCaption;
}

int CPopupPlayerDlg::LastCamera() const
{
    std::lock_guard lock(m_lock);
    return m_nLastCamera;
}

QImage CPopupPlayerDlg::PictureImage() const
{
    // Copies just the picture area out of the larger surface, under the lock, so that no
    // half-drawn frame is returned.
    std::lock_guard lock(m_lock);
    const win::RECT& r = m_picture;
    return m_surface.copy(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// ---- Receivers -------------------------------------------------------------------

void CPopupPlayerDlg::ShowStatus(int code)
{
    const std::string text = StatusText(code);
    if (text.empty())
        return;
    {
        std::lock_guard lock(m_lock);
        // Camera -1 and width 0 mark that there is no picture, so resizeEvent does not bring the
        // old one back over the status.
        m_nLastCamera = -1;
        m_nLastWidth = 0;
        m_last.clear();
        m_strCaption = text;
        DrawStatusLocked(text);
    }
    Queue([this] { update(); });
}

void CPopupPlayerDlg::StopPlayFromLibrary()
{
    // Cleared here at once, so the receiver asks for no further pictures while the queued StopPlay
    // is still waiting its turn.
    m_nDirection = 0;
    Queue([this] { StopPlay(); });
}

// Walks to the target step by step: ready, date table, time table, minute table, then a move to
// the minute. A table without data for the target ends the walk with a numbered message. The first
// picture after the walk only triggers the exact move to the second or millisecond; later ones are
// drawn and, during play, each asks for the next.
void CPopupPlayerDlg::OnSearchCallback(int site, int code, int camera, const win::BYTE* info, int infoLength,
                                       int width, int height, const win::BYTE* picture, int pictureLength)
{
    ShowStatus(code);
    CNetSDK* net = m_pNet.get();
    if (!net)
        return;
    // One copy serves the whole call, so its checks and requests agree even if the target changes
    // meanwhile.
    const tagTARGETTIME t = Target();
    switch (code) {
    case STATEDEFINE_NET_READY:
        m_nPositioned = 0;
        net->RequestDateTable(site, t.nYear, t.nMonth);
        m_nWalking = 1;
        break;
    case STATEDEFINE_DATA_DATETABLE:
        if (!info)
            break;
        // Days count from 1 and the table from 0: day 15 reads info[14]. The length test keeps a
        // short table from being read past its end.
        if (t.nDay >= 1 && t.nDay <= infoLength && t.nDay <= 31 && info[t.nDay - 1] == 1) {
            net->RequestTimeTable(site, t.nYear, t.nMonth, t.nDay);
        } else {
            Queue([this] { Message("No data! 2"); });
            StopPlayFromLibrary();
        }
        break;
    case STATEDEFINE_DATA_TIMETABLE: {
        if (!info)
            break;
        // The table holds 32 bytes per hour, one per camera, after the first 4: hour 14 and camera
        // 2 read 4 + 448 + 2 = 454. A byte of 128 or more is negative as signed char and counts as
        // no data.
        const int index = 4 + t.nHour * 32 + m_nCamera;
        if (index >= 0 && index < infoLength && static_cast<signed char>(info[index]) > 0) {
            net->RequestMinuteTable(site, t.nYear, t.nMonth, t.nDay, t.nHour, m_nCamera);
        } else {
            Queue([this] { Message("No data! 3"); });
            StopPlayFromLibrary();
        }
        break;
    }
    case STATEDEFINE_DATA_MINUTETABLE:
        if (!info)
            break;
        if (t.nMinute >= 0 && t.nMinute < infoLength && static_cast<signed char>(info[t.nMinute]) > 0) {
            // Both flags are reset before the request, so the picture that answers it is neither
            // ignored as part of the walk nor taken as already positioned.
            m_nWalking = 0;
            m_nPositioned = 0;
            net->RequestMoveMinute(site, t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute, m_nCamera);
        } else {
            Queue([this] { Message("No data! 4"); });
            StopPlayFromLibrary();
        }
        break;
    case STATEDEFINE_DATA_IMAGE: {
        // Pictures that arrive during the walk are dropped, as are those without a full time
        // record, which the copy below needs.
        if (!info || infoLength < static_cast<int>(FRAME_TIME_SIZE) || m_nWalking.load())
            break;
        if (!m_nPositioned.load()) {
            if (t.bMilli)
                net->RequestMoveMilliSecond(site, t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond, t.nMilli,
                                            m_nCamera);
            else
                net->RequestMoveSecond(site, t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond, m_nCamera);
            m_nPositioned = 1;
            break;
        }
        // Direction 1 comes from Play and 3 from Back Play; 0 asks for nothing, so one picture is
        // shown and the chain stops. The next picture is requested before the wait, so it can be
        // on its way while this one is held back.
        const int direction = m_nDirection.load();
        if (direction == 1)
            net->RequestSearchImage(site, 3, 0);
        else if (direction == 3)
            net->RequestSearchImage(site, 2, 0);
        tagFRAME_TIME frame{};
        std::memcpy(&frame, info, sizeof(frame));
        const std::string caption = SearchCaption(camera, frame);
        // t holds the time of the picture before, stored at the end of this case, so the wait
        // follows the recording's own spacing: frames 40 ms apart wait 39 ms. Long gaps are cut to
        // one second.
        if (t.nYear > 0)
            PaceWait(PacingWaitMs(frame, t));
        // The picture's own size: a picture shorter than it says is not drawn.
        const long long bytes = static_cast<long long>(width) * std::abs(height) * 3;
        DrawPicture(11, camera, bytes <= pictureLength ? picture : nullptr, width, height, caption);
        tagTARGETTIME next = t;
        next.nYear = frame.wYear;
        next.nMonth = frame.wMonth;
        next.nDay = frame.wDay;
        next.nHour = frame.wHour;
        next.nMinute = frame.wMinute;
        next.nSecond = frame.wSecond;
        next.nMilli = frame.wMilliSecond;
        // The shown frame becomes the target, so the time fields follow playback and a later Play
        // resumes from here. bMilli is carried over from t and keeps its precision.
        SetTarget(next);
        Queue([this] { update(); });
        break;
    }
    case STATEDEFINE_DATA_FRAMEONLY:
    case STATEDEFINE_DATA_SOUND:
        // Nothing is drawn for these, but the next picture is still requested, or playback would
        // stall at the first one.
        if (m_nDirection.load() == 1)
            net->RequestSearchImage(site, 3, 0);
        else if (m_nDirection.load() == 3)
            net->RequestSearchImage(site, 2, 0);
        break;
    case STATEDEFINE_DATA_NODATA:
        StopPlayFromLibrary();
        Queue([this] {
            Message("No Data");
            update();
        });
        break;
    case STATEDEFINE_DATA_NOTSUPPORTED:
        StopPlayFromLibrary();
        Queue([this] { Message("Not supported!"); });
        break;
    case STATEDEFINE_DATA_ENDOFSEARCH:
        StopPlayFromLibrary();
        Queue([this] {
            Message("End of search!");
            update();
        });
        break;
    case STATEDEFINE_DATA_ERROR:
        Queue([this] { Message("No data! 1"); });
        StopPlayFromLibrary();
        break;
    default:
        break;
    }
}

// Live pictures are drawn as they come: no pacing, and the target time stays as it was.
void CPopupPlayerDlg::OnLiveCallback(int code, int camera, int width, int height, const win::BYTE* picture,
                                     int pictureLength, const tagFRAME_TIME* frameTime)
{
    ShowStatus(code);
    if (code != STATEDEFINE_DATA_IMAGE || !frameTime)
        return;
    const long long bytes = static_cast<long long>(width) * std::abs(height) * 3;
    DrawPicture(11, camera, bytes <= pictureLength ? picture : nullptr, width, height, LiveCaption(camera, *frameTime));
}

void CPopupPlayerDlg::PaceWait(int ms)
{
    if (ms <= 0)
        return;
    std::unique_lock lock(m_waitMutex);
    // The closing flag is tested before and after each wake-up, so a spurious wake-up does not end
    // the wait early, and once the window is closing there is no wait at all.
    m_waitCv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_bClosing; });
}

// Keeps a copy of the picture with its size and caption, so that resizeEvent can draw it again
// after the caller's buffer is gone. A missing, empty or oversized picture is refused and the
// previous one stays.
void CPopupPlayerDlg::DrawPicture(int kind, int camera, const win::BYTE* picture, int width, int height,
                                  const std::string& text)
{
    {
        std::lock_guard lock(m_lock);
        // Wide arithmetic, because width times height can exceed an int. A picture of 720 by 576
        // takes 1244160 bytes and fits the limit of 1632960.
        const long long bytes = static_cast<long long>(width) * std::abs(height) * 3;
        if (!picture || width <= 0 || height == 0 || bytes > POPUP_PICTURE_BYTES)
            return;
        m_nLastCamera = camera;
        m_last.assign(picture, picture + bytes);
        m_nLastWidth = width;
        m_nLastHeight = height;
        m_strCaption = text.substr(0, POPUP_TEXT_LIMIT);
        // During the walk the picture is stored but not painted, so the status text stays visible.
        if (kind == 11 && m_nWalking.load())
            return;
        DrawPictureLocked(kind);
    }
    // Queued after the lock is released; the paint that follows takes the same lock.
    Queue([this] { update(); });
}

// The caller must hold m_lock: the image below wraps m_last without copying it, so the bytes must
// not change while it is drawn.
void CPopupPlayerDlg::DrawPictureLocked(int kind)
{
    const win::RECT r = m_picture;
    // A small or not yet laid out window can leave no picture area, and then there is nothing to
    // draw into.
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    QPainter painter(&m_surface);
    const QRect area(r.left, r.top, r.right - r.left, r.bottom - r.top);
    const QFontMetrics metrics(painter.font());
    const QString caption = QString::fromUtf8(m_strCaption.c_str());
    if (kind == 1 || m_nLastWidth <= 0) {
        painter.fillRect(area, Qt::black);
        painter.setPen(QColor(255, 0, 0));
        painter.drawText(r.left, r.top + metrics.ascent(), caption);
        return;
    }
    const int rows = std::abs(m_nLastHeight);
    // The rows are packed with no padding, three bytes per pixel in the order blue, green, red,
    // hence the explicit line length.
    const QImage stored(m_last.data(), m_nLastWidth, rows, m_nLastWidth * 3, QImage::Format_BGR888);
    // A positive height means the bottom row is stored first, so the image is flipped top to
    // bottom; a negative one is already upright. Drawing into area stretches it to the window.
    painter.drawImage(area, m_nLastHeight > 0 ? stored.mirrored(false, true) : stored);
    // The caption outlined: black around it, then red.
    painter.setPen(Qt::black);
    // Eight black copies surround the centre offset 1,1, where the red text then goes, so the
    // caption stays readable on any picture.
    for (int dx = 0; dx <= 2; ++dx)
        for (int dy = 0; dy <= 2; ++dy)
            if (dx != 1 || dy != 1)
                painter.drawText(r.left + dx, r.top + dy + metrics.ascent(), caption);
    painter.setPen(QColor(255, 0, 0));
    painter.drawText(r.left + 1, r.top + 1 + metrics.ascent(), caption);
}

// Needs m_lock held by the caller, like DrawPictureLocked, because it paints on the shared
// surface.
void CPopupPlayerDlg::DrawStatusLocked(const std::string& text)
{
    const win::RECT r = m_picture;
    if (r.right <= r.left || r.bottom <= r.top)
        return;
    QPainter painter(&m_surface);
    painter.fillRect(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top), Qt::black);
    painter.setPen(QColor(255, 0, 0));
    painter.drawText(r.left, r.top + QFontMetrics(painter.font()).ascent(), QString::fromUtf8(text.c_str()));
}

// ---- Commands --------------------------------------------------------------

void CPopupPlayerDlg::SetPlayButtonsEnabled(bool enabled)
{
    // Stop and Exit stay usable during play; the other eight, time buttons included, are locked so
    // that the user cannot change the target while playback is moving it.
    for (auto* button : m_buttons)
        if (button->Id() != ID_STOP && button->Id() != ID_EXIT)
            button->setEnabled(enabled);
}

void CPopupPlayerDlg::OnCommand(int id)
{
    tagTARGETTIME t = Target();
    switch (id) {
    case ID_BACK_PLAY:
    case ID_PLAY: {
        std::atomic<int>& latch = id == ID_PLAY ? m_nPlayLatch : m_nBackLatch;
        if (latch.load() == 0) {
            // Direction, latch and disabled buttons are set before MoveToTarget, which calls
            // StopPlay when there is no connection and must find them in place to undo them. A
            // latch already set makes a second click do nothing.
            m_nDirection = id == ID_PLAY ? 1 : 3;
            latch = 1;
            SetPlayButtonsEnabled(false);
            MoveToTarget();
        }
        break;
    }
    case ID_STOP: StopPlay(); break;
    // Each field wraps by itself without a carry: 23 goes to 0 and the date stays. The new time
    // takes effect at the next Play.
    case ID_HOUR_UP: t.nHour = WrapStep(t.nHour, 1, 24); break;
    case ID_HOUR_DOWN: t.nHour = WrapStep(t.nHour, -1, 24); break;
    case ID_MIN_UP: t.nMinute = WrapStep(t.nMinute, 1, 60); break;
    case ID_MIN_DOWN: t.nMinute = WrapStep(t.nMinute, -1, 60); break;
    case ID_SEC_UP: t.nSecond = WrapStep(t.nSecond, 1, 60); break;
    case ID_SEC_DOWN: t.nSecond = WrapStep(t.nSecond, -1, 60); break;
    case ID_EXIT: EndDialog(1); return;
    default: return;
    }
    // Play and Stop skip this, because t was read at the top and writing it back could undo a time
    // that a new picture has stored since.
    if (id != ID_BACK_PLAY && id != ID_PLAY && id != ID_STOP)
        SetTarget(t);
    update();
}

void CPopupPlayerDlg::MoveToTarget()
{
    if (!m_pNet) {
        // Called directly rather than through Queue, as this runs from a button click on the
        // window's thread. StopPlay then releases the latch that OnCommand has just set.
        Message("Can't play because disconnected DVR");
        StopPlay();
        return;
    }
    const tagTARGETTIME t = Target();
    // A target given with milliseconds is sought that precisely; otherwise the move goes to the
    // whole second.
    if (t.bMilli)
        m_pNet->RequestMoveMilliSecond(m_nSite.load(), t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond,
                                       t.nMilli, m_nCamera);
    else
        m_pNet->RequestMoveSecond(m_nSite.load(), t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond,
                                  m_nCamera);
}

// Ends play in either direction and unlocks the buttons. It touches widgets, so receivers reach it
// through StopPlayFromLibrary. Calling it when nothing plays does no harm, as the same idle state
// is set again.
void CPopupPlayerDlg::StopPlay()
{
    if (m_nPlayLatch.load())
        Button(ID_PLAY)->SetLatched(false);
    if (m_nBackLatch.load())
        Button(ID_BACK_PLAY)->SetLatched(false);
    SetPlayButtonsEnabled(true);
    m_nDirection = 0;
    m_nPlayLatch = 0;
    m_nBackLatch = 0;
    update();
}

// ---- Layout and painting ------------------------------------------------------

void CPopupPlayerDlg::Layout()
{
    const int w = width();
    const int h = height();
    {
        // Only the picture area needs the lock, since receivers draw into it; the buttons belong
        // to the window's thread.
        std::lock_guard lock(m_lock);
        m_picture = PictureRect(w, h);
    }
    for (int i = 0; i < POPUP_BUTTONS; ++i) {
        const win::POINT at = ButtonPosition(i, m_buttonSkins, h);
        m_buttons[static_cast<std::size_t>(i)]->move(at.x, at.y);
    }
    update();
}

void CPopupPlayerDlg::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Layout sets the new picture area first and takes m_lock itself; the stored picture is then
    // drawn again at the new size, before the repaint Layout asked for.
    Layout();
    std::lock_guard lock(m_lock);
    if (m_nLastCamera != -1 && m_nLastWidth > 0)
        DrawPictureLocked(11);
}

void CPopupPlayerDlg::paintEvent(QPaintEvent*)
{
    const int w = width();
    const int h = height();
    QPainter painter(this);
    {
        std::lock_guard lock(m_lock);
        if (!m_skin.isNull()) {
            // The bitmap's top 302 rows stretch over everything above the bar, while the 78 rows
            // below keep their size, so the buttons are not distorted.
            painter.drawImage(QRect(0, 0, w, h - 78), m_skin, QRect(0, 0, 400, 302));
            painter.drawImage(QPoint(0, h - 78), m_skin, QRect(0, 302, 400, 78));
            if (w > 398)
                painter.drawImage(QRect(398, h - 78, w - 398, 78), m_skin, QRect(2, 302, 5, 78));
        } else {
            painter.fillRect(rect(), QColor(0x16, 0x1E, 0x28));
        }
        const win::RECT& r = m_picture;
        const QRect area(r.left, r.top, r.right - r.left, r.bottom - r.top);
        // Source and target are the same rectangle: the picture was scaled when it was drawn on
        // the surface, so this is a plain copy.
        painter.drawImage(area, m_surface, area);
    }
    // Read after m_lock is released, so the two locks are not held together here.
    const tagTARGETTIME t = Target();
    char date[32], hour[8], minute[8], second[8];
    std::snprintf(date, sizeof(date), "%04d.%02d.%02d", t.nYear, t.nMonth, t.nDay);
    std::snprintf(hour, sizeof(hour), "%02d", t.nHour);
    std::snprintf(minute, sizeof(minute), "%02d", t.nMinute);
    std::snprintf(second, sizeof(second), "%02d", t.nSecond);
    const QFontMetrics metrics(painter.font());
    auto text = [&](int left, int right, const char* value) {
        // Opaque text on the default white background, clipped to its box.
        const QString s = QString::fromLatin1(value);
        const QRect box(left, h - 68, right - left, 24);
        painter.save();
        painter.setClipRect(box);
        // The white reaches only as far as the text, at most to the box edge, and the skin shows
        // through beyond it.
        painter.fillRect(QRect(left, h - 68, std::min(metrics.horizontalAdvance(s), box.width()), metrics.height()),
                         Qt::white);
        painter.setPen(Qt::black);
        painter.drawText(left, h - 68 + metrics.ascent(), s);
        painter.restore();
    };
    text(139, 211, date);
    text(231, 251, hour);
    text(288, 308, minute);
    text(345, 365, second);
}

Qt::Edges CPopupPlayerDlg::EdgesAt(const QPoint& p) const
{
    // Near a corner two edges are set together, which resizes both ways. In a window 400 wide, x 0
    // to 3 is the left edge and 396 to 399 the right.
    Qt::Edges edges;
    if (p.x() < kBorder)
        edges |= Qt::LeftEdge;
    if (p.x() >= width() - kBorder)
        edges |= Qt::RightEdge;
    if (p.y() < kBorder)
        edges |= Qt::TopEdge;
    if (p.y() >= height() - kBorder)
        edges |= Qt::BottomEdge;
    return edges;
}

void CPopupPlayerDlg::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const Qt::Edges edges = EdgesAt(event->position().toPoint());
    QWindow* window = windowHandle();
    // The window has no system frame, so a press at the border asks the window system to resize
    // and one elsewhere to move. False means it cannot, and the drag is then done by hand in
    // mouseMoveEvent.
    if (window && (edges ? window->startSystemResize(edges) : window->startSystemMove()))
        return;
    // The window system left it to us.
    m_bPressing = true;
    m_pressEdges = edges;
    // Screen coordinates, because the window itself moves during the drag and positions relative
    // to it would shift along.
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressGeometry = geometry();
}

void CPopupPlayerDlg::mouseMoveEvent(QMouseEvent* event)
{
    const Qt::Edges edges = EdgesAt(event->position().toPoint());
    if (!m_bPressing) {
        const bool horizontal = edges & (Qt::LeftEdge | Qt::RightEdge);
        const bool vertical = edges & (Qt::TopEdge | Qt::BottomEdge);
        setCursor(horizontal && vertical ? Qt::SizeFDiagCursor
                  : horizontal           ? Qt::SizeHorCursor
                  : vertical             ? Qt::SizeVerCursor
                                         : Qt::ArrowCursor);
        return;
    }
    // Measured from the press point each time and applied to the geometry at the press, so
    // rounding or clamping in one step does not add up over the drag.
    const QPoint delta = event->globalPosition().toPoint() - m_pressGlobal;
    QRect g = m_pressGeometry;
    if (!m_pressEdges) {
        move(g.topLeft() + delta);
        return;
    }
    // The edge opposite the dragged one stays put and the minimum size is kept. QRect's right is
    // left + width - 1, hence the 1: with left at 100, right goes no lower than 499.
    if (m_pressEdges & Qt::RightEdge)
        g.setRight(std::max(g.left() + POPUP_MIN_WIDTH - 1, g.right() + delta.x()));
    if (m_pressEdges & Qt::BottomEdge)
        g.setBottom(std::max(g.top() + POPUP_MIN_HEIGHT - 1, g.bottom() + delta.y()));
    if (m_pressEdges & Qt::LeftEdge)
        g.setLeft(std::min(g.right() - POPUP_MIN_WIDTH + 1, g.left() + delta.x()));
    if (m_pressEdges & Qt::TopEdge)
        g.setTop(std::min(g.bottom() - POPUP_MIN_HEIGHT + 1, g.top() + delta.y()));
    setGeometry(g);
}

void CPopupPlayerDlg::mouseReleaseEvent(QMouseEvent*)
{
    // Ends a drag done by hand; after this, moves only change the cursor again.
    m_bPressing = false;
}
