// tulvar-demo: prepares what the live-view client is tried out on. On first
// run it writes a recorder-sim configuration (16 named cameras of synthetic
// pictures with their time burned in, a few scripted events, a sound tone and
// one recorder user) and keeps that user's made-up password in a private
// file of the data root; it is never printed. Later runs leave both alone.
//   tulvar-demo            prints the configuration file's path
//   tulvar-demo --port N   also stores (or updates) the profile "Demo" whose
//                          one site is that recorder on port N, so a logout
//                          from the live view can log in to it; its password
//                          is made up once and kept in the same private file

#include "Paths.h"
#include "internal/AtomicFile.h"
#include "profile/ProfileStore.h"
#include "scrambler/RegString.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

std::string MakePassword()
{
    // Fits the 19 bytes a site's password field holds.
    static const char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::random_device random;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof(kAlphabet) - 2);
    std::string password;
    for (int i = 0; i < 14; ++i)
        password += kAlphabet[pick(random)];
    return password;
}

// Written whole or not at all, readable by its owner only (whatever mode a
// file left there had).
bool WritePrivateFile(const std::string& path, const std::string& text)
{
    return win::internal::WriteFileAtomic(path, text, 0600, true);
}

std::string SimConfig(const std::string& password)
{
    static const char* const kNames[16] = {"Entrance", "Lobby",    "Corridor", "Stairs",  "Office",   "Store room",
                                           "Yard",     "Gate",     "Loading",  "Parking", "Kitchen",  "Server room",
                                           "Back door", "Roof",    "Garage",   "Reception"};
    std::string text = "[Recorder]\r\nBoardType=2\r\nNetworkVersion=1005\r\nCameraCount=16\r\n"
                       "Pictures=synthetic\r\nLiveWidth=352\r\nLiveHeight=288\r\nLiveFps=10\r\nSound=1\r\n";
    for (int i = 0; i < 16; ++i)
        text += "[Camera" + std::to_string(i) + "]\r\nName=" + kNames[i] + "\r\n";
    // A camera event, a sensor and a video loss a little after the start.
    text += "[Events]\r\nCount=3\r\nEvent0=8000,50,2,4,1\r\nEvent1=20000,51,1,2,1\r\nEvent2=40000,50,0,1,1\r\n";
    text += "[Users]\r\nCount=1\r\nUser0=tulvar," + password + ",1111111,0\r\n";
    return text;
}

std::string ReadValue(const std::string& path, const std::string& label)
{
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (!file)
        return {};
    char line[256];
    std::string value;
    while (std::fgets(line, sizeof line, file)) {
        std::string text = line;
        if (text.rfind(label + ": ", 0) == 0) {
            value = text.substr(label.size() + 2);
            while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
                value.pop_back();
        }
    }
    std::fclose(file);
    return value;
}

// The stored profile "Demo" on the simulator at this port.
bool StoreDemoProfile(const std::string& login, int port)
{
    const std::string user = ReadValue(login, "user");
    std::string password = ReadValue(login, "password");
    std::string profilePassword = ReadValue(login, "profile password");
    if (profilePassword.empty()) {
        profilePassword = MakePassword();
        if (!WritePrivateFile(login, "user: " + user + "\npassword: " + password +
                                         "\nprofile: Demo\nprofile password: " + profilePassword + "\n"))
            return false;
    }
    int slot = -1;
    for (int n = 0; n <= CProfileStore::GetProfileMax(); ++n) {
        char name[20] = {}, stored[20] = {};
        if (CProfileStore::ReadCredentials(n, name, stored) && std::string(name) == "Demo")
            slot = n;
    }
    slot = CProfileStore::SaveProfile(slot, "Demo", profilePassword.c_str());
    if (slot < 0)
        return false;
    SiteRecord site;
    std::snprintf(site.Key, sizeof site.Key, "Demo recorder");
    std::snprintf(site.Address, sizeof site.Address, "127.0.0.1");
    std::snprintf(site.siteUser, sizeof site.siteUser, "%s", user.c_str());
    std::snprintf(site.sitePassword, sizeof site.sitePassword, "%s", password.c_str());
    site.Port1 = port;
    site.Port2 = 3001;
    site.Port3 = 8800;
    site.Port4 = 3003;
    site.Port5 = 3005;
    site.Port6 = 4000;
    site.Port7 = 3007;
    const bool saved = CProfileStore::SaveSites(slot, 1, &site) &&
                       CProfileStore::SavePositions(slot, 0, site.Key, 0, nullptr);
    std::fill(password.begin(), password.end(), '\0');
    std::fill(profilePassword.begin(), profilePassword.end(), '\0');
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string root = win::DataRoot();
    if (!win::EnsureDirectory(root) || !win::EnsureDirectory(win::DataPath("drives/c"))) {
        std::fprintf(stderr, "tulvar-demo: cannot create the data root %s\n", root.c_str());
        return 1;
    }
    const std::string config = win::DataPath("drives/c/tulvar-sim.ini");
    const std::string login = win::DataPath("tulvar-login.txt");
    if (::access(config.c_str(), R_OK) != 0 || ::access(login.c_str(), R_OK) != 0) {
        std::string password = MakePassword();
        if (!WritePrivateFile(login, "user: tulvar\npassword: " + password + "\n") ||
            !WritePrivateFile(config, SimConfig(password))) {
            std::fprintf(stderr, "tulvar-demo: cannot write the demo recorder's files in %s\n", root.c_str());
            return 1;
        }
        std::fill(password.begin(), password.end(), '\0');
        std::fprintf(stderr, "Made the demo recorder; its user's password is in %s.\n", login.c_str());
    }
    if (argc == 3 && std::string(argv[1]) == "--port") {
        const int port = std::atoi(argv[2]);
        if (port <= 0 || port > 65535 || !StoreDemoProfile(login, port)) {
            std::fprintf(stderr, "tulvar-demo: cannot store the demo profile\n");
            return 1;
        }
        return 0;
    }
    std::printf("%s\n", config.c_str());
    return 0;
}
