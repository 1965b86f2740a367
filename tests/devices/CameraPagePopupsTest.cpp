// The camera page's event, holiday and PTZ buttons: each opens its popup
// with the arguments of its event, and what the popup's OK changed reaches
// the settings file with the page's Apply.

#include "CameraPage.h"
#include "DevicesTestSupport.h"
#include "EventActionDlg.h"
#include "HolidayDlg.h"
#include "Orvik.h"
#include "PtzSetupDlg.h"
#include "SkinButton.h"
#include "SkinCombo.h"

using namespace devicestest;

namespace {

// Each test queues a handler for one dialog class with m_driver.Then, and then presses the page
// button that opens that dialog. The handler checks what the dialog was given and closes it. It
// has run by the time the click returns, so `opened` can be asserted on the next line. Where a
// popup changed something, Apply follows and Section() looks for the change in the file.
class CameraPagePopups : public PopupTest {
protected:
    void SetUp() override
    {
        PopupTest::SetUp();
        Orvik_SetFolder(nullptr);
        // The values the tests lean on: RelayCount=4 comes back from GetRelayCount, UseEmail=1
        // enables the mail box, PT_ID=2 is the protocol shown, and PT_SPEED=9600 differs from the
        // speed picked later. They must be in place before the page is opened below.
        WriteSettings("[SYSTEM]\r\nBD_CHANNEL=16\r\nBD_TYPE=2\r\nRelayCount=4\r\nUseEmail=1\r\n"
                      "[Camera1]\r\nUSE=1\r\nCAMERA_NAME=Gate\r\nPT_USE=1\r\nPT_ID=2\r\nPT_SPEED=9600\r\n");
        m_page = std::make_unique<CCameraPage>();
        m_page->OnInitDialog();
        m_page->show();
        (void)QTest::qWaitForWindowExposed(m_page.get());
    }
    void TearDown() override
    {
        // The page is a member of this class and would otherwise outlive the base's TearDown, so
        // it is destroyed first.
        m_page.reset();
        PopupTest::TearDown();
    }
    // Returns the text from the section's header up to the next header, or to the end of the file
    // for the last section. A missing section gives an empty string, so a search in it fails. The
    // closing bracket in the search keeps "Camera1" from matching "[Camera10]".
    std::string Section(const std::string& name)
    {
        const std::string file = ReadSettings();
        const std::size_t at = file.find("[" + name + "]");
        if (at == std::string::npos)
            return {};
        const std::size_t end = file.find("\r\n[", at + 1);
        return file.substr(at, end == std::string::npos ? std::string::npos : end - at);
    }
    std::unique_ptr<CCameraPage> m_page;
};

} // namespace

TEST_F(CameraPagePopups, VideoLossActionsInModeTwo)
{
    Click(m_page.get(), CCameraPage::IDC_LOSS_EVENT);
    ASSERT_TRUE(Enabled(m_page.get(), CCameraPage::IDC_LOSS_ACTIONS));
    bool opened = false;
    m_driver.Then<CEventActionDlg>([&opened](QWidget* w) {
        auto* d = static_cast<CEventActionDlg*>(w);
        opened = true;
        EXPECT_EQ(d->GetMode(), 2);
        EXPECT_EQ(d->GetRelayCount(), 4);
        EXPECT_FALSE(Enabled(d, 9514)) << "no camera actions for a loss";
        EXPECT_TRUE(Enabled(d, CEventActionDlg::kUseMail)) << "the recorder's mail is on";
        // This click is the change that must come out as Action=1 in the loss section after OK and
        // Apply.
        Click(d, 9512);
        Click(d, CEventActionDlg::kOk);
    });
    Click(m_page.get(), CCameraPage::IDC_LOSS_ACTIONS);
    ASSERT_TRUE(opened);
    Click(m_page.get(), CCameraPage::IDC_APPLY);
    EXPECT_NE(Section("EVENT_LOSS1").find("Action=1"), std::string::npos) << ReadSettings();
}

TEST_F(CameraPagePopups, CameraMoveActionsAreTheMoveEventsWithCameras)
{
    Click(m_page.get(), CCameraPage::IDC_MOVE_CHECK);
    ASSERT_TRUE(Enabled(m_page.get(), CCameraPage::IDC_MOVE_ACTIONS));
    bool opened = false;
    m_driver.Then<CEventActionDlg>([&opened](QWidget* w) {
        auto* d = static_cast<CEventActionDlg*>(w);
        opened = true;
        // The move event opens in mode 3 with control 9514 enabled, whereas the loss event opens
        // in mode 2 with it disabled.
        EXPECT_EQ(d->GetMode(), 3);
        EXPECT_TRUE(Enabled(d, 9514)) << "the event has a camera";
        EXPECT_FALSE(Enabled(d, 9518)) << "not for a moved camera";
        Click(d, 9514);
        Click(d, CEventActionDlg::kOk);
    });
    Click(m_page.get(), CCameraPage::IDC_MOVE_ACTIONS);
    ASSERT_TRUE(opened);
    Click(m_page.get(), CCameraPage::IDC_APPLY);
    EXPECT_NE(Section("CAMERA_MOVE_EVENT_1").find("Action=2"), std::string::npos) << ReadSettings();
}

TEST_F(CameraPagePopups, MotionActionsOfTheCurrentCamera)
{
    bool opened = false;
    m_driver.Then<CEventActionDlg>([&opened](QWidget* w) {
        auto* d = static_cast<CEventActionDlg*>(w);
        opened = true;
        EXPECT_EQ(d->GetMode(), 3);
        EXPECT_TRUE(Enabled(d, 9518));
        // Cancel is enough here, since this test looks at the opening and its mode and not at the
        // file.
        Click(d, CEventActionDlg::kCancel);
    });
    // The motion section's button lives in the picture section.
    m_page->OnCommand(CCameraPage::IDC_MOTION_ACTIONS, BN_CLICKED);
    EXPECT_TRUE(opened);
}

TEST_F(CameraPagePopups, HolidaysReachTheFileWithApply)
{
    bool opened = false;
    m_driver.Then<CHolidayDlg>([&opened](QWidget* w) {
        auto* d = static_cast<CHolidayDlg*>(w);
        opened = true;
        // The seeded Camera1 section has no Holiday_Count, so the count of 1 found later can come
        // just from this one added day.
        Click(d, CHolidayDlg::kAdd);
        Click(d, CHolidayDlg::kStore);
    });
    Click(m_page.get(), CCameraPage::IDC_HOLIDAYS);
    ASSERT_TRUE(opened);
    Click(m_page.get(), CCameraPage::IDC_APPLY);
    EXPECT_NE(Section("Camera1").find("Holiday_Count=1"), std::string::npos) << Section("Camera1");
}

TEST_F(CameraPagePopups, PtzSetupOfTheCurrentCamera)
{
    bool opened = false;
    m_driver.Then<CPtzSetupDlg>([&opened](QWidget* w) {
        auto* d = static_cast<CPtzSetupDlg*>(w);
        opened = true;
        EXPECT_EQ(d->GetCombo(CPtzSetupDlg::kProtocol)->GetCurSel(), 2);
        // Item 3 is stored as 19200. As the seed was 9600, finding 19200 after Apply shows that
        // the popup's choice travelled through the page into the file.
        Pick(*d, CPtzSetupDlg::kBaud, 3);
        Click(d, CPtzSetupDlg::kSave);
    });
    m_page->OnCommand(CCameraPage::IDC_PTZ_SETUP, BN_CLICKED);
    ASSERT_TRUE(opened);
    Click(m_page.get(), CCameraPage::IDC_APPLY);
    EXPECT_NE(Section("Camera1").find("PT_SPEED=19200"), std::string::npos) << Section("Camera1");
}
