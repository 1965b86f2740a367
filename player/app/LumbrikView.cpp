/*
 * Drives one playback engine from the window thread and keeps the frame, the panel and the title
 * in step with it. Commands come in from the panel through SendPanelMessage, from drops, from the
 * start arguments and from the Open dialog; the engine's reports come back as signals of m_host.
 * However a clip is opened, the end is the same: if the engine accepts it, it is marked shown and
 * its first picture is asked for, otherwise ForgetRefusedClip clears up. The mouse handlers share
 * the drag flags that let the picture move a window without a caption.
 */
#include "LumbrikView.h"

#include "Gdi.h"
#include "MainFrame.h"
#include "Paths.h"
#include "PlayerMessageBox.h"
#include "PlayerMessages.h"
#include "ViewRules.h"
#include "clip/ClipInfo.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>
#include <QWindow>

namespace {

// The Open dialog's filter: the clip files are named .mp4 whatever the
// label says.
const char kOpenFilter[] = "AVI Files (*.MP4);;All Files (*.*)";
const char kDefaultSuffix[] = "avi";

} // namespace

CLumbrikView::CLumbrikView(CMainFrame* frame, QWidget* parent, tagENGINEPARTS parts)
    : QWidget(parent), m_pFrame(frame), m_pEngine(std::make_unique<CPlaybackEngine>(m_host, std::move(parts)))
{
    setAcceptDrops(true);
    // Qt does not clear the background of an opaque widget, so PaintPicture has to cover the whole
    // area itself, with black or with the picture.
    setAttribute(Qt::WA_OpaquePaintEvent, true);
    connect(&m_host, &CQueuedPlaybackHost::pictureChanged, this, [this] { update(); });
    connect(&m_host, &CQueuedPlaybackHost::playbackMessage, this, &CLumbrikView::ShowMessage);
    connect(&m_host, &CQueuedPlaybackHost::playbackEnded, this, &CLumbrikView::OnPlaybackEnded);
    connect(&m_host, &CQueuedPlaybackHost::firstPictureShown, this, &CLumbrikView::SetTitleFromInfo);
}

CLumbrikView::~CLumbrikView()
{
    // The threads end while the whole view still exists. The engine object then goes before
    // m_host, because members are destroyed in reverse order of declaration.
    m_pEngine->StopThreads();
}

// ---------------------------------------------------------------------------
// Opening clips

void CLumbrikView::TakePath(const std::string& path)
{
    // The view keeps the path as given, for the title and the drop rule, while the engine gets the
    // native form. An empty path skips the conversion and clears both.
    m_strPath = path;
    m_pEngine->SetClipPath(path.empty() ? std::string() : win::NativePath(path));
}

void CLumbrikView::InitialUpdateAgain()
{
    // OnInitialUpdate neither stops nor closes anything, so both must happen before it opens the
    // start clip again.
    m_pEngine->StopAndRewind();
    m_pEngine->CloseClip();
    m_pFrame->GetPanel()->ResetAndPause();
    OnInitialUpdate(m_vStartArgs);
}

void CLumbrikView::OnInitialUpdate(const std::vector<std::string>& args)
{
    m_vStartArgs = args;
    m_pFrame->SetWindowSize(QSize(BASE_PICTURE_WIDTH, BASE_PICTURE_HEIGHT));
    const std::string path = ClipPathFromArguments(args);
    if (!path.empty()) {
        TakePath(path);
        m_pFrame->SetTitle(path);
        if (m_pEngine->OpenClip()) {
            m_pEngine->SetClipShown(true);
            m_pEngine->ShowFirstPicture();
        } else {
            ForgetRefusedClip();
        }
    }
    m_pFrame->SetActiveView(this);
    ResizeWindow(1);
}

void CLumbrikView::OpenWithDialog()
{
    // "c:\" of the data root: where the suite's drive C: lives.
    const std::string start = win::DriveRoot('c');
    win::EnsureDirectory(start);
    QFileDialog dialog(m_pFrame, QString(), QString::fromStdString(start), QString::fromLatin1(kOpenFilter));
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QString::fromLatin1(kDefaultSuffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const std::string chosen = gdi::ToAnsi(dialog.selectedFiles().first());

    TakePath(std::string());
    m_pEngine->StopAndRewind();
    m_pEngine->CloseClip();
    TakePath(chosen);
    m_pFrame->SetTitle(chosen);
    if (m_pEngine->OpenClip()) {
        m_pEngine->SetClipShown(true);
        m_pEngine->GetPicture().ForgetStream();
        m_pEngine->ShowFirstPicture();
    } else {
        ForgetRefusedClip();
    }
}

void CLumbrikView::ForgetRefusedClip()
{
    // Nothing is shown and nothing can play: the panel must not keep the
    // latched run buttons of the clip before.
    m_pEngine->SetClipShown(false);
    if (CPlayerPanelBar* panel = m_pFrame->GetPanel())
        panel->ResetAndPause();
}

bool CLumbrikView::OpenClip(const std::string& path)
{
    TakePath(path);
    if (!OpenTakenClip())
        return false;
    // The panel starts from the first picture again, which opens the clip
    // once more (WM_PANEL_REOPEN).
    if (m_pEngine->ShowFirstPicture())
        m_pFrame->GetPanel()->ResetAndRewind();
    return true;
}

// Serves WM_PANEL_REOPEN, which the panel's ResetAndRewind leads to. It must not call
// ResetAndRewind itself, or panel and view would keep calling each other.
bool CLumbrikView::ReopenClip()
{
    if (!OpenTakenClip())
        return false;
    m_pEngine->ShowFirstPicture();
    return true;
}

bool CLumbrikView::OpenTakenClip()
{
    // The old clip is stopped and closed before the new one is tried, so a refusal does not bring
    // it back; the title already names the new path by then.
    m_pEngine->StopAndRewind();
    m_pEngine->CloseClip();
    m_pFrame->SetTitle(m_strPath);
    if (!m_pEngine->OpenClip()) {
        ForgetRefusedClip();
        return false;
    }
    m_pEngine->SetClipShown(true);
    return true;
}

void CLumbrikView::SetTitleFromInfo()
{
    CLIP_FILE_HEADER header{};
    if (!m_pEngine->GetReader().GetFileHeader(&header))
        return;
    int channel = -1;
    // The test on channel ends the loop at the first one present: flags that begin 0, 0, 1 give
    // channel 2. With none set it stays -1 and the title is left alone.
    for (int i = 0; i < CLIP_CHANNEL_COUNT && channel < 0; ++i)
        if (header.nChannelPresent[i] != 0)
            channel = i;
    if (channel < 0)
        return;
    CClipInfo info;
    info.Load(m_strPath, channel);
    const std::string title = info.GetTitle();
    if (!title.empty())
        m_pFrame->SetTitle(title);
}

// ---------------------------------------------------------------------------
// Sound, sizes, caption

void CLumbrikView::SetSound(bool bOn)
{
    m_pEngine->SetSound(bOn);
    m_pFrame->GetPanel()->SetSoundState(bOn);
    // A shown clip goes back to its first picture when the sound changes; without one, just the
    // engine's setting and the panel's state change.
    if (IsClipShown())
        m_pFrame->GetPanel()->ResetAndRewind();
}

void CLumbrikView::ToggleSound()
{
    SetSound(!m_pEngine->GetSound());
}

void CLumbrikView::ResizeWindow(int factor)
{
    m_nSizeFactor = factor;
    m_pFrame->SetWindowSize(SizedFrame(m_pFrame->GetWindowSize(), m_pFrame->GetClientSize(), factor));
}

void CLumbrikView::ToggleMenuAndCaption()
{
    // The flag's old value serves as the request: true (hidden) asks the frame to show both, and
    // then the flag flips to false.
    m_pFrame->ShowCaptionAndMenu(m_bCaptionHidden);
    m_bCaptionHidden = !m_bCaptionHidden;
    update();
}

void CLumbrikView::ToggleFullScreen()
{
    if (!m_bFullScreen) {
        // Saved before SetWindowRect changes it. A 400 by 300 window at (50, 40) covers a 1920 by
        // 1080 screen from (0, 0), and the next toggle puts it back at (50, 40) in its old size.
        m_rcSaved = m_pFrame->GetWindowRect();
        const QScreen* screen = QGuiApplication::primaryScreen();
        const QSize size = screen ? screen->geometry().size() : m_rcSaved.size();
        m_pFrame->SetWindowRect(QRect(QPoint(0, 0), size));
    } else {
        m_pFrame->SetWindowRect(m_rcSaved);
    }
    m_bFullScreen = !m_bFullScreen;
}

// ---------------------------------------------------------------------------
// Playback

void CLumbrikView::ExitPlayer()
{
    m_pEngine->StopAndRewind();
    m_pEngine->StopThreads();
    m_pFrame->close();
}

void CLumbrikView::Play()
{
    m_pEngine->Play();
}

void CLumbrikView::Pause()
{
    m_pEngine->Pause();
}

void CLumbrikView::StopAndRewind()
{
    m_pEngine->StopAndRewind();
}

void CLumbrikView::StepPrevious()
{
    m_pEngine->StepPrevious();
}

void CLumbrikView::StepNext()
{
    m_pEngine->StepNext();
}

void CLumbrikView::StartFastForward()
{
    m_pEngine->StartFastForward();
}

void CLumbrikView::StartFastBackward()
{
    m_pEngine->StartFastBackward();
}

void CLumbrikView::StopPlayback()
{
    m_pEngine->StopThreads();
}

void CLumbrikView::OnPlaybackEnded(unsigned nRun, int followUp)
{
    (void)followUp; // the engine keeps the follow-up of the run it joins
    // An empty result leaves the panel as it is. Otherwise the value the engine returns, not the
    // signal's followUp, decides between rewinding and pausing.
    const std::optional<PlaybackFollowUp> next = m_pEngine->OnPlaybackEnded(nRun);
    if (!next)
        return;
    if (*next == PlaybackFollowUp::ResetAndRewind)
        m_pFrame->GetPanel()->ResetAndRewind();
    else
        m_pFrame->GetPanel()->ResetAndPause();
}

void CLumbrikView::ShowMessage(const QString& text)
{
    ShowPlayerMessage(m_pFrame, text);
}

// ---------------------------------------------------------------------------
// The panel's messages

win::LRESULT CLumbrikView::SendPanelMessage(win::UINT message, win::WPARAM wParam)
{
    // The result is 1 for a command that was passed on, even an Open dialog the user cancels; 0
    // means an unknown message or a reopen that was refused.
    switch (message) {
    case WM_PANEL_OPEN: OpenWithDialog(); return 1;
    case WM_PANEL_PLAY:
        if (wParam == 1)
            Play();
        else
            Pause();
        return 1;
    case WM_PANEL_REOPEN: return ReopenClip() ? 1 : 0;
    case WM_PANEL_PREVIOUS: StepPrevious(); return 1;
    case WM_PANEL_NEXT: StepNext(); return 1;
    case WM_PANEL_SOUND: SetSound(wParam != 0); return 1;
    case WM_PANEL_MENU: ToggleMenuAndCaption(); return 1;
    case WM_PANEL_EXIT: ExitPlayer(); return 1;
    case WM_PANEL_VOLUME: m_pEngine->SetVolumePosition(static_cast<int>(wParam)); return 1;
    case WM_PANEL_SIZE1: ResizeWindow(1); return 1;
    case WM_PANEL_SIZE2: ResizeWindow(2); return 1;
    case WM_PANEL_SIZE3: ResizeWindow(3); return 1;
    case WM_PANEL_FASTFORWARD: StartFastForward(); return 1;
    case WM_PANEL_FASTBACKWARD: StartFastBackward(); return 1;
    case WM_PANEL_FASTSTEP: m_pEngine->SetFastStep(static_cast<int>(wParam)); return 1;
    case WM_PANEL_PAUSE: Pause(); return 1;
    default: return 0;
    }
}

void CLumbrikView::PostPanelMessage(win::UINT message, win::WPARAM wParam)
{
    // The caller returns before the command runs. Both values are captured by copy, and with this
    // as the context object Qt drops the call if the view is deleted first.
    QMetaObject::invokeMethod(this, [this, message, wParam] { SendPanelMessage(message, wParam); },
                              Qt::QueuedConnection);
}

bool CLumbrikView::IsClipShown() const
{
    return m_pEngine->IsClipShown();
}

// ---------------------------------------------------------------------------
// Painting and the mouse

void CLumbrikView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    PaintPicture(painter, rect());
}

void CLumbrikView::PaintPicture(QPainter& painter, const QRect& area)
{
    // Black until the first picture, as a monitor without signal; from then
    // on the stretched picture covers the whole view.
    CViewPicture& picture = m_pEngine->GetPicture();
    if (!picture.IsPicturePresent())
        painter.fillRect(area, Qt::black);
    picture.Draw(painter, area);
}

void CLumbrikView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_bCaptionHidden)
        return;
    // The window moves once the pointer moves with the button held, so that
    // a double click still reaches the view.
    m_bDragPending = true;
    m_ptPress = event->globalPosition().toPoint();
    // Where the pointer sits within the frame: a press at (500, 300) on a frame at (400, 200)
    // gives (100, 100), so a pointer at (530, 310) later puts the frame at (430, 210).
    m_ptDragOffset = m_ptPress - m_pFrame->frameGeometry().topLeft();
}

void CLumbrikView::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->globalPosition().toPoint();
    // manhattanLength adds both directions: with a start distance of 10, a move of (6, 5) counts
    // 11 and starts the drag, while (4, 5) counts 9 and does not.
    if (m_bDragPending && (event->buttons() & Qt::LeftButton) &&
        (at - m_ptPress).manhattanLength() >= QApplication::startDragDistance()) {
        m_bDragPending = false;
        QWindow* handle = m_pFrame->windowHandle();
        // startSystemMove hands the move to the window system. Where that is refused, m_bDragging
        // makes this handler shift the frame itself, beginning with the current event.
        if (!handle || !handle->startSystemMove())
            m_bDragging = true;
    }
    if (m_bDragging && (event->buttons() & Qt::LeftButton))
        m_pFrame->move(at - m_ptDragOffset);
}

void CLumbrikView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_bDragPending = m_bDragging = false;
}

void CLumbrikView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_bDragPending = m_bDragging = false;
    ToggleFullScreen();
}

void CLumbrikView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CLumbrikView::dropEvent(QDropEvent* event)
{
    std::vector<std::string> files;
    // A URL that is not a local file becomes an empty string, so files keeps one entry per dropped
    // item and DropOpensClip sees their true number.
    for (const QUrl& url : event->mimeData()->urls())
        files.push_back(url.isLocalFile() ? gdi::ToAnsi(url.toLocalFile()) : std::string());
    event->acceptProposedAction();
    std::string path;
    if (DropOpensClip(files, m_strPath, path))
        OpenClip(path);
}
