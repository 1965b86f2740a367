// The audio input popup over capture devices the fake sound system lists
// (and the enumeration over a real PulseAudio server): which modes are
// offered, what OK writes and when, the level, and the setup program.

#include "AudioInputDlg.h"
#include "DevicesTestSupport.h"
#include "FakeWaveBackend.h"
#include "PulseServer.h"
#include "QtWaveBackend.h"
#include "SettingUtility.h"
#include "SkinButton.h"
#include "SkinLabel.h"
#include "SkinSlider.h"

#include <filesystem>
#include <fstream>

using namespace devicestest;
namespace fs = std::filesystem;

namespace {

// Builds what the fake backend reports: one primary entry without a module name, then `count`
// microphones numbered from 1. The list is therefore one longer than `count`; Devices(2) returns
// three entries, of which the tests expect two to be offered.
std::vector<win::tagWAVEINDEVICEINFO> Devices(int count)
{
    std::vector<win::tagWAVEINDEVICEINFO> devices;
    win::tagWAVEINDEVICEINFO primary{};
    primary.strDescription = "Primary capture device";
    devices.push_back(primary);
    for (int i = 0; i < count; ++i) {
        win::tagWAVEINDEVICEINFO d{};
        // All bytes of an id are equal, so the GUID read back does not depend on byte order: the
        // first microphone gives Data1 0x01010101.
        d.id.fill(static_cast<win::BYTE>(i + 1));
        d.strDescription = "Microphone " + std::to_string(i + 1);
        d.strModule = "input" + std::to_string(i + 1);
        devices.push_back(d);
    }
    return devices;
}

class AudioInput : public PopupTest {
protected:
    void SetUp() override
    {
        PopupTest::SetUp();
        // The fixture keeps its own pointer to the installed fake, so a test can swap the device
        // list between dialogs without installing it again.
        m_pBackend = std::make_shared<win::CFakeWaveBackend>(1, 1);
        win::SetWaveBackend(m_pBackend);
    }
    void TearDown() override
    {
        // The backend is a process-wide setting; left in place, the fake would still be there for
        // whichever test runs next.
        win::SetWaveBackend(nullptr);
        PopupTest::TearDown();
    }
    // Opens a dialog bound to the fixture's members, so what OK stores can be read from them once
    // this returns. The pointers are handed over before Run. The dialog is local to this call, so
    // a step must not keep its reference.
    int RunAudio(std::function<void(CAudioInputDlg&)> step)
    {
        CAudioInputDlg dialog;
        dialog.SetAudioSettings(&m_record);
        dialog.SetDeviceSelection(&m_nCount, &m_nFirst, &m_nSecond);
        return Run<CAudioInputDlg>(dialog, std::move(step));
    }
    static bool Checked(CAudioInputDlg& d, int id) { return d.GetButton(id)->GetCheck() == BST_CHECKED; }

    std::shared_ptr<win::CFakeWaveBackend> m_pBackend;
    // In order: device count, mode, level.
    tagAUDIOINPUT m_record{3, 1, 100};
    int m_nCount = 1;
    int m_nFirst = 0;
    int m_nSecond = 0;
};

} // namespace

TEST_F(AudioInput, EnumerationSkipsThePrimaryAndKeepsTwenty)
{
    // Pairs of microphones present and entries expected; 25 present must stop at 20.
    for (const auto& [count, listed] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{2, 2}, std::pair{25, 20}}) {
        SCOPED_TRACE(count);
        m_pBackend->SetInDevices(Devices(count));
        // One entry more than the enumeration may fill; the text put there shows whether it wrote
        // past its bound.
        tagAUDIODEVICE devices[MAX_AUDIO_DEVICE + 1]{};
        std::strcpy(devices[MAX_AUDIO_DEVICE].szModule, "sentinel");
        ASSERT_EQ(EnumAudioCaptureDevices(devices), listed);
        // With nothing listed, `listed - 1` would index before the table.
        if (listed) {
            EXPECT_STREQ(devices[0].szDescription, "Microphone 1");
            EXPECT_STREQ(devices[0].szModule, "input1");
            EXPECT_EQ(devices[0].guid.Data1, 0x01010101u);
            // For 25 microphones this is entry 19 and "input20": the first twenty are kept, in the
            // order reported.
            EXPECT_STREQ(devices[listed - 1].szModule, ("input" + std::to_string(listed)).c_str());
        }
        EXPECT_STREQ(devices[MAX_AUDIO_DEVICE].szModule, "sentinel");
    }
    // Long texts are cut to fit; a null GUID counts against the bound too.
    std::vector<tagAUDIODEVICE> table;
    const std::string longText(400, 'x');
    // Two calls more than the table takes, made directly on the callback so that the bound is
    // tested there as well.
    for (int i = 0; i < 22; ++i)
        audioinput::EnumCallback(nullptr, longText.c_str(), longText.c_str(), &table);
    ASSERT_EQ(table.size(), 20u);
    EXPECT_EQ(std::strlen(table[0].szDescription), 254u);
    EXPECT_EQ(std::strlen(table[0].szModule), 256u);
}

TEST_F(AudioInput, ModesOfferedByTheDevicesFound)
{
    // Modes 0, 4 and 16 belong to radio buttons 0, 2 and 3. Button 2 needs two microphones, so
    // mode 4 with only one leaves no button checked, just as the unknown mode 99 does.
    const struct {
        int devices, mode;
        std::vector<bool> enabled;
        int checked;  // radio index, -1 none
        // 7 is the value the loop puts in beforehand, so a 7 here means OK left the count alone
        // because no button was checked.
        int countAfterOk;
    } cases[] = {
        {0, 16, {false, false, false, true}, 3, 1},
        {1, 4, {true, true, false, true}, -1, 7},
        {2, 0, {true, true, true, true}, 0, 1},
        {2, 4, {true, true, true, true}, 2, 2},
        {1, 99, {true, true, false, true}, -1, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("devices " + std::to_string(c.devices) + " mode " + std::to_string(c.mode));
        m_pBackend->SetInDevices(Devices(c.devices));
        m_record = {3, c.mode, 100};
        m_nCount = 7;
        m_nFirst = 0;
        // Starts away from 0, so that the 0 expected without devices is seen to be written by OK.
        m_nSecond = 1;
        RunAudio([&c](CAudioInputDlg& d) {
            for (int k = 0; k < 4; ++k) {
                EXPECT_EQ(Enabled(&d, CAudioInputDlg::kFirstMode + k), c.enabled[static_cast<std::size_t>(k)]) << k;
                EXPECT_EQ(Checked(d, CAudioInputDlg::kFirstMode + k), k == c.checked) << k;
            }
            EXPECT_EQ(d.GetCombo(CAudioInputDlg::kFirstDevice)->GetCount(), c.devices);
            Click(&d, CAudioInputDlg::kStore);
        });
        EXPECT_EQ(m_record.nMode, c.mode) << "the stored mode stays until a button is clicked";
        EXPECT_EQ(m_record.nDeviceCount, 3) << "carried through";
        EXPECT_EQ(m_nCount, c.countAfterOk);
        // With an empty list the first selection becomes -1, while the second becomes 0.
        if (c.devices == 0) {
            EXPECT_EQ(m_nFirst, -1);
            EXPECT_EQ(m_nSecond, 0);
        }
    }
}

TEST_F(AudioInput, EqualDevicesAreRefusedBeforeAnythingIsWritten)
{
    m_pBackend->SetInDevices(Devices(2));
    m_record = {2, 1, 100};
    RunAudio([this](CAudioInputDlg& d) {
        // The mode button that needs two microphones; once stored it gives mode 4 and count 2.
        Click(&d, 9442);
        EXPECT_EQ(m_nCount, 1) << "a click changes the dialog's values only";
        Pick(d, CAudioInputDlg::kFirstDevice, 1);
        Pick(d, CAudioInputDlg::kSecondDevice, 1);
        Click(&d, CAudioInputDlg::kStore);
        // A refused OK keeps the dialog open, so the choice can be corrected.
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(m_record.nMode, 1);
        EXPECT_EQ(m_nCount, 1);
        // Only the second device changes. The mode clicked earlier must have outlived the refusal,
        // since the second OK stores it without another click.
        Pick(d, CAudioInputDlg::kSecondDevice, 0);
        Click(&d, CAudioInputDlg::kStore);
    });
    // Exactly one message: the first OK caused it and the second passed silently.
    EXPECT_EQ(Messages(), std::vector<std::string>{Vinchar_GetText(778, 1)});
    EXPECT_EQ(m_record.nMode, 4);
    EXPECT_EQ(m_nCount, 2);
    EXPECT_EQ(m_nFirst, 1);
    EXPECT_EQ(m_nSecond, 0);
}

TEST_F(AudioInput, CloseAfterAModeClickLeavesEverythingAsItWas)
{
    m_pBackend->SetInDevices(Devices(2));
    m_record = {2, 1, 100};
    const tagAUDIOINPUT before = m_record;
    RunAudio([](CAudioInputDlg& d) {
        Click(&d, 9442);
        // Proves that the click took effect inside the dialog; without this the unchanged values
        // below could simply mean that nothing happened.
        EXPECT_EQ(d.GetWorkingDeviceCount(), 2);
        Click(&d, CAudioInputDlg::kClose);
    });
    EXPECT_EQ(std::memcmp(&m_record, &before, sizeof(m_record)), 0);
    EXPECT_EQ(m_nCount, 1);
    EXPECT_EQ(m_nFirst, 0);
    EXPECT_EQ(m_nSecond, 0);
}

TEST_F(AudioInput, LevelShownAndMovedToTheEnd)
{
    m_pBackend->SetInDevices(Devices(1));
    m_record = {1, 1, 200};
    RunAudio([](CAudioInputDlg& d) {
        EXPECT_EQ(d.GetSlider()->GetPos(), 200);
        EXPECT_EQ(d.GetLevelLabel()->GetText(), "200");
        // The thumb dragged to the right end.
        d.GetSlider()->SetPos(255);
        // The scroll handler is called directly with the position just set, and the label has to
        // follow before OK is clicked.
        d.OnHScroll(CAudioInputDlg::kLevel, SB_THUMBTRACK, 255);
        EXPECT_EQ(d.GetLevelLabel()->GetText(), "255");
        Click(&d, CAudioInputDlg::kStore);
    });
    EXPECT_EQ(m_record.nLevel, 255);
}

TEST_F(AudioInput, TheSetupProgramStartsFromTheProgramsFolder)
{
    const std::string folder = testsupport::Root() + "/Program Files/Ostrel";
    fs::create_directories(folder);
    // copy_file throws if the target exists, so the test root must not already hold this program.
    fs::copy_file(OSTREL_FAKE_COMPANION, folder + "/lorvick");
    // Only the folder part matters here; no file named harnix is created. It has to be set before
    // the dialog looks for the setup program.
    SetModulePathForTesting((folder + "/harnix").c_str());
    RunAudio([](CAudioInputDlg& d) {
        Click(&d, CAudioInputDlg::kSetupProgram);
        Click(&d, CAudioInputDlg::kClose);
    });
    // Reset before the ASSERT below, which leaves the test on failure and would otherwise keep the
    // path set for later tests.
    SetModulePathForTesting(nullptr);
    // The program runs as a separate process, so its start may be recorded only after the dialog
    // has closed.
    ASSERT_TRUE(harnixtest::WaitUntil([] { return harnixtest::StartsOf("lorvick").size() == 1; }));
    EXPECT_TRUE(harnixtest::StartsOf("lorvick")[0].empty());
    std::string cwd;
    // Each file read overwrites `cwd`, which is enough because exactly one start was awaited.
    for (const auto& e : fs::directory_iterator(testsupport::Root() + "/started-in"))
        std::getline(std::ifstream(e.path()) >> std::ws, cwd);
    EXPECT_EQ(fs::path(cwd), fs::path(folder));
}

// A setup program that is not there is named in a message, not left to fail
// without a word.
TEST_F(AudioInput, AMissingSetupProgramIsNamed)
{
    const std::string folder = testsupport::Root() + "/Program Files/Ostrel";
    // The folder exists but stays empty, so the program itself is the only thing missing.
    fs::create_directories(folder);
    SetModulePathForTesting((folder + "/harnix").c_str());
    RunAudio([](CAudioInputDlg& d) {
        Click(&d, CAudioInputDlg::kSetupProgram);
        Click(&d, CAudioInputDlg::kClose);
    });
    SetModulePathForTesting(nullptr);
    EXPECT_EQ(Messages(), std::vector<std::string>{"The program \"Lorvick.exe\" could not be started."});
}

// Uses no fixture, so it installs and removes the backend itself.
TEST(AudioCaptureDevices, ListedFromAPulseAudioServer)
{
    testsupport::CPulseServer server(2);
    ASSERT_TRUE(server.Started()) << server.Error();
    win::SetWaveBackend(std::make_shared<win::CQtWaveBackend>());
    tagAUDIODEVICE devices[MAX_AUDIO_DEVICE]{};
    const int n = EnumAudioCaptureDevices(devices);
    // Removed before the first check that can end the test early.
    win::SetWaveBackend(nullptr);
    // The null sink's monitor, the null source and the two extra sources.
    ASSERT_GE(n, 3) << server.Log();
    std::set<std::string> modules;
    for (int i = 0; i < n; ++i) {
        EXPECT_NE(devices[i].szModule[0], '\0');
        modules.insert(devices[i].szModule);
    }
    // A set drops repeated names, so the sizes match only if no module was listed twice.
    EXPECT_EQ(modules.size(), static_cast<std::size_t>(n)) << "each device once";
    EXPECT_TRUE(modules.count("source1")) << "the extra sources are listed";
}
