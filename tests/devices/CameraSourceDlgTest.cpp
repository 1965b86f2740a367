// The camera source popups: the length cuts with text 767, the read-only
// network fields of start mode 3, the port of kinds 2 and 3, the layout of
// kind 5, the zeroed record a cancelled popup leaves, and the configuration
// program started with one argument per switch whatever the values hold.

#include "CameraSourceDlgs.h"

#include "HarnixTestSupport.h"
#include "SettingApp.h"
#include "SkinButton.h"
#include "SkinCombo.h"
#include "SkinEdit.h"
#include "TempRoot.h"
#include "Vinchar.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <filesystem>
#include <functional>

namespace {

using harnixtest::CModalDriver;

// Fixture for the popup tests. Each test fills a camera record, hands it to a dialog and passes
// Run a step that works the controls while the dialog is modal. The step has to end by closing the
// dialog, or DoModal doesn't return; the record is checked afterwards.
class SourceDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The application state is reset before and after each test, so nothing set by one, such
        // as another skin folder, reaches the next.
        harnixtest::ResetApp();
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
    }
    void TearDown() override { harnixtest::ResetApp(); }

    // Registers the step first, because DoModal blocks until the dialog closes. The dialog can be
    // captured by reference since it outlives that call, while the step is copied into the timer's
    // callback. The caller owns the driver, so it can queue further handlers and read the message
    // texts after the return.
    template <class TDialog>
    int Run(TDialog& dialog, std::function<void(TDialog&)> step, CModalDriver& driver)
    {
        // The step runs outside the driver's own poll, so that message boxes
        // it raises are answered meanwhile.
        driver.Then<TDialog>([&dialog, step](QWidget*) { QTimer::singleShot(0, [&dialog, step] { step(dialog); }); });
        return dialog.DoModal();
    }

    static CSkinEdit* EditOf(QWidget* c) { return qobject_cast<CSkinEdit*>(c); }
    // Sends real key presses to the inner line edit, one character at a time, as a user would.
    // SetWindowText, used elsewhere, replaces the whole text at once.
    static void Type(QWidget* edit, const char* text)
    {
        QTest::keyClicks(EditOf(edit)->LineEdit(), text);
    }
    // A failed assertion leaves only this helper; the calling step goes on with its next line.
    static void Click(QWidget* control)
    {
        ASSERT_NE(control, nullptr);
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, control->rect().center());
    }
};

TEST_F(SourceDlgTest, PortCutAtSevenDigitsAddressAt98)
{
    tagCAMERASETUP camera{};
    camera.nType = 3;
    CNetworkSourceDlg dialog;
    dialog.SetOptions(16, START_MODE_MANUAL, 1);
    dialog.SetCameraRecord(&camera);
    ASSERT_TRUE(camera.pSource.has_value()) << "a zeroed record is attached at once";
    CModalDriver driver;
    const int result = Run<CNetworkSourceDlg>(dialog, [](CNetworkSourceDlg& d) {
        // The field is emptied first so that the typed digits are its whole content. Eight digits
        // go one over the limit of seven, and the 99 characters below go one over the address
        // limit of 98.
        EditOf(d.Control(CNetworkSourceDlg::IDC_PORT))->SetWindowText("");
        Type(d.Control(CNetworkSourceDlg::IDC_PORT), "12345678");
        EditOf(d.Control(CNetworkSourceDlg::IDC_ADDRESS))->SetWindowText(std::string(99, 'h').c_str());
        Click(d.Control(CNetworkSourceDlg::IDC_OK));
    }, driver);
    EXPECT_EQ(result, win::IDOK);
    // An assertion, because the lines below index both messages. The port's comes first, as its
    // digits are typed before the address is set.
    ASSERT_EQ(driver.MessageTexts().size(), 2u);
    EXPECT_EQ(driver.MessageTexts()[0], CutMessage(7));
    EXPECT_NE(driver.MessageTexts()[0].find('7'), std::string::npos);
    EXPECT_EQ(driver.MessageTexts()[1], CutMessage(98));
    EXPECT_EQ(camera.pSource->nKey2, 1234567) << "the eighth digit is cut";
    EXPECT_EQ(std::strlen(camera.pSource->szKey1), 98u);
}

TEST_F(SourceDlgTest, StartMode3ShowsValuesReadOnlyAndOkKeepsThem)
{
    tagCAMERASETUP camera{};
    camera.nType = 1;
    camera.pSource = tagCAMERAEX{};
    std::strcpy(camera.pSource->szKey1, "cam.local");
    camera.pSource->nKey2 = 554;
    std::strcpy(camera.pSource->szKey8, "pw");
    // Copied once every field is filled. The final memcmp covers the whole record, so a change in
    // a field the dialog doesn't show would fail the test too.
    const tagCAMERAEX before = *camera.pSource;
    CNetworkSourceDlg dialog;
    dialog.SetOptions(16, START_MODE_EMBEDDED, 1);
    dialog.SetCameraRecord(&camera);
    CModalDriver driver;
    bool disabled = false;
    Run<CNetworkSourceDlg>(dialog, [&disabled](CNetworkSourceDlg& d) {
        // Starts false outside and turns true only here, so a step that never ran fails the check.
        // From then on a single enabled field turns it false for good.
        disabled = true;
        for (int id : {CNetworkSourceDlg::IDC_ADDRESS, CNetworkSourceDlg::IDC_PORT, CNetworkSourceDlg::IDC_USER,
                       CNetworkSourceDlg::IDC_PASSWORD})
            disabled = disabled && !d.Control(id)->isEnabled();
        EXPECT_EQ(EditOf(d.Control(CNetworkSourceDlg::IDC_ADDRESS))->GetWindowText(), "cam.local");
        EXPECT_FALSE(d.Control(CNetworkSourceDlg::IDC_CONFIGURE)->isEnabled());
        Click(d.Control(CNetworkSourceDlg::IDC_OK));
    }, driver);
    EXPECT_TRUE(disabled);
    EXPECT_EQ(std::memcmp(&*camera.pSource, &before, sizeof(before)), 0);
}

TEST_F(SourceDlgTest, PortOfKinds2And3IsDisabled)
{
    // Kind 1 is the counterexample: its port stays enabled, which shows that the kind is what
    // disables the field for 2 and 3.
    for (int kind : {1, 2, 3}) {
        tagCAMERASETUP camera{};
        camera.nType = kind;
        CNetworkSourceDlg dialog;
        dialog.SetOptions(16, START_MODE_MANUAL, kind);
        dialog.SetCameraRecord(&camera);
        CModalDriver driver;
        bool enabled = false;
        Run<CNetworkSourceDlg>(dialog, [&enabled](CNetworkSourceDlg& d) {
            enabled = d.Control(CNetworkSourceDlg::IDC_PORT)->isEnabled();
            Click(d.Control(CNetworkSourceDlg::IDC_CANCEL));
        }, driver);
        EXPECT_EQ(enabled, kind == 1) << kind;
        EXPECT_TRUE(camera.pSource.has_value()) << "cancel still leaves the zeroed record";
    }
}

TEST_F(SourceDlgTest, Kind5LayoutAndPorts)
{
    tagCAMERASETUP camera{};
    camera.nType = 5;
    camera.pSource = tagCAMERAEX{};
    // The two ports get different values so that a mix-up would show: the first is changed from 1
    // to 0 in the dialog, the second has to stay 3.
    camera.pSource->nCelPtzPort = 1;
    camera.pSource->nCelPosPort = 3;
    CNetworkSourceDlg dialog;
    dialog.SetOptions(16, START_MODE_MANUAL, 5);
    dialog.SetCameraRecord(&camera);
    CModalDriver driver;
    Run<CNetworkSourceDlg>(dialog, [](CNetworkSourceDlg& d) {
        EXPECT_EQ(d.height(), CNetworkSourceDlg::kHeightType5);
        EXPECT_EQ(d.width(), CNetworkSourceDlg::kWidth);
        auto* combo = qobject_cast<CSkinCombo*>(d.Control(CNetworkSourceDlg::IDC_PTZ_PORT));
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->GetCurSel(), 1);
        EXPECT_NE(d.Control(CNetworkSourceDlg::IDC_POS_PORT_LABEL), nullptr);
        EXPECT_TRUE(d.Control(CNetworkSourceDlg::IDC_CONFIGURE)->isEnabled());
        // Qt's combo box emits activated only for a choice made by the user, not for
        // setCurrentIndex, so the signal is sent by hand to make the dialog see the change.
        combo->setCurrentIndex(0);
        emit combo->activated(0);
        QWidget* cancel = d.Control(CNetworkSourceDlg::IDC_CANCEL);
        // QRect::right() and bottom() give the last pixel inside, hence the + 1 to reach the true
        // edge. Cancel ends 11 from the right and 8 from the bottom, with OK 2 to its left.
        EXPECT_EQ(cancel->geometry().right() + 1, d.width() - 11);
        EXPECT_EQ(cancel->geometry().bottom() + 1, d.height() - 8);
        QWidget* ok = d.Control(CNetworkSourceDlg::IDC_OK);
        EXPECT_EQ(ok->geometry().right() + 1, cancel->geometry().left() - 2);
        // Saving a pixmap doesn't create folders, so this comes before the first picture; the
        // second dialog's picture relies on it too.
        QDir().mkpath(OSTREL_BIN_DIR "/../screenshots");
        d.grab().save(OSTREL_BIN_DIR "/../screenshots/camera-network-source-kind5.png");
        Click(ok);
    }, driver);
    EXPECT_EQ(camera.pSource->nCelPtzPort, 0);
    EXPECT_EQ(camera.pSource->nCelPosPort, 3);

    // The same driver serves a second dialog of kind 1, which has the plain height and no PTZ port
    // control at all.
    tagCAMERASETUP other{};
    other.nType = 1;
    CNetworkSourceDlg plain;
    plain.SetOptions(16, START_MODE_MANUAL, 1);
    plain.SetCameraRecord(&other);
    Run<CNetworkSourceDlg>(plain, [](CNetworkSourceDlg& d) {
        EXPECT_EQ(d.height(), CNetworkSourceDlg::kHeight);
        EXPECT_EQ(d.Control(CNetworkSourceDlg::IDC_PTZ_PORT), nullptr);
        d.grab().save(OSTREL_BIN_DIR "/../screenshots/camera-network-source-kind2.png");
        Click(d.Control(CNetworkSourceDlg::IDC_CANCEL));
    }, driver);
}

TEST_F(SourceDlgTest, ConfigurationProgramGetsOneArgumentPerSwitch)
{
    // Sets up a folder holding the program and points the skin at it before the dialog is used, so
    // that the Configure button finds the program there.
    harnixtest::CProgramFolder folder({"norrish"}, "standard");
    ASSERT_EQ(Vinchar_InitSkin((folder.Path() + "/skin/Harnix.ini").c_str(), 0), 1);
    tagCAMERASETUP camera{};
    camera.nType = 5;
    CNetworkSourceDlg dialog;
    dialog.SetOptions(16, START_MODE_MANUAL, 5);
    dialog.SetCameraRecord(&camera);
    CModalDriver driver;
    Run<CNetworkSourceDlg>(dialog, [](CNetworkSourceDlg& d) {
        // The values hold what would upset a joined command line: a blank followed by what looks
        // like another /w switch, a quote in the middle and a backslash at the end. Each must
        // still arrive unchanged within its own argument.
        EditOf(d.Control(CNetworkSourceDlg::IDC_ADDRESS))->SetWindowText("10.0.0.9 /wstolen");
        EditOf(d.Control(CNetworkSourceDlg::IDC_PORT))->SetWindowText("80");
        EditOf(d.Control(CNetworkSourceDlg::IDC_USER))->SetWindowText("ad\"min");
        EditOf(d.Control(CNetworkSourceDlg::IDC_PASSWORD))->SetWindowText("p w\\");
        Click(d.Control(CNetworkSourceDlg::IDC_CONFIGURE));
        // Configure leaves the dialog open, so Cancel is needed to end the modal loop.
        Click(d.Control(CNetworkSourceDlg::IDC_CANCEL));
    }, driver);
    // The program runs as a separate process and its start shows up only after a while. The
    // assertion also guards front(), which is undefined on an empty list.
    ASSERT_TRUE(harnixtest::WaitUntil([] { return !harnixtest::StartsOf("norrish").empty(); }));
    const std::vector<std::string> expected{"/a10.0.0.9 /wstolen", "/p80", "/iad\"min", "/wp w\\"};
    EXPECT_EQ(harnixtest::StartsOf("norrish").front(), expected);
    // It runs in the program's folder; this process's folder did not change.
    std::string cwd;
    for (const auto& e : std::filesystem::directory_iterator(testsupport::Root() + "/started-in"))
        cwd = testsupport::ReadFile("started-in/" + e.path().filename().string());
    // canonical resolves links and relative parts on both sides, so two spellings of one folder
    // compare equal.
    EXPECT_EQ(std::filesystem::canonical(cwd), std::filesystem::canonical(folder.Path()));
}

TEST_F(SourceDlgTest, FileSourcePathCutAt99AndLevelFromTheSlider)
{
    tagCAMERASETUP camera{};
    camera.nType = 4;
    camera.pSource = tagCAMERAEX{};
    // For a file source this field holds the level, which the edit field shows as "30" when the
    // dialog opens.
    camera.pSource->nKey2 = 30;
    CCameraFileSourceDlg dialog;
    dialog.SetOptions(16, START_MODE_MANUAL);
    dialog.SetCameraRecord(&camera);
    // Stands in for the file dialog and returns 3 + 120 = 123 characters. Cut at 99, the path
    // keeps the drive prefix and 96 of the letters.
    dialog.SetFilePickerForTesting([](QWidget*) { return "D:\\" + std::string(120, 'v'); });
    CModalDriver driver;
    Run<CCameraFileSourceDlg>(dialog, [](CCameraFileSourceDlg& d) {
        EXPECT_EQ(d.width(), CCameraFileSourceDlg::kWidth);
        EXPECT_EQ(d.height(), CCameraFileSourceDlg::kHeight);
        EXPECT_EQ(EditOf(d.Control(CCameraFileSourceDlg::IDC_LEVEL))->GetWindowText(), "30");
        Click(d.Control(CCameraFileSourceDlg::IDC_BROWSE));
        auto* slider = d.Control(CCameraFileSourceDlg::IDC_LEVEL_SLIDER);
        // Press at the track's far end: the thumb jumps there.
        QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() - 30, slider->height() / 2));
        d.grab().save(OSTREL_BIN_DIR "/../screenshots/camera-file-source.png");
        Click(d.Control(CCameraFileSourceDlg::IDC_OK));
    }, driver);
    EXPECT_EQ(std::strlen(camera.pSource->szKey1), 99u);
    EXPECT_EQ(std::string(camera.pSource->szKey1, 3), "D:\\");
    EXPECT_GT(camera.pSource->nKey2, 30) << "the level follows the slider";
}

// "..." opens where the stored file lies (not in the folder the program was
// started from), stores a drive's file in Windows form, and refuses a file
// outside every drive with a message, keeping the stored one.
TEST_F(SourceDlgTest, FileSourceBrowseStartsAtTheStoredFileAndKeepsToTheDrives)
{
    // The folder drives/d under the test root acts as drive D:, so clips/gate.clp in it is stored
    // as D:\clips\gate.clp. The folder elsewhere lies beside drives and belongs to no drive.
    const std::string clips = testsupport::Root() + "/drives/d/clips";
    std::filesystem::create_directories(clips);
    testsupport::WriteFile("drives/d/clips/door.clp", "x");
    testsupport::WriteFile("drives/d/clips/gate.clp", "x");
    testsupport::WriteFile("elsewhere/yard.clp", "x");
    tagCAMERASETUP camera{};
    camera.nType = 4;
    camera.pSource = tagCAMERAEX{};
    std::strcpy(camera.pSource->szKey1, "D:\\clips\\door.clp");
    CCameraFileSourceDlg dialog;
    dialog.SetOptions(16, START_MODE_MANUAL);
    dialog.SetCameraRecord(&camera);
    CModalDriver driver;
    std::vector<std::string> opened;
    std::vector<std::string> shown;
    Run<CCameraFileSourceDlg>(dialog, [&](CCameraFileSourceDlg& d) {
        // Queues one handler per Browse click, in click order: the file outside the drives first,
        // then the one on D:. The name is captured by value because the loop's list is gone by the
        // time a handler runs.
        for (const std::string& file : {testsupport::Root() + "/elsewhere/yard.clp", clips + "/gate.clp"})
            driver.Then<QFileDialog>([file, &opened](QWidget* w) {
                auto* files = static_cast<QFileDialog*>(w);
                opened.push_back(files->directory().absolutePath().toStdString());
                files->selectFile(QString::fromStdString(file));
                // accept is protected in QFileDialog, so it is called by name. Queued, it runs
                // after this handler has returned instead of closing the dialog beneath it.
                QMetaObject::invokeMethod(files, "accept", Qt::QueuedConnection);
            });
        for (int i = 0; i < 2; ++i) {
            // The click returns once the picker has closed and any message is answered, so the
            // path field can be read straight away.
            Click(d.Control(CCameraFileSourceDlg::IDC_BROWSE));
            shown.push_back(EditOf(d.Control(CCameraFileSourceDlg::IDC_PATH))->GetWindowText());
        }
        Click(d.Control(CCameraFileSourceDlg::IDC_OK));
    }, driver);
    // Both pickers open in clips: the first because of the stored file, the second because the
    // refused choice left that file in place.
    EXPECT_EQ(opened, (std::vector<std::string>{clips, clips}));
    EXPECT_EQ(shown, (std::vector<std::string>{"D:\\clips\\door.clp", "D:\\clips\\gate.clp"}));
    // Exactly one message: the refusal. The second choice, on a drive, is taken without one.
    EXPECT_EQ(driver.MessageTexts(),
              std::vector<std::string>{"\"" + testsupport::Root() +
                                       "/elsewhere/yard.clp\" is outside every drive of the recorder. Choose a place "
                                       "on one of its drives."});
    EXPECT_STREQ(camera.pSource->szKey1, "D:\\clips\\gate.clp");
}

} // namespace
