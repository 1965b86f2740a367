// The camera page offscreen with real clicks: its sections (and the message
// of a section the skin disables), one camera button per channel, the lists
// and their stored values, the name and compression limits, the schedules,
// apply to all, and Apply, OK and Cancel reaching the settings file and the
// change log.

#include "CameraPage.h"

#include "CameraSourceDlgs.h"
#include "EventActionDlg.h"
#include "HolidayDlg.h"

#include "FakeClock.h"
#include "HarnixTestSupport.h"
#include "Profile.h"
#include "SettingApp.h"
#include "SettingPage.h"
#include "SettingUtility.h"
#include "SkinButton.h"
#include "SkinCombo.h"
#include "SkinEdit.h"
#include "SkinLabel.h"
#include "SkinPanel.h"
#include "SkinSlider.h"
#include "System.h"
#include "TempRoot.h"
#include "TimeTableCtrl.h"
#include "WebcamDriver.h"
#include "Vinchar.h"
#include "settinglog/SettingLogRecord.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QTest>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>

namespace {

using harnixtest::CModalDriver;

// Both paths are relative to testsupport::Root(). The file helpers take them as they are, while
// direct profile calls need the root put in front, as Value() does.
constexpr const char* kSettings = "drives/c/windows/cressikcam.dat";
constexpr const char* kLog = "drives/c/SettingLog.dat";

// Builds the settings most tests start from. `extra` goes at the end, after the Camera1 and
// Camera2 sections, and has to bring its own section headers.
std::string SettingsFile(int boardType = 2, int hybrid = 0, const std::string& extra = "")
{
    // EnableResolutions1 lists stored modes, not list positions: the size list has three items
    // whose modes are 0, 1 and 5. Item 2 is therefore stored as 5.
    std::string s = "[SYSTEM]\r\nBD_CHANNEL=16\r\nBD_TYPE=" + std::to_string(boardType) +
                    "\r\nBD_TYPE_SUB=0\r\nIMAGE_FORMAT=0\r\nVideoSort=0\r\nEnableResolutions1=0,1,5\r\n"
                    "EnableResolutionStrings1=0,0,0\r\nHybrid_use=" +
                    std::to_string(hybrid) + "\r\nSoundUse=1\r\nSoundChannel=4\r\n";
    // The two frame rates test both ends of the conversion: 990 is the value of MAX, and 15 is not
    // on the list. Camera2 below has no Contrast, so its journal text shows the default instead.
    s += "[Camera1]\r\nUSE=1\r\nCAMERA_NAME=Gate\r\nSaveSpeedCtrl=1\r\nNormalSaveFrame=990\r\nEventSaveFrame=15\r\n"
         "COMPRESS_RATE=40\r\nPreSave=3\r\nPostSave=20\r\nImage_Resolution=1\r\nContrast=128\r\n";
    s += "[Camera2]\r\nUSE=1\r\nCAMERA_NAME=Yard\r\nScheduleDay0=1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1\r\n";
    s += extra;
    return s;
}

// Runs a real page against a settings file in the test root. SetUp writes the file, Open() reads
// it into a new page, Click() and Pick() act as the user, and the results are read from the page's
// records or, after Apply or OK, through Value(). A test that needs other settings writes them
// before it calls Open().
class CameraPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skin has to be loaded before a page opens, because the page takes its controls and
        // texts from it.
        harnixtest::ResetApp();
        ASSERT_TRUE(harnixtest::LoadBuiltSkin("standard"));
        theApp.m_nChannelCount = 16;
        // This name is the first field of the journal texts that are compared below.
        theApp.m_strUser = "installer";
        testsupport::WriteFile(kSettings, SettingsFile());
    }
    void TearDown() override
    {
        // The page is destroyed while the application state it uses is still there. The reset
        // comes after that.
        m_page.reset();
        harnixtest::ResetApp();
    }

    // Makes a new page and returns a reference that holds until m_page is reset or Open() is
    // called again. The new page is built before the old one is destroyed, so a test that opens
    // twice resets m_page in between.
    CCameraPage& Open()
    {
        m_page = std::make_unique<CCameraPage>();
        m_page->OnInitDialog();
        m_page->show();
        return *m_page;
    }

    // Presses a control with a real mouse click. An ASSERT in here ends just this helper and not
    // the calling test, so steps after a failed click still run. The control must exist and be
    // enabled, which means that each call also checks the control's state.
    void Click(int id)
    {
        QWidget* control = m_page->Control(id);
        ASSERT_NE(control, nullptr) << id;
        ASSERT_TRUE(control->isEnabled()) << id;
        QTest::mouseClick(control, Qt::LeftButton, Qt::NoModifier, QPoint(4, control->height() / 2));
    }

    // Picks a list item as the user does (CBN_SELCHANGE).
    void Pick(int id, int index)
    {
        auto* combo = qobject_cast<CSkinCombo*>(m_page->Control(id));
        ASSERT_NE(combo, nullptr) << id;
        // Qt sends activated() for a user's choice and not for setCurrentIndex(), so the signal is
        // emitted by hand. Without it the list would show the new item and the page would not
        // store it.
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    // The cast gives null when the control is absent in the current section or is of another
    // class. Most callers use the result directly and therefore need the right section open.
    CSkinCombo* ComboOf(int id) { return qobject_cast<CSkinCombo*>(m_page->Control(id)); }
    CSkinEdit* EditOf(int id) { return qobject_cast<CSkinEdit*>(m_page->Control(id)); }

    std::string Value(int camera, const char* key)
    {
        char buffer[512] = {};
        const std::string section = "Camera" + std::to_string(camera + 1);
        win::GetPrivateProfileStringA(section.c_str(), key, "<none>", buffer, sizeof(buffer),
                                      (testsupport::Root() + "/" + kSettings).c_str());
        return buffer;
    }

    std::unique_ptr<CCameraPage> m_page;
};

TEST_F(CameraPageTest, OneCameraButtonPerChannelAndSectionOneControls)
{
    CCameraPage& page = Open();
    // With 16 channels the last button is id 5020, and the ids above it up to IDC_CAMERA_LAST must
    // have no control.
    for (int id = CCameraPage::IDC_CAMERA_FIRST; id <= CCameraPage::IDC_CAMERA_LAST; ++id)
        EXPECT_EQ(page.Control(id) != nullptr, id <= 5020) << id;
    EXPECT_NE(page.Control(CCameraPage::IDC_NAME), nullptr);
    EXPECT_EQ(page.Control(CCameraPage::IDC_SCHEDULE), nullptr) << "section 2's tables only in section 2";
    EXPECT_EQ(page.Control(CCameraPage::IDC_SOURCE_KIND), nullptr) << "no source list without web cameras";
    EXPECT_EQ(EditOf(CCameraPage::IDC_NAME)->GetWindowText(), "Gate");
    EXPECT_EQ(ComboOf(CCameraPage::IDC_NORMAL_FRAME)->GetCurSel(), 39) << "990 shows MAX";
    EXPECT_EQ(ComboOf(CCameraPage::IDC_NORMAL_FRAME)->GetLBText(39), "MAX");
    EXPECT_EQ(ComboOf(CCameraPage::IDC_EVENT_FRAME)->GetCurSel(), 9) << "15 shows item 9";
    // The pre and post lists start at 0, so a stored 3 and 20 are items 3 and 20.
    EXPECT_EQ(ComboOf(CCameraPage::IDC_PRE_SAVE)->GetCurSel(), 3);
    EXPECT_EQ(ComboOf(CCameraPage::IDC_POST_SAVE)->GetCurSel(), 20);
    EXPECT_EQ(ComboOf(CCameraPage::IDC_POST_SAVE)->GetCount(), 200);
    EXPECT_EQ(ComboOf(CCameraPage::IDC_SOUND)->GetCount(), 5) << "none and four channels";
    // The level list starts at 1, so item 4 reads 5. That is what a camera with the check turned
    // off shows, in a disabled list.
    EXPECT_EQ(ComboOf(CCameraPage::IDC_MOVE_LEVEL)->GetCurSel(), 4) << "off shows 5";
    EXPECT_FALSE(page.Control(CCameraPage::IDC_MOVE_LEVEL)->isEnabled());
    auto* sizes = ComboOf(CCameraPage::IDC_PICTURE_SIZE);
    ASSERT_EQ(sizes->GetCount(), 3);
    EXPECT_EQ(sizes->GetLBText(0), "320*240");
    EXPECT_EQ(sizes->GetLBText(2), "704*576");
    EXPECT_EQ(sizes->GetCurSel(), 1) << "Image_Resolution 1";
    // Camera 0 counts as visited from the opening on. The change log gets one record for each
    // visited camera, which explains the log sizes in the tests below.
    EXPECT_TRUE(page.IsVisited(0));
    EXPECT_FALSE(page.IsVisited(1));
}

TEST_F(CameraPageTest, SectionsSwitchTheirControlsAndAGreyedSectionSays588)
{
    CCameraPage& page = Open();
    Click(CCameraPage::IDC_SECTION2);
    EXPECT_EQ(page.GetCurrentSection(), 2);
    EXPECT_EQ(page.Control(CCameraPage::IDC_NAME), nullptr);
    ASSERT_NE(page.Control(CCameraPage::IDC_SCHEDULE), nullptr);
    EXPECT_NE(page.Control(CCameraPage::IDC_CAMERA_FIRST), nullptr) << "camera buttons stay";
    Click(CCameraPage::IDC_SECTION1);
    EXPECT_NE(page.Control(CCameraPage::IDC_NAME), nullptr);
    // The first page goes before the skin is loaded again, so that no page built on the old skin
    // is left.
    m_page.reset();

    // The same skin with the picture section greyed.
    harnixtest::CProgramFolder folder({}, "standard", [](std::string& ini) {
        harnixtest::SetIniValue(ini, "Entry14", "Enabled", "0");
    });
    ASSERT_EQ(Vinchar_InitSkin((folder.Path() + "/skin/Harnix.ini").c_str(), 0), 1);
    CCameraPage& again = Open();
    // The driver must exist before the click, because it answers the message box that the click
    // brings up.
    CModalDriver driver;
    Click(CCameraPage::IDC_SECTION3);
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return !driver.Messages().empty(); }));
    EXPECT_EQ(driver.MessageTexts().front(), Vinchar_GetText(588, 1));
    // The refused click leaves the page where it was. The section 1 button must show as checked
    // again too, since the user has just pressed another one.
    EXPECT_EQ(again.GetCurrentSection(), 1);
    auto* one = qobject_cast<CSkinButton*>(again.Control(CCameraPage::IDC_SECTION1));
    EXPECT_EQ(one->GetCheck(), BST_CHECKED);
    EXPECT_NE(again.Control(CCameraPage::IDC_NAME), nullptr) << "the skin answers for section 1 again";
}

TEST_F(CameraPageTest, NameOf48IsKept49IsCutWith760)
{
    CCameraPage& page = Open();
    CModalDriver driver;
    // 48 bytes is the longest name allowed and is stored without a message.
    EditOf(CCameraPage::IDC_NAME)->SetWindowText(std::string(48, 'a').c_str());
    EXPECT_EQ(std::string(page.GetCameraRecords()[0].szName), std::string(48, 'a'));
    EXPECT_TRUE(driver.Messages().empty());
    // End puts the caret behind the last letter, so that the next key makes character 49.
    QTest::keyClick(EditOf(CCameraPage::IDC_NAME)->LineEdit(), Qt::Key_End);
    QTest::keyClick(EditOf(CCameraPage::IDC_NAME)->LineEdit(), Qt::Key_B);
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return !driver.Messages().empty(); }));
    EXPECT_EQ(driver.MessageTexts().front(), Vinchar_GetText(760, 1));
    // The record keeps the first 48 letters, and the typed one is dropped.
    EXPECT_EQ(std::string(page.GetCameraRecords()[0].szName), std::string(48, 'a'));
}

TEST_F(CameraPageTest, CompressionAbove90Shows90)
{
    CCameraPage& page = Open();
    CSkinEdit* edit = EditOf(CCameraPage::IDC_COMPRESS);
    // The field holds 40 from the file. It is emptied first so that the typed digits stand alone:
    // 9 is accepted, and 95 becomes 90 in the field, the record and the slider.
    edit->SetWindowText("");
    QTest::keyClicks(edit->LineEdit(), "95");
    EXPECT_EQ(edit->GetWindowText(), "90");
    EXPECT_EQ(page.GetCameraRecords()[0].nCompressRate, 90);
    EXPECT_EQ(qobject_cast<CSkinSlider*>(page.Control(CCameraPage::IDC_COMPRESS_SLIDER))->GetPos(), 90);
}

TEST_F(CameraPageTest, ListsStoreWhatTheUserPicks)
{
    CCameraPage& page = Open();
    // This is a reference into the page's own records, so each check sees what the step before it
    // stored.
    tagCAMERASETUP& cam = page.GetCameraRecords()[0];
    Pick(CCameraPage::IDC_NORMAL_FRAME, 0);
    EXPECT_EQ(cam.nNormalSaveFrame, 1);
    Pick(CCameraPage::IDC_EVENT_FRAME, 38);
    EXPECT_EQ(cam.nEventSaveFrame, 300);
    Pick(CCameraPage::IDC_PRE_SAVE, 9);
    EXPECT_EQ(cam.nPreSave, 9);
    // Item 0 stands for no sound and is stored as -1. The others are stored as channel numbers
    // from 0, so item 2 gives 1.
    Pick(CCameraPage::IDC_SOUND, 0);
    EXPECT_EQ(cam.nUseSound, -1);
    Pick(CCameraPage::IDC_SOUND, 2);
    EXPECT_EQ(cam.nUseSound, 1);
    // Turning the check on stores the level the list was already showing, 5, and enables the
    // actions button. After that, item 9 stores 10.
    Click(CCameraPage::IDC_MOVE_CHECK);
    EXPECT_TRUE(page.Control(CCameraPage::IDC_MOVE_ACTIONS)->isEnabled());
    EXPECT_EQ(cam.nCheckCheat, 5);
    Pick(CCameraPage::IDC_MOVE_LEVEL, 9);
    EXPECT_EQ(cam.nCheckCheat, 10);
    // A constant speed stores 0 and disables the frame-rate list, which has no effect then.
    Click(CCameraPage::IDC_SPEED_CONSTANT);
    EXPECT_EQ(cam.nSaveSpeedCtrl, 0);
    EXPECT_FALSE(page.Control(CCameraPage::IDC_NORMAL_FRAME)->isEnabled());
    Click(CCameraPage::IDC_LOSS_EVENT);
    EXPECT_EQ(cam.nLossEvent, 1);
    EXPECT_TRUE(page.Control(CCameraPage::IDC_LOSS_ACTIONS)->isEnabled());
}

TEST_F(CameraPageTest, PictureSizeGoesToTheBoardsGroup)
{
    CCameraPage& page = Open();
    Click(CCameraPage::IDC_CAMERA_FIRST + 5);  // the camera numbered 6
    EXPECT_EQ(page.GetCurrentCamera(), 5);
    Pick(CCameraPage::IDC_PICTURE_SIZE, 2);  // mode 5
    // Board type 2 shares a size among cameras four apart. Camera index 5 has remainder 1, so 1,
    // 5, 9 and 13 get mode 5 and the other twelve must not have it.
    const tagCAMERASETUP* cams = page.GetCameraRecords();
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(cams[i].nImageResolution == 5, i == 1 || i == 5 || i == 9 || i == 13) << i;
}

TEST_F(CameraPageTest, ScheduleDragsStoreTheirValues)
{
    CCameraPage& page = Open();
    Click(CCameraPage::IDC_SECTION2);
    // Paint buttons count from 0 and values from 1, hence the third button for value 3.
    Click(CCameraPage::IDC_PAINT_FIRST + 2);  // teal, value 3
    auto* table = qobject_cast<CTimeTableCtrl*>(page.Control(CCameraPage::IDC_SCHEDULE));
    ASSERT_NE(table, nullptr);
    // Paint from the first cell of Monday to a few hours later.
    const QPoint from(40 + 3, 24 + 22 + 3);
    const QPoint to(40 + 3 * 26, 24 + 22 + 3);
    // The drag needs all three events: press sets the start, move stretches it and release ends
    // it.
    QTest::mousePress(table, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseMove(table, to);
    QTest::mouseRelease(table, Qt::LeftButton, Qt::NoModifier, to);
    const tagCAMERASETUP& cam = page.GetCameraRecords()[0];
    int painted = 0;
    for (int day = 0; day < 7; ++day)
        for (int hour = 0; hour < 24; ++hour)
            painted += cam.nSchedule[day][hour] == 3;
    // At least two cells show that this was a drag and not a single click. The exact number
    // depends on the cell width and is left open.
    EXPECT_GE(painted, 2) << "a drag paints cells with value 3";

    Click(CCameraPage::IDC_NOTIFY_ON);
    auto* notify = qobject_cast<CTimeTableCtrl*>(page.Control(CCameraPage::IDC_NOTIFY));
    // Press and release at the same point, which is the shortest drag and has to mark a cell as
    // well.
    QTest::mousePress(notify, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    QTest::mouseRelease(notify, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
    int notified = 0;
    // A notify cell holds 0 or 1, so the sum is the number of marked cells.
    for (const auto& day : cam.nNotify)
        for (int v : day)
            notified += v;
    EXPECT_GE(notified, 1);
}

TEST_F(CameraPageTest, ApplyToAllKeepsCameraZerosUse)
{
    CCameraPage& page = Open();
    CModalDriver driver;
    // The third camera has no section in the file and is out of use, while the first two are in
    // use. Copying from it must switch off camera 1 and leave camera 0 on.
    Click(CCameraPage::IDC_CAMERA_FIRST + 2);
    tagCAMERASETUP* cams = page.GetCameraRecords();
    EXPECT_EQ(cams[2].nUse, 0);
    Click(CCameraPage::IDC_APPLY_ALL);
    // The copy waits for the answer to message 381, so the test waits for its effect instead of
    // reading the records at once.
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return cams[1].nUse == 0; }));
    EXPECT_EQ(driver.MessageTexts().front(), Vinchar_GetText(381, 1));
    EXPECT_EQ(cams[0].nUse, 1) << "camera 0's use is never copied";
    EXPECT_EQ(cams[15].nUse, 0);
}

TEST_F(CameraPageTest, ApplyWritesTheFileAndCancelAfterApplyJournals)
{
    CCameraPage& page = Open();
    // Showing the second camera makes it the second one visited. The change to 30 below belongs to
    // it, while camera 0 has to keep what it had.
    Click(CCameraPage::IDC_CAMERA_FIRST + 1);
    Pick(CCameraPage::IDC_POST_SAVE, 30);
    Click(CCameraPage::IDC_APPLY);
    EXPECT_EQ(Value(1, "PostSave"), "30");
    EXPECT_EQ(Value(0, "NormalSaveFrame"), "990");
    EXPECT_TRUE(theApp.m_bSettingsChanged.load());
    // Apply writes the settings and raises the changed flag. The journal waits until the page is
    // closed.
    EXPECT_TRUE(testsupport::ReadFile(kLog).empty()) << "Apply alone journals nothing";

    // Command 1201 is Cancel. After an Apply it still writes the journal, since the settings have
    // really changed. CancelWithoutApplyWritesNothing shows the opposite case.
    page.OnCommand(1201, BN_CLICKED);
    const std::string log = testsupport::ReadFile(kLog);
    ASSERT_EQ(log.size(), 3 * SETTINGLOG_SIZE) << "a header and the two cameras shown";
    // A record is 404 bytes long and the first one is the header, so the two cameras start at 404
    // and 808.
    const tagSETTINGLOG first = SettingLogFromBytes(reinterpret_cast<const std::uint8_t*>(log.data()) + 404);
    const tagSETTINGLOG second = SettingLogFromBytes(reinterpret_cast<const std::uint8_t*>(log.data()) + 808);
    EXPECT_EQ(first.nItem, 0);
    EXPECT_EQ(first.nKind, LOG_KIND_CAMERA);
    win::SYSTEMTIME now{};
    win::GetLocalTime(&now);
    EXPECT_EQ(first.stTime.wYear, now.wYear) << "stamped with the local time";
    // The parsed record is turned back into bytes, to check its first 56 bytes and to compare the
    // whole with what is in the file.
    const SETTINGLOGBYTES bytes = SettingLogToBytes(first);
    for (std::size_t i = 0; i < 56; ++i)
        ASSERT_EQ(bytes[i], 0) << "site, address and mask stay zero: byte " << i;
    EXPECT_EQ(std::string(log.substr(404, 404)), std::string(bytes.begin(), bytes.end())) << "as serialised";
    // Camera 1's file has no schedule: the store's default records always.
    EXPECT_STREQ(first.szText, (std::string("installer, X, X, ") + Vinchar_GetText(120, 1) +
                                ", X, X, X, X, X, X, 128").c_str());
    EXPECT_EQ(second.nItem, 1);
    EXPECT_STREQ(second.szText, (std::string("installer, X, X, ") + Vinchar_GetText(120, 1) +
                                 ", X, X, X, X, X, X, 110").c_str()) << "the store's default contrast";
}

// The section Apply writes for one camera, key by key and in order.
TEST_F(CameraPageTest, ApplyWritesTheCamerasSectionAsStored)
{
    Open();
    Pick(CCameraPage::IDC_POST_SAVE, 30);
    Click(CCameraPage::IDC_APPLY);
    const std::string file = testsupport::ReadFile(kSettings);
    const std::size_t from = file.find("[Camera1]");
    ASSERT_NE(from, std::string::npos);
    const std::size_t to = file.find("\r\n[", from + 1);
    // The end found is that of the "\r\n" before the next header. Adding 2 keeps this line break
    // in the section, as the expected file has it too.
    const std::string section = file.substr(from, to == std::string::npos ? std::string::npos : to + 2 - from);
    std::string golden;
    std::ifstream in(OSTREL_TEST_DATA_DIR "/camera1-applied.ini", std::ios::binary);
    golden.assign(std::istreambuf_iterator<char>(in), {});
    // A file that can't be opened also leaves `golden` empty, so this stops the test with a clear
    // cause before the comparison.
    ASSERT_FALSE(golden.empty());
    EXPECT_EQ(section, golden);
}

// A clock that has moved on a second each time it is read: a page that asks
// it once per record stamps each record differently.
class CSteppingClock : public testsupport::CFakeClock {
public:
    using CFakeClock::CFakeClock;
    // Moves on before it answers, so the first reading is already one second past the start time.
    std::chrono::system_clock::time_point Now() override
    {
        Advance(std::chrono::seconds(1));
        return CFakeClock::Now();
    }
};

TEST_F(CameraPageTest, OneSaveJournalsOneTimeAfterAZeroHeader)
{
    Open();
    // With the camera shown on opening, these two clicks make three visited cameras and so three
    // records after the header.
    Click(CCameraPage::IDC_CAMERA_FIRST + 1);
    Click(CCameraPage::IDC_CAMERA_FIRST + 2);
    // The clock is declared before the scope that installs it. It is therefore destroyed after it
    // and stays valid as long as it is in use.
    CSteppingClock clock(std::chrono::sys_days{std::chrono::year{2027} / 3 / 14} + std::chrono::hours(9));
    testsupport::CScopedClock scoped(clock);
    Click(CCameraPage::IDC_OK);
    const std::string log = testsupport::ReadFile(kLog);
    ASSERT_EQ(log.size(), 4 * SETTINGLOG_SIZE) << "a header and the three cameras shown";
    EXPECT_EQ(log.substr(0, SETTINGLOG_SIZE), std::string(SETTINGLOG_SIZE, '\0'));
    // Record k starts at k * SETTINGLOG_SIZE. Number 0 is the header, so the cameras start at 1.
    const auto at = [&log](int k) {
        return SettingLogFromBytes(reinterpret_cast<const std::uint8_t*>(log.data()) + k * SETTINGLOG_SIZE);
    };
    const win::SYSTEMTIME first = at(1).stTime;
    EXPECT_EQ(first.wYear, 2027);
    for (int k = 2; k <= 3; ++k) {
        // The time is copied into a variable because std::tie needs something that outlives the
        // record returned by at().
        const win::SYSTEMTIME t = at(k).stTime;
        EXPECT_EQ(std::tie(t.wHour, t.wMinute, t.wSecond), std::tie(first.wHour, first.wMinute, first.wSecond))
            << "record " << k << ": one time for the whole save";
    }
}

TEST_F(CameraPageTest, CancelWithoutApplyWritesNothing)
{
    CCameraPage& page = Open();
    Pick(CCameraPage::IDC_POST_SAVE, 30);
    // Nothing was applied before this Cancel, so the file keeps the old 20 and the log stays
    // empty.
    page.OnCommand(1201, BN_CLICKED);
    EXPECT_EQ(Value(0, "PostSave"), "20");
    EXPECT_TRUE(testsupport::ReadFile(kLog).empty());
}

TEST_F(CameraPageTest, OkSavesAndJournalsTheShownCameras)
{
    CCameraPage& page = Open();
    // The camera is in use in the file, so one click turns it off and OK must write 0.
    Click(CCameraPage::IDC_USE);
    Click(CCameraPage::IDC_OK);
    EXPECT_EQ(Value(0, "USE"), "0");
    // A header and one record, for the single camera that was shown.
    EXPECT_EQ(testsupport::ReadFile(kLog).size(), 2 * SETTINGLOG_SIZE);
    EXPECT_FALSE(page.isVisible());
}

// Answers every message box with its default button and keeps its text and
// what it looked like, as the user saw it.
class CBoxWatcher {
public:
    // A message box blocks the code that opened it, but timers still run in its event loop. That
    // is why the box is polled for every 5 ms. The timer is a member, so its connection ends with
    // this object.
    CBoxWatcher()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // Both no modal window and a modal window of another class give null here. A box
            // already handled is skipped, which counts each one once although several ticks may
            // see it.
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box == m_pLast)
                return;
            m_pLast = box;
            m_vTexts.push_back(box->text().toStdString());
            // The picture has to be taken before the button is pressed, because the box is closed
            // after that.
            m_image = box->grab().toImage();
            QPointer<QAbstractButton> button = box->defaultButton();
            // The click is put off until this handler has returned, so the box doesn't close
            // inside it. QPointer turns null if the button is destroyed before then.
            QTimer::singleShot(0, [button] {
                if (button)
                    button->click();
            });
        });
        m_timer.start();
    }
    const std::vector<std::string>& Texts() const { return m_vTexts; }
    const QImage& LastImage() const { return m_image; }

private:
    QTimer m_timer;
    // A QPointer turns null when its box is destroyed, so a later box at the same address still
    // counts as new.
    QPointer<QMessageBox> m_pLast;
    std::vector<std::string> m_vTexts;
    QImage m_image;
};

// A save on a full disk changes nothing of the file, tells the user once in
// words, and keeps the page with its edits; the same save goes through when
// there is room again.
TEST_F(CameraPageTest, ASaveOnAFullDiskLeavesTheFileAsItWasAndSaysSo)
{
    // OK and Apply have to fail in the same way. They differ just in whether the page closes once
    // the save has gone through.
    for (const int button : {static_cast<int>(CCameraPage::IDC_OK), static_cast<int>(CCameraPage::IDC_APPLY)}) {
        SCOPED_TRACE(button);
        testsupport::WriteFile(kSettings, SettingsFile());
        // The first pass may end with a successful save that wrote a log. It is removed so that
        // the later check for no log file holds for this pass alone.
        std::filesystem::remove(testsupport::Root() + "/" + kLog);
        const std::string before = testsupport::ReadFile(kSettings);
        CCameraPage& page = Open();
        auto* name = EditOf(CCameraPage::IDC_NAME);
        ASSERT_NE(name, nullptr);
        // The old name is selected so that typing replaces it. Without this the new letters would
        // be added to "Gate".
        name->LineEdit()->selectAll();
        QTest::keyClicks(name->LineEdit(), "Lobby");
        ASSERT_STREQ(page.GetCameraRecords()[0].szName, "Lobby");
        CBoxWatcher boxes;
        bool realDisk = false;
        {
            // Room for the file as it is and a few cameras more, not for all.
            testsupport::ScopedFullDisk full(before.size() + 4096);
            ASSERT_TRUE(full.IsSet());
            // Kept in a variable because `full` ends with this block, while the answer is needed
            // after it.
            realDisk = full.IsRealDisk();
            Click(button);
        }
        // The comparison covers the whole file, so a save that stopped half way through the
        // cameras would show here.
        EXPECT_EQ(testsupport::ReadFile(kSettings), before) << "byte for byte as before the save";
        ASSERT_EQ(boxes.Texts().size(), 1u) << "said once";
        EXPECT_EQ(boxes.Texts()[0], Vinchar_GetText(CSettingPage::kTextSettingsNotSaved, 1));
        EXPECT_NE(boxes.Texts()[0].find("could not be saved"), std::string::npos);
        // One picture is enough, so just the OK pass saves it.
        if (button == CCameraPage::IDC_OK) {
            std::filesystem::create_directories(OSTREL_BIN_DIR "/../screenshots");
            EXPECT_TRUE(boxes.LastImage().save(QStringLiteral(OSTREL_BIN_DIR "/../screenshots/camera-save-failed.png")));
        }
        EXPECT_TRUE(page.isVisible()) << "the page does not close as if saved";
        EXPECT_FALSE(page.IsApplied());
        EXPECT_FALSE(theApp.m_bSettingsChanged.load());
        EXPECT_STREQ(page.GetCameraRecords()[0].szName, "Lobby") << "the edit is kept";
        EXPECT_FALSE(std::filesystem::exists(testsupport::Root() + "/" + kLog)) << "no empty change log";
        // Lists the settings folder to find a partly written copy. Besides the settings file
        // itself, a lock file may stay.
        for (const auto& entry : std::filesystem::directory_iterator(testsupport::Root() + "/drives/c/windows")) {
            const std::string leftover = entry.path().filename().string();
            EXPECT_TRUE(leftover == "cressikcam.dat" || leftover.ends_with(".lock"))
                << leftover << ": no temporary file is left beside the settings file";
        }

        if (realDisk)  // a disk that is really full stays so: no room to try again
            return;
        // With room again the same page saves.
        Click(button);
        EXPECT_EQ(Value(0, "CAMERA_NAME"), "Lobby");
        EXPECT_EQ(Value(15, "USE"), "0") << "every camera, the last one too";
        // The count is still one: the second save went through and brought no further message.
        EXPECT_EQ(boxes.Texts().size(), 1u);
        EXPECT_TRUE(theApp.m_bSettingsChanged.load());
        // After a successful save OK closes the page and Apply leaves it open.
        EXPECT_EQ(page.isVisible(), button != CCameraPage::IDC_OK);
        m_page.reset();
        // The flag belongs to the application and not to the page. It must be cleared by hand, as
        // the next pass expects it to be false after its failed save.
        theApp.m_bSettingsChanged = win::FALSE;
    }
}

TEST_F(CameraPageTest, WithoutWebCamerasEveryCameraShownIsABoardCamera)
{
    // The file names a web camera while Hybrid_use is 0. The page then treats it as a board
    // camera, and Apply writes TYPE=0 in place of 3.
    testsupport::WriteFile(kSettings, SettingsFile(2, 0, "[Camera1]\r\n") +
                                          "[Camera2]\r\nTYPE=3\r\n[CameraEx2]\r\nKEY1=cam.example\r\n");
    Open();
    Click(CCameraPage::IDC_CAMERA_FIRST + 1);
    Click(CCameraPage::IDC_APPLY);
    EXPECT_EQ(Value(1, "TYPE"), "0");
}

TEST_F(CameraPageTest, WebCamerasOfAnInstallationThatUsesThemKeepTheirKind)
{
    // Hybrid_use is 1 this time, so the stored kind 3 must survive a save even though the
    // web-camera library can't be loaded.
    testsupport::WriteFile(kSettings, SettingsFile(2, 1, "[Camera3]\r\nTYPE=3\r\n[CameraEx3]\r\nKEY1=cam.example\r\nKEY2=80\r\n"));
    // A program folder without the web-camera library.
    SetModulePathForTesting((testsupport::Root() + "/harnix").c_str());
    CCameraPage& page = Open();
    // The path matters while the page opens, so it is put back right after.
    SetModulePathForTesting(nullptr);
    EXPECT_EQ(page.Control(CCameraPage::IDC_SOURCE_KIND), nullptr);
    Click(CCameraPage::IDC_CAMERA_FIRST + 2);
    // Without the library there are no sizes to offer for a web camera, which leaves the list
    // empty and disabled.
    EXPECT_FALSE(page.Control(CCameraPage::IDC_PICTURE_SIZE)->isEnabled());
    EXPECT_EQ(qobject_cast<CSkinCombo*>(page.Control(CCameraPage::IDC_PICTURE_SIZE))->GetCount(), 0);
    Click(CCameraPage::IDC_APPLY);
    EXPECT_EQ(Value(2, "TYPE"), "3");
    // Value() reads the [CameraN] sections, so the [CameraEx3] key is read directly.
    char key1[128] = {};
    win::GetPrivateProfileStringA("CameraEx3", "KEY1", "", key1, sizeof(key1),
                                  (testsupport::Root() + "/" + kSettings).c_str());
    EXPECT_STREQ(key1, "cam.example");
}

// The web-camera library is missing here: a web camera shows no colours of
// its own and none of the camera shown before, and nothing reaches its record.
TEST_F(CameraPageTest, AnUnavailableWebCameraHasNoColoursToChange)
{
    // The two cameras have different colours on purpose: 100 or 77 on a slider would show whose
    // value it was taken from.
    testsupport::WriteFile(kSettings, SettingsFile(2, 1,
                                                   "[Camera1]\r\nBright=100\r\n"
                                                   "[Camera3]\r\nTYPE=3\r\nUSE=1\r\nBright=77\r\nContrast=66\r\n"
                                                   "[CameraEx3]\r\nKEY1=cam.example\r\n"));
    SetModulePathForTesting((testsupport::Root() + "/harnix").c_str());
    CModalDriver driver;
    CCameraPage& page = Open();
    SetModulePathForTesting(nullptr);
    Click(CCameraPage::IDC_SECTION3);
    auto* bright = qobject_cast<CSkinSlider*>(page.Control(CCameraPage::IDC_BRIGHT));
    ASSERT_NE(bright, nullptr);
    EXPECT_TRUE(bright->isEnabled()) << "camera 1 is a board camera";
    Click(CCameraPage::IDC_CAMERA_FIRST + 2);
    // All four colour sliders must go to 0 and be disabled when the view changes from camera 1 to
    // the web camera.
    for (int id : {CCameraPage::IDC_BRIGHT, CCameraPage::IDC_CONTRAST, CCameraPage::IDC_SATURATION,
                   CCameraPage::IDC_HUE}) {
        auto* slider = qobject_cast<CSkinSlider*>(page.Control(id));
        ASSERT_NE(slider, nullptr) << id;
        EXPECT_FALSE(slider->isEnabled()) << id;
        EXPECT_EQ(slider->GetPos(), 0) << id << ": not camera 1's value";
    }
    EXPECT_FALSE(page.Control(CCameraPage::IDC_DEFAULT_COLOUR)->isEnabled());
    // A scroll that reaches the page all the same changes nothing.
    bright->SetPos(200);
    // The page's handler is called directly because a disabled slider takes no mouse input. The
    // handler itself must refuse the change.
    page.OnHScroll(CCameraPage::IDC_BRIGHT, SB_THUMBPOSITION, 200);
    // The record keeps 77 although its slider showed 0, so what is shown doesn't flow back into
    // the stored value. The Apply below confirms the same for the file.
    EXPECT_EQ(page.GetCameraRecords()[2].nBright, 77);
    Click(CCameraPage::IDC_APPLY);
    EXPECT_EQ(Value(2, "Bright"), "77");
    EXPECT_EQ(Value(2, "Contrast"), "66");
}

TEST_F(CameraPageTest, EventActionAndHolidayButtonsOpenTheirEditors)
{
    CCameraPage& page = Open();
    EXPECT_FALSE(page.Control(CCameraPage::IDC_LOSS_ACTIONS)->isEnabled()) << "video-loss events are off";
    Click(CCameraPage::IDC_LOSS_EVENT);
    tagCAMERASETUP& cam = page.GetCameraRecords()[0];
    // Both records are removed so that finding one later shows that the editor's OK put it there.
    cam.pLossAction.reset();  // a camera without a record of its own yet
    cam.pCameraMoveAction.reset();

    // Cancelled: the record made for the editor goes again.
    CModalDriver driver;
    int mode = 0;
    // The handler is registered before the button is pressed. It queues its own click, which lets
    // the dialog act on it after the handler has returned.
    driver.Then<CEventActionDlg>([&mode](QWidget* w) {
        auto* dialog = static_cast<CEventActionDlg*>(w);
        mode = dialog->GetMode();
        harnixtest::QueueClick(dialog->GetButton(CEventActionDlg::kCancel));
    });
    harnixtest::QueueClick(page.Control(CCameraPage::IDC_LOSS_ACTIONS));
    // The steps being done is not enough: the page takes the record away after the dialog has
    // closed, so the wait lasts until no modal window is left.
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return driver.AllStepsDone() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(mode, eventaction::MODE_LOSS);
    EXPECT_FALSE(cam.pLossAction.has_value());

    // OK: the camera has its loss record.
    driver.Then<CEventActionDlg>([](QWidget* w) {
        harnixtest::QueueClick(static_cast<CEventActionDlg*>(w)->GetButton(CEventActionDlg::kOk));
    });
    harnixtest::QueueClick(page.Control(CCameraPage::IDC_LOSS_ACTIONS));
    // The record already exists while the editor is open. The second condition makes sure that it
    // is still there after the dialog has closed.
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return cam.pLossAction.has_value() && !QApplication::activeModalWidget(); }));

    // Camera move: the camera editor.
    Click(CCameraPage::IDC_MOVE_CHECK);
    // The same two steps as for the loss event, but with the editor in its camera mode and the
    // result in the camera's move record.
    driver.Then<CEventActionDlg>([&mode](QWidget* w) {
        auto* dialog = static_cast<CEventActionDlg*>(w);
        mode = dialog->GetMode();
        harnixtest::QueueClick(dialog->GetButton(CEventActionDlg::kOk));
    });
    harnixtest::QueueClick(page.Control(CCameraPage::IDC_MOVE_ACTIONS));
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return cam.pCameraMoveAction.has_value() && !QApplication::activeModalWidget(); }));
    EXPECT_EQ(mode, eventaction::MODE_CAMERA);

    // Holidays.
    bool holidays = false;
    driver.Then<CHolidayDlg>([&holidays](QWidget* w) {
        holidays = true;
        harnixtest::QueueClick(GetDlgItem(w, CHolidayDlg::kClose));
    });
    harnixtest::QueueClick(page.Control(CCameraPage::IDC_HOLIDAYS));
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return holidays && !QApplication::activeModalWidget(); }));
}

TEST_F(CameraPageTest, Screenshots)
{
    CModalDriver driver;  // answers a message should one come
    CCameraPage& page = Open();
    // Saving an image doesn't create missing folders, so the folder is made first.
    QDir().mkpath(OSTREL_BIN_DIR "/../screenshots");
    EXPECT_TRUE(page.grab().save(OSTREL_BIN_DIR "/../screenshots/camera-page-recording.png"));
    Click(CCameraPage::IDC_SECTION2);
    EXPECT_TRUE(page.grab().save(OSTREL_BIN_DIR "/../screenshots/camera-page-schedules.png"));
    Click(CCameraPage::IDC_SECTION3);
    // Lets pending paint and layout events run, so that the picture shows the section just opened.
    QCoreApplication::processEvents();
    EXPECT_TRUE(page.grab().save(OSTREL_BIN_DIR "/../screenshots/camera-page-picture.png"));
}

// The picture section's frames and the Low and High labels at the ends of
// the motion sliders, with their skin texts.
TEST_F(CameraPageTest, PictureSectionFramesAndSliderEndLabels)
{
    CModalDriver driver;
    CCameraPage& page = Open();
    Click(CCameraPage::IDC_SECTION3);
    // Pairs of a control's id and its skin text number. The number 0 marks the one panel without a
    // caption, for which an empty string is expected.
    const std::pair<int, int> panels[] = {{5089, 0},   {5090, 410}, {5091, 497}, {5092, 132},
                                          {5093, 142}, {5094, 148}, {5144, 816}};
    for (auto [id, text] : panels) {
        auto* panel = qobject_cast<CSkinPanel*>(page.Control(id));
        ASSERT_NE(panel, nullptr) << id;
        EXPECT_TRUE(panel->isVisible()) << id;
        EXPECT_EQ(panel->GetCaption(), text ? std::string(Vinchar_GetText(text, VINCHAR_SET_MAIN)) : std::string())
            << id;
    }
    const std::pair<int, const char*> ends[] = {{5126, "Low"}, {5127, "High"}, {5128, "Low"}, {5129, "High"}};
    for (auto [id, text] : ends) {
        auto* label = qobject_cast<CSkinLabel*>(page.Control(id));
        ASSERT_NE(label, nullptr) << id;
        EXPECT_EQ(label->GetText(), text) << id;
    }
    // Frames lie behind what they hold: a click on a slider inside one
    // reaches the slider.
    QWidget* sensitivity = page.Control(CCameraPage::IDC_MD_VALUE);
    ASSERT_NE(sensitivity, nullptr);
    // The centre is in the coordinates of the slider's parent, and childAt() takes those of the
    // page. childAt() returns the topmost child at that point, so a frame lying above the slider
    // would be returned instead.
    const QPoint middle = sensitivity->geometry().center();
    EXPECT_EQ(page.childAt(middle), sensitivity);
    Click(CCameraPage::IDC_SECTION1);
    EXPECT_EQ(page.Control(5091), nullptr) << "the frames belong to the picture section";
}

} // namespace

namespace {

// The page with the simulated web-camera library in its program folder.
class CameraPageWebTest : public CameraPageTest {
protected:
    // Builds a program folder in the test root with the library and its text file, and sets the
    // module path into it. This must happen before Open(), as the page looks for the library when
    // it opens.
    void SetUp() override
    {
        CameraPageTest::SetUp();
        const std::string bin = testsupport::Root() + "/bin";
        std::filesystem::create_directories(bin + "/skin");
        std::filesystem::copy_file(OSTREL_BIN_DIR "/libMorvane.so", bin + "/libMorvane.so");
        std::filesystem::copy_file(OSTREL_BIN_DIR "/skin/WebcamString.ini", bin + "/skin/WebcamString.ini");
        SetModulePathForTesting((bin + "/harnix").c_str());
    }
    // The base destroys the page first, while the module path still points to the folder the page
    // was opened with. Then the path is set back.
    void TearDown() override
    {
        CameraPageTest::TearDown();
        SetModulePathForTesting(nullptr);
    }
};

TEST_F(CameraPageWebTest, SourceKindsAndWebPictureSizes)
{
    // Camera 3 has an address in its CameraEx3 section and camera 4 has none, so just the fourth
    // fails when the page opens.
    testsupport::WriteFile(kSettings, SettingsFile(2, 1,
                                                   "[Camera3]\r\nTYPE=3\r\nWeb_Resolution=1\r\n"
                                                   "[CameraEx3]\r\nKEY1=moving\r\n"
                                                   "[Camera4]\r\nTYPE=3\r\n"));
    CModalDriver driver;
    CCameraPage& page = Open();
    ASSERT_TRUE(page.GetWebcamDriver() && page.GetWebcamDriver()->IsLoaded());
    // The message comes from opening the page, which is why the driver was made before it.
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return !driver.Messages().empty(); }));
    // The message counts cameras from 1 and the records from 0: "4" is the camera at index 3.
    EXPECT_EQ(driver.MessageTexts().front(), std::string("4 ") + Vinchar_GetText(613, 1))
        << "a web camera without an address is named";
    EXPECT_TRUE(page.IsWebFailed(3));
    EXPECT_FALSE(page.IsWebFailed(2));

    CSkinCombo* kinds = ComboOf(CCameraPage::IDC_SOURCE_KIND);
    ASSERT_NE(kinds, nullptr);
    ASSERT_EQ(kinds->GetCount(), 4) << "Board and the three named kinds";
    EXPECT_EQ(kinds->GetLBText(0), "Board");
    // The item data carries the kind's number, which is one more than its position: item 1 is kind
    // 2 and item 2 is kind 3. A camera with TYPE=3 therefore selects item 2.
    EXPECT_EQ(kinds->GetItemData(1), 2u) << "the empty first kind keeps its number free";
    EXPECT_EQ(kinds->GetLBText(2), "Test camera");
    EXPECT_EQ(kinds->GetCurSel(), 0);
    EXPECT_EQ(page.Control(CCameraPage::IDC_SOURCE_DIALOG)->isEnabled(), false) << "a board camera has no source";

    Click(CCameraPage::IDC_CAMERA_FIRST + 2);
    EXPECT_EQ(kinds->GetCurSel(), 2);
    EXPECT_TRUE(page.Control(CCameraPage::IDC_SOURCE_DIALOG)->isEnabled());
    // The same list is refilled when the kind changes, so this pointer is still good for the
    // board's sizes at the end.
    CSkinCombo* sizes = ComboOf(CCameraPage::IDC_PICTURE_SIZE);
    ASSERT_EQ(sizes->GetCount(), 3);
    EXPECT_EQ(sizes->GetLBText(0), "352*288");
    EXPECT_EQ(sizes->GetCurSel(), 1) << "Web_Resolution 1";
    // For a web camera the item's position is stored as it is, in a field of its own and without
    // the board's mode numbers.
    Pick(CCameraPage::IDC_PICTURE_SIZE, 2);
    EXPECT_EQ(page.GetCameraRecords()[2].nWebResolution, 2);

    // Back to a board camera: the board's sizes and Web_Resolution 0.
    Pick(CCameraPage::IDC_SOURCE_KIND, 0);
    EXPECT_EQ(page.GetCameraRecords()[2].nType, 0);
    EXPECT_EQ(page.GetCameraRecords()[2].nWebResolution, 0);
    EXPECT_EQ(sizes->GetLBText(0), "320*240");
    EXPECT_FALSE(page.Control(CCameraPage::IDC_SOURCE_DIALOG)->isEnabled());
}

TEST_F(CameraPageWebTest, AVideoFileCameraOffersItsPictureSizes)
{
    // A kind 4 camera has a file path in KEY1 instead of an address. Its sizes must be offered in
    // the same way, with the stored 2 selected.
    testsupport::WriteFile(kSettings, SettingsFile(2, 1,
                                                   "[Camera4]\r\nTYPE=4\r\nWeb_Resolution=2\r\n"
                                                   "[CameraEx4]\r\nKEY1=d:\\clips\\door.clp\r\n"));
    CModalDriver driver;
    CCameraPage& page = Open();
    ASSERT_TRUE(page.GetWebcamDriver() && page.GetWebcamDriver()->IsLoaded());
    Click(CCameraPage::IDC_CAMERA_FIRST + 3);
    CSkinCombo* sizes = ComboOf(CCameraPage::IDC_PICTURE_SIZE);
    ASSERT_NE(sizes, nullptr);
    ASSERT_EQ(sizes->GetCount(), 3);
    EXPECT_EQ(sizes->GetLBText(0), "352*288");
    EXPECT_EQ(sizes->GetCurSel(), 2) << "Web_Resolution 2";
    EXPECT_TRUE(sizes->isEnabled());
    Pick(CCameraPage::IDC_PICTURE_SIZE, 1);
    EXPECT_EQ(page.GetCameraRecords()[3].nWebResolution, 1);
}

TEST_F(CameraPageWebTest, ACancelledSourceWithoutAddressReturnsToTheBoard)
{
    testsupport::WriteFile(kSettings, SettingsFile(2, 1));
    CCameraPage& page = Open();
    // Item 2 carries kind 3, which the camera takes at once, before any source has been entered.
    Pick(CCameraPage::IDC_SOURCE_KIND, 2);  // "Test camera"
    EXPECT_EQ(page.GetCameraRecords()[0].nType, 3);
    ASSERT_TRUE(page.Control(CCameraPage::IDC_SOURCE_DIALOG)->isEnabled());
    CModalDriver driver;
    bool opened = false;
    driver.Then<CNetworkSourceDlg>([&opened](QWidget* dialog) {
        opened = true;
        harnixtest::QueueClick(static_cast<CNetworkSourceDlg*>(dialog)->Control(CNetworkSourceDlg::IDC_CANCEL));
    });
    harnixtest::QueueClick(page.Control(CCameraPage::IDC_SOURCE_DIALOG));
    // Waits for the kind to go back to 0, which happens after the dialog was cancelled, and not
    // just for the dialog to open.
    ASSERT_TRUE(harnixtest::WaitUntil([&] { return opened && page.GetCameraRecords()[0].nType == 0; }));
    EXPECT_EQ(ComboOf(CCameraPage::IDC_SOURCE_KIND)->GetCurSel(), 0);
    EXPECT_TRUE(page.GetCameraRecords()[0].pSource.has_value()) << "the zeroed record stays until a save";
}

TEST_F(CameraPageWebTest, ASavedCameraPasswordMakesTheFilePrivate)
{
    testsupport::WriteFile(kSettings, SettingsFile(2, 1, "[Camera3]\r\nTYPE=3\r\n[CameraEx3]\r\nKEY1=moving\r\nKEY8=s3cret\r\n"));
    const std::string path = testsupport::Root() + "/" + kSettings;
    // Starts with a file that others may read, so the 0600 found later can come just from the
    // save.
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    Open();
    Click(CCameraPage::IDC_APPLY);
    // The mask leaves the permission bits alone, so other mode bits can't upset the comparison.
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all, std::filesystem::perms(0600));
    char key8[64] = {};
    win::GetPrivateProfileStringA("CameraEx3", "KEY8", "", key8, sizeof(key8), path.c_str());
    EXPECT_STREQ(key8, "s3cret") << "the format stays";
}

} // namespace
