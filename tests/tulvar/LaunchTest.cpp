// The programs Tulvar starts, as fake programs that write down their
// arguments and working folder under the data root.

#include "window/Launches.h"
#include "window/LiveViewDlg.h"
#include "window/SiteChooserDlg.h"

#include "SkinMessageBox.h"
#include "app/SkinText.h"
#include "profile/ProfileStore.h"

#include "FakeNetSDK.h"
#include "FakeWindowTimers.h"
#include "TulvarTestSupport.h"
#include "ModalAnswer.h"
#include "SimHarness.h"
#include "TempRoot.h"
#include "Vinchar.h"
#include "Windows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// One recorded start: the arguments in order, and the folder the program ran in.
struct tagSTART {
    std::vector<std::string> args;
    std::string cwd;
};

// Every start of the fake named `program` so far.
std::vector<tagSTART> StartsOf(const std::string& program)
{
    // Each start leaves two files of the same name, the arguments under "started" and the working
    // folder under "started-in". Nothing is deleted here, so repeated calls return earlier starts
    // again.
    std::vector<tagSTART> starts;
    const fs::path folder = fs::path(testsupport::Root()) / "started";
    std::error_code ec;
    // The folder may not exist before a first start; that means no starts, not an error.
    if (!fs::is_directory(folder, ec))
        return starts;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // The dot belongs to the prefix, so a program whose name merely begins the same way is not
        // taken. A ".part" file is still being written.
        if (name.rfind(program + ".", 0) != 0 || name.ends_with(".part"))
            continue;
        tagSTART start;
        std::ifstream in(entry.path());
        for (std::string line; std::getline(in, line);)
            start.args.push_back(line);
        std::ifstream cwd(folder.parent_path() / "started-in" / name);
        std::getline(cwd, start.cwd);
        // The program writes its folder just after its arguments: a start is
        // complete once both are there.
        if (start.cwd.empty())
            continue;
        starts.push_back(start);
    }
    return starts;
}

// Polls for up to 20 seconds, as the program is a separate process. Directory order is not
// defined, so the start handed out is a particular one only while the program has been started
// once.
bool WaitForStart(const std::string& program, tagSTART& out)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20000) {
        const auto starts = StartsOf(program);
        if (!starts.empty()) {
            out = starts.front();
            return true;
        }
        // Keeps Qt's events moving, so a start that depends on a queued event can still happen
        // during the wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return false;
}

// Builds a program folder in which one fake executable stands under four names, and points the
// launch code at it. Tests call the launch functions directly or press the window's buttons after
// Open. Message texts gather in m_messages instead of opening boxes.
class LaunchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_strFolder = testsupport::Root() + "/program";
        fs::create_directories(m_strFolder);
        // One name is absent on purpose: selvan_m, the program for board type 1, so that a known
        // board with no program to start can be tested.
        for (const char* program : {"sarnek", "ralvick", "Setup_l/selvan_l", "Setup_c/Selvan_c"}) {
            const fs::path to = fs::path(m_strFolder) / program;
            fs::create_directories(to.parent_path());
            // copy_file fails when the target exists, and an earlier test may have left one here
            // or removed it.
            fs::remove(to);
            fs::copy_file(OSTREL_FAKE_COMPANION, to);
        }
        SetProgramFolderForTesting(m_strFolder);
        ASSERT_NO_FATAL_FAILURE(LoadTulvarSkin());
        SetMessageSinkForTesting([this](const std::string& text) { m_messages.push_back(text); });
        // Remembered so that tests can show that a launch leaves the working folder of this
        // process alone.
        m_strCwd = fs::current_path().string();
    }
    void TearDown() override
    {
        // The window must be gone before the hooks, the program folder and the skin it uses are
        // taken away.
        m_window.reset();
        CLiveViewDlg::SetSiteChoiceForTesting(nullptr);
        SetMessageSinkForTesting(nullptr);
        SetProgramFolderForTesting({});
        Vinchar_UnloadSkin();
    }
    SiteRecord Site() const
    {
        // The four ports differ, so two swapped arguments show up in a comparison, and the
        // password has a blank to exercise the splitting.
        SiteRecord s;
        std::strcpy(s.Key, "Yard");
        std::strcpy(s.resolvedAddress, "10.1.2.3");
        std::strcpy(s.siteUser, "admin");
        std::strcpy(s.sitePassword, "pass word");
        s.Port1 = 3000;
        s.Port2 = 3001;
        s.Port3 = 8800;
        s.Port4 = 3003;
        return s;
    }
    // Shows a window on a command-line profile with one local site. The port is that of a running
    // simulator, or 1 where the test needs no recorder. A fake network library has to be installed
    // before this call.
    void Open(int port)
    {
        m_window = std::make_unique<CLiveViewDlg>();
        CProfileStore store;
        store.MakeCommandLineProfile(&m_window->Profile(), "Yard", "127.0.0.1", "admin", "s3cret", port, 3001, 8800,
                                     3003, 3007);
        m_window->Start(-1, false);
        m_window->show();
        // Runs the timers due in the window's first second without waiting for them.
        m_timers.Advance(1000);
    }

    CFakeTimerHub m_timers;
    std::string m_strFolder;
    std::string m_strCwd;
    std::vector<std::string> m_messages;
    std::unique_ptr<CLiveViewDlg> m_window;
};

} // namespace

TEST_F(LaunchTest, SearchClientGetsTheSiteAndTheWindowHandleInDecimal)
{
    ASSERT_TRUE(LaunchSearchClient(1234, Site()));
    tagSTART start;
    ASSERT_TRUE(WaitForStart("sarnek", start));
    // Arguments are split at blanks as the command line was: a password with
    // a blank arrives in two pieces, as it always did.
    const std::vector<std::string> expected = {"/r10.1.2.3", "/h1234", "/p3000", "/aadmin", "/bpass", "word"};
    EXPECT_EQ(start.args, expected);
    EXPECT_EQ(fs::current_path().string(), m_strCwd) << "a launch never moves the client";
}

TEST_F(LaunchTest, JournalViewerGetsTheFolderAndTheSanitisedName)
{
    // The name tries to climb out of the folder; it must arrive with no slash in it.
    ASSERT_TRUE(LaunchJournalViewer("/logs", JournalFileName("../up/a")));
    tagSTART start;
    ASSERT_TRUE(WaitForStart("ralvick", start));
    ASSERT_EQ(start.args.size(), 2u);
    EXPECT_EQ(start.args[0], "/d/logs");
    // The search starts at 2 to pass over the option's own slash and letter.
    EXPECT_EQ(start.args[1].find('/', 2), std::string::npos) << start.args[1];
}

TEST_F(LaunchTest, SetupProgramByBoardTypeRunsInItsOwnFolder)
{
    // Boards 2 and 0 have programs in the fixture's folder. Board 1 has a known name but no file,
    // and 6 and -1 have no program at all; these three return 0. The names are those of the
    // recorded starts, in lower case even where the file is Selvan_c.
    const struct {
        int board;
        const char* program;
        bool started;
    } cases[] = {{2, "selvan_l", true}, {0, "selvan_c", true}, {1, "selvan_m", false}, {6, "", false},
                 {-1, "", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.board);
        EXPECT_EQ(LaunchSetupProgram(Site(), c.board), c.started ? 1 : 0);
        if (!c.started)
            continue;
        tagSTART start;
        ASSERT_TRUE(WaitForStart(c.program, start));
        // The letters differ from the search client's: here /p carries the fourth port, 3003, and
        // /G the first, while the search client gets the first port as /p.
        const std::vector<std::string> expected = {"/r10.1.2.3", "/aadmin", "/bpass", "word",
                                                   "/G3000",     "/T3001",  "/S8800", "/p3003"};
        EXPECT_EQ(start.args, expected);
        std::string folder, program;
        ASSERT_TRUE(SetupProgramFor(c.board, folder, program));
        // Compared in canonical form, because the program reports its folder with links resolved
        // and the name built here may still hold some.
        EXPECT_EQ(fs::canonical(start.cwd), fs::canonical(folder));
    }
    EXPECT_EQ(fs::current_path().string(), m_strCwd);
}

TEST_F(LaunchTest, SearchButtonStartsSarnekForTheChosenSite)
{
    felvorntest::CSimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.Start(felvorntest::BasicConfig(), error)) << error;
    Open(sim.Port());
    // Stands in for the chooser dialog and picks the last site by its index.
    CLiveViewDlg::SetSiteChoiceForTesting([](const SiteProfile& profile) { return profile.SiteCount - 1; });
    QTest::mouseClick(m_window->Button(1011), Qt::LeftButton);
    tagSTART start;
    ASSERT_TRUE(WaitForStart("sarnek", start));
    // Five and not six as in the direct launch: this password has no blank to split at.
    ASSERT_EQ(start.args.size(), 5u);
    EXPECT_EQ(start.args[0], "/r127.0.0.1");
    EXPECT_EQ(start.args[1], "/h" + std::to_string(m_window->Handle()));
    // The handle passed on is also the one a search by window title finds, so the started program
    // can reach this window by either.
    EXPECT_EQ(win::FindWindowA(nullptr, "Tulvar"), m_window->Handle());
    EXPECT_EQ(start.args[2], "/p" + std::to_string(sim.Port()));
    EXPECT_TRUE(m_messages.empty());
    // The engine stops while the simulator still answers, so the shutdown does not have to deal
    // with a lost recorder.
    m_window->Engine()->Stop();
    sim.Stop();
}

TEST_F(LaunchTest, FailingStartsShowTheirTexts)
{
    Open(1);
    // With the file gone the launch fails, and the text must name the program.
    fs::remove(fs::path(m_strFolder) / "sarnek");
    CLiveViewDlg::SetSiteChoiceForTesting([](const SiteProfile&) { return 0; });
    QTest::mouseClick(m_window->Button(1011), Qt::LeftButton);
    ASSERT_EQ(m_messages.size(), 1u);
    EXPECT_EQ(m_messages[0], "The program \"Sarnek.exe\" could not be started.");
    // A site the profile does not have.
    CLiveViewDlg::SetSiteChoiceForTesting([](const SiteProfile&) { return 5; });
    QTest::mouseClick(m_window->Button(1012), Qt::LeftButton);
    ASSERT_EQ(m_messages.size(), 2u);
    EXPECT_EQ(m_messages[1], GetSkinText(61));
    // The command-line profile has no journal: the event viewer does nothing.
    QTest::mouseClick(m_window->Button(1075), Qt::LeftButton);
    EXPECT_EQ(m_messages.size(), 2u);
    EXPECT_TRUE(StartsOf("ralvick").empty());
}

TEST_F(LaunchTest, AMissingProgramIsNamedNotBlamedOnTheRecorder)
{
    // A stored profile (it has a journal for the event viewer).
    CFakeNetInstaller net;
    m_window = std::make_unique<CLiveViewDlg>();
    CProfileStore store;
    store.MakeCommandLineProfile(&m_window->Profile(), "Yard", "127.0.0.1", "admin", "s3cret", 1, 3001, 8800, 3003,
                                 3007);
    // The name and the journal settings make this profile look stored, without which the event
    // viewer button does nothing.
    std::strcpy(m_window->Profile().profileName, "Home");
    std::strcpy(m_window->Profile().general.LogPath, m_strFolder.c_str());
    m_window->Profile().general.LogSize = 5;
    m_window->Start(0, false);
    m_window->show();
    m_timers.Advance(1000);
    // No message means that the journal opened. The streamed text is evaluated only on failure, so
    // front is not called on an empty list.
    ASSERT_TRUE(m_messages.empty()) << m_messages.front();
    CFakeNetSDK* fake = net.Last();
    ASSERT_NE(fake, nullptr);
    CLiveViewDlg::SetSiteChoiceForTesting([](const SiteProfile&) { return 0; });
    // Removed after the window has started, so the failures come from the presses below and not
    // from the start.
    fs::remove(fs::path(m_strFolder) / "Setup_c" / "Selvan_c");
    fs::remove(fs::path(m_strFolder) / "ralvick");
    // The real boxes, as the user sees them.
    SetMessageSinkForTesting(nullptr);

    // Setup with the board known at once, then with the recorder's answer;
    // the event viewer of a stored profile.
    fake->SetResult("GetBoardType", 0);
    // Three ways to reach a missing program, with the text each must show. The presses are stored
    // as functions so that one loop can run them while a box is open.
    const struct {
        const char* name;
        std::function<void()> press;
        std::string text;
    } cases[] = {
        {"setup", [&] { QTest::mouseClick(m_window->Button(1012), Qt::LeftButton); },
         "The program \"Selvan_c.exe\" could not be started."},
        {"setup-answer", [&] { ASSERT_TRUE(fake->FireSetup(0, 115)); },
         "The program \"Selvan_c.exe\" could not be started."},
        {"events", [&] { QTest::mouseClick(m_window->Button(1075), Qt::LeftButton); },
         "The program \"Ralvick.exe\" could not be started."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string said;
        // The first function causes the box, the second reads and closes it, and the result is its
        // picture. Reading the text into said is also what ends the wait in the first.
        const QImage box = testsupport::AnswerModal<QMessageBox>(
            [&] {
                c.press();
                // The box is checked below; a press that shows none ends the wait.
                (void)QTest::qWaitFor([&] { return !said.empty(); }, 10000);
            },
            [&](QMessageBox* b) {
                said = b->text().toStdString();
                b->accept();
            });
        SaveScreenshot(box, QString::fromLatin1("launch-missing-%1").arg(QLatin1String(c.name)));
        // A null picture means that no box came up within the wait.
        EXPECT_FALSE(box.isNull()) << "no box was shown";
        EXPECT_EQ(said, c.text);
        // Text 61 is the one for a site or board that gives no program; a program that is known
        // but absent must not be reported that way.
        EXPECT_NE(said, GetSkinText(61));
    }
    m_window.reset();
}

TEST_F(LaunchTest, SetupAnswerOfTheSiteStartsItsProgramOnlyOnceTheBoardIsKnown)
{
    // Installed before Open, so that Last returns the library made for this window. The window is
    // released at the end of the test while this object still exists.
    CFakeNetInstaller net;
    Open(1);
    CFakeNetSDK* fake = net.Last();
    ASSERT_NE(fake, nullptr);
    CLiveViewDlg::SetSiteChoiceForTesting([](const SiteProfile&) { return 0; });
    // The library has not learnt the board yet: it asks the site.
    fake->SetResult("GetBoardType", -1);
    // The request is accepted, but the decision comes later through FireSetup; until then neither
    // a program nor a message may appear.
    fake->SetResult("CheckSetupLogin", 1);
    QTest::mouseClick(m_window->Button(1012), Qt::LeftButton);
    EXPECT_EQ(fake->Count("CheckSetupLogin"), 1);
    EXPECT_TRUE(m_messages.empty()) << "the site's answer decides";

    // Permitted while the board is still unknown: nothing can start, and the
    // user is told so.
    ASSERT_TRUE(fake->FireSetup(0, 115));
    // The answer is not shown within the FireSetup call itself, so the test waits for the message.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_messages.empty(); }, 5000)) << "no answer was shown";
    EXPECT_EQ(m_messages, std::vector<std::string>{GetSkinText(61)});
    // Both programs are present in the folder, so an empty list shows that none was tried.
    EXPECT_TRUE(StartsOf("selvan_l").empty());
    EXPECT_TRUE(StartsOf("selvan_c").empty());

    // The same answer once the board is known starts that board's program.
    fake->SetResult("GetBoardType", 2);
    ASSERT_TRUE(fake->FireSetup(0, 115));
    tagSTART start;
    ASSERT_TRUE(WaitForStart("selvan_l", start));
    EXPECT_EQ(start.args.front(), "/r127.0.0.1");
    // Still the one message from the first answer; the successful start adds none.
    EXPECT_EQ(m_messages.size(), 1u);
    m_window.reset();
}

TEST(SiteChooserTest, ListsSitesInOrderAndReturnsTheDoubleClickedOne)
{
    // No fixture here, so the test loads the skin and sets the sink itself, and undoes both at the
    // end.
    ASSERT_GE(Vinchar_LoadSkin(OSTREL_BIN_DIR "/skin/Dovrane.ini", OSTREL_BIN_DIR "/skin/Dovrane.bmp",
                               VINCHAR_SET_MAIN),
              1);
    std::vector<std::string> messages;
    SetMessageSinkForTesting([&](const std::string& text) { messages.push_back(text); });
    SiteProfile profile;
    profile.SiteCount = 3;
    // The array belongs to the profile and is released by FreeProfileSites once the chooser is
    // finished with it.
    profile.sites = new SiteRecord[3];
    for (int i = 0; i < 3; ++i)
        std::snprintf(profile.sites[i].Key, sizeof profile.sites[i].Key, "Site %c", 'A' + i);

    CSiteChooserDlg chooser;
    chooser.SetProfile(&profile);
    // A bounded wait: a double click that goes astray fails instead of hanging.
    QTimer::singleShot(15000, &chooser, [&] { chooser.reject(); });
    // Queued before exec, which blocks; it runs inside the dialog's own event loop.
    QTimer::singleShot(0, [&] {
        QListWidget* list = chooser.List();
        // Item positions are laid out lazily. Forcing it now gives visualItemRect a real rectangle
        // to click in.
        list->doItemsLayout();
        ASSERT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text(), QStringLiteral("Site A"));
        EXPECT_EQ(list->item(2)->text(), QStringLiteral("Site C"));
        SaveScreenshot(&chooser, QStringLiteral("site-chooser"));
        // OK with nothing chosen stays open with its text.
        chooser.accept();
        // The dialog is still open after this refusal, or the double click below would have
        // nothing to act on.
        EXPECT_EQ(messages.size(), 1u);
        const QRect second = list->visualItemRect(list->item(1));
        // A double click is a press that the second click turns into one.
        QTest::mousePress(list->viewport(), Qt::LeftButton, {}, second.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, second.center());
    });
    EXPECT_EQ(chooser.exec(), QDialog::Accepted);
    // Counted from zero, so 1 is "Site B", the second row.
    EXPECT_EQ(chooser.GetChosenSite(), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], GetSkinText(68));

    // No sites: text 1007 and no dialog.
    SiteProfile empty;
    // The same dialog is used again, so the earlier choice of 1 must be forgotten: the result is
    // -1, not a stale index.
    chooser.SetProfile(&empty);
    EXPECT_EQ(chooser.exec(), QDialog::Rejected);
    EXPECT_EQ(chooser.GetChosenSite(), -1);
    EXPECT_EQ(messages.back(), GetSkinText(1007));
    FreeProfileSites(&profile);
    SetMessageSinkForTesting(nullptr);
    Vinchar_UnloadSkin();
}

TEST(WaitBoxTest, ShowsItsTextAndChangesItWhileShown)
{
    CWaitBox box;
    box.ShowText("Loading");
    EXPECT_TRUE(box.isVisible());
    // A second call on a visible box replaces the text and leaves it open.
    box.ShowText("Again");
    EXPECT_EQ(box.Text(), "Again");
    EXPECT_TRUE(box.isVisible());
    box.Hide();
    EXPECT_FALSE(box.isVisible());
}

TEST(WaitBoxTest, ModelessAndTakesNoInputFromItsOwner)
{
    // The box must not get in the way of its owner. First its window flags are checked, then real
    // clicks and keys are sent to the owner while the box is up.
    QWidget owner;
    owner.setGeometry(20, 30, 640, 480);  // away from the screen's centre
    auto* edit = new QLineEdit(&owner);
    edit->setGeometry(10, 10, 200, 24);
    auto* button = new QPushButton(QStringLiteral("Go"), &owner);
    button->setGeometry(10, 50, 80, 24);
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });
    owner.show();
    owner.activateWindow();
    edit->setFocus();

    CWaitBox box(&owner);
    box.ShowText("Wait...");
    ASSERT_TRUE(box.isVisible());
    // A modal box would block the owner, and a popup would take its mouse and keys and close at a
    // click elsewhere. The flags below also keep input and focus from going to the box.
    EXPECT_FALSE(box.isModal());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "no popup holds the mouse and the keys";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::Tool));
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(box.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    EXPECT_TRUE(box.testAttribute(Qt::WA_TransparentForMouseEvents));
    // Centred on the screen, not over its owner.
    EXPECT_LE((box.frameGeometry().center() - owner.screen()->availableGeometry().center()).manhattanLength(), 2);

    // The owner still takes clicks and keys, and the box stays.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    QTest::keyClicks(edit, QStringLiteral("abc"));
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
    EXPECT_TRUE(box.isVisible()) << "a click elsewhere does not close it";
    // A click on the box itself changes nothing.
    QTest::mouseClick(&box, Qt::LeftButton);
    EXPECT_TRUE(box.isVisible());
    // The click must not have moved the focus to the box either.
    EXPECT_FALSE(box.hasFocus());

    // Loaded this late because only the text and picture below need it; the checks above ran
    // without a skin.
    ASSERT_GE(Vinchar_LoadSkin(OSTREL_BIN_DIR "/skin/Dovrane.ini", OSTREL_BIN_DIR "/skin/Dovrane.bmp",
                               VINCHAR_SET_MAIN),
              1);
    box.ShowText(GetSkinText(72));
    SaveScreenshot(&box, QStringLiteral("wait-box"));
    Vinchar_UnloadSkin();
    box.Hide();
}
