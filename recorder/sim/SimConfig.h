#pragma once

// The simulated recorder's configuration file (an INI file in its data root):
// what kind of recorder it plays, its users, cameras, scripted events, POS
// text, the IP-server names it answers, and the faults tests switch on.
//
//   [Recorder]  BoardType NetworkVersion CameraCount UnusedCameras=5,7
//               SecurityCode Recordings=<folder> Pictures=synthetic|raw|recorded
//               LiveWidth LiveHeight LiveFps LiveCodec RecordKind MotionEvery
//               Sound=1 IdleLimit=<s> LivePace=paced|unpaced
//               MaxSessions=<n> (logged-in sessions at once, 32 unless
//               set; a log-in beyond them is refused with 999 and
//               prints LOGIN <user> busy; a session that held a slot
//               prints LOGOUT <user> as it ends)
//               MaxPending=<n> (connections not yet logged in, 64 unless
//               set; one more is closed at once, and PENDING full is
//               printed when a run of such closes begins)
//               PlayPace=recorded|unpaced LiveFrames=<n> (0 endless: each
//               live camera sends n pictures after its start, then none)
//   [Camera<n>] Name Width Height Fps RecordKind (n from 0; RecordKind
//               defaults to [Recorder]'s)
//   [Users]     Count UseRegistry  User<i>=name,password,rights,level
//               (rights: seven digits 0/1, as the user list's rights text)
//   [Rights]    Live Search Setup Ptz           (which right each needs, 0..6)
//   [VideoLoss] Camera<n>=from-to               (ms after the camera's live start)
//   [Events]    Count  Event<i>=ms,code,index,mask,state
//   [Pos]       Fields=1Amount,2Time,  Count  Line<i>=YYYY-MM-DD HH:MM:SS.mmm|camera|text
//   [IpServer]  Count  Name<i>=name,address
//   [Faults]    RefusePlay RefuseStep LoginFail NoAuthority Silence
//               DropAfterMs DropAfterFrames DropCount StallAfterFrames BurstFrames
//               DropAfterMsg=<NAME> (the drop comes right after the answer
//               to the first message of that kind, as the log names it:
//               SETUP_START, LIVE_START, ...)
//               Notices=60,61 OversizeEvery StatusFlood=<n> (n state
//               messages right after the login, as fast as the link takes
//               them; prints FLOODING <n> at each million taken and
//               FLOOD <sent> at the end) StatusFloodCode=<code> (the
//               code they carry, on the live stream for no camera; 114)
//   [SharedPicture] Enable=1 Fps=5 TopDown=0   (the shared-memory picture)
//               State1=2,3 SizeZero=4 Oversize=5 (cameras from 0 with a fault)

#include "NetCodes.h"
#include "NetRecords.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

enum class ELivePictures { Synthetic, Raw, Recorded };

struct tagSIMCAMERA {
    std::string strName;
    int nWidth = 352;
    int nHeight = 240;
    int nFps = 10;
    int nRecordKind = 1; // the kind its recordings show in the search tables
    std::int64_t llLossFrom = -1; // video loss from..to ms after the live start
    std::int64_t llLossTo = -1;
};

struct tagSIMUSER {
    std::string strName;
    std::string strPassword;
    std::array<win::BYTE, 7> byRights{};
    int nLevel = 0;
    std::array<win::BYTE, NET_CAMERA_COUNT> byChannels{};
    int nRightValue = 0;
    int nDefault = 0;
    int nOptionValue = 0;
};

struct tagSIMEVENT {
    std::int64_t llAfterMs = 0;
    int nCode = 50;
    int nIndex = 0;
    win::DWORD dwMask = 0;
    int nState = 0;
};

struct tagSIMPOSLINE {
    std::int64_t llTime = 0;
    int nCamera = 0;
    std::string strText;
};

struct tagSIMFAULTS {
    bool bRefusePlay = false;
    bool bRefuseStep = false;
    bool bLoginFail = false;
    bool bNoAuthority = false;
    bool bSilence = false;
    int nDropAfterMs = 0;
    // The link drops once the session has sent this many pictures (a drop
    // that a client's slow start cannot outrun).
    int nDropAfterFrames = 0;
    // The link drops right after the answer to the first message of this
    // kind (a drop in the middle of a conversation, whatever the pace).
    std::string strDropAfterMsg;
    int nDropCount = 1;
    int nStallAfterFrames = 0;
    int nBurstFrames = 0;
    std::vector<int> notices;
    int nOversizeEvery = 0;
    int nStatusFlood = 0;
    int nStatusFloodCode = STATEDEFINE_NET_READY;
};

// The newest pictures in the shared-memory segment of the data root, as the
// running recorder publishes them for programs beside it.
struct tagSIMSHARED {
    bool bEnable = true;
    int nFps = 5;
    bool bTopDown = false;          // 24-bit rows top-down with a negative height
    win::DWORD dwState1 = 0;        // cameras reported with state 1 (no picture)
    win::DWORD dwSizeZero = 0;      // cameras whose record says 0 bytes
    win::DWORD dwOversize = 0;      // cameras whose record claims more than the slot
};

class CSimConfig {
public:
    // Reads the file (a native path); false with a reason when it is unusable.
    bool Load(const std::string& path, std::string& error);
    // The recorder a new user gets without a configuration: every value at
    // its default (16 cameras of synthetic pictures, no recordings), and the
    // users of the registry user list, as "[Users] UseRegistry=1" gives.
    bool LoadDefaults(std::string& error);
    // Within the camera count and not marked unused.
    bool CameraInUse(int nCamera) const
    {
        return nCamera >= 0 && nCamera < nCameraCount && !(dwUnused & (1u << nCamera));
    }

    int nBoardType = 2;
    int nNetworkVersion = 1005;
    int nCameraCount = 16;
    win::DWORD dwUnused = 0;
    win::WORD wSecurity = 0; // 0: any code is accepted
    std::string strRecordings;
    ELivePictures livePictures = ELivePictures::Synthetic;
    int nLiveCodec = 5;
    // Unpaced: live pictures go out as fast as the link takes them, one per
    // started camera in turn, instead of at each camera's frame rate (to
    // measure what a client can take).
    bool bLiveUnpaced = false;
    int nLiveFrames = 0;
    int nRecordKind = 1;
    int nMotionEvery = 5;
    bool bSound = true;
    int nIdleLimit = 300;
    // Like a recorder, a bounded number of clients at once: each session
    // holds a thread, its socket buffers and its streams' encoders.
    int nMaxSessions = 32;
    // Connections still logging in are bounded apart from the sessions, so
    // that peers that never log in cannot take the slots of those who do.
    int nMaxPending = 64;
    // Playback sends pictures with their recorded spacing, or as fast as the
    // link takes them (for benchmarks).
    bool bUnpacedPlay = false;
    std::array<tagSIMCAMERA, NET_CAMERA_COUNT> cameras;
    std::vector<tagSIMUSER> users;
    bool bUseRegistry = false;
    int nRightLive = 4;
    int nRightSearch = 1;
    int nRightSetup = 0;
    int nRightPtz = 6;
    std::vector<tagSIMEVENT> events;
    std::string strPosFields;
    std::vector<tagSIMPOSLINE> posLines;
    std::vector<std::pair<std::string, std::string>> ipNames;
    tagSIMFAULTS faults;
    tagSIMSHARED shared;

private:
    bool Read(const std::string& path, std::string& error);
};

// "name,password,1111111,0" to a user; false when malformed.
bool ParseSimUser(const std::string& text, tagSIMUSER& user);
