// The sensor page with the built skin and a real settings file: the sensor
// buttons, what a sensor out of use allows, the lists, the name's limit, the
// linked-camera texts, the event-action editor it opens, Apply and OK, and
// the change log.

#include "DevicesTestSupport.h"
#include "EventActionDlg.h"
#include "ChannelSelectDlg.h"
#include "SensorPage.h"
#include "settinglog/SettingLogRecord.h"
#include "SkinButton.h"
#include "SkinEdit.h"
#include "SkinLabel.h"
#include "SkinMessageBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>

using namespace devicestest;

namespace {

// Opens the sensor page on a settings file whose sensors each stand for one case, and reads back
// both that file and the change log. Sensor numbers count from one in section names and from zero
// in GetSensor and in the log's nItem.
class SensorPage : public PopupTest {
protected:
    void SetUp() override
    {
        PopupTest::SetUp();
        theApp.m_strUser = "admin";
        // Sensor 1 is fully set up and linked to cameras 1 and 3, stored as 0 and 2. Sensor 2 is
        // out of use. Sensor 3 has an interval the list does not offer and no cameras. Sensor 5 is
        // in use with its event off. Sensors 4, 6, 7 and 8 have no section, and 9 lies beyond
        // SensorCount.
        WriteSettings("[SYSTEM]\r\nBD_CHANNEL=16\r\nSensorCount=8\r\nRelayCount=4\r\nUseEmail=0\r\n"
                      "[Sensor1]\r\nSENSOR_USE=1\r\nSENSOR_POS=Front door\r\nSENSOR_TYPE=1\r\nCheckInterval=1000\r\n"
                      "Sen_Camera=0, 2\r\nForceSave=1\r\nSensor_Event=1\r\n"
                      "[Sensor2]\r\nSENSOR_USE=0\r\nSENSOR_POS=Back door\r\n"
                      "[Sensor3]\r\nSENSOR_USE=1\r\nCheckInterval=150\r\nSensor_Event=1\r\n"
                      "[Sensor5]\r\nSENSOR_USE=1\r\nSensor_Event=0\r\n"
                      "[Sensor9]\r\nSENSOR_USE=1\r\nSENSOR_POS=Beyond the count\r\n");
    }
    int RunPage(CSensorPage& page, std::function<void(CSensorPage&)> step)
    {
        return Run<CSensorPage>(page, std::move(step));
    }
    static std::vector<tagSETTINGLOG> LogRecords()
    {
        const std::string bytes = testsupport::ReadFile("drives/c/SettingLog.dat");
        std::vector<tagSETTINGLOG> records;
        // Records have a fixed size and follow each other without separators. The bound skips an
        // incomplete record at the end and keeps the reads inside the buffer.
        for (std::size_t at = 0; at + SETTINGLOG_SIZE <= bytes.size(); at += SETTINGLOG_SIZE)
            records.push_back(SettingLogFromBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at));
        // Only the page's own records (a journal may start with a header).
        std::erase_if(records, [](const tagSETTINGLOG& r) { return r.nKind != LOG_KIND_SENSOR; });
        return records;
    }
};

} // namespace

TEST_F(SensorPage, EightSensorsEightButtonsAndOnlyTheirSections)
{
    CSensorPage page;
    RunPage(page, [](CSensorPage& p) {
        EXPECT_EQ(p.GetSensorCount(), 8);
        // Probes 32 ids, not just 8, so that a button made for a sensor beyond the count would
        // show.
        for (int k = 0; k < 32; ++k)
            EXPECT_EQ(GetDlgItem(&p, CSensorPage::kFirstSensor + k) != nullptr, k < 8) << k;
        EXPECT_EQ(dynamic_cast<CSkinButton*>(GetDlgItem(&p, 6001))->GetCheck(), BST_CHECKED);
        EXPECT_EQ(p.GetCurrentSensor(), 0);
        Click(&p, CSensorPage::kOk);
    });
    const std::string file = ReadSettings();
    // OK writes a section for each of the eight sensors, including those that had none before.
    for (int k = 1; k <= 8; ++k)
        EXPECT_NE(file.find("[Sensor" + std::to_string(k) + "]"), std::string::npos) << k;
    EXPECT_NE(file.find("Beyond the count"), std::string::npos) << "sensor 9 untouched";
    EXPECT_TRUE(theApp.m_bSettingsChanged.load());
}

TEST_F(SensorPage, ShowsASensorsFields)
{
    CSensorPage page;
    RunPage(page, [](CSensorPage& p) {
        EXPECT_EQ(dynamic_cast<CSkinEdit*>(p.GetControl(CSensorPage::kName))->GetWindowText(), "Front door");
        EXPECT_EQ(dynamic_cast<CSkinCombo*>(p.GetControl(CSensorPage::kType))->GetCurSel(), 1);
        // List entries carry their index in front of the text, so entry 1 starts with "1: ".
        EXPECT_EQ(dynamic_cast<CSkinCombo*>(p.GetControl(CSensorPage::kType))->GetLBText(1),
                  std::string("1: ") + Vinchar_GetText(168, 1));
        EXPECT_EQ(dynamic_cast<CSkinCombo*>(p.GetControl(CSensorPage::kInterval))->GetCurSel(), 5);
        // Stored camera numbers count from zero and are shown one higher, so 0 and 2 appear as 1
        // and 3. The separator trails each number here; after the picker the text is built with a
        // different one.
        EXPECT_EQ(dynamic_cast<CSkinEdit*>(p.GetControl(CSensorPage::kCameras))->GetWindowText(), "1 ,3 ,");
        EXPECT_EQ(dynamic_cast<CSkinButton*>(p.GetControl(CSensorPage::kForceSave))->GetCheck(), BST_CHECKED);
        EXPECT_TRUE(Enabled(&p, CSensorPage::kEventActions));
        EXPECT_EQ(dynamic_cast<CSkinLabel*>(p.GetControl(CSensorPage::kSensorLabel))->GetText(), "Sensor 1");
        Click(&p, 6002);
        EXPECT_EQ(dynamic_cast<CSkinLabel*>(p.GetControl(CSensorPage::kSensorLabel))->GetText(), "Sensor 2");
        // 1201 leaves the page without saving.
        Click(&p, 1201);
    });
}

TEST_F(SensorPage, ASensorOutOfUseOnlyOffersItsUseBox)
{
    CSensorPage page;
    RunPage(page, [](CSensorPage& p) {
        Click(&p, 6002);
        EXPECT_TRUE(Enabled(&p, CSensorPage::kUse));
        // While the sensor is out of use these are disabled, but OK and Apply stay available so
        // that the change of use itself can be saved.
        for (int id : {6039, 6041, 6042, 6043, 6044, 6045, 6046, 6047})
            EXPECT_FALSE(Enabled(&p, id)) << id;
        EXPECT_TRUE(Enabled(&p, CSensorPage::kOk));
        EXPECT_TRUE(Enabled(&p, CSensorPage::kApply));
        // Ticking it offers the rest; the actions button follows its box.
        Click(&p, CSensorPage::kUse);
        for (int id : {6039, 6041, 6042, 6044, 6046, 6047})
            EXPECT_TRUE(Enabled(&p, id)) << id;
        // This button needs two boxes: the sensor's use and its event. Sensor 2 has no event set,
        // so ticking the first is not enough.
        EXPECT_FALSE(Enabled(&p, CSensorPage::kEventActions));
        Click(&p, CSensorPage::kEvent);
        EXPECT_TRUE(Enabled(&p, CSensorPage::kEventActions));
        Click(&p, CSensorPage::kUse);
        Click(&p, 1201);
    });
}

TEST_F(SensorPage, AnUnlistedIntervalKeepsThePreviousSelectionAndIsStored)
{
    CSensorPage page;
    RunPage(page, [](CSensorPage& p) {
        auto* interval = dynamic_cast<CSkinCombo*>(p.GetControl(CSensorPage::kInterval));
        EXPECT_EQ(interval->GetLBText(5), "1000");
        // Goes from sensor 1, whose 1000 selected index 5, to sensor 3 with 150. The combo has no
        // entry for 150 and keeps the index it had.
        Click(&p, 6003);
        EXPECT_EQ(interval->GetCurSel(), 5) << "150 is not offered";
        // The sensor's own value is what counts. Were the selection read back on Apply, the 150
        // would silently become 1000.
        EXPECT_EQ(p.GetSensor(2)->nCheckInterval, 150);
        Click(&p, CSensorPage::kApply);
        Click(&p, 1201);
    });
    EXPECT_NE(ReadSettings().find("CheckInterval=150"), std::string::npos);
}

// The name or place holds 99 bytes: a longer text, typed or pasted, is cut in
// the edit, which shows what is saved, and the user is told once.
TEST_F(SensorPage, ANameKeepsItsFirstNinetyNineBytesAndSaysSo)
{
    // The expected message is the table's text with the limit of 99 filled in.
    const std::string cut = FormatSkinNumber(Vinchar_GetText(767, VINCHAR_SET_MAIN), 99);
    struct Row {
        QString text;
        bool paste;
        std::string shown;
        std::vector<std::string> messages;
    };
    // The rows cover both ways in and both sides of the limit. Typing 120 characters goes past it
    // 21 times but must give one message; exactly 99 bytes fit and give none.
    const Row rows[] = {
        {QString(120, QLatin1Char('n')), false, std::string(99, 'n'), {cut}},
        {QString(100 * 1024, QLatin1Char('p')), true, std::string(99, 'p'), {cut}},
        {QString(99, QLatin1Char('f')), true, std::string(99, 'f'), {}},
        {QStringLiteral("Gate"), false, "Gate", {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.shown.substr(0, 5));
        // Messages pile up over the rows, so only those added after this point belong to the
        // current one.
        const std::size_t before = Messages().size();
        CSensorPage page;
        RunPage(page, [&r](CSensorPage& p) {
            auto* name = dynamic_cast<CSkinEdit*>(p.GetControl(CSensorPage::kName));
            // The page opens with the saved name, which is the previous row's text from the second
            // row on. It is cleared so that the new text does not join it.
            name->SetWindowText("");
            name->LineEdit()->setFocus();
            if (r.paste) {
                QGuiApplication::clipboard()->setText(r.text);
                // Pastes through the clipboard and the real shortcut, so the whole text arrives in
                // one change and not key by key.
                QTest::keyClick(name->LineEdit(), Qt::Key_V, Qt::ControlModifier);
            } else {
                QTest::keyClicks(name->LineEdit(), r.text);
            }
            EXPECT_EQ(name->GetWindowText(), r.shown);
            // The sensor's record follows the edit at once, before OK, and holds the cut text, not
            // the longer input.
            EXPECT_EQ(std::string(p.GetSensor(0)->szPosition), r.shown);
            if (r.paste && !r.messages.empty()) {
                EXPECT_TRUE(harnixtest::SaveScreenshot(p, "page-sensor-name-cut.png"));
            }
            Click(&p, CSensorPage::kOk);
        });
        const std::vector<std::string> all = Messages();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()), r.messages);
        // The line break is part of the search, so a longer name that merely starts with the
        // expected text would not match.
        EXPECT_NE(ReadSettings().find("SENSOR_POS=" + r.shown + "\r\n"), std::string::npos);
    }
}

TEST_F(SensorPage, LinkedCamerasAfterThePicker)
{
    CSensorPage page;
    RunPage(page, [this](CSensorPage& p) {
        // The picker is modal and the click that opens it does not return until it closes, so its
        // handler has to be registered first.
        m_driver.Then<CChannelSelectDlg>([](QWidget* w) {
            auto* picker = static_cast<CChannelSelectDlg*>(w);
            EXPECT_EQ(picker->GetChannelCount(), 16);
            // Box 2 is camera 3, ticked from the stored link; the click on box 4 adds camera 5 to
            // the two already there.
            EXPECT_EQ(picker->GetCheck(2)->GetCheck(), BST_CHECKED);
            Click(picker, CChannelSelectDlg::kFirstCheck + 4);  // camera 5
            Click(picker, CChannelSelectDlg::kOk);
        });
        Click(&p, CSensorPage::kChooseCameras);
        EXPECT_EQ(dynamic_cast<CSkinEdit*>(p.GetControl(CSensorPage::kCameras))->GetWindowText(), "1, 3, 5, ");
        EXPECT_EQ(p.GetSensor(0)->nCameraCount, 3);
        Click(&p, CSensorPage::kOk);
    });
    // Back in the file the numbers count from zero again: cameras 1, 3 and 5 are saved as 0, 2 and
    // 4.
    EXPECT_NE(ReadSettings().find("Sen_Camera=0, 2, 4"), std::string::npos);
}

TEST_F(SensorPage, ASensorWithoutCamerasOffersBitFiveButNotOneToFour)
{
    // Both sensors have their event on, so the actions button works for each; they differ in
    // having linked cameras. Sensor 3 has none, sensor 1 has two.
    for (const int sensorButton : {6003, 6001}) {
        SCOPED_TRACE(sensorButton);
        CSensorPage page;
        RunPage(page, [this, sensorButton](CSensorPage& p) {
            Click(&p, sensorButton);
            const bool cameras = sensorButton == 6001;
            m_driver.Then<CEventActionDlg>([cameras](QWidget* w) {
                auto* d = static_cast<CEventActionDlg*>(w);
                EXPECT_EQ(d->GetMode(), 4);
                EXPECT_EQ(d->GetRelayCount(), 4);
                // These four depend on linked cameras, so they are offered for sensor 1 and
                // refused for sensor 3. The box after them, 9518, is offered for both.
                for (int id : {9514, 9515, 9516, 9517})
                    EXPECT_EQ(Enabled(d, id), cameras) << id;
                EXPECT_TRUE(Enabled(d, 9518));
                EXPECT_FALSE(Enabled(d, CEventActionDlg::kUseMail)) << "the recorder's mail is off";
                // Ticks the action kept in the lowest bit of nAction, which is checked after the
                // editor closes.
                Click(d, 9512);
                Click(d, CEventActionDlg::kOk);
            });
            Click(&p, CSensorPage::kEventActions);
            // The general action must exist before the next line reads through it; the ASSERT ends
            // the step otherwise.
            ASSERT_TRUE(p.GetSensor(p.GetCurrentSensor())->pAction->pGeneral);
            EXPECT_EQ(p.GetSensor(p.GetCurrentSensor())->pAction->pGeneral->nAction & 1, 1);
            Click(&p, CSensorPage::kOk);
        });
    }
    EXPECT_NE(ReadSettings().find("[EVENT_SENSOR1]"), std::string::npos);
}

TEST_F(SensorPage, ChangeLogRecordsForTheShownSensors)
{
    CSensorPage page;
    RunPage(page, [](CSensorPage& p) {
        // Sensor 1 is shown when the page opens and this click shows sensor 5, so two sensors have
        // been shown by the time OK is pressed.
        Click(&p, 6005);
        Click(&p, CSensorPage::kOk);
    });
    const std::vector<tagSETTINGLOG> records = LogRecords();
    // One record for each sensor shown, not for all eight, and in order of sensor number.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].nItem, 0);
    EXPECT_EQ(records[0].nKind, 205);
    // The text holds the user, then the sensor's use, then its event, with O for on and X for off.
    // Sensor 5 is in use with its event off, hence "admin, O, X" below.
    EXPECT_STREQ(records[0].szText, "admin, O, O");
    EXPECT_EQ(records[1].nItem, 4);
    EXPECT_STREQ(records[1].szText, "admin, O, X");
    // The record's other fields are zero and its image is 404 bytes.
    EXPECT_EQ(records[1].nMask, 0);
    EXPECT_EQ(records[1].szSite[0], '\0');
    tagSETTINGLOG golden{};
    golden.nItem = 4;
    golden.nKind = 205;
    // The time differs from run to run, so it is taken from the record itself; the other bytes are
    // compared with fixed values.
    golden.stTime = records[1].stTime;
    std::strcpy(golden.szText, "admin, O, X");
    EXPECT_EQ(SettingLogToBytes(records[1]), SettingLogToBytes(golden));
}

TEST_F(SensorPage, CancelWritesNoLogWithoutApplyButDoesAfterIt)
{
    {
        const std::string before = ReadSettings();
        CSensorPage page;
        RunPage(page, [](CSensorPage& p) {
            // Showing another sensor and changing a box would both matter on OK. Leaving through
            // 1201 must drop the edit and write no record.
            Click(&p, 6005);
            Click(&p, CSensorPage::kForceSave);
            Click(&p, 1201);
        });
        EXPECT_TRUE(LogRecords().empty());
        EXPECT_EQ(ReadSettings(), before) << "nothing saved";
    }
    {
        CSensorPage page;
        RunPage(page, [](CSensorPage& p) {
            Click(&p, 6004);
            // After Apply the page counts as applied, and from then on leaving through 1201 also
            // writes the log.
            Click(&p, CSensorPage::kApply);
            EXPECT_TRUE(p.IsApplied());
            Click(&p, 1201);
        });
        const std::vector<tagSETTINGLOG> records = LogRecords();
        ASSERT_EQ(records.size(), 2u);
        EXPECT_EQ(records[1].nItem, 3);
        // Sensor 4 has no section in the file, so it reads as out of use with its event off.
        EXPECT_STREQ(records[1].szText, "admin, X, X");
    }
}

TEST_F(SensorPage, ShownSensorsAboveTheChannelCountAreLogged)
{
    // Fewer channels than sensors: sensor 7 is above the 4 channels but within the 8 sensors. Its
    // record, with nItem 6, shows that the log goes by the sensor count and not by BD_CHANNEL.
    WriteSettings("[SYSTEM]\r\nBD_CHANNEL=4\r\nSensorCount=8\r\n[Sensor7]\r\nSENSOR_USE=1\r\n");
    CSensorPage page;
    RunPage(page, [](CSensorPage& p) {
        Click(&p, 6007);
        Click(&p, CSensorPage::kOk);
    });
    const std::vector<tagSETTINGLOG> records = LogRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].nItem, 6);
}

TEST(SensorPageText, LinkedCameraFormats)
{
    // Indexes 0, 2 and 20 stand for cameras 1, 3 and 21. The second argument limits how many are
    // looked at, so 21 is left out at 16 and appears at 32, and a limit of 0 gives an empty text.
    // The separator after the last number stays.
    tagSENSORSETUP sensor{};
    sensor.nCameras[0] = 1;
    sensor.nCameras[2] = 1;
    sensor.nCameras[20] = 1;
    EXPECT_EQ(CSensorPage::CameraText(sensor, 16, "%d ,"), "1 ,3 ,");
    EXPECT_EQ(CSensorPage::CameraText(sensor, 16, "%d, "), "1, 3, ");
    EXPECT_EQ(CSensorPage::CameraText(sensor, 32, "%d, "), "1, 3, 21, ");
    EXPECT_EQ(CSensorPage::CameraText(sensor, 0, "%d, "), "");
}

// A save on a full disk leaves the file as it was, says so once, and keeps
// the page open with its edits; Apply does not count as applied.
TEST_F(SensorPage, ASaveOnAFullDiskLeavesTheFileAsItWasAndSaysSo)
{
    for (const int button : {static_cast<int>(CSensorPage::kOk), static_cast<int>(CSensorPage::kApply)}) {
        SCOPED_TRACE(button);
        const std::string before = ReadSettings();
        // The second round starts with the message of the first still in the list, so the count is
        // taken anew.
        const std::size_t messages = Messages().size();
        CSensorPage page;
        RunPage(page, [&](CSensorPage& p) {
            // Makes a real change first, so that an unchanged file afterwards is the result of the
            // failed save and not of having nothing to save.
            Click(&p, CSensorPage::kForceSave);
            {
                // The limit lasts only for this block, so that just the click on the save button
                // meets the full disk; leaving the page and reading the file back happen without
                // it.
                testsupport::ScopedFullDisk full(before.size() + 64);
                // Without the limit in force the save would succeed and the checks below would
                // test something else.
                ASSERT_TRUE(full.IsSet());
                Click(&p, button);
            }
            EXPECT_TRUE(p.isVisible()) << "the page does not close as if saved";
            EXPECT_FALSE(p.IsApplied());
            Click(&p, 1201);
        });
        EXPECT_EQ(ReadSettings(), before) << "byte for byte as before";
        ASSERT_EQ(Messages().size(), messages + 1) << "said once";
        EXPECT_EQ(Messages().back(), Vinchar_GetText(CSettingPage::kTextSettingsNotSaved, 1));
        // The flag and the log may only follow a save that worked.
        EXPECT_FALSE(theApp.m_bSettingsChanged.load());
        EXPECT_TRUE(LogRecords().empty());
        // Stricter than the check above, which would also pass for a log file holding no sensor
        // records: here the file must not have been created at all.
        EXPECT_FALSE(std::filesystem::exists(testsupport::Root() + "/drives/c/SettingLog.dat"));
    }
}
