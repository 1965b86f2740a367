/*
 * Runs the search window: it connects to one site, starts motion or text searches, lists the hits
 * and shows the picture of the chosen row. Data comes in on the library's thread through
 * OnSearchCallback, which copies what it needs and passes changes to the lists and buttons to the
 * window thread with Queue; the held picture is shared under m_pictureMutex. Choosing a row makes
 * ShowRow request a picture, and data coming back also drives stepping through ContinueStep.
 * DoModal sets everything up, runs the event loop and shuts the library down before it returns.
 */
#include "EventSearchDlg.h"

#include "EventPicture.h"
#include "ResultList.h"
#include "SearchPages.h"

#include "Paths.h"
#include "Profile.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The library's search receiver: the window is the owner.
void EventSearchProc(void* owner, int site, int code, int camera, const win::BYTE* info, int infoLength, int width,
                     int height, const win::BYTE* data, int dataLength, const tagTEXT_HEADER*, const char*,
                     const win::BYTE*, int, char, int)
{
    // The cast is right only while ConnectSite passes a CEventSearchDlg pointer to Initialize. The
    // text header and the arguments after it are dropped here.
    static_cast<CEventSearchDlg*>(owner)->OnSearchCallback(site, code, camera, info, infoLength, width, height, data,
                                                           dataLength);
}

constexpr int kWindowWidth = 860;
constexpr int kWindowHeight = 600;

// The day of the week is not filled in and stays 0.
win::SYSTEMTIME ToSystemTime(const tagFRAME_TIME& t)
{
    win::SYSTEMTIME s{};
    s.wYear = t.wYear;
    s.wMonth = t.wMonth;
    s.wDay = t.wDay;
    s.wHour = t.wHour;
    s.wMinute = t.wMinute;
    s.wSecond = t.wSecond;
    s.wMilliseconds = t.wMilliSecond;
    return s;
}

} // namespace

CEventSearchDlg::CEventSearchDlg(const tagCLIENTCOMMANDLINE& commandLine, QWidget* parent)
    : QWidget(parent), m_commandLine(commandLine)
{
    setWindowTitle(QStringLiteral("Yarlow"));
    setFixedSize(kWindowWidth, kWindowHeight);
    // With the full room reserved up front, storing a picture within the limit does not reallocate
    // while the lock is held.
    m_held.bits.reserve(EVENT_PICTURE_BYTES);
    // The start time and camera are set before the connection is made, so the library's thread can
    // read them later without a lock.
    m_start = ParseStartTime(commandLine.strTime);
    m_nCamera = commandLine.nCamera;

    // These hooks are defaults that the owner may replace through Hooks(). Save and print have
    // none here, and their handlers do nothing until one is set.
    m_hooks.messageBox = [this](const std::string& text) {
        QMessageBox::information(this, QStringLiteral("Yarlow"), QString::fromUtf8(text.c_str()));
    };
    m_hooks.about = [this] { MakeAboutBox(this)->exec(); };

    m_pPicture = new CEventPicture(this);
    m_pPicture->move(12, 12);
    m_pPicture->SetNotify([this](win::UINT message, int x, int y) { OnPictureNotify(message, x, y); });

    m_pTabs = new QTabBar(this);
    m_pTabs->setGeometry(480, 12, EVENT_PAGE_WIDTH, 26);

    auto* group = new QGroupBox(this);
    group->setGeometry(12, 310, 456, 92);
    m_pSlider = new QSlider(Qt::Horizontal, group);
    m_pSlider->setGeometry(8, 8, 330, 28);
    m_pSlider->setTickPosition(QSlider::TicksBothSides);
    m_pSlider->setRange(0, 0);
    m_pCount = new QLabel(QStringLiteral("0 / 0"), group);
    m_pCount->setGeometry(346, 10, 100, 24);
    auto* skipLabel = new QLabel(QStringLiteral("Skip Frame"), group);
    skipLabel->setGeometry(8, 52, 70, 24);
    m_pSkip = new QComboBox(group);
    m_pSkip->setGeometry(80, 52, 60, 26);
    m_pBack = new QPushButton(QStringLiteral("<"), group);
    m_pBack->setCheckable(true);
    m_pBack->setGeometry(160, 50, 40, 28);
    m_pPause = new QPushButton(QStringLiteral("||"), group);
    m_pPause->setGeometry(204, 50, 40, 28);
    m_pForward = new QPushButton(QStringLiteral(">"), group);
    m_pForward->setCheckable(true);
    m_pForward->setGeometry(248, 50, 40, 28);
    m_pSave = new QPushButton(QStringLiteral("Save"), group);
    m_pSave->setGeometry(300, 50, 68, 28);
    m_pPrint = new QPushButton(QStringLiteral("Print"), group);
    m_pPrint->setGeometry(374, 50, 68, 28);
    // Nothing to keep until a picture has come.
    m_pSave->setEnabled(false);
    m_pPrint->setEnabled(false);

    m_pList = new CResultList(this);
    m_pList->setGeometry(12, 412, 836, 140);

    m_pClose = new QPushButton(QStringLiteral("Close"), this);
    m_pClose->setGeometry(748, 560, 100, 30);
    m_pClose->setDefault(true);

    m_pTimers = CWindowTimers::Create(this, [this](win::UINT id) { OnTimer(id); });

    connect(m_pClose, &QPushButton::clicked, this, [this] { EndDialog(1); });
    // This signal comes from clicks alone, not from setCurrentIndex, and gives -1 for a click
    // beside the tabs. The index is compared with m_nTab, the window's own record of the current
    // tab.
    connect(m_pTabs, &QTabBar::tabBarClicked, this, [this](int index) {
        if (index >= 0 && index != m_nTab.load() && m_pTabs->isEnabled())
            OnSelChangeTab(index);
    });
    // Any change of the slider's value requests a picture. Code that moves the slider to follow a
    // row therefore blocks its signals first, or the same row would be requested twice.
    connect(m_pSlider, &QSlider::valueChanged, this, [this](int value) { ShowRow(value); });
    connect(m_pList, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        const int row = m_pList->indexOfTopLevelItem(item);
        if (row < 0 || m_pList->selectedItems().size() != 1)
            return;
        ShowRow(row);
        const QSignalBlocker block(m_pSlider);
        m_pSlider->setValue(row);
    });
    connect(m_pBack, &QPushButton::clicked, this, [this] { OnStepBackward(); });
    connect(m_pForward, &QPushButton::clicked, this, [this] { OnStepForward(); });
    connect(m_pPause, &QPushButton::clicked, this, [this] { OnStepStop(); });
    connect(m_pSave, &QPushButton::clicked, this, [this] { OnSave(); });
    connect(m_pPrint, &QPushButton::clicked, this, [this] { OnPrint(); });
}

// The caller owns the box although it also has a Qt parent: deleting a child takes it off its
// parent's list, so it is not deleted twice.
std::unique_ptr<QMessageBox> CEventSearchDlg::MakeAboutBox(QWidget* parent)
{
    auto box = std::make_unique<QMessageBox>(parent);
    box->setWindowTitle(QString::fromUtf8("Yarlow 정보"));
    box->setIconPixmap(QApplication::windowIcon().pixmap(32, 32));
    box->setText(QString::fromUtf8("Yarlow 버전 1.0"));
    box->addButton(QString::fromUtf8("확인"), QMessageBox::AcceptRole);
    return box;
}

CEventSearchDlg::~CEventSearchDlg()
{
    Shutdown();
}

// Runs at the end of DoModal and again from the destructor; the second run finds m_pNet empty and
// does nothing. Handlers that may still run afterwards test m_pNet for the same reason.
void CEventSearchDlg::Shutdown()
{
    // No callback runs once the library has let go; only then can the
    // picture and the controls it draws into go.
    if (m_pNet) {
        m_pNet->Uninitialize();
        m_pNet.reset();
    }
}

std::string CEventSearchDlg::DefaultSetting(const char* key, const char* fallback)
{
    const std::string file = win::DataPath("ostrel.ini");
    // The room is 256 bytes including the ending zero, so a setting can be at most 255 characters
    // long.
    char value[256] = {};
    win::GetPrivateProfileStringA("Yarlow", key, fallback, value, sizeof(value), file.c_str());
    return value;
}

void CEventSearchDlg::OnInitDialog()
{
    if (m_bInitialized)
        return;
    m_bInitialized = true;
    // The zoom comes before the connection: until it is set the display rectangle is empty, and a
    // status word or picture from the library would be dropped.
    m_pPicture->SetZoom(100);
    ConnectSite();
    // The entries 00 to 10 are added in order, so the index of the chosen entry is also the number
    // of frames to skip, and the step code passes currentIndex() on directly.
    for (int i = 0; i <= 10; ++i) {
        char text[12];
        std::snprintf(text, sizeof(text), "%02d", i);
        m_pSkip->addItem(QString::fromLatin1(text));
    }
    m_pSkip->setCurrentIndex(0);
    m_pTabs->addTab(QStringLiteral("Motion"));
    m_pTabs->addTab(QStringLiteral("Text"));
    m_pTabs->setCurrentIndex(0);
    m_nTab = 0;
    m_pList->SetColumns(false);
    CreatePages();
}

// Each login value left empty on the command line is looked up in the settings file, and a port of
// 0 becomes 3000. The order matters: the owner is given first, then the site, then the receiver,
// and the search starts last, when there is something to receive its calls.
void CEventSearchDlg::ConnectSite()
{
    std::string user = m_commandLine.strUser;
    std::string password = m_commandLine.strPassword;
    std::string address = m_commandLine.strAddress;
    if (user.empty())
        user = DefaultSetting("DefaultUser", "");
    if (password.empty())
        password = DefaultSetting("DefaultPassword", "");
    if (address.empty())
        address = DefaultSetting("DefaultAddress", "127.0.0.1");
    m_pNet = std::make_unique<CNetSDK>();
    m_pNet->Initialize(this);
    const int port = m_commandLine.nPort ? m_commandLine.nPort : 3000;
    m_nSite = m_pNet->AddSiteInfo(address.c_str(), address.c_str(), user.c_str(), password.c_str(), 0, port, 3001,
                                  8800, 3003);
    // The password is handed over; this window keeps no copy of it.
    std::fill(password.begin(), password.end(), '\0');
    std::fill(m_commandLine.strPassword.begin(), m_commandLine.strPassword.end(), '\0');
    m_commandLine.strPassword.clear();
    m_pNet->SetSearchProc2(EventSearchProc);
    m_pNet->StartSearch(m_nSite.load(), nullptr, nullptr);
}

void CEventSearchDlg::CreatePages()
{
    // Both pages sit in the same place and just one is visible at a time; OnSelChangeTab swaps
    // them. The motion page starts visible to match tab 0.
    m_pMotion = new CMotionSearchPage(m_nCamera, m_start, this);
    m_pMotion->move(480, 40);
    m_pMotion->SetNotify([this](win::UINT m, int w, int l) { OnPageNotify(m, w, l); });
    m_pText = new CTextSearchPage(m_nCamera, m_start, this);
    m_pText->move(480, 40);
    m_pText->SetNotify([this](win::UINT m, int w, int l) { OnPageNotify(m, w, l); });
    // Going through Message instead of copying the hook means that a hook replaced later is used
    // here too.
    m_pText->SetMessageBox([this](const std::string& text) { Message(text); });
    m_pMotion->show();
    m_pText->hide();
}

int CEventSearchDlg::DoModal()
{
    OnInitDialog();
    show();
    // If the window was ended before the loop exists, EndDialog had nothing to quit, and starting
    // the loop now would wait for an end that has already happened.
    if (!m_bEnded) {
        QEventLoop loop;
        m_pLoop = &loop;
        loop.exec();
        // The loop is a local object, so the pointer is cleared before it goes; an EndDialog after
        // this just stores its result.
        m_pLoop = nullptr;
    }
    hide();
    Shutdown();
    return m_nResult;
}

// The result is 1 from the Close button and 2 from the close box or a signal. When it is called
// more than once, the last value is the one DoModal returns.
void CEventSearchDlg::EndDialog(int result)
{
    m_nResult = result;
    m_bEnded = true;
    if (m_pLoop)
        m_pLoop->quit();
}

void CEventSearchDlg::closeEvent(QCloseEvent* event)
{
    EndDialog(2);
    event->accept();
}

void CEventSearchDlg::contextMenuEvent(QContextMenuEvent* event)
{
    // The window manager owns the system menu: the about item lives here.
    QMenu menu(this);
    QAction* about = menu.addAction(QString::fromUtf8("Yarlow 정보(&A)..."));
    // A menu dismissed without a choice returns null, which does not match the item.
    if (menu.exec(event->globalPos()) == about && m_hooks.about)
        m_hooks.about();
}

void CEventSearchDlg::Message(const std::string& text)
{
    if (m_hooks.messageBox)
        m_hooks.messageBox(text);
}

// The work is posted even when the caller is already on the window thread, so it never runs inside
// the caller. Work posted from one thread runs in the order it was posted, which the hit rows and
// the end of a search rely on.
void CEventSearchDlg::Queue(std::function<void()> work)
{
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

tagHELDPICTURE CEventSearchDlg::HeldPicture() const
{
    // The whole picture is copied under the lock, so a save or print dialog can stay open while
    // the library's thread stores the next picture.
    std::lock_guard lock(m_pictureMutex);
    return m_held;
}

// ---- The library's thread ----------------------------------------------------

void CEventSearchDlg::OnSearchCallback(int site, int code, int camera, const win::BYTE* info, int infoLength,
                                       int width, int height, const win::BYTE* data, int dataLength)
{
    (void)site;
    // A refused login or a lost or broken link says so where the picture
    // would be, instead of leaving it black as if the search had nothing.
    if (code != STATEDEFINE_NET_CONNECTED && code != STATEDEFINE_NET_NOTUSED)
        if (const char* word = GetStatusWord(code))
            m_pPicture->DrawStatus(word);
    // Once the site is ready, the picture at the start time is requested, so the window shows
    // something before any search.
    if (code == STATEDEFINE_NET_READY) {
        m_pNet->RequestMoveSecond(m_nSite.load(), m_start.wYear, m_start.wMonth, m_start.wDay, m_start.wHour,
                                  m_start.wMinute, m_start.wSecond, m_nCamera);
    } else if (code == STATEDEFINE_DATA_POSTEXT) {
        // The list is parsed here, during the callback, and the queued work carries its own copy;
        // the library's buffer is not touched later.
        const tagFIELDLIST list = ParseFieldList(reinterpret_cast<const char*>(data), data ? dataLength : 0);
        Queue([this, list] {
            if (m_pText)
                m_pText->ApplyFieldList(list);
        });
    } else if ((code == STATEDEFINE_DATA_MOTIONHIT && m_nTab.load() == 0)
               || (code == STATEDEFINE_DATA_TEXTHIT && m_nTab.load() == 1)) {
        // Only hits for the tab now chosen get this far. m_nTab is atomic because this thread
        // reads it while the window thread changes it.
        const bool textTab = code == STATEDEFINE_DATA_TEXTHIT;
        tagFRAME_TIME time{};
        // The time is used only when info is long enough to hold a whole tagFRAME_TIME. It is
        // copied out because the byte buffer promises no alignment.
        const bool hasTime = info && infoLength >= static_cast<int>(sizeof(tagFRAME_TIME));
        if (hasTime)
            std::memcpy(&time, info, sizeof(time));
        // The two searches mark their end differently: a text search sends a hit without data, a
        // motion search one without a valid year.
        const bool isEnd = textTab ? dataLength <= 0 || !data : !IsHitYear(hasTime ? time.wYear : 0);
        if (isEnd) {
            // Queued behind the rows already posted, so the last hits are counted before the
            // slider gets its range.
            Queue([this] { EndSearch(); });
        } else if (hasTime && IsHitYear(time.wYear)) {
            int posIndex = 0;
            std::string position;
            std::string text;
            if (textTab) {
                // The library tells the position of the hit being delivered
                // only while its callback runs.
                char buffer[EVENT_POSITION_LIMIT + 1] = {};
                m_pNet->RequestGetCurrentPosPointer(m_nSite.load(), &posIndex, buffer);
                buffer[EVENT_POSITION_LIMIT] = '\0';
                position = buffer;
                const std::size_t length =
                    std::min(static_cast<std::size_t>(dataLength), EVENT_HIT_TEXT_LIMIT);
                text.assign(reinterpret_cast<const char*>(data), length);
                text = text.c_str(); // up to its first zero, as the zeroed buffer kept it
            }
            // The clock is read here and again once the row is in the list, so the difference is
            // the time a hit waited for the window thread plus the time to add it.
            const auto arrived = std::chrono::steady_clock::now();
            Queue([this, camera, time, text, posIndex, position, textTab, arrived] {
                AddHitRow(camera, time, text, posIndex, position, textTab);
                const double ms =
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - arrived).count();
                ++m_hitDelays.nRows;
                m_hitDelays.dTotalMs += ms;
                m_hitDelays.dWorstMs = std::max(m_hitDelays.dWorstMs, ms);
            });
        } else {
            // A hit that is no end mark but has no usable time adds no row; the label alone is
            // refreshed.
            Queue([this] { UpdateCountLabel(m_nCurrentRow); });
        }
    }
    // Calls without data stop here, so they neither show one of the messages below nor move the
    // stepping on.
    if (!data || dataLength <= 0)
        return;
    if (code == STATEDEFINE_DATA_IMAGE && width > 0) {
        const int rows = std::abs(height);
        // Computed as long long so that a large size cannot overflow before it is compared. A
        // 352x288 picture needs 352 * 288 * 3 = 304128 bytes.
        const long long bytes = static_cast<long long>(width) * rows * 3;
        // A picture larger than the room, or shorter than its size says, is not kept.
        if (bytes <= EVENT_PICTURE_BYTES && bytes <= dataLength && rows > 0) {
            std::string caption;
            {
                // Size, pixels, time and caption change under one lock, so HeldPicture cannot
                // return the pixels of one picture with the size of another.
                std::lock_guard lock(m_pictureMutex);
                m_held.nCamera = camera;
                m_held.bits.assign(data, data + bytes);
                // The height keeps its sign, since the sign tells whether the rows run bottom-up.
                m_held.nWidth = width;
                m_held.nHeight = height;
                tagFRAME_TIME time{};
                if (info && infoLength >= static_cast<int>(sizeof(tagFRAME_TIME)))
                    std::memcpy(&time, info, sizeof(time));
                m_held.time = ToSystemTime(time);
                m_held.strCaption = PictureCaption(camera, m_held.time);
                caption = m_held.strCaption;
            }
            // Drawn after m_pictureMutex is released, with a copy of the caption, because the
            // picture control takes a lock of its own. The library's data can be used directly, as
            // the callback is still running.
            m_pPicture->DrawPicture(caption, width, height, data);
            Queue([this] {
                m_pSave->setEnabled(true);
                m_pPrint->setEnabled(true);
            });
        }
    } else if (code == STATEDEFINE_DATA_NODATA) {
        Queue([this] { Message("STATEDEFINE_DATA_NODATA"); });
    } else if (code == STATEDEFINE_DATA_ENDOFSEARCH) {
        Queue([this] { Message("STATEDEFINE_DATA_ENDOFSEARCH"); });
    } else if (code == STATEDEFINE_DATA_ERROR) {
        Queue([this] { Message("STATEDEFINE_DATA_ERROR"); });
    }
    // Any call with data ends here, not pictures alone. When no stepping is under way,
    // ContinueStep returns at once.
    Queue([this] { ContinueStep(); });
}

// ---- Tabs ------------------------------------------------------------------------

void CEventSearchDlg::OnSelChangeTab(int tab)
{
    // The tab is stored first, so the library's thread stops queueing hits of the old tab as early
    // as possible. Those already queued are dropped in AddHitRow.
    m_nTab = tab;
    m_pTabs->setCurrentIndex(tab);
    m_pList->DeleteAllItems();
    m_pList->SetColumns(tab == 1);
    if (tab == 0) {
        m_pMotion->show();
        m_pText->hide();
    } else {
        m_pText->show();
        m_pMotion->hide();
    }
    // The repaint asks for the areas again: OnAreaRedraw draws them on the motion tab and draws
    // none on the text tab, which makes them appear and vanish with the tab.
    m_pPicture->update();
}

// ---- Areas -----------------------------------------------------------------------

void CEventSearchDlg::OnPictureNotify(win::UINT message, int x, int y)
{
    switch (message) {
    case WM_AREA_BEGIN: OnAreaBegin(x, y); break;
    case WM_AREA_DRAG: OnAreaDrag(x, y); break;
    case WM_AREA_END: OnAreaEnd(x, y); break;
    case WM_AREA_REDRAW: OnAreaRedraw(); break;
    default: break;
    }
}

// The area being drawn lives in the first free slot, at index m_nAreaCount, and is not counted
// until OnAreaEnd. That is why the table must have a free slot before a drag may begin. The result
// is 0 when the tab has no areas and 1 otherwise.
int CEventSearchDlg::OnAreaBegin(int x, int y)
{
    if (m_nTab.load() != 0)
        return 0;
    // A full table takes no more areas: the press starts nothing.
    if (m_nAreaCount >= EVENT_AREA_TABLE) {
        m_bDragging = false;
        return 1;
    }
    m_bDragging = true;
    auto& e = m_areas[static_cast<std::size_t>(m_nAreaCount)];
    e.x1 = x;
    e.y1 = y;
    return 1;
}

int CEventSearchDlg::OnAreaDrag(int x, int y)
{
    if (m_nTab.load() != 0)
        return 0;
    // Moves after a press that was refused for a full table must not write past the last slot.
    if (!m_bDragging)
        return 1;
    auto& e = m_areas[static_cast<std::size_t>(m_nAreaCount)];
    const tagRUBBERSTEP step = RubberBandMove(e, m_nDragCounter, x, y);
    // Erasing is drawing the old rectangle a second time, which cancels its XOR outline, so it has
    // to use exactly the corners drawn before.
    if (step.bErase)
        m_pPicture->DrawAreaFrame(step.erase.x1, step.erase.x2, step.erase.y1, step.erase.y2);
    if (step.bDraw)
        m_pPicture->DrawAreaFrame(step.draw.x1, step.draw.x2, step.draw.y1, step.draw.y2);
    return 1;
}

int CEventSearchDlg::OnAreaEnd(int x, int y)
{
    if (m_nTab.load() != 0)
        return 0;
    if (!m_bDragging)
        return 1;
    m_bDragging = false;
    auto& e = m_areas[static_cast<std::size_t>(m_nAreaCount)];
    e.x2 = x;
    e.y2 = y;
    // The next drag has to start from 0, as its first move has no earlier band to erase.
    m_nDragCounter = 0;
    ++m_nAreaCount;
    // The stored outline replaces the rubber band at the next paint.
    m_pPicture->update();
    return 1;
}

// Called from inside the picture's paintEvent, just after it has forgotten its outlines, so each
// stored area is drawn exactly once.
int CEventSearchDlg::OnAreaRedraw()
{
    if (m_nTab.load() != 0)
        return 0;
    for (int i = 0; i < m_nAreaCount; ++i) {
        const auto& a = m_areas[static_cast<std::size_t>(i)];
        m_pPicture->DrawAreaFrame(a.x1, a.x2, a.y1, a.y2);
    }
    return 1;
}

int CEventSearchDlg::OnAreaClear()
{
    if (m_nTab.load() != 0)
        return 0;
    // Drawing each stored outline again toggles it off. The repaint this asks for comes later,
    // when the count is already 0, so no area returns.
    for (int i = 0; i < m_nAreaCount; ++i) {
        const auto& a = m_areas[static_cast<std::size_t>(i)];
        m_pPicture->DrawAreaFrame(a.x1, a.x2, a.y1, a.y2);
    }
    m_nAreaCount = 0;
    m_nDragCounter = 0;
    return 1;
}

// ---- Searches ------------------------------------------------------------------

void CEventSearchDlg::OnPageNotify(win::UINT message, int wparam, int lparam)
{
    // For both searches a non-zero lparam means start and zero means stop. The wparam is the
    // camera for the field request and the length of the condition for a text search.
    switch (message) {
    case WM_EVENT_MOTION_SEARCH: OnMotionSearch(lparam != 0); break;
    case WM_AREA_CLEAR: OnAreaClear(); break;
    case WM_EVENT_POS_FIELDS: OnPosFields(wparam); break;
    case WM_EVENT_TEXT_SEARCH: OnTextSearch(wparam, lparam != 0); break;
    default: break;
    }
}

void CEventSearchDlg::OnMotionSearch(bool start)
{
    if (!m_pNet)
        return;
    // Stopping uses the same request with zero times and no areas. The tabs are unlocked at once,
    // without waiting for an end mark.
    if (!start) {
        m_pTabs->setEnabled(true);
        const win::SYSTEMTIME zero{};
        const std::array<int, 32> none{};
        m_pNet->RequestMotionSearch(m_nSite.load(), &zero, &zero, 0, 0, 0, none.data(), 0);
        return;
    }
    // The tabs stay locked while the search runs, so its hits keep matching the chosen tab.
    // EndSearch or a stop unlocks them.
    m_pTabs->setEnabled(false);
    {
        // Shrinking the range can change the slider's value, which would request a picture from
        // the old list.
        const QSignalBlocker block(m_pSlider);
        m_pSlider->setRange(0, 0);
    }
    m_pCount->setText(QStringLiteral("0 / 0"));
    m_nResultCount = 0;
    m_pList->DeleteAllItems();
    const int camera = m_pMotion->Camera();
    // The date comes from the start time of the command line and the time of day from the page.
    // The milliseconds are cleared, so the search begins on a whole second.
    win::SYSTEMTIME from = m_start;
    from.wDayOfWeek = 0;
    from.wMilliseconds = 0;
    int h = 0, m = 0, s = 0;
    m_pMotion->FromTime(h, m, s);
    from.wHour = static_cast<win::WORD>(h);
    from.wMinute = static_cast<win::WORD>(m);
    from.wSecond = static_cast<win::WORD>(s);
    // Only the time of day is filled in: an end of 18:30:00 is sent with hour 18, minute 30 and a
    // year, month and day of 0.
    win::SYSTEMTIME to{};
    m_pMotion->ToTime(h, m, s);
    to.wHour = static_cast<win::WORD>(h);
    to.wMinute = static_cast<win::WORD>(m);
    to.wSecond = static_cast<win::WORD>(s);
    int used = 0;
    // The stored areas are packed into a fixed array of 32 integers, and the count that
    // EncodeAreas puts into used is sent along with it. An area still being dragged is not in
    // m_nAreaCount and is left out.
    const std::array<int, 32> areas = EncodeAreas(m_areas.data(), m_nAreaCount, &used);
    m_pNet->RequestMotionSearch(m_nSite.load(), &from, &to, camera, m_pMotion->Sensitivity(), m_pMotion->Rate(),
                                areas.data(), used);
}

void CEventSearchDlg::OnPosFields(int camera)
{
    m_nResultCount = 0;
    if (m_nSite.load() >= 0 && m_pNet)
        m_pNet->RequestPosEventList2(m_nSite.load(), camera);
}

void CEventSearchDlg::OnTextSearch(int length, bool start)
{
    m_nResultCount = 0;
    if (!m_pNet)
        return;
    if (!start) {
        m_pTabs->setEnabled(true);
        const win::SYSTEMTIME zero{};
        m_pNet->RequestSearchText(m_nSite.load(), &zero, &zero, 0, 0, 0, nullptr, 0);
        return;
    }
    {
        const QSignalBlocker block(m_pSlider);
        m_pSlider->setRange(0, 0);
    }
    m_pCount->setText(QStringLiteral("0 / 0"));
    m_pTabs->setEnabled(false);
    m_pList->DeleteAllItems();
    // Held in a local so that the pointer from c_str() stays valid for the whole request.
    const std::string condition = m_pText->Condition();
    const win::SYSTEMTIME from = m_pText->SearchFrom();
    const win::SYSTEMTIME to = m_pText->SearchTo();
    // The length reported by the page is capped by the condition itself: a length of 40 with a
    // condition of 25 bytes sends 25, so nothing past the string is read.
    m_pNet->RequestSearchText(m_nSite.load(), &from, &to, m_pText->SearchCamera(), 0, 0, condition.c_str(),
                              std::min<int>(length, static_cast<int>(condition.size())));
}

// ---- Rows ------------------------------------------------------------------------

void CEventSearchDlg::AddHitRow(int camera, const tagFRAME_TIME& time, const std::string& text, int posIndex,
                                const std::string& position, bool textTab)
{
    // A hit of the other tab that was on its way when the tab changed.
    if (textTab != (m_nTab.load() == 1))
        return;
    ++m_nResultCount;
    char number[16], cam[16];
    std::snprintf(number, sizeof(number), "%d", m_nResultCount);
    // Cameras count from 0 in the library and from 1 on the screen: camera 4 is listed as "05",
    // and ShowRow takes the 1 off again.
    std::snprintf(cam, sizeof(cam), "%02d", camera + 1);
    // ShowRow reads the time, camera, index and position back from cells 1, 2, 4 and 5, so the
    // order of the columns and the format of the time must stay in step with it.
    QStringList columns{QString::fromLatin1(number), QString::fromStdString(RowTimeText(time)),
                        QString::fromLatin1(cam)};
    if (textTab) {
        columns << QString::fromUtf8(text.c_str()) << QString::number(posIndex) << QString::fromUtf8(position.c_str());
    } else {
        columns << QString() << QString() << QString();
    }
    auto* item = new QTreeWidgetItem(columns);
    m_pList->addTopLevelItem(item);
    // The row was just appended, so it is the last one; column 3 holds the text of the hit.
    if (!text.empty())
        m_pList->SetCellTip(m_pList->RowCount() - 1, 3, text);
    UpdateCountLabel(m_nCurrentRow);
}

void CEventSearchDlg::EndSearch()
{
    // The tabs are still locked here, so the chosen tab is the one whose search has ended.
    if (m_nTab.load() == 0)
        m_pMotion->EnableSearch(true);
    else
        m_pText->EnableSearch(true);
    {
        const QSignalBlocker block(m_pSlider);
        // The slider counts rows from 0: 12 hits give the range 0 to 11. Without hits the lower
        // bound of 0 prevents a range ending at -1.
        m_pSlider->setRange(0, std::max(0, m_nResultCount - 1));
        m_pSlider->setValue(0);
    }
    // The default message box waits for the user, so the tabs are unlocked only after it has been
    // closed.
    Message("Search End");
    m_pTabs->setEnabled(true);
    UpdateCountLabel(m_nCurrentRow);
}

void CEventSearchDlg::UpdateCountLabel(int current)
{
    char text[48];
    // Both numbers are row indexes from 0: the third of 12 hits reads "2 / 11".
    std::snprintf(text, sizeof(text), "%d / %d", current, m_nResultCount - 1);
    m_pCount->setText(QString::fromLatin1(text));
}

void CEventSearchDlg::ShowRow(int row)
{
    // The number of results and the rows in the list are both tested, because they are not always
    // reset together: a tab change empties the list alone, and a field request clears the count
    // alone.
    if (m_nResultCount < 1 || row < 0 || row >= m_pList->RowCount() || !m_pNet)
        return;
    UpdateCountLabel(row);
    const std::string when = m_pList->CellText(row, 1);
    const std::string cam = m_pList->CellText(row, 2);
    const std::string index = m_pList->CellText(row, 4);
    const std::string position = m_pList->CellText(row, 5);
    // Stored before the request goes out, since the next step is worked out from this row when the
    // data arrives.
    m_nCurrentRow = row;
    const int camera = std::atoi(cam.c_str()) - 1;
    const tagFRAME_TIME t = ParseRowTime(when);
    // A motion hit is found again by camera and time down to the millisecond. A text hit is found
    // by the index and position the library gave with it, together with a key made from its time.
    if (m_nTab.load() == 0) {
        m_pNet->RequestMoveMilliSecond(m_nSite.load(), t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond,
                                       t.wMilliSecond, camera);
    } else {
        const std::string key = PosTimeKey(t);
        m_pNet->RequestMovePos(m_nSite.load(), key.c_str(), camera, index.c_str(), position.c_str());
    }
}

// ---- Stepping ----------------------------------------------------------------

void CEventSearchDlg::StepButtonsOff()
{
    m_pBack->setChecked(false);
    m_pForward->setChecked(false);
}

// Starts stepping only when none is under way and there is a row to go to; a negative target means
// there is none. A click during stepping in either direction stops it, so reversing takes a second
// click.
void CEventSearchDlg::OnStepBackward()
{
    m_pForward->setChecked(false);
    const int target = StepTarget(STEP_BACKWARD, m_nCurrentRow, m_pSkip->currentIndex(), m_nResultCount);
    if (m_nStepMode == STEP_NONE && target >= 0) {
        // The timer keeps the steps going when a request brings no data within two seconds.
        m_pTimers->SetTimer(EVENT_TIMER_STEP, 2000);
        ShowRow(target);
        // ShowRow has just requested this row; the slider only has to follow it.
        const QSignalBlocker block(m_pSlider);
        m_pSlider->setValue(target);
        m_nStepMode = STEP_BACKWARD;
        m_pBack->setChecked(true);
    } else {
        m_pTimers->KillTimer(EVENT_TIMER_STEP);
        m_nStepMode = STEP_NONE;
        // Qt has already toggled the checkable button by the time of the click, so its state is
        // set here to match the mode.
        m_pBack->setChecked(false);
    }
}

void CEventSearchDlg::OnStepForward()
{
    m_pBack->setChecked(false);
    const int target = StepTarget(STEP_FORWARD, m_nCurrentRow, m_pSkip->currentIndex(), m_nResultCount);
    // As with stepping backward, a running step mode turns this click into a stop.
    if (m_nStepMode == STEP_NONE && target >= 0) {
        m_pTimers->SetTimer(EVENT_TIMER_STEP, 2000);
        ShowRow(target);
        const QSignalBlocker block(m_pSlider);
        m_pSlider->setValue(target);
        // The mode can be set after the request because ContinueStep runs from the queue of this
        // same thread and cannot come in between.
        m_nStepMode = STEP_FORWARD;
        m_pForward->setChecked(true);
    } else {
        m_pTimers->KillTimer(EVENT_TIMER_STEP);
        m_nStepMode = STEP_NONE;
        m_pForward->setChecked(false);
    }
}

void CEventSearchDlg::OnStepStop()
{
    // A picture already requested still arrives and is shown, but ContinueStep then finds no mode
    // and requests nothing more.
    m_nStepMode = STEP_NONE;
    m_pTimers->KillTimer(EVENT_TIMER_STEP);
    StepButtonsOff();
}

// Data arriving for one row requests the next, so the pace follows the answers of the site.
// Without this early return, ordinary browsing would start to move by itself.
void CEventSearchDlg::ContinueStep()
{
    if (m_nStepMode == STEP_NONE)
        return;
    const int target = StepTarget(m_nStepMode, m_nCurrentRow, m_pSkip->currentIndex(), m_nResultCount);
    if (target >= 0) {
        ShowRow(target);
        const QSignalBlocker block(m_pSlider);
        m_pSlider->setValue(target);
    } else {
        // There is no further row, so the mode, timer and buttons go back to rest together and the
        // next click can start anew.
        m_nStepMode = STEP_NONE;
        m_pTimers->KillTimer(EVENT_TIMER_STEP);
        StepButtonsOff();
    }
}

void CEventSearchDlg::OnTimer(win::UINT id)
{
    if (id != EVENT_TIMER_STEP)
        return;
    // Each tick is made a single shot: the timer is stopped first and set again only while there
    // is a step to make.
    m_pTimers->KillTimer(EVENT_TIMER_STEP);
    const int target = StepTarget(m_nStepMode, m_nCurrentRow, m_pSkip->currentIndex(), m_nResultCount);
    if (m_nStepMode != STEP_NONE && target >= 0) {
        m_pTimers->SetTimer(EVENT_TIMER_STEP, 2000);
        ShowRow(target);
        const QSignalBlocker block(m_pSlider);
        m_pSlider->setValue(target);
    }
}

// ---- Stills --------------------------------------------------------------------

void CEventSearchDlg::OnSave()
{
    const tagHELDPICTURE held = HeldPicture();
    // A width of 0 means that no picture is held.
    if (held.nWidth <= 0 || !m_hooks.save)
        return;
    m_hooks.save(held.bits, held.nWidth, held.nHeight, held.time, held.nCamera);
}

void CEventSearchDlg::OnPrint()
{
    const tagHELDPICTURE held = HeldPicture();
    if (held.nWidth <= 0 || !m_hooks.print)
        return;
    // The print hook takes the time and camera first and the pixels after them, unlike the save
    // hook.
    m_hooks.print(held.time, held.nCamera, held.bits, held.nWidth, held.nHeight);
}
