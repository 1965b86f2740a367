// The engine's reports reach a window-thread receiver through its event
// queue: the playback thread never calls into the receiver itself.

#include "PlaybackTestUtil.h"
#include "QueuedPlaybackHost.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>
#include <QThread>

using namespace playtest;

// The signals are connected and the clip started on the test's own thread, which stands for the
// window thread, so a slot running anywhere else shows up in offThread.
TEST(QueuedPlaybackHost, ReportsArriveOnTheWindowThread)
{
    testsupport::CFakeClock clock;
    testsupport::CScopedClock scopedClock(clock);
    CQueuedPlaybackHost host;
    auto log = std::make_shared<tagDECODELOG>();
    CPlaybackEngine engine(host, FakeParts(log));

    QThread* window = QThread::currentThread();
    int pictures = 0;
    int offThread = 0;
    int firstPictures = 0;
    std::optional<PlaybackFollowUp> followUp;
    QObject receiver;
    // With receiver as context, Qt runs the lambda in that object's thread, and a signal emitted
    // on another thread waits in its event queue.
    QObject::connect(&host, &CQueuedPlaybackHost::pictureChanged, &receiver, [&] {
        ++pictures;
        offThread += QThread::currentThread() != window;
    });
    QObject::connect(&host, &CQueuedPlaybackHost::firstPictureShown, &receiver, [&] { ++firstPictures; });
    QObject::connect(&host, &CQueuedPlaybackHost::playbackEnded, &receiver, [&](unsigned run, int) {
        offThread += QThread::currentThread() != window;
        followUp = engine.OnPlaybackEnded(run);
    });

    std::vector<tagRECORDPLAN> records;
    // Frames 0, 5 and 10 are key frames; times run from 0 to 440 ms.
    for (int i = 0; i < 12; ++i)
        records.push_back(Video(i, i % 5 == 0 ? CLIP_FRAME_KEY : 0, At(10, 0, 0, i * 40)));
    engine.SetClipPath(WriteClip("clip.mp4", records));
    ASSERT_TRUE(engine.OpenClip());
    ASSERT_TRUE(engine.ShowFirstPicture());
    // On the window thread the reports come at once.
    EXPECT_EQ(pictures, 1);
    EXPECT_EQ(firstPictures, 1);

    engine.Play();
    // qWaitFor handles events while it waits; a plain blocking wait would hold back the queued
    // reports.
    EXPECT_TRUE(QTest::qWaitFor([&] { return followUp.has_value(); }, 20000));
    EXPECT_EQ(followUp, PlaybackFollowUp::ResetAndRewind);
    QCoreApplication::processEvents();
    // One picture came from ShowFirstPicture, so Play adds the other eleven.
    EXPECT_EQ(pictures, 12);
    EXPECT_EQ(offThread, 0);
    EXPECT_FALSE(engine.IsRunning());
}
