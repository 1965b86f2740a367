// The player end to end, in this process: the real application, frame,
// view, panel and engine on synthetic clips, driven with real clicks on the
// panel. What the player shows is read back from the view's pictures by the
// time stamps burned into every frame.

#include "LumbrikTestSupport.h"
#include "LumbrikView.h"
#include "Paths.h"
#include "PlayerMessages.h"
#include "TempRoot.h"
#include "Windows.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <utility>

using namespace lumbriktest;

namespace {

// The player on a clip, with the default skin in the current directory and
// the fake sound system.
struct Player {
    CScopedFakeWave wave;
    std::unique_ptr<CScopedCurrentDir> cwd;
    std::unique_ptr<CMessageBoxAnswerer> boxes = std::make_unique<CMessageBoxAnswerer>();
    CLumbrikApp app;
    CMainFrame* frame = nullptr;
    CLumbrikView* view = nullptr;
    CPlayerPanelBar* panel = nullptr;
    // Stamps of the pictures shown since the last Forget, each once.
    std::vector<std::string> seen;

    // readable: at 3x, where the caption line covers too little of the
    // burned-in stamp to spoil reading it back.
    explicit Player(const std::vector<std::string>& args, bool readable = true)
    {
        const std::string skin = testsupport::Root() + "/skin";
        CopyDefaultSkin(skin);
        cwd = std::make_unique<CScopedCurrentDir>(skin);
        EXPECT_TRUE(app.InitInstance(args));
        frame = app.GetMainFrame();
        if (!frame)
            return;
        view = frame->GetView();
        panel = frame->GetPanel();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
        if (readable)
            view->ResizeWindow(3);
        QObject::connect(&view->GetHost(), &CQueuedPlaybackHost::pictureChanged, view, [this] {
            const std::string stamp = Shown();
            if (!stamp.empty() && (seen.empty() || seen.back() != stamp))
                seen.push_back(stamp);
        });
    }
    explicit Player(const tagTESTCLIP& clip, bool readable = true)
        : Player(std::vector<std::string>{"lumbrik", clip.strPath}, readable)
    {
    }

    QSize PictureSize()
    {
        const win::BITMAPINFOHEADER h = view->GetEngine().GetPicture().GetDisplayHeader();
        return QSize(h.biWidth, std::abs(h.biHeight));
    }
    // The stamp of the picture the view shows now.
    std::string Shown() { return StampOf(view->grab().toImage(), PictureSize()); }
    // The time in the caption line ("CAM =3  2024-05-17 10:00:00  700").
    std::string CaptionTime()
    {
        const std::string caption = view->GetEngine().GetPicture().GetCaption();
        return caption.size() > 10 ? caption.substr(caption.size() - 10) : caption;
    }
    void Forget() { seen.clear(); }
    void Click(int id) { ClickChild(frame, panel->GetButton(id)); }
    // Waits until the panel is idle again (the run ended or was stopped).
    bool WaitIdle() { return WaitUntil([this] { return !panel->IsBusy() && !view->GetEngine().IsRunning(); }); }
};

bool StrictlyIncreasing(const std::vector<std::string>& stamps)
{
    return std::adjacent_find(stamps.begin(), stamps.end(), std::greater_equal<>()) == stamps.end();
}

bool StrictlyDecreasing(const std::vector<std::string>& stamps)
{
    return std::adjacent_find(stamps.begin(), stamps.end(), std::less_equal<>()) == stamps.end();
}

std::size_t IndexOf(const std::vector<std::string>& stamps, const std::string& stamp)
{
    return static_cast<std::size_t>(std::find(stamps.begin(), stamps.end(), stamp) - stamps.begin());
}

} // namespace

TEST(Player, FirstPictureThenPlayInTimeOrder)
{
    const tagTESTCLIP clip = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A));
    Player p(clip);
    ASSERT_TRUE(p.view->IsClipShown());
    EXPECT_EQ(p.frame->GetTitle(), clip.strPath);
    const std::vector<std::string> all = clip.Stamps();
    EXPECT_EQ(p.Shown(), all.front());

    p.Click(IDC_PANEL_PLAY);
    EXPECT_TRUE(p.panel->IsBusy());
    ASSERT_TRUE(p.WaitIdle());
    // Every picture shown came later than the one before, and the run went
    // on to the last frame.
    ASSERT_GE(p.seen.size(), 2u);
    EXPECT_TRUE(StrictlyIncreasing(std::vector<std::string>(p.seen.begin(), p.seen.end() - 1)));
    EXPECT_GE(p.seen.size(), all.size() / 2);
    EXPECT_EQ(IndexOf(p.seen, all.back()), p.seen.size() - 2) << "the last frame, then the rewind";
    // At the end the player went back to the first picture.
    EXPECT_EQ(p.seen.back(), all.front());
    EXPECT_EQ(p.Shown(), all.front());
    EXPECT_EQ(p.panel->GetToggle(IDC_PANEL_PLAY)->GetShownImage(), CPanelButtonModel::EImage::Normal);
}

TEST(Player, PauseStepForwardAndBack)
{
    const tagTESTCLIP clip = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A, ClipAudio::None, 40));
    const std::vector<std::string> all = clip.Stamps();
    Player p(clip);
    p.Click(IDC_PANEL_PLAY);
    ASSERT_TRUE(WaitUntil([&] { return p.seen.size() >= 5; }));
    p.Click(IDC_PANEL_PLAY);
    ASSERT_TRUE(p.WaitIdle());
    const std::string paused = p.Shown();
    const std::size_t at = IndexOf(all, paused);
    ASSERT_LT(at, all.size() - 3) << paused;
    // Paused, the picture stays (a short look: nothing may change).
    QTest::qWait(300);
    EXPECT_EQ(p.Shown(), paused);

    p.Click(IDC_PANEL_NEXT);
    EXPECT_EQ(p.Shown(), all[at + 1]);
    p.Click(IDC_PANEL_NEXT);
    EXPECT_EQ(p.Shown(), all[at + 2]);
    // Stepping back: the caption names the frame before; the picture is
    // exact on a key frame and on the frame just after one (a frame further
    // from its key frame is drawn over the key frame alone).
    p.Click(IDC_PANEL_PREVIOUS);
    EXPECT_EQ(p.CaptionTime(), "00:00  " + all[at + 1].substr(6));
    for (std::size_t i = at + 1; i < 11; ++i)
        p.Click(IDC_PANEL_NEXT);
    EXPECT_EQ(p.Shown(), all[11]);
    p.Click(IDC_PANEL_PREVIOUS);
    EXPECT_EQ(p.Shown(), all[10]);
    p.Click(IDC_PANEL_NEXT);
    p.Click(IDC_PANEL_NEXT);
    EXPECT_EQ(p.Shown(), all[12]);
    p.Click(IDC_PANEL_PREVIOUS);
    EXPECT_EQ(p.Shown(), all[11]);

    // Stop pauses where it is; first goes back to the start.
    p.Click(IDC_PANEL_STOP);
    EXPECT_EQ(p.Shown(), all[11]);
    p.Click(IDC_PANEL_FIRST);
    EXPECT_EQ(p.Shown(), all.front());
}

TEST(Player, FastForwardAndBackward)
{
    const tagTESTCLIP clip = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A, ClipAudio::None, 40));
    const std::vector<std::string> all = clip.Stamps();
    Player p(clip);

    p.Click(IDC_PANEL_FASTFORWARD);
    ASSERT_TRUE(p.WaitIdle());
    ASSERT_GE(p.seen.size(), 3u);
    EXPECT_TRUE(StrictlyIncreasing(std::vector<std::string>(p.seen.begin(), p.seen.end() - 1)));
    EXPECT_EQ(p.seen[p.seen.size() - 2], all.back());
    // Run to the end: back at the first picture.
    EXPECT_EQ(p.Shown(), all.front());

}

TEST(Player, FastBackwardToTheStartAndStaysThere)
{
    // Every frame a key frame, so that every picture shown backwards is exact.
    tagCLIPPLAN plan = DefaultPlan(CLIP_VIDEO_MPEG4_A, ClipAudio::None, 40);
    plan.nKeyInterval = 1;
    const tagTESTCLIP clip = MakeClip(plan);
    const std::vector<std::string> all = clip.Stamps();
    Player p(clip);
    // From the 31st frame backwards to the start, where the player stays.
    for (int i = 0; i < 30; ++i)
        p.Click(IDC_PANEL_NEXT);
    ASSERT_EQ(p.Shown(), all[30]);
    p.Forget();
    p.Click(IDC_PANEL_FASTBACKWARD);
    ASSERT_TRUE(p.WaitIdle());
    ASSERT_GE(p.seen.size(), 3u);
    EXPECT_TRUE(StrictlyDecreasing(p.seen));
    EXPECT_EQ(p.seen.back(), all.front());
    EXPECT_EQ(p.Shown(), all.front());
    EXPECT_EQ(p.panel->GetToggle(IDC_PANEL_FASTBACKWARD)->GetShownImage(), CPanelButtonModel::EImage::Normal);
}

TEST(Player, FastStepFromTheSpeedSlider)
{
    const tagTESTCLIP clip = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A, ClipAudio::None, 40));
    const std::vector<std::string> all = clip.Stamps();
    Player p(clip);
    CPanelSlider* fast = p.panel->GetSlider(IDC_PANEL_FASTSTEP);
    const QPoint thumb = fast->mapTo(p.frame, QPoint(CPanelSlider::ThumbX(0, 0, 100, fast->width()) + 4, 10));
    Press(p.frame, thumb);
    MoveTo(p.frame, thumb + QPoint(300, 0));
    Release(p.frame, thumb + QPoint(300, 0));
    ASSERT_EQ(p.view->GetEngine().GetFastStep(), 5);

    p.Click(IDC_PANEL_FASTFORWARD);
    ASSERT_TRUE(p.WaitIdle());
    // Step 5: the key frames, and a predicted frame after every five passed
    // over (the count runs on across key frames); no others.
    std::set<std::string> allowed;
    int passed = 0;
    for (std::size_t i = 1; i < all.size(); ++i) {
        if (i % 10 == 0) {
            allowed.insert(all[i]);
        } else if (passed < 5) {
            ++passed;
        } else {
            allowed.insert(all[i]);
            passed = 0;
        }
    }
    p.seen.pop_back(); // the rewind at the end
    ASSERT_FALSE(p.seen.empty());
    for (const std::string& s : p.seen)
        EXPECT_TRUE(allowed.count(s)) << s;
    EXPECT_TRUE(StrictlyIncreasing(p.seen));
}

TEST(Player, PlayWithSoundOfEveryCodecOnTheFakeDevice)
{
    for (int codec : {CLIP_VIDEO_MPEG4_A, CLIP_VIDEO_FIELD}) {
        SCOPED_TRACE(codec);
        const tagTESTCLIP clip = MakeClip(DefaultPlan(codec, ClipAudio::Mixed));
        const std::vector<std::string> all = clip.Stamps();
        Player p(clip);
        ASSERT_EQ(p.Shown(), all.front());

        // Sound on: the player goes back to the first picture.
        p.Click(IDC_PANEL_SOUND);
        EXPECT_TRUE(p.view->IsSoundOn());
        EXPECT_TRUE(p.panel->GetToggle(IDC_PANEL_SOUND)->IsPressed());

        p.Forget();
        p.Click(IDC_PANEL_PLAY);
        // While it plays, the volume slider one line down: position 99, step 4.
        // The output opens at the panel's volume, 5 x 0x3000 on both channels.
        ASSERT_TRUE(WaitUntil([&] { return p.wave.Fake().IsOutOpen() && p.wave.Fake().OutVolume() == 0xF000F000u; }));
        Wheel(p.frame, CentreIn(p.frame, p.panel->GetSlider(IDC_PANEL_VOLUME)), 1);
        EXPECT_EQ(p.view->GetEngine().GetVolumePosition(), 4);
        EXPECT_EQ(p.wave.Fake().OutVolume(), 0xC000C000u);
        ASSERT_TRUE(p.WaitIdle());

        EXPECT_TRUE(StrictlyIncreasing(std::vector<std::string>(p.seen.begin(), p.seen.end() - 1)));
        EXPECT_EQ(p.seen[p.seen.size() - 2], all.back());
        // Every sound block after the first picture reached the device, in
        // its codec's length of 16-bit samples.
        std::vector<std::size_t> expected;
        bool afterFirst = false;
        for (const tagGENRECORD& r : clip.records) {
            if (!r.param.byAudio)
                afterFirst = true;
            else if (afterFirst)
                expected.push_back(r.pcm.size() * 2);
        }
        std::vector<std::size_t> written;
        for (const auto& block : p.wave.Fake().WrittenOut())
            written.push_back(block.size());
        EXPECT_EQ(written, expected);
    }
}

TEST(Player, MenuFollowsTheSoundSwitch)
{
    const tagTESTCLIP clip = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A));
    Player p(clip);
    EXPECT_EQ(p.frame->GetMenu(), nullptr);
    p.Click(IDC_PANEL_MENU);
    ASSERT_TRUE(p.frame->IsMenuShown());
    EXPECT_FALSE(p.view->IsCaptionHidden());
    EXPECT_FALSE(p.frame->windowFlags() & Qt::FramelessWindowHint);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(p.frame));

    auto openPlayMenu = [&] {
        QMenuBar* bar = p.frame->GetMenu();
        QAction* play = bar->actions().at(1);
        EXPECT_EQ(play->text(), QStringLiteral("PLAY"));
        Click(p.frame, bar->mapTo(p.frame, bar->actionGeometry(play).center()));
        EXPECT_TRUE(WaitUntil([&] { return play->menu()->isVisible(); }, 5000));
        const bool previous = p.frame->FindMenuAction(ID_PLAY_PREVIOUS)->isEnabled();
        const bool next = p.frame->FindMenuAction(ID_PLAY_NEXT)->isEnabled();
        const bool checked = p.frame->FindMenuAction(ID_PLAY_SOUND)->isChecked();
        play->menu()->close();
        return std::make_tuple(previous, next, checked);
    };
    EXPECT_EQ(openPlayMenu(), std::make_tuple(true, true, false));
    p.frame->FindMenuAction(ID_PLAY_SOUND)->trigger();
    EXPECT_TRUE(p.view->IsSoundOn());
    EXPECT_TRUE(p.panel->IsSoundOn());
    EXPECT_EQ(openPlayMenu(), std::make_tuple(false, false, true));
    // A disabled NEXT does not step.
    const std::string before = p.Shown();
    p.frame->OnCommand(ID_PLAY_NEXT);
    EXPECT_EQ(p.Shown(), before);

    // The menu's size and play commands reach the view.
    p.frame->FindMenuAction(ID_SIZE_2X)->trigger();
    EXPECT_EQ(p.view->GetSizeFactor(), 2);

    // And away again.
    p.Click(IDC_PANEL_MENU);
    EXPECT_FALSE(p.frame->IsMenuShown());
    EXPECT_TRUE(p.view->IsCaptionHidden());
    EXPECT_TRUE(p.frame->windowFlags() & Qt::FramelessWindowHint);
}

TEST(Player, SizesFullScreenAndDragging)
{
    const tagTESTCLIP clip = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A));
    Player p(clip, false);
    EXPECT_EQ(p.frame->GetWindowSize(), QSize(316, 240));
    // The view takes what the panel leaves.
    EXPECT_EQ(p.view->geometry(), QRect(0, 0, 316, 240 - CPlayerPanelBar::PANEL_HEIGHT));
    EXPECT_EQ(p.panel->geometry(), QRect(0, 240 - CPlayerPanelBar::PANEL_HEIGHT, 316, CPlayerPanelBar::PANEL_HEIGHT));

    const std::pair<int, QSize> sizes[] = {
        {IDC_PANEL_SIZE2, {633, 480}}, {IDC_PANEL_SIZE3, {950, 720}}, {IDC_PANEL_SIZE1, {316, 240}}};
    for (const auto& [id, size] : sizes) {
        p.Click(id);
        EXPECT_EQ(p.frame->GetWindowSize(), size) << id;
        EXPECT_EQ(p.panel->width(), size.width());
    }
    p.Click(IDC_PANEL_SIZE2);

    // Dragging the picture moves the window.
    p.frame->move(40, 30);
    WaitUntil([&] { return p.frame->pos() == QPoint(40, 30); }, 5000);
    const QPoint start = p.frame->pos();
    const QPoint at = CentreIn(p.frame, p.view);
    Press(p.frame, at);
    MoveTo(p.frame, at + QPoint(25, 15));
    // The window moved under the pointer: the pointer is where it was taken.
    Release(p.frame, at);
    EXPECT_EQ(p.frame->pos(), start + QPoint(25, 15));

    // A double click: the whole screen; another: back where it was.
    const QRect before = p.frame->GetWindowRect();
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The interval must pass so that the clicks before do not pair with
    // these; a longer wait on a busy machine changes nothing.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    DoubleClick(p.frame, CentreIn(p.frame, p.view));
    ASSERT_TRUE(p.view->IsFullScreen());
    EXPECT_EQ(p.frame->GetWindowRect(), QRect(QPoint(0, 0), screen));
    EXPECT_EQ(p.panel->width(), screen.width());
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    DoubleClick(p.frame, CentreIn(p.frame, p.view));
    EXPECT_FALSE(p.view->IsFullScreen());
    EXPECT_EQ(p.frame->GetWindowRect(), before);
}

TEST(Player, TheUsersResizingStopsAtTheMinimum)
{
    const tagTESTCLIP clip = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A));
    Player p(clip, false);
    // The program's own 1x is smaller than the minimum and stays.
    EXPECT_EQ(p.frame->GetWindowSize(), QSize(316, 240));
    QTest::qWait(20);  // a short look: the size does not change by itself
    EXPECT_EQ(p.frame->GetWindowSize(), QSize(316, 240));
    // The user's smaller size is taken up to the minimum.
    p.frame->windowHandle()->resize(200, 150);
    ASSERT_TRUE(WaitUntil([&] { return p.frame->GetWindowSize() == QSize(360, 320); }, 5000))
        << p.frame->GetWindowSize().width() << "x" << p.frame->GetWindowSize().height();
    // A larger one is left alone.
    p.frame->windowHandle()->resize(500, 400);
    EXPECT_TRUE(WaitUntil([&] { return p.frame->GetWindowSize() == QSize(500, 400); }, 5000));
    QTest::qWait(20);  // a short look: nothing takes it back
    EXPECT_EQ(p.frame->GetWindowSize(), QSize(500, 400));
}

TEST(Player, OpenThroughTheDialogStartingOnDriveC)
{
    const tagTESTCLIP first = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A), "first.mp4");
    const tagTESTCLIP second = MakeClip(DefaultPlan(CLIP_VIDEO_FIELD), "second.mp4");
    Player p(first);
    QString startedIn;
    QStringList filters;
    QStringList listed;
    QTimer answer;
    answer.setInterval(20);
    int ticks = 0;
    QObject::connect(&answer, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog || !dialog->isVisible())
                continue;
            if (ticks++ == 0) {
                startedIn = dialog->directory().absolutePath();
                filters = dialog->nameFilters();
                dialog->setDirectory(QString::fromStdString(testsupport::Root() + "/clips"));
                return;
            }
            // The clips are named .mp4: the filter's *.MP4 lists them (the
            // folder is read in the background; a few ticks at most).
            listed.clear();
            if (auto* list = dialog->findChild<QListView*>(QStringLiteral("listView")))
                for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
                    listed << list->model()->index(row, 0, list->rootIndex()).data().toString();
            if (listed.size() < 2 && ticks < 100)
                return;
            answer.stop();
            // Whatever goes wrong, the dialog must not stay open for ever.
            QTimer::singleShot(3000, dialog, [dialog] { QMetaObject::invokeMethod(dialog, "reject"); });
            // Typed into the name field, as a person would.
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(QStringLiteral("second.mp4"));
            QMetaObject::invokeMethod(dialog, "accept");
        }
    });
    answer.start();
    p.Click(IDC_PANEL_OPEN);
    EXPECT_EQ(startedIn.toStdString(), win::DriveRoot('c'));
    EXPECT_EQ(filters, (QStringList{QStringLiteral("AVI Files (*.MP4)"), QStringLiteral("All Files (*.*)")}));
    listed.sort();
    EXPECT_EQ(listed, (QStringList{QStringLiteral("first.mp4"), QStringLiteral("second.mp4")}));
    EXPECT_EQ(p.view->GetClipPath(), second.strPath);
    EXPECT_EQ(p.frame->GetTitle(), second.strPath);
    EXPECT_EQ(p.Shown(), second.Stamps().front());
    EXPECT_EQ(p.view->GetEngine().GetPicture().GetLastCodec(), CLIP_VIDEO_FIELD);
}

namespace {

// A second clip of the same kind as "first.mp4", recorded at 14:00.
tagTESTCLIP MakeLaterClip()
{
    tagCLIPPLAN later = DefaultPlan(CLIP_VIDEO_MPEG4_A);
    later.stStart.wHour = 14;
    return MakeClip(later, "second.mp4");
}

} // namespace

TEST(Player, DropsOpenOneOtherClip)
{
    const tagTESTCLIP first = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A), "first.mp4");
    const tagTESTCLIP second = MakeLaterClip();
    Player p(first);
    auto drop = [&](const std::vector<std::string>& paths) {
        QMimeData mime;
        QList<QUrl> urls;
        for (const std::string& path : paths)
            urls << QUrl::fromLocalFile(QString::fromStdString(path));
        mime.setUrls(urls);
        const QPointF at = p.view->rect().center();
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(p.view, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(p.view, &dropped);
        EXPECT_TRUE(dropped.isAccepted());
    };
    drop({first.strPath, second.strPath});
    EXPECT_EQ(p.view->GetClipPath(), first.strPath);
    drop({first.strPath});
    EXPECT_EQ(p.Shown(), first.Stamps().front());
    drop({second.strPath});
    EXPECT_EQ(p.view->GetClipPath(), second.strPath);
    EXPECT_EQ(p.Shown(), second.Stamps().front());
    EXPECT_EQ(p.Shown().substr(0, 2), "14");
}

// The framework's keys of a document window: new sets the view up again
// from the start's command line, open opens the clip chosen as the panel's
// Open does, save says there is nothing to save and writes nothing, print
// prints the view.
TEST(Player, TheFrameworkKeysOfADocumentWindow)
{
    const tagTESTCLIP first = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A), "first.mp4");
    const tagTESTCLIP second = MakeLaterClip();
    Player p(first);
    // Each modal dialog the keys open gets the answer given here; message
    // boxes too, once the player's answerer is gone.
    p.boxes.reset();
    std::function<void(QDialog*)> answer;
    int answered = 0;
    QTimer answerer;
    answerer.setInterval(20);
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog || !answer)
            return;
        ++answered;
        // Whatever goes wrong, the dialog must not stay open for ever.
        QTimer::singleShot(3000, dialog, [dialog] { dialog->reject(); });
        std::exchange(answer, nullptr)(dialog);
    });
    answerer.start();
    // Keys reach the frame's shortcuts while it is the active window (again,
    // once a dialog has gone).
    auto key = [&](Qt::Key k) {
        p.frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(p.frame));
        QTest::keyClick(p.frame, k, Qt::ControlModifier);
    };

    ASSERT_TRUE(p.view->OpenClip(second.strPath));
    ASSERT_EQ(p.view->GetClipPath(), second.strPath);
    key(Qt::Key_N);
    EXPECT_EQ(p.view->GetClipPath(), first.strPath) << "the command line's clip again";
    EXPECT_EQ(p.frame->GetTitle(), first.strPath);
    EXPECT_EQ(p.view->GetSizeFactor(), 1);
    EXPECT_TRUE(p.view->IsClipShown());

    // Open: the panel's picker, on drive C:, and the clip chosen is shown.
    p.view->ResizeWindow(3);
    QString startedIn;
    answer = [&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        EXPECT_EQ(files->acceptMode(), QFileDialog::AcceptOpen);
        startedIn = files->directory().absolutePath();
        files->selectFile(QString::fromStdString(second.strPath));
        QMetaObject::invokeMethod(files, "accept");
    };
    key(Qt::Key_O);
    EXPECT_EQ(answered, 1);
    EXPECT_EQ(startedIn.toStdString(), win::DriveRoot('c'));
    EXPECT_EQ(p.view->GetClipPath(), second.strPath);
    EXPECT_EQ(p.frame->GetTitle(), second.strPath);
    EXPECT_EQ(p.Shown(), second.Stamps().front()) << "the chosen clip's first picture";
    p.frame->grab().save(ShotPath(QStringLiteral("lumbrik-ctrl-o.png")));

    // Save: nothing to save, said in words; the clip shown (or any file a
    // picker could offer) keeps its bytes.
    const auto clipSize = std::filesystem::file_size(second.strPath);
    QString said;
    answer = [&](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr) << "a " << dialog->metaObject()->className() << " instead of a message";
        said = box->text();
        box->grab().save(ShotPath(QStringLiteral("lumbrik-ctrl-s.png")));
        box->accept();
    };
    key(Qt::Key_S);
    EXPECT_EQ(answered, 2);
    EXPECT_EQ(said, QStringLiteral("Nothing to save: Lumbrik only plays clips and never changes them."));
    EXPECT_EQ(std::filesystem::file_size(second.strPath), clipSize);
    EXPECT_EQ(p.Shown(), second.Stamps().front());

    const std::string printed = testsupport::Root() + "/printed.pdf";
    answer = [&](QDialog* dialog) {
        auto* print = qobject_cast<QPrintDialog*>(dialog);
        ASSERT_NE(print, nullptr);
        print->printer()->setOutputFormat(QPrinter::PdfFormat);
        print->printer()->setOutputFileName(QString::fromStdString(printed));
        print->done(QDialog::Accepted);
    };
    key(Qt::Key_P);
    EXPECT_EQ(answered, 3);
    ASSERT_TRUE(std::filesystem::exists(printed));
    std::ifstream pdf(printed, std::ios::binary);
    std::string head(4, '\0');
    pdf.read(head.data(), 4);
    EXPECT_EQ(head, "%PDF");
    EXPECT_GT(std::filesystem::file_size(printed), 1000u) << "the picture is on the page";
    // The clip is still the one shown.
    EXPECT_EQ(p.view->GetClipPath(), second.strPath);
}

TEST(Player, TitleFromTheClipsInformationFile)
{
    const tagTESTCLIP clip = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A));
    // Channel 2 is CAMERA_NAME03; only the site is named.
    testsupport::WriteFile("clips/mp4info.txt", "[INFO]\r\nSITENAME=Depot\r\nCAMERA_NAME02=wrong one\r\n");
    Player p(clip);
    EXPECT_EQ(p.frame->GetTitle(), "Depot : ");
    // The window directory has the title too.
    EXPECT_EQ(win::FindWindowA(nullptr, "Depot : "), p.frame->GetHwnd());
}

TEST(Player, AClipThatDoesNotOpen)
{
    const std::string missing = testsupport::Root() + "/clips/none.mp4";
    Player p({"lumbrik", missing});
    EXPECT_FALSE(p.view->IsClipShown());
    EXPECT_EQ(p.frame->GetTitle(), missing);
    // The reader's message was shown.
    ASSERT_TRUE(WaitUntil([&] { return !p.boxes->Texts().isEmpty(); }, 5000));
    EXPECT_EQ(p.boxes->Texts().last().toStdString(), "error =2  " + missing);
    // Play and fast play start nothing.
    p.Click(IDC_PANEL_PLAY);
    p.Click(IDC_PANEL_FASTFORWARD);
    EXPECT_FALSE(p.view->GetEngine().IsRunning());
    EXPECT_FALSE(p.panel->IsBusy());
}

// A file the user picks that is no clip, or whose first record is not one,
// is refused with a message at open instead of "playing" black, and the run
// buttons the clip before left latched are released.
TEST(Player, AFileThatIsNoClipIsRefusedAtOpen)
{
    const tagTESTCLIP clip = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A, ClipAudio::None, 40));
    const std::string random = testsupport::Root() + "/clips/random.mp4";
    {
        std::string bytes(2 * 1024 * 1024, '\0');
        std::uint32_t x = 2463534242u;
        for (char& c : bytes) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            c = static_cast<char>(x);
        }
        std::ofstream(random, std::ios::binary) << bytes;
    }
    const std::string damaged = testsupport::Root() + "/clips/damaged.mp4";
    std::filesystem::copy_file(clip.strPath, damaged);
    {
        std::fstream file(damaged, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(CLIP_FIRST_RECORD + 16);
        file.put('\x55');
    }
    const std::string empty = testsupport::Root() + "/clips/empty.mp4";
    std::ofstream(empty, std::ios::binary).flush();

    struct {
        const std::string& path;
        const char* text;
    } cases[] = {{random, "error =11  "}, {damaged, "error =13  "}, {empty, "error =38  "}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Player p(clip);
        // A fast run latches its button while it runs: stop it half way by
        // opening the other file.
        p.Click(IDC_PANEL_FASTFORWARD);
        p.boxes = std::make_unique<CMessageBoxAnswerer>();
        EXPECT_FALSE(p.view->OpenClip(c.path));
        ASSERT_TRUE(WaitUntil([&] { return !p.boxes->Texts().isEmpty(); }, 5000));
        EXPECT_EQ(p.boxes->Texts().last().toStdString(), c.text + c.path);
        EXPECT_FALSE(p.boxes->Styles().last().isEmpty()) << "the player's own look, not a bare grey box";
        EXPECT_FALSE(p.view->IsClipShown());
        EXPECT_FALSE(p.view->GetEngine().IsRunning());
        EXPECT_FALSE(p.panel->IsBusy());
        for (int id : {IDC_PANEL_FASTFORWARD, IDC_PANEL_FASTBACKWARD, IDC_PANEL_PLAY})
            EXPECT_FALSE(p.panel->GetToggle(id)->IsPressed()) << id;
        // Nothing plays afterwards either.
        p.Click(IDC_PANEL_PLAY);
        EXPECT_FALSE(p.view->GetEngine().IsRunning());
    }
}

// A clip whose sound comes first and whose first video record is damaged has
// no first picture: it is refused with a message as other damaged clips are,
// instead of opening as a black window whose buttons do nothing.
TEST(Player, AClipWhoseFirstPictureIsDamagedIsRefused)
{
    const tagTESTCLIP clip = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A, ClipAudio::Mixed, 40));
    ASSERT_EQ(clip.records.front().param.byAudio, CLIP_RECORD_AUDIO) << "the sound must come first";
    const auto video = std::find_if(clip.records.begin(), clip.records.end(),
                                    [](const tagGENRECORD& r) { return r.param.byAudio == CLIP_RECORD_VIDEO; });
    ASSERT_NE(video, clip.records.end());
    const std::uint64_t at = video->dwOffset;
    auto put32 = [](const std::string& path, std::uint64_t offset, std::uint32_t value) {
        std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(static_cast<std::streamoff>(offset));
        for (int i = 0; i < 4; ++i)
            file.put(static_cast<char>(value >> (8 * i)));
    };
    struct {
        const char* name;
        std::function<void(const std::string&)> damage;
        const char* text;
    } cases[] = {
        {"cut", [&](const std::string& path) { std::filesystem::resize_file(path, at + 56 + video->param.dwLength / 2); },
         "error =38  "},
        {"length", [&](const std::string& path) { put32(path, at + 16 + 28, 0xFFFFFFF0u); }, "error =13  "},
        {"total", [&](const std::string& path) { put32(path, at + 16 + 36, 0xFFFFFFFFu); }, "error =13  "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = testsupport::Root() + "/clips/" + c.name + ".mp4";
        std::filesystem::copy_file(clip.strPath, path, std::filesystem::copy_options::overwrite_existing);
        c.damage(path);
        Player p({"lumbrik", path});
        p.frame->grab().save(ShotPath(QStringLiteral("lumbrik-damaged-%1.png").arg(QLatin1String(c.name))));
        if (!WaitUntil([&] { return !p.boxes->Texts().isEmpty(); }, 5000))
            ADD_FAILURE() << "no word of the damage";
        else
            EXPECT_EQ(p.boxes->Texts().last().toStdString(), c.text + path);
        EXPECT_EQ(p.frame->GetTitle(), path);
        EXPECT_FALSE(p.view->IsClipShown());
        p.Click(IDC_PANEL_PLAY);
        EXPECT_FALSE(p.view->GetEngine().IsRunning());
        EXPECT_FALSE(p.panel->IsBusy());
    }
    // The clip undamaged still opens and shows its first picture.
    Player whole(clip);
    EXPECT_TRUE(whole.view->IsClipShown());
    EXPECT_EQ(whole.Shown(), clip.Stamps().front());
    EXPECT_TRUE(whole.boxes->Texts().isEmpty());
}

// The burned-in stamp sits clear of the caption line: the picture reads back
// at every window size, the smallest included.
TEST(Player, StampsReadAtEverySize)
{
    const tagTESTCLIP clip = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A));
    Player p(clip, false);
    for (int size : {1, 2, 3}) {
        SCOPED_TRACE(size);
        p.view->ResizeWindow(size);
        EXPECT_TRUE(WaitUntil([&] { return p.Shown() == clip.Stamps().front(); }, 5000)) << p.Shown();
    }
}

// Paths are as long as the system allows, not as a Windows path was.
TEST(Player, AClipAtALongPathPlays)
{
    const tagTESTCLIP clip = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A));
    std::string folder = testsupport::Root() + "/clips";
    while (folder.size() < 300)
        folder += "/a-rather-long-folder-name";
    std::filesystem::create_directories(folder);
    std::string path = folder + "/";
    path += std::string(327 - path.size() - 4, 'c') + ".mp4";
    ASSERT_EQ(path.size(), 327u);
    std::filesystem::copy_file(clip.strPath, path);
    Player p({"lumbrik", path});
    EXPECT_TRUE(p.view->IsClipShown());
    EXPECT_EQ(p.view->GetClipPath(), path);
    EXPECT_EQ(p.Shown(), clip.Stamps().front());
    EXPECT_TRUE(p.boxes->Texts().isEmpty());
}

TEST(Player, AnUnsupportedCodecIsReported)
{
    tagTESTCLIP clip = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A));
    // The first record's codec byte becomes one no decoder knows.
    {
        std::fstream file(clip.strPath, std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(CLIP_FIRST_RECORD + 16 + 21);
        file.put(static_cast<char>(9));
    }
    Player p(clip);
    ASSERT_TRUE(WaitUntil([&] { return !p.boxes->Texts().isEmpty(); }, 5000));
    EXPECT_EQ(p.boxes->Texts().front(), QStringLiteral("Incorrect video codec type player"));
    EXPECT_TRUE(p.frame->isVisible());
}

TEST(Player, ASecondPlayerIsRefused)
{
    const tagTESTCLIP clip = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A));
    Player p(clip);
    CLumbrikApp second;
    EXPECT_FALSE(second.InitInstance({"lumbrik", clip.strPath}));
    EXPECT_EQ(second.GetMainFrame(), nullptr);
    EXPECT_EQ(p.boxes->Texts(), QStringList{QStringLiteral("program is running.")});
    // Once the first has ended, a player starts again.
    p.app.ExitInstance();
    CLumbrikApp third;
    EXPECT_TRUE(third.InitInstance({"lumbrik", clip.strPath}));
}

TEST(Player, NoMutexNoPlayer)
{
    // A data root that cannot hold the mutex (it lies below a file).
    testsupport::WriteFile("file", "x");
    testsupport::ScopedEnv root("OSTREL_ROOT", (testsupport::Root() + "/file/root").c_str());
    CMessageBoxAnswerer boxes;
    CLumbrikApp app;
    EXPECT_FALSE(app.InitInstance({"lumbrik"}));
    EXPECT_EQ(app.GetMainFrame(), nullptr);
    EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("Program Error")});
}

TEST(Player, ClosingTellsCalvorn)
{
    const tagTESTCLIP clip = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A));
    CCalvornWindow calvorn("CalvornClass");
    ASSERT_NE(calvorn.Handle(), 0);
    Player p(clip);
    // Another program closes the player through the window directory; 2024
    // is taken and ignored.
    const win::HWND player = win::FindWindowA("Lumbrik", nullptr);
    ASSERT_EQ(player, p.frame->GetHwnd());
    EXPECT_EQ(win::SendMessageA(player, WM_PLAYER_IGNORED, 0, 0), 0);
    EXPECT_TRUE(p.frame->isVisible());
    ASSERT_TRUE(win::PostMessageA(player, win::WM_CLOSE, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return !calvorn.Told().empty(); }, 5000));
    EXPECT_FALSE(p.frame->isVisible());
    EXPECT_EQ(calvorn.Told(), (std::vector<CCalvornWindow::Message>{{WM_PLAYER_CLOSED, 1, 1}}));
}

TEST(Player, TheExitButtonEndsThePlayerAfterStopping)
{
    const tagTESTCLIP clip = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A, ClipAudio::None, 60));
    Player p(clip);
    p.Click(IDC_PANEL_PLAY);
    ASSERT_TRUE(WaitUntil([&] { return p.seen.size() >= 2; }));
    p.Click(IDC_PANEL_EXIT);
    // Posted: the player ends once the event loop gets to it.
    ASSERT_TRUE(WaitUntil([&] { return !p.frame->isVisible(); }, 5000));
    EXPECT_FALSE(p.view->GetEngine().IsRunning());
}
