// The settings file holds passwords whichever part of it a save writes (the
// cameras' keys under CameraEx, the modem logon, the mail account): every
// save leaves it private, even one that found it opened up by hand, and
// keeps the values it does not write.

#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <sys/stat.h>

using namespace recordstest;

namespace {

struct tagSAVEPATH {
    const char* pszName;
    std::function<void(CTestStore&)> load;
    std::function<int(CTestStore&)> save;
};

unsigned ModeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned>(st.st_mode & 0777) : 0u;
}

} // namespace

TEST(SecretFileModeTest, EverySaveOfTheSettingsFileLeavesItPrivate)
{
    const tagSAVEPATH paths[] = {
        {"SaveSensor", [](CTestStore& s) { s.LoadSensor(4, 0); },
         [](CTestStore& s) {
             s.GetSensors()[0].nUse = 1;
             return s.SaveSensor(4, 0);
         }},
        {"SaveSound", [](CTestStore& s) { s.LoadSound(); }, [](CTestStore& s) { return s.SaveSound(); }},
        {"SaveBackup", [](CTestStore& s) { s.LoadBackup(4); }, [](CTestStore& s) { return s.SaveBackup(4, 0); }},
        {"SaveBackupGeneral", [](CTestStore& s) { s.LoadBackupGeneral(); },
         [](CTestStore& s) { return s.SaveBackupGeneral(); }},
        {"SaveCamera", [](CTestStore& s) { s.LoadCamera(0); }, [](CTestStore& s) { return s.SaveCamera(0); }},
        {"SaveCameraEx", [](CTestStore&) {},
         [](CTestStore& s) {
             tagCAMERAEX ex{};
             s.LoadCameraEx(1, &ex);
             return s.SaveCameraEx(1, &ex);
         }},
        // The holiday save answers the number it wrote: none here.
        {"SaveHolidays", [](CTestStore& s) { s.LoadCamera(0); }, [](CTestStore& s) { return s.SaveHolidays(0) + 1; }},
        {"SaveEventAction", [](CTestStore&) {},
         [](CTestStore& s) {
             tagEVENTACTION action{};
             return s.SaveEventAction(EVENT_KIND_SENSOR, 0, &action);
         }},
        {"SaveSystem", [](CTestStore& s) { s.LoadSystem(); }, [](CTestStore& s) { return s.SaveSystem(); }},
    };
    const std::string path = testsupport::Root() + "/drives/c/windows/CressikCam.dat";
    for (const tagSAVEPATH& save : paths) {
        SCOPED_TRACE(save.pszName);
        WriteIni("CressikCam.dat", {"[CameraEx1]", "KEY8=site-secret", "[CameraEx2]", "KEY8=other-secret"});
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
        CTestStore store;
        save.load(store);
        EXPECT_EQ(save.save(store), 1);
        EXPECT_EQ(ModeOf(path), 0600u);
        EXPECT_NE(ReadWindowsFile("CressikCam.dat").find("KEY8=site-secret"), std::string::npos)
            << "the save keeps the values it does not write";
    }
}

TEST(SecretFileModeTest, AnotherFilesSaveLeavesTheSettingsFileAlone)
{
    // The audio input file beside the settings file holds no secret: its
    // save neither creates nor changes the settings file.
    CTestStore store;
    tagAUDIOINPUT record{};
    EXPECT_EQ(store.SaveAudioInput(&record), 1);
    EXPECT_EQ(ModeOf(testsupport::Root() + "/drives/c/windows/CressikCam.dat"), 0u);
}
