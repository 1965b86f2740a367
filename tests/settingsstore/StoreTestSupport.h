#pragma once

#include "SettingStore.h"

#include "TempRoot.h"

#include <fstream>
#include <sstream>
#include <string>

namespace storetest {

// Puts a fixture from the test data folder in place as a file of the
// Windows folder.
inline void InstallFixture(const std::string& fixture, const std::string& nameInWindows)
{
    std::ifstream in(std::string(OSTREL_TEST_DATA_DIR) + "/" + fixture, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    testsupport::WriteFile("drives/c/windows/" + nameInWindows, bytes.str());
}

// A store whose blocks a test can create, as a family's load does.
class CTestStore : public CSettingStore {
public:
    using CSettingStore::CreateBackupBlock;
    using CSettingStore::CreateBackupGeneralBlock;
    using CSettingStore::CreateCameraBlock;
    using CSettingStore::CreatePtzBlock;
    using CSettingStore::CreateSensorBlock;
    using CSettingStore::CreateSoundBlock;
    using CSettingStore::CreateSystemBlock;
    using CSettingStore::CreateUserBlock;
};

} // namespace storetest
