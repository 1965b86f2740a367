// The player as its own program (build/bin/lumbrik) in another process: it
// finds its skin beside itself, shows in the window directory under its
// title, refuses a second player, closes when another program asks it to,
// and tells "Calvorn" that it closed.

#include "LumbrikTestSupport.h"
#include "PlayerMessages.h"
#include "ProgramRun.h"
#include "TempRoot.h"
#include "Windows.h"

#include <gtest/gtest.h>

#include <QProcess>

using namespace lumbriktest;

namespace {

std::unique_ptr<QProcess> StartPlayer(const QStringList& args, const std::string& folder)
{
    auto player = std::make_unique<QProcess>();
    player->setProcessChannelMode(QProcess::ForwardedChannels);
    player->setWorkingDirectory(QString::fromStdString(folder));
    player->start(QStringLiteral(OSTREL_BIN_DIR "/lumbrik"), args);
    EXPECT_TRUE(player->waitForStarted(10000));
    return player;
}

std::string TitleOf(win::HWND hwnd)
{
    char title[512] = {};
    win::GetWindowTextA(hwnd, title, sizeof(title));
    return title;
}

} // namespace

TEST(PlayerProcess, RunsAloneAndTellsCalvornWhenClosed)
{
    const tagTESTCLIP clip = MakeClip(DefaultPlan(CLIP_VIDEO_MPEG4_A));
    CCalvornWindow calvorn("Calvorn");
    ASSERT_NE(calvorn.Handle(), 0);

    // Started from a folder without a skin: it takes the one beside itself.
    auto player = StartPlayer({QString::fromStdString(clip.strPath)}, testsupport::Root());
    win::HWND window = 0;
    ASSERT_TRUE(WaitUntil([&] {
        window = win::FindWindowA("Lumbrik", nullptr);
        return window != 0 && TitleOf(window) == clip.strPath;
    }));
    win::DWORD process = 0;
    win::GetWindowThreadProcessId(window, &process);
    EXPECT_EQ(static_cast<qint64>(process), player->processId());

    // A second player is refused while the first runs.
    {
        CMessageBoxAnswerer boxes;
        CLumbrikApp second;
        EXPECT_FALSE(second.InitInstance({"lumbrik", clip.strPath}));
        EXPECT_EQ(boxes.Texts(), QStringList{QStringLiteral("program is running.")});
    }

    EXPECT_TRUE(calvorn.Told().empty());
    ASSERT_TRUE(win::PostMessageA(window, win::WM_CLOSE, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return player->state() == QProcess::NotRunning; }));
    EXPECT_EQ(player->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(player->exitCode(), 0);
    ASSERT_TRUE(WaitUntil([&] { return !calvorn.Told().empty(); }, 5000));
    EXPECT_EQ(calvorn.Told(), (std::vector<CCalvornWindow::Message>{{WM_PLAYER_CLOSED, 1, 1}}));
    EXPECT_EQ(win::FindWindowA("Lumbrik", nullptr), 0);
    calvorn.Unregister();

    // With the first gone a player starts again.
    CLumbrikApp again;
    EXPECT_TRUE(again.InitInstance({"lumbrik"}));
    EXPECT_EQ(again.GetMainFrame()->GetTitle(), "Lumbrik");
}

TEST(PlayerProcess, EndsWithoutCalvorn)
{
    auto player = StartPlayer({}, testsupport::Root());
    win::HWND window = 0;
    ASSERT_TRUE(WaitUntil([&] { return (window = win::FindWindowA("Lumbrik", "Lumbrik")) != 0; }));
    ASSERT_TRUE(win::PostMessageA(window, win::WM_CLOSE, 0, 0));
    ASSERT_TRUE(WaitUntil([&] { return player->state() == QProcess::NotRunning; }));
    EXPECT_EQ(player->exitCode(), 0);
}

TEST(PlayerProcess, SigtermEndsItWhileABoxIsOpen)
{
    // A clip that is not there: the player says so in a modal box.
    auto player = testsupport::StartProgram(OSTREL_BIN_DIR "/lumbrik",
                                            {QString::fromStdString(testsupport::Root() + "/missing.mp4")});
    ASSERT_FALSE(player->waitForFinished(3000)) << player->readAllStandardError().toStdString();
    const testsupport::tagSIGTERMEND end = testsupport::EndWithSigterm(*player);
    EXPECT_TRUE(end.bEnded);
    EXPECT_TRUE(end.bClean) << "ended by the signal, not by itself";
    EXPECT_NE(end.strError.find("lumbrik: ending on signal 15, closing"), std::string::npos) << end.strError;
}
