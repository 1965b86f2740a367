// The web-camera binding against the real simulated library loaded by name
// from a program folder: every entry point required (a variant without one
// fails and is freed), Load twice loads once, the 388-byte channel record,
// the camera-kind texts, and the test camera delivering statuses and
// pictures through the callback until StopCapture returns.

#include "WebcamDriver.h"

#include "HarnixTestSupport.h"
#include "Library.h"
#include "SettingUtility.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A program folder holding one build of the library.
class CLibraryFolder {
public:
    explicit CLibraryFolder(const std::string& library)
    {
        m_strPath = testsupport::Root() + "/bin";
        fs::create_directories(m_strPath);
        if (!library.empty())
            fs::copy_file(library, m_strPath + "/libMorvane.so", fs::copy_options::overwrite_existing);
        SetModulePathForTesting((m_strPath + "/harnix").c_str());
    }
    ~CLibraryFolder() { SetModulePathForTesting(nullptr); }
    const std::string& Path() const { return m_strPath; }

private:
    std::string m_strPath;
};

const std::string kLibrary = OSTREL_BIN_DIR "/libMorvane.so";
const std::string kNoHue = OSTREL_BIN_DIR "/../lib-variants/nohue/libMorvane.so";

struct tagSEEN {
    std::mutex lock;
    std::vector<int> kinds;
    int pictures = 0;
    int width = 0;
    int height = 0;
};

void Receive(void* owner, int, const std::uint8_t* picture, int width, int height, int size, int, int, int kind)
{
    auto* seen = static_cast<tagSEEN*>(owner);
    std::lock_guard guard(seen->lock);
    if (kind != 0) {
        seen->kinds.push_back(kind);
        return;
    }
    if (picture && size >= width * std::abs(height) * 2) {
        ++seen->pictures;
        seen->width = width;
        seen->height = height;
    }
}

} // namespace

TEST(WebcamDriver, LoadsOnceAndNeedsEveryEntryPoint)
{
    {
        CLibraryFolder folder(kLibrary);
        CWebcamDriver driver;
        EXPECT_TRUE(driver.Load());
        EXPECT_TRUE(driver.Load());
        EXPECT_EQ(driver.GetLoadCount(), 1) << "the second Load loads nothing";
        EXPECT_EQ(driver.GetResolutionRangeByType(3, -1), 3);
        int w = 0, h = 0;
        EXPECT_EQ(driver.GetResolutionValueByType(3, -1, 1, &w, &h), 1);
        EXPECT_EQ(w, 704);
        EXPECT_EQ(h, 576);
        EXPECT_LT(driver.GetResolutionValueByType(3, -1, 7, &w, &h), 0);
    }
    {
        CLibraryFolder folder(kNoHue);
        CWebcamDriver driver;
        EXPECT_FALSE(driver.Load()) << "Trellan_SetHue is missing";
        EXPECT_FALSE(driver.IsLoaded()) << "and the library is freed";
        EXPECT_EQ(driver.GetHue(0), 0) << "call-throughs give 0 without the library";
    }
    {
        CLibraryFolder folder("");
        CWebcamDriver driver;
        EXPECT_FALSE(driver.Load());
    }
}

TEST(WebcamDriver, LibraryNamesMapToSharedObjects)
{
    EXPECT_EQ(win::SharedObjectName("Morvane.dll"), "libMorvane.so");
    EXPECT_EQ(win::SharedObjectName("Pelzar_Cap32.Dll"), "libPelzar_Cap32.so");
    EXPECT_EQ(win::SharedObjectName("Tessik"), "libTessik.so");
    EXPECT_EQ(win::SharedObjectName("..\\evil.dll"), "");
    EXPECT_EQ(win::SharedObjectName("/tmp/libx.so"), "");
    // A library in the current folder is never taken.
    CLibraryFolder folder("");
    const std::string elsewhere = testsupport::Root() + "/cwd";
    fs::create_directories(elsewhere);
    fs::copy_file(kLibrary, elsewhere + "/libMorvane.so");
    const fs::path old = fs::current_path();
    fs::current_path(elsewhere);
    const win::HMODULE module = win::LoadLibraryA("MORVANE.DLL");
    fs::current_path(old);
    EXPECT_EQ(module, 0);
}

TEST(WebcamDriver, ChannelRecordBytes)
{
    tagCAMERASETUP camera{};
    camera.nType = 3;
    camera.nWebResolution = 0x01020304;
    camera.pSource = tagCAMERAEX{};
    std::strcpy(camera.pSource->szKey1, "10.0.0.7");
    camera.pSource->nKey2 = 8080;
    std::strcpy(camera.pSource->szKey7, "viewer");
    std::strcpy(camera.pSource->szKey8, "secret");
    const CHANNELINITBYTES bytes = ChannelInitBytes(camera, 5);
    CHANNELINITBYTES golden{};
    golden[0] = 3;
    golden[2] = 5;
    golden[4] = 0x04, golden[5] = 0x03, golden[6] = 0x02, golden[7] = 0x01;
    std::memcpy(&golden[10], "10.0.0.7", 8);
    golden[268] = 8080 & 0xFF, golden[269] = 8080 >> 8;
    std::memcpy(&golden[288], "viewer", 6);
    std::memcpy(&golden[338], "secret", 6);
    EXPECT_EQ(bytes, golden);

    camera.nType = 4;
    EXPECT_EQ(ChannelInitBytes(camera, 5)[268], 0) << "a video file has no port";
    std::memset(camera.pSource->szKey1, 'a', sizeof(camera.pSource->szKey1) - 1);
    EXPECT_EQ(ChannelInitBytes(camera, 5)[10 + 99], 0) << "the address ends inside its field";
}

TEST(WebcamStrings, EmptyEntriesKeepTheirNumbers)
{
    CLibraryFolder folder("");
    testsupport::WriteFile("bin/skin/WebcamString.ini", "[MORVANE_STRING]\r\nLen=3\r\nDATA1=Cam A\r\nDATA2=\r\nDATA3=Cam C\r\n");
    CWebcamStrings strings;
    EXPECT_EQ(strings.GetCount(), 3);
    char text[16] = "junk";
    strings.GetText(2, text, sizeof(text));
    EXPECT_STREQ(text, "");
    strings.GetText(3, text, sizeof(text));
    EXPECT_STREQ(text, "Cam C");
    strings.GetText(0, text, sizeof(text));
    EXPECT_STREQ(text, "");
}

TEST(WebcamDriver, TestCameraDeliversUntilStopped)
{
    CLibraryFolder folder(kLibrary);
    CWebcamDriver driver;
    ASSERT_TRUE(driver.Load());
    tagSEEN seen;
    tagCAMERASETUP camera{};
    camera.nType = 3;
    camera.pSource = tagCAMERAEX{};
    std::strcpy(camera.pSource->szKey1, "moving");
    driver.Initialize(&seen);
    driver.InitializeChannel(ChannelInitBytes(camera, 0));
    driver.SetOutputFormat(0, 2);
    driver.SetImageDataProc(Receive);
    driver.StartCapture();
    ASSERT_TRUE(harnixtest::WaitUntil([&] {
        std::lock_guard guard(seen.lock);
        return seen.pictures >= 3;
    }));
    driver.StopCapture();
    int after;
    {
        std::lock_guard guard(seen.lock);
        EXPECT_EQ(seen.kinds.size() >= 2 ? seen.kinds[0] * 10 + seen.kinds[1] : 0, 12) << "connecting, connected";
        EXPECT_EQ(seen.width, 352);
        EXPECT_EQ(seen.height, -288) << "format 2 rows go top-down";
        after = seen.pictures;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    {
        std::lock_guard guard(seen.lock);
        EXPECT_EQ(seen.pictures, after) << "nothing after StopCapture returned";
    }
    EXPECT_EQ(driver.IsEnableColorControl(0), 1);
    driver.SetBright(0, 300);
    EXPECT_EQ(driver.GetBright(0), 300 & 0xFF);
    driver.Uninitialize();
}
