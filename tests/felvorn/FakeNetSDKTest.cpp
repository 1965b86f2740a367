// The in-process stand-in that client unit tests use in place of the library.

#include "FakeNetSDK.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Checks the fake that takes the library's place for a CNetSDK made while a CFakeNetInstaller
// lives. Tests script answers on the fake, call through the CNetSDK as a client would, then read
// back the recorded calls or fire callbacks. A Seen is handed to Initialize as owner and comes
// back as each callback's first argument, which is how the plain functions below find where to
// write.
struct Seen {
    void* owner = nullptr;
    int site = -1;
    int code = -1;
    int camera = -1;
    std::thread::id thread;
    std::vector<int> event;
};

void OnSearch2(void* owner, int site, int code, int camera, const win::BYTE*, int, int, int, const win::BYTE*, int,
               const tagTEXT_HEADER*, const char*, const win::BYTE*, int, char, int)
{
    auto* seen = static_cast<Seen*>(owner);
    seen->owner = owner;
    seen->site = site;
    seen->code = code;
    seen->camera = camera;
    seen->thread = std::this_thread::get_id();
}

// Keeps only index, year, mask and state, in that order; the comparison in the test relies on it.
void OnEvent3(void* owner, int, int code, int index, int year, int, int, int, int, int, win::DWORD mask, int state)
{
    auto* seen = static_cast<Seen*>(owner);
    seen->code = code;
    seen->event = {index, year, static_cast<int>(mask), state};
}

} // namespace

TEST(FakeNetSDK, StandsInForEveryLibraryMadeWhileInstalled)
{
    Seen seen;
    {
        CFakeNetInstaller installer;
        // Set before the CNetSDK is made, so that the fake already has its queued answer when the
        // first call comes.
        installer.SetPrepare([](CFakeNetSDK& fake) { fake.QueueResults("RequestSearch", {0}); });
        CNetSDK sdk;
        CFakeNetSDK* fake = installer.Last();
        ASSERT_NE(fake, nullptr);
        sdk.Initialize(&seen);
        sdk.SetSearchProc2(OnSearch2);
        sdk.SetEventProc3(OnEvent3);
        EXPECT_EQ(sdk.AddSiteInfo("10.0.0.5", "10.0.0.5", "admin", "pw", 0, 3000, 3001, 8800, 3003), 0);
        EXPECT_EQ(sdk.AddSiteInfo("b", "b", "u", "p", 0, 3000, 0, 0, 0), 1);
        int play[32] = {1, 0, 1};
        // The queued refusal first, then the standing answer.
        EXPECT_EQ(sdk.RequestSearch(0, 2024, 5, 17, 10, 20, 30, play, nullptr, 0, 3, 1, 3, 1), 0);
        EXPECT_EQ(sdk.RequestSearch(0, 2024, 5, 17, 10, 20, 30, play, nullptr, 0, 3, 1, 3, 1), 1);
        // Unlike a queued result, which is used up by one call, this sets the standing answer.
        fake->SetResult("RequestMoveSecond", 0);
        EXPECT_EQ(sdk.RequestMoveSecond(0, 2024, 5, 17, 10, 20, 30, 2), 0);

        const auto add = fake->Calls("AddSiteInfo");
        ASSERT_EQ(add.size(), 2u);
        EXPECT_EQ(add[0].args[1], "10.0.0.5");
        // Arguments are recorded as text and counted from 0, so number 5 is the 3000; Int() turns
        // it back into a number.
        EXPECT_EQ(add[0].Int(5), 3000);
        const auto search = fake->Calls("RequestSearch")[0];
        // An array is recorded as its values joined by commas, a null pointer as "(null)".
        EXPECT_EQ(search.args[7].substr(0, 5), "1,0,1");
        EXPECT_EQ(search.args[8], "(null)");
        EXPECT_EQ(search.Int(12), 3);
        EXPECT_EQ(search.nResult, 0);
        EXPECT_EQ(fake->Names().front(), "Initialize");

        // Callbacks run on whatever thread the test fires them from.
        std::thread([&] {
            // The join right after makes it sound to read seen from this thread.
            EXPECT_TRUE(fake->FireSearch(0, STATEDEFINE_NET_READY, -1));
        }).join();
        EXPECT_EQ(seen.owner, &seen);
        EXPECT_EQ(seen.code, STATEDEFINE_NET_READY);
        EXPECT_NE(seen.thread, std::this_thread::get_id());
        EXPECT_FALSE(fake->FireSetup(0, 115)); // no setup callback set
        EXPECT_TRUE(fake->FireEvent(0, STATEDEFINE_EVENT_INPUT, 3, win::SYSTEMTIME{2024, 5, 0, 17, 0, 0, 0, 0}, 8, 1));
        EXPECT_EQ(seen.event, (std::vector<int>{3, 2024, 8, 1}));

        // Nothing fires once the client has let the library go.
        sdk.Uninitialize();
        // Reset so that a callback getting through would show as a changed code.
        seen.code = -1;
        EXPECT_FALSE(fake->FireSearch(0, STATEDEFINE_NET_CONNECTED, -1));
        EXPECT_EQ(seen.code, -1);
    }
    // Uninstalled: the real library again, which refuses a site before Initialize.
    CNetSDK real;
    EXPECT_LT(real.AddSiteInfo("a", "127.0.0.1", "u", "p", 0, 3000, 0, 0, 0), 0);
}

TEST(FakeNetSDK, OutputArgumentsComeFromTheScript)
{
    CFakeNetInstaller installer;
    CNetSDK sdk;
    CFakeNetSDK* fake = installer.Last();
    fake->SetPosPointer(17, "POS\\20061201.txt");
    fake->SetServerAddress("192.168.0.9");
    fake->SetCameraName(4, "Door;Front");
    int index = 0;
    char position[256];
    EXPECT_EQ(sdk.RequestGetCurrentPosPointer(0, &index, position), 1);
    EXPECT_EQ(index, 17);
    EXPECT_STREQ(position, "POS\\20061201.txt");
    char address[50];
    EXPECT_EQ(sdk.RequestConnectIpFromServer(0, address), 1);
    EXPECT_STREQ(address, "192.168.0.9");
    EXPECT_STREQ(sdk.GetCameraName(4), "Door;Front");
    // A camera without a scripted name gives an empty string, not null.
    EXPECT_STREQ(sdk.GetCameraName(5), "");
    EXPECT_EQ(sdk.GetBoardType(0), 0);
    // Replaces the default answer of 0 for the calls that follow.
    fake->SetResult("GetBoardType", -1);
    EXPECT_EQ(sdk.GetBoardType(0), -1);
}
