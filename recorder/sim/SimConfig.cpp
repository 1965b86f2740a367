/*
 * Fills the simulated recorder's settings from an INI-style file or from built-in defaults. Load
 * and LoadDefaults both end in Read, which goes through the sections in order and stops with a
 * message at the first entry it refuses. Settings read earlier serve as defaults for later ones,
 * as the general picture size and record kind do for each camera, so the order of the reads
 * matters. Numbered lists are appended to the object, and a failed Read leaves it partly filled,
 * so each load wants a fresh object.
 */
#include "SimConfig.h"

#include <strings.h>

#include "CivilTime.h"
#include "Paths.h"
#include "Profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace win;

namespace {

// An empty file name reads every value at its default: the default recorder.
std::string Get(const std::string& file, const char* section, const char* key, const char* def = "")
{
    if (file.empty())
        return def;
    // A longer value is cut to 4095 characters, which limits the comma lists as well.
    char buffer[4096] = {};
    win::GetPrivateProfileStringA(section, key, def, buffer, sizeof(buffer), file.c_str());
    return buffer;
}

int GetInt(const std::string& file, const char* section, const char* key, int def)
{
    if (file.empty())
        return def;
    return static_cast<int>(win::GetPrivateProfileIntA(section, key, def, file.c_str()));
}

std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    // getline reports nothing after a final separator. Adding the empty part makes "a,b," three
    // parts, so a POS line with empty text still has its three fields. Empty input gives no parts.
    if (!text.empty() && text.back() == separator)
        parts.emplace_back();
    return parts;
}

bool ParseTime(const std::string& text, std::int64_t& ms)
{
    unsigned y, mo, d, h, mi, s, msec = 0;
    // The milliseconds may be missing and then stay 0. They are read as a whole number, not a
    // fraction: "09.5" is 9 seconds and 5 ms, "09.500" is 9 seconds and 500 ms.
    if (std::sscanf(text.c_str(), "%u-%u-%u %u:%u:%u.%u", &y, &mo, &d, &h, &mi, &s, &msec) < 6)
        return false;
    const tagFRAME_TIME t{static_cast<WORD>(y), static_cast<WORD>(mo), static_cast<WORD>(d), static_cast<WORD>(h),
                          static_cast<WORD>(mi), static_cast<WORD>(s), static_cast<WORD>(msec)};
    if (!IsValidFrameTime(t))
        return false;
    ms = CivilToMs(t);
    return true;
}

} // namespace

// Takes "name,password,rights" with an optional level, which is 0 when left out; "guest,,1000000"
// is a user with an empty password and just the first right. Rights are exactly seven digits of 0
// or 1. Neither name nor password can hold a comma. The user is reset before the digits are
// checked, so its content counts only when true comes back.
bool ParseSimUser(const std::string& text, tagSIMUSER& user)
{
    const auto parts = Split(text, ',');
    if (parts.size() < 3 || parts[0].empty() || parts[0].size() > 29 || parts[1].size() > 29 || parts[2].size() != 7)
        return false;
    user = {};
    user.strName = parts[0];
    user.strPassword = parts[1];
    for (int i = 0; i < 7; ++i) {
        if (parts[2][i] != '0' && parts[2][i] != '1')
            return false;
        user.byRights[i] = static_cast<BYTE>(parts[2][i] - '0');
    }
    user.nLevel = parts.size() > 3 ? std::atoi(parts[3].c_str()) : 0;
    user.byChannels.fill(1);
    return true;
}

bool CSimConfig::Load(const std::string& path, std::string& error)
{
    {
        // Profile reads answer a missing file with their defaults, so without this probe a
        // mistyped path would quietly run the default recorder. The inner block closes the stream
        // before Read starts.
        std::ifstream probe(path);
        if (path.empty() || !probe) {
            error = "cannot read the configuration " + path;
            return false;
        }
    }
    return Read(path, error);
}

bool CSimConfig::LoadDefaults(std::string& error)
{
    if (!Read(std::string(), error))
        return false;
    // Has to follow Read, which sets this flag to false when there is no file.
    bUseRegistry = true;
    return true;
}

bool CSimConfig::Read(const std::string& f, std::string& error)
{
    nBoardType = GetInt(f, "Recorder", "BoardType", nBoardType);
    nNetworkVersion = GetInt(f, "Recorder", "NetworkVersion", nNetworkVersion);
    nCameraCount = GetInt(f, "Recorder", "CameraCount", nCameraCount);
    if (nCameraCount < 1 || nCameraCount > NET_CAMERA_COUNT || nBoardType < -1 || nBoardType > 5) {
        error = "CameraCount must be 1..32 and BoardType -1..5";
        return false;
    }
    for (const auto& part : Split(Get(f, "Recorder", "UnusedCameras"), ',')) {
        if (part.empty())
            continue;
        const int camera = std::atoi(part.c_str());
        if (camera < 0 || camera >= NET_CAMERA_COUNT) {
            error = "UnusedCameras holds a camera outside 0..31";
            return false;
        }
        // Cameras count from 0: "0,3" gives the mask 9. The range check above keeps the shift
        // below 32.
        dwUnused |= 1u << camera;
    }
    wSecurity = static_cast<WORD>(GetInt(f, "Recorder", "SecurityCode", 0));
    strRecordings = Get(f, "Recorder", "Recordings");
    const std::string pictures = Get(f, "Recorder", "Pictures", "synthetic");
    // These words are matched exactly, case included; a word other than raw or recorded means
    // synthetic pictures.
    livePictures = pictures == "raw" ? ELivePictures::Raw
                   : pictures == "recorded" ? ELivePictures::Recorded
                                            : ELivePictures::Synthetic;
    nLiveCodec = GetInt(f, "Recorder", "LiveCodec", nLiveCodec);
    bLiveUnpaced = strcasecmp(Get(f, "Recorder", "LivePace", "paced").c_str(), "unpaced") == 0;
    nLiveFrames = std::max(0, GetInt(f, "Recorder", "LiveFrames", 0));
    nRecordKind = GetInt(f, "Recorder", "RecordKind", nRecordKind);
    bUnpacedPlay = Get(f, "Recorder", "PlayPace", "recorded") == "unpaced";
    nMotionEvery = std::max(1, GetInt(f, "Recorder", "MotionEvery", nMotionEvery));
    bSound = GetInt(f, "Recorder", "Sound", 1) != 0;
    nIdleLimit = GetInt(f, "Recorder", "IdleLimit", nIdleLimit);
    nMaxSessions = std::clamp(GetInt(f, "Recorder", "MaxSessions", nMaxSessions), 1, 1024);
    nMaxPending = std::clamp(GetInt(f, "Recorder", "MaxPending", nMaxPending), 1, 1024);
    // These three are not checked here but as part of each camera that inherits them. A LiveWidth
    // of 8 is therefore reported under the first camera without a Width of its own.
    const int width = GetInt(f, "Recorder", "LiveWidth", 352);
    const int height = GetInt(f, "Recorder", "LiveHeight", 240);
    const int fps = GetInt(f, "Recorder", "LiveFps", 10);
    for (int c = 0; c < NET_CAMERA_COUNT; ++c) {
        const std::string section = "Camera" + std::to_string(c);
        auto& camera = cameras[c];
        // Sections count from 0 and shown names from 1, so Camera0 is called "Camera 1" by
        // default. Sections beyond CameraCount are read and checked too.
        camera.strName = Get(f, section.c_str(), "Name", ("Camera " + std::to_string(c + 1)).c_str());
        camera.strName = camera.strName.substr(0, NET_MAX_CAMERA_NAME);
        camera.nWidth = GetInt(f, section.c_str(), "Width", width);
        camera.nHeight = GetInt(f, section.c_str(), "Height", height);
        camera.nFps = GetInt(f, section.c_str(), "Fps", fps);
        camera.nRecordKind = GetInt(f, section.c_str(), "RecordKind", nRecordKind);
        if (camera.nWidth < 16 || camera.nWidth > NET_MAX_PICTURE_WIDTH || camera.nHeight < 16 ||
            camera.nHeight > NET_MAX_PICTURE_HEIGHT || camera.nFps < 1 || camera.nFps > 30) {
            error = section + ": pictures must be 16..720 x 16..576 at 1..30 a second";
            return false;
        }
        const std::string loss = Get(f, "VideoLoss", section.c_str());
        // "5000-9000" sets from 5000 and to 9000. A camera without an entry keeps the values it
        // had.
        if (!loss.empty() && std::sscanf(loss.c_str(), "%ld-%ld", &camera.llLossFrom, &camera.llLossTo) != 2) {
            error = "VideoLoss " + section + " is not from-to";
            return false;
        }
    }
    const int userCount = GetInt(f, "Users", "Count", 0);
    // Entries past the cap are ignored without an error. Below it each number up to Count must be
    // present, because a missing entry reads as empty text and fails the load.
    for (int i = 0; i < userCount && i < 203; ++i) {
        tagSIMUSER user;
        const std::string key = "User" + std::to_string(i);
        if (!ParseSimUser(Get(f, "Users", key.c_str()), user)) {
            error = "Users " + key + " is not name,password,rights,level";
            return false;
        }
        users.push_back(user);
    }
    bUseRegistry = GetInt(f, "Users", "UseRegistry", 0) != 0;
    nRightLive = GetInt(f, "Rights", "Live", nRightLive);
    nRightSearch = GetInt(f, "Rights", "Search", nRightSearch);
    nRightSetup = GetInt(f, "Rights", "Setup", nRightSetup);
    nRightPtz = GetInt(f, "Rights", "Ptz", nRightPtz);

    const int eventCount = GetInt(f, "Events", "Count", 0);
    for (int i = 0; i < eventCount && i < 1000; ++i) {
        const std::string key = "Event" + std::to_string(i);
        tagSIMEVENT event;
        long after = 0;
        unsigned mask = 0;
        // "1500,51,3,8,1" is code 51 with index 3, mask 8 and state 1, due after 1500 ms. All five
        // numbers must be there, and the mask is decimal. The count is tested first, so nCode is
        // compared only once it has been read.
        if (std::sscanf(Get(f, "Events", key.c_str()).c_str(), "%ld,%d,%d,%u,%d", &after, &event.nCode,
                        &event.nIndex, &mask, &event.nState) != 5 ||
            event.nCode < 50 || event.nCode > 52) {
            error = "Events " + key + " is not ms,code,index,mask,state";
            return false;
        }
        event.llAfterMs = after;
        event.dwMask = mask;
        events.push_back(event);
    }

    strPosFields = Get(f, "Pos", "Fields");
    const int lineCount = GetInt(f, "Pos", "Count", 0);
    for (int i = 0; i < lineCount && i < 10000; ++i) {
        const std::string key = "Line" + std::to_string(i);
        const auto parts = Split(Get(f, "Pos", key.c_str()), '|');
        tagSIMPOSLINE line;
        // The text itself cannot hold a '|', as that would make a fourth part. Lines stay in the
        // order of their numbers; they are not sorted by time.
        if (parts.size() != 3 || !ParseTime(parts[0], line.llTime)) {
            error = "Pos " + key + " is not time|camera|text";
            return false;
        }
        line.nCamera = std::atoi(parts[1].c_str());
        line.strText = parts[2].substr(0, 1023);
        posLines.push_back(line);
    }

    const int nameCount = GetInt(f, "IpServer", "Count", 0);
    for (int i = 0; i < nameCount && i < 1000; ++i) {
        const std::string key = "Name" + std::to_string(i);
        const auto parts = Split(Get(f, "IpServer", key.c_str()), ',');
        if (parts.size() != 2) {
            error = "IpServer " + key + " is not name,address";
            return false;
        }
        // Names are kept whole, addresses to 49 characters.
        ipNames.emplace_back(parts[0], parts[1].substr(0, 49));
    }

    shared.bEnable = GetInt(f, "SharedPicture", "Enable", 1) != 0;
    shared.nFps = std::clamp(GetInt(f, "SharedPicture", "Fps", shared.nFps), 1, 30);
    shared.bTopDown = GetInt(f, "SharedPicture", "TopDown", 0) != 0;
    // Each key is paired with the mask it fills, so "0,2" under SizeZero sets dwSizeZero to 5.
    // Numbers out of range are passed over here, whereas in UnusedCameras they fail the load.
    for (auto [key, mask] : {std::pair{"State1", &shared.dwState1}, std::pair{"SizeZero", &shared.dwSizeZero},
                             std::pair{"Oversize", &shared.dwOversize}})
        for (const auto& part : Split(Get(f, "SharedPicture", key), ',')) {
            const int camera = std::atoi(part.c_str());
            // atoi turns an empty part into 0, so without the first test "2,,3" would also mark
            // camera 0.
            if (!part.empty() && camera >= 0 && camera < NET_CAMERA_COUNT)
                *mask |= 1u << camera;
        }
    // Left out, these switches and counts come to 0, except DropCount, which is 1, and
    // StatusFloodCode, which is the ready state.
    faults.bRefusePlay = GetInt(f, "Faults", "RefusePlay", 0) != 0;
    faults.bRefuseStep = GetInt(f, "Faults", "RefuseStep", 0) != 0;
    faults.bLoginFail = GetInt(f, "Faults", "LoginFail", 0) != 0;
    faults.bNoAuthority = GetInt(f, "Faults", "NoAuthority", 0) != 0;
    faults.bSilence = GetInt(f, "Faults", "Silence", 0) != 0;
    faults.nDropAfterMs = GetInt(f, "Faults", "DropAfterMs", 0);
    faults.nDropAfterFrames = GetInt(f, "Faults", "DropAfterFrames", 0);
    faults.strDropAfterMsg = Get(f, "Faults", "DropAfterMsg");
    faults.nDropCount = GetInt(f, "Faults", "DropCount", 1);
    faults.nStallAfterFrames = GetInt(f, "Faults", "StallAfterFrames", 0);
    faults.nBurstFrames = GetInt(f, "Faults", "BurstFrames", 0);
    faults.nOversizeEvery = GetInt(f, "Faults", "OversizeEvery", 0);
    faults.nStatusFlood = std::max(0, GetInt(f, "Faults", "StatusFlood", 0));
    faults.nStatusFloodCode = std::clamp(GetInt(f, "Faults", "StatusFloodCode", STATEDEFINE_NET_READY), 0, 65535);
    for (const auto& part : Split(Get(f, "Faults", "Notices"), ',')) {
        const int code = std::atoi(part.c_str());
        // Codes outside 60..63 are dropped, and so are empty parts, which read as 0. Order and
        // repeats are kept: "61,60,61" gives three notices.
        if (code >= 60 && code <= 63)
            faults.notices.push_back(code);
    }
    return true;
}
