// A save reaches the file whole or not at all: one that cannot write leaves
// the file as it was, returns 0 for its page to tell the user, and says so
// in the store's log once instead of losing the values silently.

#include "RecordsTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <iterator>

using recordstest::CLogCapture;
using recordstest::CTestStore;
using recordstest::WriteIni;

namespace {

// The settings file's name taken by a folder: no value can be written.
void BlockFile(const std::string& name)
{
    // Creates the parent folders as well, so the name is taken even when the Windows folder does
    // not exist yet.
    std::filesystem::create_directories(testsupport::Root() + "/drives/c/windows/" + name);
}

// The files of a folder below the root, but the writers' lock files.
std::vector<std::string> FilesIn(const std::string& folder)
{
    // The iterator gives names in no fixed order, so comparing the result with a list is reliable
    // only for up to one file, as the caller here does.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(testsupport::Root() + "/" + folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.ends_with(".lock"))
            names.push_back(name);
    }
    return names;
}

// Makes the save scope and the single value write reachable, so a test can group several saves or
// write one key without a whole record.
class CScopeStore : public CTestStore {
public:
    using CSettingStore::CSaveScope;
    using CSettingStore::WriteValue;
};

} // namespace

// Pairs a save with the name its report must start with. The function loads its own record first,
// so the same case can be run a second time on the same store.
struct tagSAVECASE {
    const char* operation;
    std::function<int(CTestStore&)> save;  // 1 when the save held
};

// Each save with values that differ from the file's.
const std::vector<tagSAVECASE>& SaveCases()
{
    static const std::vector<tagSAVECASE> cases = {
        {"SaveCamera", [](CTestStore& s) { s.LoadCamera(0); std::strcpy(s.GetCameras()[0].szName, "Vault");
                                           return s.SaveCamera(0); }},
        {"SaveSystem", [](CTestStore& s) { s.LoadSystem(); std::strcpy(s.GetSystem()->szRasPassword, "hunter2");
                                           // The two passwords, like the camera name above, are
                                           // recognisable texts that the tests look for in the
                                           // log, where they must not appear.
                                           std::strcpy(s.GetSystem()->szServicePassword, "hunter3");
                                           return s.SaveSystem(); }},
        {"SaveSensor", [](CTestStore& s) { s.LoadSensor(16, 0); s.GetSensors()[0].nUse = 1;
                                           return s.SaveSensor(16, 0); }},
        {"SaveSound", [](CTestStore& s) { s.LoadSound(); s.GetSound()->nVolume = 77; return s.SaveSound(); }},
        {"SaveBackup", [](CTestStore& s) { s.LoadBackup(16); return s.SaveBackup(16, 2); }},
        {"SaveBackupGeneral", [](CTestStore& s) { s.LoadBackupGeneral(); s.GetBackupGeneral()->nStartup = 1;
                                                  return s.SaveBackupGeneral(); }},
        {"SaveEventAction", [](CTestStore& s) { tagEVENTACTION e{}; return s.SaveEventAction(0, 0, &e); }},
        {"SaveCameraEx", [](CTestStore& s) { tagCAMERAEX e{}; return s.SaveCameraEx(0, &e); }},
        {"SaveHolidays", [](CTestStore& s) { s.LoadCamera(0); return s.SaveHolidays(0) >= 0 ? 1 : 0; }},
    };
    // SaveHolidays is the exception among the cases: it returns a number that is negative on
    // failure, so its entry turns that into the 1 or 0 the others return.
    return cases;
}

TEST(SaveReportTest, EverySaveReportsWhatItCouldNotWriteOnce)
{
    BlockFile("CressikCam.dat");
    for (const tagSAVECASE& c : SaveCases()) {
        CTestStore store;
        CLogCapture log;
        EXPECT_EQ(c.save(store), 0) << c.operation;
        // A save writes many keys, yet the failure must be reported once for the whole save and
        // not once for each key.
        ASSERT_EQ(log.Reports().size(), 1u) << c.operation;
        const std::string& report = log.Reports()[0];
        // A search from the end limited to position 0 matches only at the very start, so the
        // report has to begin with the operation's name.
        EXPECT_EQ(report.rfind(std::string(c.operation) + ": ", 0), 0u) << report;
        EXPECT_NE(report.find("could not be written"), std::string::npos) << report;
        EXPECT_NE(report.find("CressikCam.dat"), std::string::npos) << report;
        for (const char* secret : {"Vault", "hunter2", "hunter3"})
            EXPECT_EQ(report.find(secret), std::string::npos) << report;
    }
}

// A disk that fills up part way leaves the file byte for byte as it was,
// whichever family was saved, and as it was when there was none.
TEST(SaveReportTest, ASaveOnAFullDiskLeavesTheFileAsItWas)
{
    // The comment line and the upper-case section name would be lost or changed if the file were
    // rebuilt from the loaded values, so the byte comparison catches that too.
    const std::string kBefore = "; the recorder's own\r\n[SYSTEM]\r\nBD_CHANNEL=16\r\n[Camera1]\r\nUSE=0\r\n";
    for (const bool existed : {true, false}) {
        for (const tagSAVECASE& c : SaveCases()) {
            SCOPED_TRACE(std::string(c.operation) + (existed ? "" : ", no file before"));
            const std::string path = testsupport::Root() + "/drives/c/windows/CressikCam.dat";
            std::filesystem::create_directories(testsupport::Root() + "/drives/c/windows");
            // Every case starts from a known state; otherwise the file saved at the end of the
            // previous case would still be there.
            std::filesystem::remove(path);
            if (existed)
                testsupport::WriteFile("drives/c/windows/CressikCam.dat", kBefore);
            CTestStore store;
            CLogCapture log;
            {
                // Eight bytes more than the old text lets a write begin and then fail part way.
                // With no file before, there is no room for even one byte. The limit ends with
                // this block, so the checks and the second save below run with space again.
                testsupport::ScopedFullDisk full(existed ? kBefore.size() + 8 : 0);
                ASSERT_TRUE(full.IsSet());
                EXPECT_EQ(c.save(store), 0);
            }
            if (existed)
                EXPECT_EQ(testsupport::ReadFile("drives/c/windows/CressikCam.dat"), kBefore);
            else
                EXPECT_FALSE(std::filesystem::exists(path)) << "no empty file is left";
            EXPECT_EQ(FilesIn("drives/c/windows"), existed ? std::vector<std::string>{"CressikCam.dat"}
                                                           : std::vector<std::string>{})
                << "no temporary file is left";
            // Must be checked before the save is repeated, while the log holds only the failed
            // attempt.
            ASSERT_EQ(log.Reports().size(), 1u);
            EXPECT_NE(log.Reports()[0].find("could not be written"), std::string::npos) << log.Reports()[0];
            // The same store saves once there is room.
            EXPECT_EQ(c.save(store), 1);
            EXPECT_NE(testsupport::ReadFile("drives/c/windows/CressikCam.dat"), kBefore);
        }
    }
}

// Several families saved under one scope are one replacement of the file:
// all of them, or none.
TEST(SaveReportTest, SavesUnderOneScopeAreAllOrNothing)
{
    WriteIni("CressikCam.dat", {"[Camera1]", "USE=0"});
    const std::string before = recordstest::ReadWindowsFile("CressikCam.dat");
    CScopeStore store;
    // Loaded before the disk is limited and outside any scope, so the only thing that can fail
    // below is the write itself.
    for (int camera = 0; camera < 16; ++camera)
        store.LoadCamera(camera);
    CLogCapture log;
    {
        // The extra 4096 bytes are fewer than sixteen cameras need, so the failure comes from the
        // size of the joint write.
        testsupport::ScopedFullDisk full(before.size() + 4096);
        ASSERT_TRUE(full.IsSet());
        // Declared after the disk limit and therefore destroyed before it, so the scope also ends
        // while the disk is still full and cannot write late.
        CScopeStore::CSaveScope save(store, "SaveCamera");
        for (int camera = 0; camera < 16; ++camera)
            EXPECT_EQ(store.SaveCamera(camera), 1) << "inside the scope nothing is written yet";
        EXPECT_FALSE(save.Commit());
        EXPECT_FALSE(save.Commit()) << "asked again, the same answer";
    }
    EXPECT_EQ(recordstest::ReadWindowsFile("CressikCam.dat"), before);
    // Sixteen saves, two calls of Commit and the end of the scope together give a single report.
    EXPECT_EQ(log.Reports().size(), 1u);
    {
        CScopeStore::CSaveScope save(store, "SaveCamera");
        for (int camera = 0; camera < 16; ++camera)
            store.SaveCamera(camera);
        EXPECT_TRUE(save.Commit());
    }
    const std::string after = recordstest::ReadWindowsFile("CressikCam.dat");
    // Camera index 15 is the last one saved, so its section shows that the joint write went
    // through to the end.
    EXPECT_NE(after.find("[Camera16]"), std::string::npos);
    // The count is still the one from the failed scope, so the successful one added no report.
    EXPECT_EQ(log.Reports().size(), 1u);
}

TEST(SaveReportTest, AudioInputFileThatCannotBeWrittenIsReported)
{
    // Audio input goes to a file of its own, so that name is blocked and the report must give it
    // instead of the store's main file.
    BlockFile("AudioCtrl.ini");
    CTestStore store;
    tagAUDIOINPUT record{1, 2, 3};
    CLogCapture log;
    EXPECT_EQ(store.SaveAudioInput(&record), 0);
    ASSERT_EQ(log.Reports().size(), 1u);
    EXPECT_NE(log.Reports()[0].find("AudioCtrl.ini"), std::string::npos);
}

TEST(SaveReportTest, AFileThatCannotBeReplacedAtTheEndIsReported)
{
    WriteIni("CressikCam.dat", {"[Camera1]", "USE=0"});
    CScopeStore store;
    // Declared outside the block so that it is still capturing when the scope's end makes its
    // report.
    CLogCapture log;
    {
        CScopeStore::CSaveScope scope(store, "SaveCamera");
        store.WriteValue("Camera1", "USE", 1);
        // The value is already accepted when the folder disappears. Commit is never called, so the
        // write is left to the end of the scope, where no return value can tell of the failure and
        // the log is the only sign.
        std::filesystem::remove_all(testsupport::Root() + "/drives/c/windows");
    }
    ASSERT_EQ(log.Reports().size(), 1u);
    EXPECT_NE(log.Reports()[0].find("SaveCamera: the values could not be written"), std::string::npos);
}

// No settings file is put in place first, so the loads work from defaults and the saves must still
// succeed without a word in the log.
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
