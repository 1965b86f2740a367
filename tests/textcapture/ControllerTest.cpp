#include "TextCaptureController.h"

#include "ChildProcess.h"
#include "FakeClock.h"
#include "HarnixTestSupport.h"
#include "Process.h"
#include "System.h"
#include "TempRoot.h"
#include "Windows.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <filesystem>
#include <string>
#include <vector>

namespace {

const char* Name(ECommit c)
{
    switch (c) {
    case ECommit::Devices: return "devices";
    case ECommit::ItemSearch: return "item search";
    case ECommit::Source: return "source";
    case ECommit::Xml: return "XML";
    default: return "-";
    }
}

// Every step the controller runs, in order.
struct CRecorder {
    // A step that concerns a device carries its number, as in "xml 5", so a test also sees which
    // device was passed.
    std::vector<std::string> steps;
    tagTEXTCAPTUREHOOKS Hooks()
    {
        // The hooks are given by position, so their order must match the members of
        // tagTEXTCAPTUREHOOKS; two swapped hooks of the same signature would compile and record
        // each other's names.
        return {
            [this] { steps.push_back("devices"); },
            [this](int d) { steps.push_back("item search " + std::to_string(d)); },
            [this] { steps.push_back("source"); },
            [this] { steps.push_back("reselect"); },
            [this](int d) { steps.push_back("xml " + std::to_string(d)); },
            [this] { steps.push_back("order"); },
            [this] { steps.push_back("tables"); },
        };
    }
};

} // namespace

// Rows: the section entered; columns: the section left.
TEST(TextCaptureControllerTest, CommitTable)
{
    // Row and column 0 are padding so that section numbers serve as indexes. Example:
    // expected[1][4] is "item search", the commit for going from section 4 to section 1, and the
    // recorder must then hold "item search 7". The diagonal is not read, as the loop skips equal
    // sections.
    const char* expected[7][7] = {
        {},
        {"", "-", "-", "-", "item search", "source", "XML"},
        {"", "devices", "-", "-", "item search", "source", "XML"},
        {"", "devices", "-", "-", "item search", "source", "XML"},
        {"", "devices", "-", "-", "-", "source", "XML"},  // 5 and 6 commit here too
        {"", "devices", "-", "-", "item search", "-", "XML"},
        {"", "devices", "-", "-", "item search", "source", "-"},
    };
    for (int entering = 1; entering <= 6; ++entering) {
        for (int leaving = 1; leaving <= 6; ++leaving) {
            if (entering == leaving)
                continue;
            EXPECT_STREQ(Name(CommitOnSwitch(leaving, entering)), expected[entering][leaving])
                << leaving << " -> " << entering;
            // The controller runs exactly that commit, with the current device.
            CRecorder recorder;
            CTextCaptureController controller(recorder.Hooks());
            controller.SetCurrentDevice(7);
            controller.SwitchSection(leaving);
            // Going to the starting section may record steps of its own; they are dropped so that
            // only the switch under test is compared.
            recorder.steps.clear();
            controller.SwitchSection(entering);
            const std::string want = expected[entering][leaving];
            if (want == "-")
                EXPECT_TRUE(recorder.steps.empty());
            else if (want == "item search" || want == "XML")
                EXPECT_EQ(recorder.steps, std::vector<std::string>{(want == "XML" ? "xml 7" : "item search 7")});
            else
                EXPECT_EQ(recorder.steps, std::vector<std::string>{want});
            EXPECT_EQ(controller.GetSection(), entering);
        }
    }
}

// Without SetSourcesVisited the tables are written once and neither a "source" nor a "reselect"
// step runs, unlike the full sequence in the next test.
TEST(TextCaptureControllerTest, OkWithoutSourcesWritesOnceAndSendsNothing)
{
    CRecorder recorder;
    CTextCaptureController controller(recorder.Hooks());
    controller.Confirm(true);
    EXPECT_EQ(recorder.steps, (std::vector<std::string>{"devices", "tables", "order"}));
}

TEST(TextCaptureControllerTest, OkAndApplyStepsInOrder)
{
    CRecorder recorder;
    CTextCaptureController controller(recorder.Hooks());
    controller.SetCurrentDevice(3);
    controller.SwitchSection(TEXT_SECTION_ITEMSEARCH);
    // The two devices differ on purpose: the XML step must use the loaded one (5) and the item
    // search the current one (3), so a mix-up shows in the recorded numbers.
    controller.SetSourcesVisited();
    controller.SetXmlLoaded(5);
    recorder.steps.clear();
    controller.Confirm(true);
    // Confirm(true) and Confirm(false) differ in one step, "reselect" against "source". It stands
    // between two writes of the tables, and "order" comes last in both.
    EXPECT_EQ(recorder.steps, (std::vector<std::string>{"devices", "xml 5", "tables", "reselect", "tables",
                                                        "item search 3", "order"}));
    recorder.steps.clear();
    controller.Confirm(false);
    EXPECT_EQ(recorder.steps, (std::vector<std::string>{"devices", "xml 5", "tables", "source", "tables",
                                                        "item search 3", "order"}));
}

// A window titled "DVR" in another process, printing what it receives.
TEST_CHILD_MAIN(dvr_window)
{
    // QCoreApplication keeps references to argc and argv, so they are locals that outlive it.
    int argc = 1;
    char name[] = "dvr";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const win::HWND hwnd = win::RegisterTopLevelWindow(
        "DVR", "DVRClass", [&](win::HWND, win::UINT msg, win::WPARAM w, win::LPARAM l) -> win::LRESULT {
            if (msg == 8876) {
                std::printf("MSG %u %lld %lld\n", msg, static_cast<long long>(w), static_cast<long long>(l));
                // Standard output is a pipe here and would be buffered; without the flush the
                // parent could wait for a line that was already printed.
                std::fflush(stdout);
            }
            // The quit is queued, so the handler returns its result to the sender before the event
            // loop ends.
            if (msg == win::WM_CLOSE)
                QTimer::singleShot(0, &app, [&] { app.quit(); });
            return 0;
        });
    std::printf("READY %d\n", hwnd != 0);
    std::fflush(stdout);
    return app.exec();
}

TEST(TextCaptureControllerTest, ARecorderWindowInAnotherProcessGetsTheNotice)
{
    auto dvr = testsupport::StartChild("dvr_window");
    // Reading this line first makes sure that the window exists before the controller looks for
    // it.
    ASSERT_EQ(testsupport::ReadChildLine(*dvr), "READY 1");
    CRecorder recorder;
    CTextCaptureController controller(recorder.Hooks());
    controller.Confirm(true);  // sources never shown: nothing is sent
    controller.SetSourcesVisited();
    controller.Confirm(true);
    // Had the first Confirm sent a notice too, a second MSG line would be left for the check at
    // the end of the test.
    EXPECT_EQ(testsupport::ReadChildLine(*dvr), "MSG 8876 0 0");
    win::SendMessageA(win::FindWindowA(nullptr, "DVR"), win::WM_CLOSE, 0, 0);
    // Once the child has ended, its whole output can be read, so an empty rest proves that nothing
    // more was printed.
    dvr->waitForFinished(10000);
    // Only one notice came.
    EXPECT_EQ(dvr->readAllStandardOutput().toStdString(), "");
}

namespace {

// The capture program's stand-in, running from the test's program folder.
class CaptureProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_strFolder = testsupport::Root() + "/bin";
        std::filesystem::create_directories(m_strFolder);
        std::filesystem::copy_file(OSTREL_PEMBRIK_SIM, m_strFolder + "/pembrik");
        m_pOldClock = win::SetClockForTesting(&m_clock);
    }
    void TearDown() override
    {
        // The clock goes back first, since m_clock is a member and ends with the fixture.
        win::SetClockForTesting(m_pOldClock);
        // Closes one window per round until none is found. A window that answers 0 and is still
        // there after the wait ends the loop, so a stuck program cannot hold up the run.
        while (const win::HWND w = win::FindWindowA(nullptr, "Pembrik"))
            if (!win::SendMessageA(w, win::WM_CLOSE, 0, 0) && !harnixtest::WaitUntil([w] { return !win::IsWindow(w); }))
                break;
    }
    // The first start by StartFirst counts as well, so n restarts give n + 1.
    static int Started() { return static_cast<int>(harnixtest::StartsOf("pembrik").size()); }
    static bool Running() { return win::FindWindowA(nullptr, "Pembrik") != 0; }
    void StartFirst() const
    {
        // The quotes keep a folder name with spaces together in the command line.
        win::WinExec(("\"" + m_strFolder + "/pembrik\"").c_str(), 1);
        ASSERT_TRUE(harnixtest::WaitUntil([] { return Running(); }));
    }

    std::string m_strFolder;
    testsupport::CFakeClock m_clock;
    win::CClock* m_pOldClock = nullptr;
};

} // namespace

TEST_F(CaptureProgramTest, ApplyTwiceAfterASourceChangeRestartsTwice)
{
    StartFirst();
    CRecorder recorder;
    CTextCaptureController controller(recorder.Hooks());
    controller.SetProgramFolder(m_strFolder);
    controller.SetSourcesVisited();
    // Asked for once, yet both rounds below must restart: Apply is expected to leave the request
    // standing.
    controller.SetRestart();
    for (int round = 1; round <= 2; ++round) {
        controller.Confirm(false);
        // Round 1 waits for 2 starts, round 2 for 3. The window must be back before the next
        // Confirm, because a program that is not running is not started.
        ASSERT_TRUE(harnixtest::WaitUntil([&] { return Started() == round + 1 && Running(); })) << round;
    }
    // The wait after WM_CLOSE went through the clock: 1000 ms, twice.
    EXPECT_EQ(m_clock.Sleeps(), (std::vector<win::DWORD>{1000, 1000}));
}

TEST_F(CaptureProgramTest, WithoutTheProgramFileItIsClosedAndNotStarted)
{
    StartFirst();
    // The running process keeps its deleted file open, so only a new start is affected.
    std::filesystem::remove(m_strFolder + "/pembrik");
    CRecorder recorder;
    CTextCaptureController controller(recorder.Hooks());
    controller.SetProgramFolder(m_strFolder);
    controller.SetSourcesVisited();
    controller.SetRestart();
    controller.Confirm(true);
    EXPECT_TRUE(harnixtest::WaitUntil([] { return !Running(); }));
    EXPECT_EQ(Started(), 1);
}

TEST_F(CaptureProgramTest, NothingStartsWhenTheProgramDoesNotRun)
{
    CRecorder recorder;
    CTextCaptureController controller(recorder.Hooks());
    controller.SetProgramFolder(m_strFolder);
    controller.SetSourcesVisited();
    controller.SetRestart();
    controller.Confirm(true);
    EXPECT_EQ(Started(), 0);
    // No recorded sleep means that the pause after closing is skipped as well when there is no
    // window to close.
    EXPECT_TRUE(m_clock.Sleeps().empty());
}

TEST_F(CaptureProgramTest, TheProgramIsNeverTakenFromTheCurrentFolder)
{
    StartFirst();
    std::filesystem::remove(m_strFolder + "/pembrik");
    const std::string elsewhere = testsupport::Root() + "/cwd";
    std::filesystem::create_directories(elsewhere);
    std::filesystem::copy_file(OSTREL_PEMBRIK_SIM, elsewhere + "/pembrik");
    const auto old = std::filesystem::current_path();
    // The current folder now holds a program of the right name while the program folder has none.
    // A start by bare name would find it here and raise the count to 2.
    std::filesystem::current_path(elsewhere);
    CRecorder recorder;
    CTextCaptureController controller(recorder.Hooks());
    controller.SetProgramFolder(m_strFolder);
    controller.SetSourcesVisited();
    controller.SetRestart();
    controller.Confirm(true);
    std::filesystem::current_path(old);
    EXPECT_TRUE(harnixtest::WaitUntil([] { return !Running(); }));
    EXPECT_EQ(Started(), 1);
}
