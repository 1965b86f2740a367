#pragma once

#include "SettingStore.h"
#include "StoreLog.h"

#include "StoreLogCapture.h"
#include "TempRoot.h"

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace recordstest {

inline std::string Fixture(const std::string& name)
{
    std::ifstream in(std::string(OSTREL_TEST_DATA_DIR) + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Puts a fixture in place as a file of the Windows folder.
inline void InstallFixture(const std::string& fixture, const std::string& nameInWindows)
{
    testsupport::WriteFile("drives/c/windows/" + nameInWindows, Fixture(fixture));
}

// An INI text of the Windows folder, from lines joined with CR LF.
inline void WriteIni(const std::string& nameInWindows, const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    testsupport::WriteFile("drives/c/windows/" + nameInWindows, text);
}

inline std::string ReadWindowsFile(const std::string& nameInWindows)
{
    return testsupport::ReadFile("drives/c/windows/" + nameInWindows);
}

// A store bound to a file of the Windows folder, whose blocks a test may
// create as a family's load does.
class CTestStore : public CSettingStore {
public:
    explicit CTestStore(const char* file = "CressikCam.dat") { SetFile(file, 0); }
    using CSettingStore::CreateBackupBlock;
    using CSettingStore::CreateCameraBlock;
    using CSettingStore::CreatePtzBlock;
    using CSettingStore::CreateSensorBlock;
    using CSettingStore::CreateSystemBlock;
};

using CLogCapture = testsupport::CStoreLogCapture;

} // namespace recordstest
