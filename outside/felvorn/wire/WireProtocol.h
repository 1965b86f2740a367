#pragma once

// The messages between the network library and a recorder (see PROTOCOL.md).
// Every message is a 16-byte header and a payload; each payload has one
// record here with an encoder and a decoder. Decoders accept a payload only
// when every field is in range and nothing is left over; byte runs are spans
// into the payload, which the caller keeps alive while it uses the record.

#include "../NetRecords.h"
#include "WireBuffer.h"
#include "clip/ClipFormat.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace felvorn {

inline constexpr win::DWORD WIRE_MAGIC = 0x314E5646; // "FVN1"
inline constexpr win::WORD WIRE_VERSION = 1;
inline constexpr std::size_t WIRE_HEADER_SIZE = 16;
// The largest payload: a raw 720 x 576 picture, or a compressed frame with its
// text block, with room to spare for the fields around them.
inline constexpr std::size_t WIRE_MAX_PAYLOAD = 2 * 1024 * 1024;

inline constexpr std::size_t WIRE_NONCE_SIZE = 32;
inline constexpr std::size_t WIRE_MAC_SIZE = 32;
inline constexpr std::size_t WIRE_MAX_USER = 63;
inline constexpr std::size_t WIRE_MAX_TEXT_CONDITION = 1024;
inline constexpr std::size_t WIRE_MAX_HIT_TEXT = 1023;     // clients keep 1024 bytes with a zero
inline constexpr std::size_t WIRE_MAX_POS_TEXT = 255;      // clients keep 256 bytes with a zero
inline constexpr std::size_t WIRE_MAX_FIELD_LIST = 4096;
inline constexpr std::size_t WIRE_MAX_SOUND_BLOCK = 16384;
inline constexpr std::size_t WIRE_MAX_ADDRESS = 49;        // clients keep 50 bytes with a zero
inline constexpr std::size_t WIRE_MAX_IPS_NAME = 49;
inline constexpr std::size_t WIRE_MAX_ACK_EXTRA = 256;
inline constexpr std::size_t WIRE_MAX_MOTION_AREAS = 32;
inline constexpr std::size_t WIRE_MOVEPOS_KEY_SIZE = 19;
// Setup files travel sealed; the sealed form adds 24 bytes.
inline constexpr std::size_t WIRE_MAX_SETUP_FILE = WIRE_MAX_PAYLOAD - 64;

enum class EMsg : win::WORD {
    // Log-in
    Hello = 0x0001,
    Challenge = 0x0002,
    Auth = 0x0003,
    Welcome = 0x0004,
    // Link
    Ping = 0x0010,
    Pong = 0x0011,
    Ack = 0x0012,
    Status = 0x0013,
    // IP server (no log-in)
    IpsRegister = 0x0040,
    IpsLookup = 0x0041,
    // Search requests
    SearchStart = 0x0100,
    SearchStop = 0x0101,
    DateTableReq = 0x0102,
    TimeTableReq = 0x0103,
    MinuteTableReq = 0x0104,
    Move = 0x0105,
    Play = 0x0106,
    Step = 0x0107,
    MotionSearch = 0x0108,
    PosFields = 0x0109,
    TextSearch = 0x010A,
    MovePos = 0x010B,
    // Live requests
    LiveStart = 0x0200,
    LiveStop = 0x0201,
    StreamSpeed = 0x0202,
    CameraMask = 0x0203,
    Ptz = 0x0204,
    ImageInfo = 0x0205,
    Relay = 0x0206,
    SoundMode = 0x0207,
    Speak = 0x0208,
    // Setup requests
    SetupCheck = 0x0300,
    SetupStart = 0x0301,
    SetupStop = 0x0302,
    SetupGet = 0x0303,
    SetupPut = 0x0304,
    // Recorder to library
    Table = 0x0400,
    Frame = 0x0401,
    Sound = 0x0402,
    Hit = 0x0403,
    Fields = 0x0404,
    Event = 0x0405,
    Tools = 0x0406,
    SetupFile = 0x0407,
};

const char* MsgName(EMsg type);

struct tagWIREHEADER {
    win::DWORD dwMagic = WIRE_MAGIC;
    win::WORD wVersion = WIRE_VERSION;
    EMsg type = EMsg::Ping;
    // Requests that want an answer carry a non-zero id, and the Ack names it.
    win::DWORD dwRequest = 0;
    win::DWORD dwLength = 0;
};

void StoreWireHeader(const tagWIREHEADER& header, std::span<win::BYTE, WIRE_HEADER_SIZE> out);
// False for a wrong magic or version, or a payload above WIRE_MAX_PAYLOAD.
bool LoadWireHeader(std::span<const win::BYTE, WIRE_HEADER_SIZE> in, tagWIREHEADER& header);

// A whole message: header and payload.
std::vector<win::BYTE> BuildMessage(EMsg type, win::DWORD dwRequest, std::span<const win::BYTE> payload);

// Streams a FRAME, STATUS or SOUND message belongs to.
enum class EStream : win::BYTE { Link = 0, Search = 1, Live = 2, Tools = 3, Sound = 4, Setup = 5 };
bool IsValidStream(win::BYTE value);

// ---- Log-in -----------------------------------------------------------------

enum class EPurpose : win::BYTE { Recorder = 0, IpServer = 1 };

struct tagMSGHELLO {
    win::WORD wSecurity = 0;
    EPurpose purpose = EPurpose::Recorder;
    std::string strUser;
    std::array<win::BYTE, WIRE_NONCE_SIZE> clientNonce{};
};

struct tagMSGCHALLENGE {
    std::array<win::BYTE, WIRE_NONCE_SIZE> serverNonce{};
};

struct tagMSGAUTH {
    std::array<win::BYTE, WIRE_MAC_SIZE> mac{};
};

inline constexpr int WIRE_RIGHT_COUNT = 7;

struct tagMSGWELCOME {
    win::WORD wResult = 0; // STATEDEFINE_NET_CONNECTED, _LOGINFAIL, _NOAUTHORITY or _UNKNOWNERROR
    // The rest only with STATEDEFINE_NET_CONNECTED.
    std::array<win::BYTE, WIRE_MAC_SIZE> proof{};
    win::INT nBoardType = -1;
    win::INT nNetworkVersion = 0;
    win::BYTE byCameraCount = 0;
    win::DWORD dwUnusedCameras = 0; // bit c: camera c is not in use
    win::BYTE byLevel = 0;
    std::array<win::BYTE, WIRE_RIGHT_COUNT> byRights{};
    std::array<std::string, NET_CAMERA_COUNT> cameraNames;
};

// ---- Link ---------------------------------------------------------------------

struct tagMSGACK {
    win::INT nResult = 0;
    std::span<const win::BYTE> extra;
};

struct tagMSGSTATUS {
    EStream stream = EStream::Link;
    win::WORD wCode = 0;
    win::SHORT nCamera = -1;
};

struct tagMSGNAME {
    std::string strName; // IP-server registration code, or the name looked up
};

// ---- Search -------------------------------------------------------------------

struct tagMSGTABLEREQ {
    win::WORD wYear = 0;
    win::BYTE byMonth = 0;
    win::BYTE byDay = 0;  // time and minute tables
    win::BYTE byHour = 0; // minute table
    win::BYTE byCamera = 0; // minute table
};

enum class EMovePrecision : win::BYTE { Minute = 0, Second = 1, MilliSecond = 2 };

struct tagMSGMOVE {
    EMovePrecision precision = EMovePrecision::Second;
    tagFRAME_TIME time{};
    win::BYTE byCamera = 0;
};

struct tagMSGPLAY {
    win::WORD wYear = 0;
    win::BYTE byMonth = 0, byDay = 0, byHour = 0, byMinute = 0, bySecond = 0;
    win::DWORD dwPlay = 0;  // bit c: camera c plays
    win::DWORD dwSound = 0; // bit c: camera c sends its sound
    win::INT nSlow = 0;
    win::INT nFast = 0;
    win::INT nNormal = 0;
    win::INT nMode = 0;
    win::INT nNewPosition = 0;
};

struct tagMSGSTEP {
    win::BYTE byDirection = 3; // 2 previous picture, 3 next picture
};

struct tagMSGMOTION {
    tagFRAME_TIME from{};
    tagFRAME_TIME to{};
    win::BYTE byCamera = 0;
    win::INT nSensitivity = 0;
    win::INT nRate = 0;
    std::vector<win::INT> areas; // at most WIRE_MAX_MOTION_AREAS
};

struct tagMSGCAMERA {
    win::BYTE byCamera = 0;
};

struct tagMSGTEXTSEARCH {
    tagFRAME_TIME from{};
    tagFRAME_TIME to{};
    win::BYTE byCamera = 0;
    win::INT nArg1 = 0;
    win::INT nArg2 = 0;
    std::string strCondition;
};

struct tagMSGMOVEPOS {
    std::string strKey; // nineteen digits
    win::BYTE byCamera = 0;
    std::string strIndex;
    std::string strPosition;
};

// ---- Live ---------------------------------------------------------------------

struct tagMSGSTREAMSPEED {
    win::BYTE byRateStep = 0; // 0..9
    win::BYTE bySizeStep = 0; // 0..3
};

struct tagMSGCAMERAMASK {
    CameraOnOffMask mask{};
};

struct tagMSGPTZ {
    win::BYTE byCamera = 0;
    win::INT nCommand = 0;
    win::INT nArgument = 0;
    win::INT nLast = 0;
};

struct tagMSGIMAGEINFO {
    win::BYTE byCamera = 0;
    bool bSet = false; // false: a query
    _tagCOLORHEADER color{};
};

struct tagMSGRELAY {
    win::BYTE byCamera = 0;
    win::INT nRelay = -1; // 0..15, or -1 for a query
    win::INT nState = 0;
};

struct tagMSGSOUNDMODE {
    win::BYTE byCamera = 0;
    win::BYTE byMode = 0; // 0 off, 1 listen, 2 speak, 3 duplex
};

struct tagMSGSPEAK {
    win::BYTE byCamera = 0; // whose speaker plays it
    std::span<const win::BYTE> pcm;
};

// ---- Setup --------------------------------------------------------------------

// Setup file kinds, as RequestSetupData numbers them.
inline constexpr win::BYTE SETUP_GET_SETTINGS = 0;
inline constexpr win::BYTE SETUP_GET_USERS = 1;
inline constexpr win::BYTE SETUP_PUT_SETTINGS = 2;
inline constexpr win::BYTE SETUP_PUT_USERS = 3;

struct tagMSGSETUPKIND {
    win::BYTE byKind = 0;
};

struct tagMSGSEALED {
    win::BYTE byKind = 0;
    std::span<const win::BYTE> sealed;
};

// ---- Recorder to library --------------------------------------------------------

struct tagMSGTABLE {
    win::WORD wCode = 0; // STATEDEFINE_DATA_DATETABLE, _TIMETABLE or _MINUTETABLE
    win::SHORT nCamera = -1;
    std::span<const win::BYTE> data; // exactly the table's size
};

inline constexpr win::BYTE FRAME_FLAG_PRIME = 0x01; // decode only: brings the decoder up to the next frame
inline constexpr win::BYTE FRAME_FLAG_TEXT = 0x02;  // a text block follows the frame
inline constexpr win::BYTE FRAME_FLAG_RAW = 0x04;   // the frame is the picture itself, 24-bit BGR
inline constexpr win::BYTE FRAME_FLAGS_KNOWN = 0x07;

struct tagMSGFRAME {
    EStream stream = EStream::Live;
    win::BYTE byFlags = 0;
    win::BYTE byCamera = 0;
    win::BYTE byCodec = 0; // clip codec byte; 0 with FRAME_FLAG_RAW
    win::BYTE byKind = 0;  // 0 predicted, 1 key
    win::WORD wWidth = 0;
    win::SHORT nHeight = 0; // negative: rows top-down
    tagFRAME_TIME time{};
    std::span<const win::BYTE> frame;
    tagTEXT_HEADER textHead{};
    std::span<const win::BYTE> text;
};

struct tagMSGSOUND {
    EStream stream = EStream::Search;
    win::BYTE byCamera = 0;
    tagFRAME_TIME time{};
    win::BYTE byCodec = 0; // clip audio codec byte: 1 PCM, 8 G.721, others IMA ADPCM
    win::BYTE byKind = 0;
    std::span<const win::BYTE> data;
};

struct tagMSGHIT {
    win::WORD wCode = 0; // STATEDEFINE_DATA_TEXTHIT or _MOTIONHIT
    win::BYTE byCamera = 0;
    tagFRAME_TIME time{}; // a year outside 2001..2999 ends a motion search
    win::INT nPosIndex = 0;
    std::span<const win::BYTE> position;
    std::span<const win::BYTE> data; // text hits: the text; empty ends the search
};

struct tagMSGFIELDS {
    win::BYTE byCamera = 0;
    std::span<const win::BYTE> list;
};

struct tagMSGEVENT {
    win::WORD wCode = 0; // 50 camera, 51 input, 52 state
    win::INT nIndex = 0;
    win::WORD wYear = 0;
    win::BYTE byMonth = 0, byDay = 0, byHour = 0, byMinute = 0, bySecond = 0;
    win::DWORD dwMask = 0;
    win::INT nState = 0;
};

struct tagMSGTOOLS {
    win::WORD wCode = 0; // 20 picture values (4 bytes), 21 relays (64 bytes)
    win::BYTE byCamera = 0;
    std::span<const win::BYTE> data;
};

// ---- Encoders and decoders ----------------------------------------------------

// Every payload record, once. Each has one field list (WireProtocol.cpp) that
// both its encoder and its decoder walk; the wire tests hold every record on
// this list to its golden bytes.
#define FELVORN_WIRE_RECORDS(X) \
    X(tagMSGHELLO)              \
    X(tagMSGCHALLENGE)          \
    X(tagMSGAUTH)               \
    X(tagMSGWELCOME)            \
    X(tagMSGACK)                \
    X(tagMSGSTATUS)             \
    X(tagMSGNAME)               \
    X(tagMSGTABLEREQ)           \
    X(tagMSGMOVE)               \
    X(tagMSGPLAY)               \
    X(tagMSGSTEP)               \
    X(tagMSGMOTION)             \
    X(tagMSGCAMERA)             \
    X(tagMSGTEXTSEARCH)         \
    X(tagMSGMOVEPOS)            \
    X(tagMSGSTREAMSPEED)        \
    X(tagMSGCAMERAMASK)         \
    X(tagMSGPTZ)                \
    X(tagMSGIMAGEINFO)          \
    X(tagMSGRELAY)              \
    X(tagMSGSOUNDMODE)          \
    X(tagMSGSPEAK)              \
    X(tagMSGSETUPKIND)          \
    X(tagMSGSEALED)             \
    X(tagMSGTABLE)              \
    X(tagMSGFRAME)              \
    X(tagMSGSOUND)              \
    X(tagMSGHIT)                \
    X(tagMSGFIELDS)             \
    X(tagMSGEVENT)              \
    X(tagMSGTOOLS)

// A record that a decoder refuses is left as it was.
#define FELVORN_WIRE_DECLARE(T)                      \
    void Encode(CWireWriter& writer, const T& msg); \
    bool Decode(std::span<const win::BYTE> payload, T& msg);

FELVORN_WIRE_RECORDS(FELVORN_WIRE_DECLARE)

#undef FELVORN_WIRE_DECLARE

// Header and payload of one record in one call.
template <typename T>
std::vector<win::BYTE> MakeMessage(EMsg type, win::DWORD dwRequest, const T& msg)
{
    CWireWriter writer;
    Encode(writer, msg);
    return BuildMessage(type, dwRequest, writer.Data());
}

// The size of a table by its code; 0 for another code.
std::size_t TableSize(int nCode);

} // namespace felvorn
