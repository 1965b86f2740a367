// A save that cannot write keeps the result its callers have always had,
// and says so in the store's log instead of losing the values silently.

#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>

using recordstest::CLogCapture;
using recordstest::CTestStore;
using recordstest::WriteIni;

namespace {

// The settings file's name taken by a folder: no value can be written.
void BlockFile(const std::string& name)
{
    std::filesystem::create_directories(testsupport::Root() + "/drives/c/windows/" + name);
}

class CScopeStore : public CTestStore {
public:
    using CSettingStore::CSaveScope;
    using CSettingStore::WriteValue;
};

} // namespace

TEST(SaveReportTest, EverySaveReportsWhatItCouldNotWriteOnce)
{
    struct Case {
        const char* operation;
        std::function<int(CTestStore&)> save;
    };
    const std::vector<Case> cases = {
        {"SaveCamera", [](CTestStore& s) { s.LoadCamera(0); std::strcpy(s.GetCameras()[0].szName, "Vault");
                                           return s.SaveCamera(0); }},
        {"SaveSystem", [](CTestStore& s) { s.LoadSystem(); std::strcpy(s.GetSystem()->szRasPassword, "hunter2");
                                           std::strcpy(s.GetSystem()->szServicePassword, "hunter3");
                                           return s.SaveSystem(); }},
        {"SaveSensor", [](CTestStore& s) { s.LoadSensor(16, 0); s.GetSensors()[0].nUse = 1;
                                           return s.SaveSensor(16, 0); }},
        {"SaveSound", [](CTestStore& s) { s.LoadSound(); return s.SaveSound(); }},
        {"SaveBackup", [](CTestStore& s) { s.LoadBackup(16); return s.SaveBackup(16, 2); }},
        {"SaveBackupGeneral", [](CTestStore& s) { s.LoadBackupGeneral(); return s.SaveBackupGeneral(); }},
        {"SaveEventAction", [](CTestStore& s) { tagEVENTACTION e{}; return s.SaveEventAction(0, 0, &e); }},
        {"SaveCameraEx", [](CTestStore& s) { tagCAMERAEX e{}; return s.SaveCameraEx(0, &e); }},
        {"SaveHolidays", [](CTestStore& s) { s.LoadCamera(0); return s.SaveHolidays(0) + 1; }},
    };
    BlockFile("CressikCam.dat");
    for (const Case& c : cases) {
        CTestStore store;
        CLogCapture log;
        EXPECT_EQ(c.save(store), 1) << c.operation;
        ASSERT_EQ(log.Reports().size(), 1u) << c.operation;
        const std::string& report = log.Reports()[0];
        EXPECT_EQ(report.rfind(std::string(c.operation) + ": ", 0), 0u) << report;
        EXPECT_NE(report.find("could not be written"), std::string::npos) << report;
        EXPECT_NE(report.find("CressikCam.dat"), std::string::npos) << report;
        for (const char* secret : {"Vault", "hunter2", "hunter3"})
            EXPECT_EQ(report.find(secret), std::string::npos) << report;
    }
}

TEST(SaveReportTest, AudioInputFileThatCannotBeWrittenIsReported)
{
    BlockFile("AudioCtrl.ini");
    CTestStore store;
    tagAUDIOINPUT record{1, 2, 3};
    CLogCapture log;
    EXPECT_EQ(store.SaveAudioInput(&record), 1);
    ASSERT_EQ(log.Reports().size(), 1u);
    EXPECT_NE(log.Reports()[0].find("AudioCtrl.ini"), std::string::npos);
}

TEST(SaveReportTest, AFileThatCannotBeReplacedAtTheEndIsReported)
{
    WriteIni("CressikCam.dat", {"[Camera1]", "USE=0"});
    CScopeStore store;
    CLogCapture log;
    {
        CScopeStore::CSaveScope scope(store, "SaveCamera");
        store.WriteValue("Camera1", "USE", 1);
        std::filesystem::remove_all(testsupport::Root() + "/drives/c/windows");
    }
    ASSERT_EQ(log.Reports().size(), 1u);
    EXPECT_NE(log.Reports()[0].find("SaveCamera: the values could not be written"), std::string::npos);
}

TEST(SaveReportTest, GoodSavesReportNothing)
{
    CTestStore store;
    CLogCapture log;
    store.LoadSystem();
    store.LoadCamera(3);
    EXPECT_EQ(store.SaveSystem(), 1);
    EXPECT_EQ(store.SaveCamera(3), 1);
    EXPECT_TRUE(log.Reports().empty());
}
