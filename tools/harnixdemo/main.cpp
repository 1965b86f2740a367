// harnix-demo: prepares a data root on which the settings program can be
// tried out. On first run it writes a settings file for a 16-camera recorder
// (a video-file camera and the web-camera library's test camera among them),
// the clip the video-file camera plays, and, while the user list is empty,
// one administrator "demo" whose password is made up here and kept in a
// private file of the data root (it is never printed). Whatever exists
// already is left as it is.

#include "ClipGenerator.h"
#include "Paths.h"
#include "Registry.h"
#include "Profile.h"
#include "SettingStore.h"
#include "System.h"
#include "UserInfo.h"
#include "UserList.h"
#include "UserRegistry.h"
#include "internal/AtomicFile.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace {

constexpr const char* kSettingsFile = "C:\\WINDOWS\\cressikcam.dat";
constexpr const char* kDemoClip = "D:\\clips\\demo.clp";

// The clip the video-file camera plays, made when it is missing.
bool WriteDemoClip()
{
    const std::string path = win::NativePath(kDemoClip);
    if (::access(path.c_str(), F_OK) == 0)
        return true;
    if (!win::EnsureDirectory(win::DriveRoot('d') + "/clips"))
        return false;
    tagCLIPPLAN plan;
    plan.nFrames = 250;
    plan.nFps = 25;
    plan.nKeyInterval = 25;
    CClipGenerator generator;
    std::string error;
    if (!generator.Generate(plan, path, error)) {
        std::fprintf(stderr, "harnix-demo: cannot write the demo clip: %s\n", error.c_str());
        return false;
    }
    std::printf("Wrote the demo clip %s.\n", path.c_str());
    return true;
}

bool WriteSettingsFile()
{
    char folder[win::MAX_PATH];
    win::GetWindowsDirectoryA(folder, sizeof(folder));  // creates the Windows folder
    if (win::GetFileAttributesA(kSettingsFile) != win::INVALID_FILE_ATTRIBUTES)
        return true;
    CSettingStore::ProtectFile(kSettingsFile);
    const struct {
        const char* section;
        const char* key;
        const char* value;
    } values[] = {
        {"SYSTEM", "DVR_NAME", "Demo recorder"},
        {"SYSTEM", "DVR_Location", "Front office"},
        {"SYSTEM", "BD_TYPE", "2"},
        {"SYSTEM", "BD_CHANNEL", "16"},
        {"SYSTEM", "SensorCount", "16"},
        {"SYSTEM", "RelayCount", "4"},
        {"SYSTEM", "RelayExCount", "0"},
        {"SYSTEM", "VideoSort", "0"},
        {"SYSTEM", "Alluser", "0"},
        {"SYSTEM", "Hybrid_use", "1"},
        {"SYSTEM", "IMAGE_FORMAT", "2"},
        // Camera 15 plays a clip file, camera 16 is the web-camera library's
        // test camera.
        {"Camera15", "USE", "1"},
        {"Camera15", "CAMERA_NAME", "Video file"},
        {"Camera15", "TYPE", "4"},
        {"CameraEx15", "KEY1", kDemoClip},
        {"Camera16", "USE", "1"},
        {"Camera16", "CAMERA_NAME", "Test camera"},
        {"Camera16", "TYPE", "3"},
        {"CameraEx16", "KEY1", "moving"},
        {"BACKUP", "LEN", "0"},
    };
    for (const auto& v : values)
        if (!win::WritePrivateProfileStringA(v.section, v.key, v.value, kSettingsFile))
            return false;
    std::printf("Wrote the demo settings file %s.\n", win::NativePath(kSettingsFile).c_str());
    return true;
}

std::string MakePassword()
{
    static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kAlphabet) - 2);
    std::string password;
    for (int i = 0; i < 14; ++i)
        password += kAlphabet[pick(random)];
    return password;
}

// The password goes to a file only its owner can read, whatever mode a file
// left there had.
bool WriteLoginFile(const std::string& path, const std::string& password)
{
    return win::internal::WriteFileAtomic(path, "user: demo\npassword: " + password + "\n", 0600, true);
}

bool CreateDemoUser()
{
    switch (userlist::InspectUsers(win::HKEY_CURRENT_USER)) {
    case userlist::ListState::Listed:
        return true;  // users exist: nothing to do
    case userlist::ListState::Unreadable:
        std::fprintf(stderr, "harnix-demo: the user list in %s cannot be read; restore it from a settings backup.\n",
                     win::RegHiveFile(win::HKEY_CURRENT_USER).c_str());
        return false;
    case userlist::ListState::Empty:
        break;
    }
    CUserRegistry registry;
    registry.SetAllUsers(0);

    std::string password = MakePassword();
    USERINFO admin{};
    std::strcpy(admin.szName, "demo");
    std::memcpy(admin.szPassword, password.data(), password.size());
    for (auto& right : admin.nRights)
        right = 1;
    admin.nLevel = USER_LEVEL_ADMIN;
    for (auto& channel : admin.nChannels)
        channel = 1;
    admin.nDefault = 1;

    const std::string loginFile = win::DataPath("demo-login.txt");
    if (!WriteLoginFile(loginFile, password) || !registry.ExportUsers(&admin, 1, 16)) {
        std::fprintf(stderr, "harnix-demo: could not create the demo user.\n");
        return false;
    }
    std::fill(password.begin(), password.end(), '\0');
    std::printf("Created the user \"demo\"; its password is in %s.\n", loginFile.c_str());
    return true;
}

} // namespace

int main()
{
    const std::string root = win::DataRoot();
    if (!win::EnsureDirectory(root)) {
        std::fprintf(stderr, "harnix-demo: cannot create the data root %s\n", root.c_str());
        return 1;
    }
    std::printf("Data root: %s\n", root.c_str());
    if (!WriteSettingsFile()) {
        std::fprintf(stderr, "harnix-demo: cannot write the settings file.\n");
        return 1;
    }
    if (!WriteDemoClip())
        return 1;
    if (!CreateDemoUser())
        return 1;
    if (!win::IsCurrentUserAdministrator())
        std::printf("Note: Harnix runs only for an administrator of this computer: root, or a member of a group\n"
                    "named in OSTREL_ADMIN_GROUP (default \"sudo\"), for example OSTREL_ADMIN_GROUP=$(id -gn).\n");
    return 0;
}
