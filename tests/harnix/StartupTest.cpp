/*
 * Checks what the settings program does around its start: the single-instance check by a named
 * mutex, the search for the recorder's window by title, binding to a processor, and copying values
 * from a settings file into CSettingApp. CRecorderWindow plays the recorder and keeps the messages
 * sent to it. The mutex name, the registered windows and the processor binding reach beyond one
 * test, so each test gives back what it took.
 */
#include "SettingApp.h"

#include "Mutex.h"
#include "SettingMessages.h"
#include "System.h"
#include "Windows.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct tagRECEIVED {
    win::UINT msg;
    win::WPARAM wParam;
    win::LPARAM lParam;
};

// A window of the recorder main program, as the settings program sees it.
class CRecorderWindow {
public:
    explicit CRecorderWindow(const char* title = "Recorder")
    {
        // The callback holds this, so the object has to stay at its address until the destructor
        // unregisters the window. The destructor body runs before the message list is destroyed,
        // so the callback is gone before the list it writes to.
        m_hwnd = win::RegisterTopLevelWindow(title, "RecorderClass",
            [this](win::HWND, win::UINT msg, win::WPARAM wParam, win::LPARAM lParam) -> win::LRESULT {
                m_vReceived.push_back({msg, wParam, lParam});
                return 0;
            });
    }
    ~CRecorderWindow() { win::UnregisterWindow(m_hwnd); }
    win::HWND Handle() const { return m_hwnd; }
    const std::vector<tagRECEIVED>& Received() const { return m_vReceived; }

private:
    win::HWND m_hwnd = 0;
    std::vector<tagRECEIVED> m_vReceived;
};

TEST(SingleInstance, FirstInstanceRunsAndKeepsTheNameAlive)
{
    CSettingApp first;
    EXPECT_EQ(first.CheckSingleInstance(), win::TRUE);

    // The name stays taken while the first instance lives.
    win::HANDLE probe = win::CreateMutexA(nullptr, win::FALSE, "Harnix");
    // CreateMutexA hands out a valid handle even when the name exists already; only the last error
    // tells the two cases apart, so it has to be read before another call can change it.
    EXPECT_EQ(win::GetLastError(), static_cast<win::DWORD>(win::ERROR_ALREADY_EXISTS));
    // An open probe handle would keep the name taken and make the next test's first instance look
    // like a second one.
    win::CloseHandle(probe);
}

TEST(SingleInstance, SecondInstanceTellsTheWindowItWasGiven)
{
    // A bare mutex of the same name stands for the first instance, so no other CSettingApp is
    // needed.
    win::HANDLE other = win::CreateMutexA(nullptr, win::TRUE, "Harnix");
    ASSERT_NE(other, 0);
    CRecorderWindow recorder;

    CSettingApp quiet;
    EXPECT_EQ(quiet.CheckSingleInstance(), win::FALSE);
    EXPECT_TRUE(recorder.Received().empty()) << "without /H nobody is told";

    CSettingApp told;
    // The window handle follows /H directly, in decimal digits. It is the one difference from the
    // quiet instance above, which stays silent although the same window exists.
    ASSERT_EQ(told.ParseCommandLine(("/M /H" + std::to_string(recorder.Handle())).c_str()), 1);
    EXPECT_EQ(told.CheckSingleInstance(), win::FALSE);
    ASSERT_EQ(recorder.Received().size(), 1u);
    EXPECT_EQ(recorder.Received()[0].msg, WM_SETUP_NOTIFY);
    EXPECT_EQ(recorder.Received()[0].wParam, SETUP_NOTIFY_REFUSED);
    EXPECT_EQ(recorder.Received()[0].lParam, 0);
    win::CloseHandle(other);
}

TEST(SingleInstance, NameIsFreeAgainWhenTheFirstInstanceEnds)
{
    {
        // The inner block ends this instance, and with it its hold on the name. If it lived on,
        // the check below would return FALSE.
        CSettingApp first;
        ASSERT_EQ(first.CheckSingleInstance(), win::TRUE);
    }
    CSettingApp next;
    EXPECT_EQ(next.CheckSingleInstance(), win::TRUE);
}

TEST(RecorderWindow, PresentOnlyWithExactlyThatTitle)
{
    CSettingApp app;
    EXPECT_EQ(app.IsWindowPresent("DVR"), win::FALSE);
    // This title begins with the one searched for, so a comparison of the beginning alone would
    // wrongly find it.
    CRecorderWindow other("DVR Setting");
    EXPECT_EQ(app.IsWindowPresent("DVR"), win::FALSE);
    CRecorderWindow recorder("DVR");
    EXPECT_EQ(app.IsWindowPresent("DVR"), win::TRUE);
}

TEST(Affinity, ThisProcessOrTheWindowsOwner)
{
    CSettingApp app;
    // The mask is saved here and put back in the last line, because the binding belongs to the
    // running process and would otherwise slow or skip later tests.
    cpu_set_t before;
    ASSERT_EQ(sched_getaffinity(0, sizeof(before), &before), 0);
    if (!CPU_ISSET(0, &before))
        GTEST_SKIP() << "processor 0 is not ours to use";

    // The second argument is a bit mask: 1 is bit 0, processor 0 alone, so the count below must be
    // 1. A first argument of 0 names no window and means this process.
    EXPECT_EQ(app.SetAffinity(0, 1), win::TRUE);
    cpu_set_t now;
    ASSERT_EQ(sched_getaffinity(0, sizeof(now), &now), 0);
    EXPECT_EQ(CPU_COUNT(&now), 1);
    EXPECT_TRUE(CPU_ISSET(0, &now));

    CRecorderWindow mine;
    EXPECT_EQ(app.SetAffinity(mine.Handle(), 1), win::TRUE) << "a window of this process binds this process";
    EXPECT_EQ(app.SetAffinity(0x7FFF0000, 1), win::FALSE) << "no such window";
    sched_setaffinity(0, sizeof(before), &before);
}

} // namespace

#include "SettingStore.h"
#include "TempRoot.h"

namespace {

TEST(CopySettings, ValuesFollowTheStoresFile)
{
    testsupport::WriteFile("drives/c/windows/cressikcam.dat",
                           "[SYSTEM]\r\nVideoSort=1\r\nBD_CHANNEL=288\r\nBD_TYPE=4\r\nSensorCount=40\r\n"
                           "RelayCount=12\r\nRelayExCount=8\r\nBD_OVERLAY=2\r\nAlluser=1\r\nOVR_INTER_UPDATE=5\r\n"
                           "Version_type=" + std::string(60, 'v') + "\r\n[CMS]\r\nUSECMS=1\r\n");
    CSettingStore store;
    store.SetFile("cressikcam.dat", 0);
    CSettingApp app;
    app.CopySettings(store);
    EXPECT_EQ(app.m_strSettingsPath, "C:\\WINDOWS\\cressikcam.dat");
    EXPECT_EQ(app.m_nVideoSort, 1);
    // 288 is 0x120, and its low byte 0x20 is 32.
    EXPECT_EQ(app.m_nChannelCount, 32) << "the low byte of 288";
    EXPECT_EQ(app.m_nBoardType, 4);
    // The file says 40, so the value does not pass through unchanged; likewise the relay count
    // below is neither the 12 of RelayCount nor the 20 that both relay entries add up to.
    EXPECT_EQ(app.m_nSensorCount, 32);
    EXPECT_EQ(app.m_nRelayCount, 16);
    EXPECT_EQ(app.m_nOverlayMode, 2);
    EXPECT_EQ(app.m_bAllUsers, 1);
    EXPECT_EQ(app.m_nOverlayUpdate, 5);
    EXPECT_EQ(app.m_nCmsUse, 1);
    // Of the 60 characters in the file the first 47 are kept, followed by a terminator.
    EXPECT_EQ(std::string(app.m_szVersionType), std::string(47, 'v'));

    // A missing file reads as the defaults.
    CSettingStore other;
    other.SetFile("cressikcam.tmp", 0);
    // The same application object is filled a second time, so values from the first file must be
    // overwritten and not left standing: 32 channels go back to 16, and the version text becomes
    // empty.
    app.CopySettings(other);
    EXPECT_EQ(app.m_strSettingsPath, "C:\\WINDOWS\\cressikcam.tmp");
    EXPECT_EQ(app.m_nChannelCount, 16);
    EXPECT_EQ(app.m_nRelayCount, 4);
    EXPECT_EQ(std::string(app.m_szVersionType), "");
}

} // namespace
