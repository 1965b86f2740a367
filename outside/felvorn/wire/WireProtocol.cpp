#include "WireProtocol.h"

#include "../NetCodes.h"
#include "ByteOrder.h"

#include <cstring>

namespace felvorn {

using namespace win;

namespace {

void PutFrameTime(CWireWriter& writer, const tagFRAME_TIME& time)
{
    std::array<BYTE, FRAME_TIME_SIZE> bytes{};
    StoreFrameTime(time, bytes);
    writer.Bytes(bytes);
}

tagFRAME_TIME GetFrameTime(CWireReader& reader)
{
    tagFRAME_TIME time{};
    const auto bytes = reader.Bytes(FRAME_TIME_SIZE);
    if (bytes.size() == FRAME_TIME_SIZE)
        LoadFrameTime(bytes.first<FRAME_TIME_SIZE>(), time);
    return time;
}

template <std::size_t N>
void GetArray(CWireReader& reader, std::array<BYTE, N>& out)
{
    const auto bytes = reader.Bytes(N);
    if (bytes.size() == N)
        std::memcpy(out.data(), bytes.data(), N);
}

bool IsPrintableText(std::span<const BYTE> text)
{
    for (BYTE b : text)
        if (b == 0)
            return false;
    return true;
}

bool ValidCamera(BYTE camera)
{
    return camera < NET_CAMERA_COUNT;
}

} // namespace

const char* MsgName(EMsg type)
{
    switch (type) {
    case EMsg::Hello: return "HELLO";
    case EMsg::Challenge: return "CHALLENGE";
    case EMsg::Auth: return "AUTH";
    case EMsg::Welcome: return "WELCOME";
    case EMsg::Ping: return "PING";
    case EMsg::Pong: return "PONG";
    case EMsg::Ack: return "ACK";
    case EMsg::Status: return "STATUS";
    case EMsg::IpsRegister: return "IPS_REGISTER";
    case EMsg::IpsLookup: return "IPS_LOOKUP";
    case EMsg::SearchStart: return "SEARCH_START";
    case EMsg::SearchStop: return "SEARCH_STOP";
    case EMsg::DateTableReq: return "DATE_TABLE";
    case EMsg::TimeTableReq: return "TIME_TABLE";
    case EMsg::MinuteTableReq: return "MINUTE_TABLE";
    case EMsg::Move: return "MOVE";
    case EMsg::Play: return "PLAY";
    case EMsg::Step: return "STEP";
    case EMsg::MotionSearch: return "MOTION_SEARCH";
    case EMsg::PosFields: return "POS_FIELDS";
    case EMsg::TextSearch: return "TEXT_SEARCH";
    case EMsg::MovePos: return "MOVE_POS";
    case EMsg::LiveStart: return "LIVE_START";
    case EMsg::LiveStop: return "LIVE_STOP";
    case EMsg::StreamSpeed: return "STREAM_SPEED";
    case EMsg::CameraMask: return "CAMERA_MASK";
    case EMsg::Ptz: return "PTZ";
    case EMsg::ImageInfo: return "IMAGE_INFO";
    case EMsg::Relay: return "RELAY";
    case EMsg::SoundMode: return "SOUND_MODE";
    case EMsg::Speak: return "SPEAK";
    case EMsg::SetupCheck: return "SETUP_CHECK";
    case EMsg::SetupStart: return "SETUP_START";
    case EMsg::SetupStop: return "SETUP_STOP";
    case EMsg::SetupGet: return "SETUP_GET";
    case EMsg::SetupPut: return "SETUP_PUT";
    case EMsg::Table: return "TABLE";
    case EMsg::Frame: return "FRAME";
    case EMsg::Sound: return "SOUND";
    case EMsg::Hit: return "HIT";
    case EMsg::Fields: return "FIELDS";
    case EMsg::Event: return "EVENT";
    case EMsg::Tools: return "TOOLS";
    case EMsg::SetupFile: return "SETUP_FILE";
    }
    return "?";
}

void StoreWireHeader(const tagWIREHEADER& header, std::span<BYTE, WIRE_HEADER_SIZE> out)
{
    byteorder::PutU32(&out[0], header.dwMagic);
    byteorder::PutU16(&out[4], header.wVersion);
    byteorder::PutU16(&out[6], static_cast<WORD>(header.type));
    byteorder::PutU32(&out[8], header.dwRequest);
    byteorder::PutU32(&out[12], header.dwLength);
}

bool LoadWireHeader(std::span<const BYTE, WIRE_HEADER_SIZE> in, tagWIREHEADER& header)
{
    header.dwMagic = byteorder::GetU32(&in[0]);
    header.wVersion = byteorder::GetU16(&in[4]);
    header.type = static_cast<EMsg>(byteorder::GetU16(&in[6]));
    header.dwRequest = byteorder::GetU32(&in[8]);
    header.dwLength = byteorder::GetU32(&in[12]);
    return header.dwMagic == WIRE_MAGIC && header.wVersion == WIRE_VERSION && header.dwLength <= WIRE_MAX_PAYLOAD;
}

std::vector<BYTE> BuildMessage(EMsg type, DWORD dwRequest, std::span<const BYTE> payload)
{
    std::vector<BYTE> out(WIRE_HEADER_SIZE + payload.size());
    tagWIREHEADER header;
    header.type = type;
    header.dwRequest = dwRequest;
    header.dwLength = static_cast<DWORD>(payload.size());
    StoreWireHeader(header, std::span<BYTE, WIRE_HEADER_SIZE>(out.data(), WIRE_HEADER_SIZE));
    if (!payload.empty())
        std::memcpy(out.data() + WIRE_HEADER_SIZE, payload.data(), payload.size());
    return out;
}

bool IsValidStream(BYTE value)
{
    return value <= static_cast<BYTE>(EStream::Setup);
}

std::size_t TableSize(int nCode)
{
    switch (nCode) {
    case STATEDEFINE_DATA_DATETABLE: return DATE_TABLE_SIZE;
    case STATEDEFINE_DATA_TIMETABLE: return TIME_TABLE_SIZE;
    case STATEDEFINE_DATA_MINUTETABLE: return MINUTE_TABLE_SIZE;
    default: return 0;
    }
}

// ---- Log-in -----------------------------------------------------------------

void Encode(CWireWriter& w, const tagMSGHELLO& m)
{
    w.U16(m.wSecurity);
    w.U8(static_cast<BYTE>(m.purpose));
    w.Text8(std::string_view(m.strUser).substr(0, WIRE_MAX_USER));
    w.Bytes(m.clientNonce);
}

bool Decode(std::span<const BYTE> payload, tagMSGHELLO& m)
{
    CWireReader r(payload);
    m.wSecurity = r.U16();
    const BYTE purpose = r.U8();
    const auto user = r.Text8(WIRE_MAX_USER);
    GetArray(r, m.clientNonce);
    if (!r.Done() || purpose > static_cast<BYTE>(EPurpose::IpServer) || !IsPrintableText(user))
        return false;
    m.purpose = static_cast<EPurpose>(purpose);
    m.strUser = ToString(user);
    return true;
}

void Encode(CWireWriter& w, const tagMSGCHALLENGE& m)
{
    w.Bytes(m.serverNonce);
}

bool Decode(std::span<const BYTE> payload, tagMSGCHALLENGE& m)
{
    CWireReader r(payload);
    GetArray(r, m.serverNonce);
    return r.Done();
}

void Encode(CWireWriter& w, const tagMSGAUTH& m)
{
    w.Bytes(m.mac);
}

bool Decode(std::span<const BYTE> payload, tagMSGAUTH& m)
{
    CWireReader r(payload);
    GetArray(r, m.mac);
    return r.Done();
}

void Encode(CWireWriter& w, const tagMSGWELCOME& m)
{
    w.U16(m.wResult);
    if (m.wResult != STATEDEFINE_NET_CONNECTED)
        return;
    w.Bytes(m.proof);
    w.I32(m.nBoardType);
    w.I32(m.nNetworkVersion);
    w.U8(m.byCameraCount);
    w.U32(m.dwUnusedCameras);
    w.U8(m.byLevel);
    w.Bytes(m.byRights);
    for (const auto& name : m.cameraNames)
        w.Text8(std::string_view(name).substr(0, NET_MAX_CAMERA_NAME));
}

bool Decode(std::span<const BYTE> payload, tagMSGWELCOME& m)
{
    CWireReader r(payload);
    m.wResult = r.U16();
    if (m.wResult != STATEDEFINE_NET_CONNECTED)
        return r.Done() && (m.wResult == STATEDEFINE_NET_LOGINFAIL || m.wResult == STATEDEFINE_NET_NOAUTHORITY ||
                            m.wResult == STATEDEFINE_NET_UNKNOWNERROR);
    GetArray(r, m.proof);
    m.nBoardType = r.I32();
    m.nNetworkVersion = r.I32();
    m.byCameraCount = r.U8();
    m.dwUnusedCameras = r.U32();
    m.byLevel = r.U8();
    const auto rights = r.Bytes(WIRE_RIGHT_COUNT);
    if (rights.size() == WIRE_RIGHT_COUNT)
        std::memcpy(m.byRights.data(), rights.data(), WIRE_RIGHT_COUNT);
    for (auto& name : m.cameraNames) {
        const auto text = r.Text8(NET_MAX_CAMERA_NAME);
        if (!IsPrintableText(text))
            r.Fail();
        name = ToString(text);
    }
    return r.Done() && m.byCameraCount <= NET_CAMERA_COUNT && m.nBoardType >= -1 && m.nBoardType <= 5;
}

// ---- Link ---------------------------------------------------------------------

void Encode(CWireWriter& w, const tagMSGACK& m)
{
    w.I32(m.nResult);
    w.Text16(std::string_view(reinterpret_cast<const char*>(m.extra.data()), m.extra.size()));
}

bool Decode(std::span<const BYTE> payload, tagMSGACK& m)
{
    CWireReader r(payload);
    m.nResult = r.I32();
    m.extra = r.Text16(WIRE_MAX_ACK_EXTRA);
    return r.Done();
}

void Encode(CWireWriter& w, const tagMSGSTATUS& m)
{
    w.U8(static_cast<BYTE>(m.stream));
    w.U16(m.wCode);
    w.I16(m.nCamera);
}

bool Decode(std::span<const BYTE> payload, tagMSGSTATUS& m)
{
    CWireReader r(payload);
    const BYTE stream = r.U8();
    m.wCode = r.U16();
    m.nCamera = r.I16();
    if (!r.Done() || !IsValidStream(stream) || !GetStateDefineName(m.wCode))
        return false;
    if (m.nCamera < -1 || m.nCamera >= NET_CAMERA_COUNT)
        return false;
    m.stream = static_cast<EStream>(stream);
    return true;
}

void Encode(CWireWriter& w, const tagMSGNAME& m)
{
    w.Text8(std::string_view(m.strName).substr(0, WIRE_MAX_IPS_NAME));
}

bool Decode(std::span<const BYTE> payload, tagMSGNAME& m)
{
    CWireReader r(payload);
    const auto name = r.Text8(WIRE_MAX_IPS_NAME);
    if (!r.Done() || !IsPrintableText(name))
        return false;
    m.strName = ToString(name);
    return true;
}

// ---- Search -------------------------------------------------------------------

void Encode(CWireWriter& w, const tagMSGTABLEREQ& m)
{
    w.U16(m.wYear);
    w.U8(m.byMonth);
    w.U8(m.byDay);
    w.U8(m.byHour);
    w.U8(m.byCamera);
}

bool Decode(std::span<const BYTE> payload, tagMSGTABLEREQ& m)
{
    CWireReader r(payload);
    m.wYear = r.U16();
    m.byMonth = r.U8();
    m.byDay = r.U8();
    m.byHour = r.U8();
    m.byCamera = r.U8();
    // Dates are the recorder's to judge (a month without data is not an
    // error); only the fields that index tables must be in range.
    return r.Done() && m.byHour < NET_HOUR_COUNT && ValidCamera(m.byCamera);
}

void Encode(CWireWriter& w, const tagMSGMOVE& m)
{
    w.U8(static_cast<BYTE>(m.precision));
    PutFrameTime(w, m.time);
    w.U8(m.byCamera);
}

bool Decode(std::span<const BYTE> payload, tagMSGMOVE& m)
{
    CWireReader r(payload);
    const BYTE precision = r.U8();
    m.time = GetFrameTime(r);
    m.byCamera = r.U8();
    if (!r.Done() || precision > static_cast<BYTE>(EMovePrecision::MilliSecond) || !ValidCamera(m.byCamera))
        return false;
    m.precision = static_cast<EMovePrecision>(precision);
    return true;
}

void Encode(CWireWriter& w, const tagMSGPLAY& m)
{
    w.U16(m.wYear);
    w.U8(m.byMonth);
    w.U8(m.byDay);
    w.U8(m.byHour);
    w.U8(m.byMinute);
    w.U8(m.bySecond);
    w.U32(m.dwPlay);
    w.U32(m.dwSound);
    w.I32(m.nSlow);
    w.I32(m.nFast);
    w.I32(m.nNormal);
    w.I32(m.nMode);
    w.I32(m.nNewPosition);
}

bool Decode(std::span<const BYTE> payload, tagMSGPLAY& m)
{
    CWireReader r(payload);
    m.wYear = r.U16();
    m.byMonth = r.U8();
    m.byDay = r.U8();
    m.byHour = r.U8();
    m.byMinute = r.U8();
    m.bySecond = r.U8();
    m.dwPlay = r.U32();
    m.dwSound = r.U32();
    m.nSlow = r.I32();
    m.nFast = r.I32();
    m.nNormal = r.I32();
    m.nMode = r.I32();
    m.nNewPosition = r.I32();
    return r.Done();
}

void Encode(CWireWriter& w, const tagMSGSTEP& m)
{
    w.U8(m.byDirection);
}

bool Decode(std::span<const BYTE> payload, tagMSGSTEP& m)
{
    CWireReader r(payload);
    m.byDirection = r.U8();
    return r.Done();
}

void Encode(CWireWriter& w, const tagMSGMOTION& m)
{
    PutFrameTime(w, m.from);
    PutFrameTime(w, m.to);
    w.U8(m.byCamera);
    w.I32(m.nSensitivity);
    w.I32(m.nRate);
    const std::size_t count = std::min(m.areas.size(), WIRE_MAX_MOTION_AREAS);
    w.U8(static_cast<BYTE>(count));
    for (std::size_t i = 0; i < count; ++i)
        w.I32(m.areas[i]);
}

bool Decode(std::span<const BYTE> payload, tagMSGMOTION& m)
{
    CWireReader r(payload);
    m.from = GetFrameTime(r);
    m.to = GetFrameTime(r);
    m.byCamera = r.U8();
    m.nSensitivity = r.I32();
    m.nRate = r.I32();
    const std::size_t count = r.U8();
    if (count > WIRE_MAX_MOTION_AREAS)
        return false;
    m.areas.clear();
    for (std::size_t i = 0; i < count && r.Ok(); ++i)
        m.areas.push_back(r.I32());
    return r.Done() && ValidCamera(m.byCamera);
}

void Encode(CWireWriter& w, const tagMSGCAMERA& m)
{
    w.U8(m.byCamera);
}

bool Decode(std::span<const BYTE> payload, tagMSGCAMERA& m)
{
    CWireReader r(payload);
    m.byCamera = r.U8();
    return r.Done() && ValidCamera(m.byCamera);
}

void Encode(CWireWriter& w, const tagMSGTEXTSEARCH& m)
{
    PutFrameTime(w, m.from);
    PutFrameTime(w, m.to);
    w.U8(m.byCamera);
    w.I32(m.nArg1);
    w.I32(m.nArg2);
    w.Text16(std::string_view(m.strCondition).substr(0, WIRE_MAX_TEXT_CONDITION));
}

bool Decode(std::span<const BYTE> payload, tagMSGTEXTSEARCH& m)
{
    CWireReader r(payload);
    m.from = GetFrameTime(r);
    m.to = GetFrameTime(r);
    m.byCamera = r.U8();
    m.nArg1 = r.I32();
    m.nArg2 = r.I32();
    const auto condition = r.Text16(WIRE_MAX_TEXT_CONDITION);
    if (!r.Done() || !ValidCamera(m.byCamera) || !IsPrintableText(condition))
        return false;
    m.strCondition = ToString(condition);
    return true;
}

void Encode(CWireWriter& w, const tagMSGMOVEPOS& m)
{
    std::string key = m.strKey.substr(0, WIRE_MOVEPOS_KEY_SIZE);
    key.resize(WIRE_MOVEPOS_KEY_SIZE, '0');
    w.Text(key);
    w.U8(m.byCamera);
    w.Text8(std::string_view(m.strIndex).substr(0, WIRE_MAX_POS_TEXT));
    w.Text16(std::string_view(m.strPosition).substr(0, WIRE_MAX_POS_TEXT));
}

bool Decode(std::span<const BYTE> payload, tagMSGMOVEPOS& m)
{
    CWireReader r(payload);
    const auto key = r.Bytes(WIRE_MOVEPOS_KEY_SIZE);
    m.byCamera = r.U8();
    const auto index = r.Text8(WIRE_MAX_POS_TEXT);
    const auto position = r.Text16(WIRE_MAX_POS_TEXT);
    if (!r.Done() || !ValidCamera(m.byCamera) || !IsPrintableText(index) || !IsPrintableText(position))
        return false;
    for (BYTE b : key)
        if (b < '0' || b > '9')
            return false;
    m.strKey = ToString(key);
    m.strIndex = ToString(index);
    m.strPosition = ToString(position);
    return true;
}

// ---- Live ---------------------------------------------------------------------

void Encode(CWireWriter& w, const tagMSGSTREAMSPEED& m)
{
    w.U8(m.byRateStep);
    w.U8(m.bySizeStep);
}

bool Decode(std::span<const BYTE> payload, tagMSGSTREAMSPEED& m)
{
    CWireReader r(payload);
    m.byRateStep = r.U8();
    m.bySizeStep = r.U8();
    return r.Done() && m.byRateStep <= 9 && m.bySizeStep <= 3;
}

void Encode(CWireWriter& w, const tagMSGCAMERAMASK& m)
{
    std::array<BYTE, CAMERA_MASK_SIZE> bytes{};
    StoreCameraMask(m.mask, bytes);
    w.Bytes(bytes);
}

bool Decode(std::span<const BYTE> payload, tagMSGCAMERAMASK& m)
{
    CWireReader r(payload);
    const auto bytes = r.Bytes(CAMERA_MASK_SIZE);
    if (!r.Done())
        return false;
    LoadCameraMask(bytes.first<CAMERA_MASK_SIZE>(), m.mask);
    return IsValidCameraMask(m.mask);
}

void Encode(CWireWriter& w, const tagMSGPTZ& m)
{
    w.U8(m.byCamera);
    w.I32(m.nCommand);
    w.I32(m.nArgument);
    w.I32(m.nLast);
}

bool Decode(std::span<const BYTE> payload, tagMSGPTZ& m)
{
    CWireReader r(payload);
    m.byCamera = r.U8();
    m.nCommand = r.I32();
    m.nArgument = r.I32();
    m.nLast = r.I32();
    return r.Done() && ValidCamera(m.byCamera);
}

void Encode(CWireWriter& w, const tagMSGIMAGEINFO& m)
{
    w.U8(m.byCamera);
    w.U8(m.bSet ? 1 : 0);
    std::array<BYTE, COLORHEADER_SIZE> bytes{};
    StoreColorHeader(m.color, bytes);
    w.Bytes(bytes);
}

bool Decode(std::span<const BYTE> payload, tagMSGIMAGEINFO& m)
{
    CWireReader r(payload);
    m.byCamera = r.U8();
    const BYTE set = r.U8();
    const auto bytes = r.Bytes(COLORHEADER_SIZE);
    if (!r.Done() || set > 1 || !ValidCamera(m.byCamera))
        return false;
    m.bSet = set == 1;
    LoadColorHeader(bytes.first<COLORHEADER_SIZE>(), m.color);
    return true;
}

void Encode(CWireWriter& w, const tagMSGRELAY& m)
{
    w.U8(m.byCamera);
    w.I32(m.nRelay);
    w.I32(m.nState);
}

bool Decode(std::span<const BYTE> payload, tagMSGRELAY& m)
{
    CWireReader r(payload);
    m.byCamera = r.U8();
    m.nRelay = r.I32();
    m.nState = r.I32();
    return r.Done() && ValidCamera(m.byCamera) && m.nRelay >= -1 && m.nRelay < static_cast<INT>(RELAY_COUNT);
}

void Encode(CWireWriter& w, const tagMSGSOUNDMODE& m)
{
    w.U8(m.byCamera);
    w.U8(m.byMode);
}

bool Decode(std::span<const BYTE> payload, tagMSGSOUNDMODE& m)
{
    CWireReader r(payload);
    m.byCamera = r.U8();
    m.byMode = r.U8();
    return r.Done() && ValidCamera(m.byCamera) && m.byMode <= 3;
}

void Encode(CWireWriter& w, const tagMSGSPEAK& m)
{
    w.U16(static_cast<WORD>(std::min(m.pcm.size(), WIRE_MAX_SOUND_BLOCK)));
    w.Bytes(m.pcm.first(std::min(m.pcm.size(), WIRE_MAX_SOUND_BLOCK)));
}

bool Decode(std::span<const BYTE> payload, tagMSGSPEAK& m)
{
    CWireReader r(payload);
    m.pcm = r.Text16(WIRE_MAX_SOUND_BLOCK);
    return r.Done() && m.pcm.size() % 2 == 0;
}

// ---- Setup --------------------------------------------------------------------

void Encode(CWireWriter& w, const tagMSGSETUPKIND& m)
{
    w.U8(m.byKind);
}

bool Decode(std::span<const BYTE> payload, tagMSGSETUPKIND& m)
{
    CWireReader r(payload);
    m.byKind = r.U8();
    return r.Done() && m.byKind <= SETUP_PUT_USERS;
}

void Encode(CWireWriter& w, const tagMSGSEALED& m)
{
    w.U8(m.byKind);
    w.U32(static_cast<DWORD>(m.sealed.size()));
    w.Bytes(m.sealed);
}

bool Decode(std::span<const BYTE> payload, tagMSGSEALED& m)
{
    CWireReader r(payload);
    m.byKind = r.U8();
    const DWORD length = r.U32();
    if (length > WIRE_MAX_PAYLOAD)
        return false;
    m.sealed = r.Bytes(length);
    return r.Done() && m.byKind <= SETUP_PUT_USERS;
}

// ---- Recorder to library --------------------------------------------------------

void Encode(CWireWriter& w, const tagMSGTABLE& m)
{
    w.U16(m.wCode);
    w.I16(m.nCamera);
    w.U16(static_cast<WORD>(m.data.size()));
    w.Bytes(m.data);
}

bool Decode(std::span<const BYTE> payload, tagMSGTABLE& m)
{
    CWireReader r(payload);
    m.wCode = r.U16();
    m.nCamera = r.I16();
    const std::size_t size = TableSize(m.wCode);
    const std::size_t length = r.U16();
    if (size == 0 || length != size)
        return false;
    m.data = r.Bytes(length);
    return r.Done() && m.nCamera >= -1 && m.nCamera < NET_CAMERA_COUNT;
}

void Encode(CWireWriter& w, const tagMSGFRAME& m)
{
    BYTE flags = m.byFlags & static_cast<BYTE>(~FRAME_FLAG_TEXT);
    if (!m.text.empty())
        flags |= FRAME_FLAG_TEXT;
    w.U8(static_cast<BYTE>(m.stream));
    w.U8(flags);
    w.U8(m.byCamera);
    w.U8(m.byCodec);
    w.U8(m.byKind);
    w.U16(m.wWidth);
    w.I16(m.nHeight);
    PutFrameTime(w, m.time);
    w.U32(static_cast<DWORD>(m.frame.size()));
    w.Bytes(m.frame);
    if (flags & FRAME_FLAG_TEXT) {
        tagTEXT_HEADER head = m.textHead;
        head.dwTextLength = static_cast<DWORD>(m.text.size());
        std::array<BYTE, TEXT_HEADER_SIZE> bytes{};
        StoreTextHeader(head, bytes);
        w.Bytes(bytes);
        w.Bytes(m.text);
    }
}

bool Decode(std::span<const BYTE> payload, tagMSGFRAME& m)
{
    CWireReader r(payload);
    const BYTE stream = r.U8();
    m.byFlags = r.U8();
    m.byCamera = r.U8();
    m.byCodec = r.U8();
    m.byKind = r.U8();
    m.wWidth = r.U16();
    m.nHeight = r.I16();
    m.time = GetFrameTime(r);
    const DWORD length = r.U32();
    if (!r.Ok() || (m.byFlags & ~FRAME_FLAGS_KNOWN) || !ValidCamera(m.byCamera))
        return false;
    if (stream != static_cast<BYTE>(EStream::Search) && stream != static_cast<BYTE>(EStream::Live))
        return false;
    const int height = m.nHeight < 0 ? -static_cast<int>(m.nHeight) : m.nHeight;
    if (m.wWidth > NET_MAX_PICTURE_WIDTH || height > NET_MAX_PICTURE_HEIGHT)
        return false;
    if (m.byFlags & FRAME_FLAG_RAW) {
        // A raw picture is exactly its pixels.
        if (m.byCodec != 0 || length != static_cast<DWORD>(m.wWidth) * static_cast<DWORD>(height) * 3u)
            return false;
    } else if (length > CLIP_PAYLOAD_BUFFER_SIZE) {
        return false;
    }
    m.stream = static_cast<EStream>(stream);
    m.frame = r.Bytes(length);
    m.textHead = {};
    m.text = {};
    if (m.byFlags & FRAME_FLAG_TEXT) {
        const auto head = r.Bytes(TEXT_HEADER_SIZE);
        if (!r.Ok())
            return false;
        LoadTextHeader(head.first<TEXT_HEADER_SIZE>(), m.textHead);
        if (m.textHead.dwTextLength > CLIP_TEXT_BUFFER_SIZE)
            return false;
        m.text = r.Bytes(m.textHead.dwTextLength);
    }
    return r.Done();
}

void Encode(CWireWriter& w, const tagMSGSOUND& m)
{
    w.U8(static_cast<BYTE>(m.stream));
    w.U8(m.byCamera);
    PutFrameTime(w, m.time);
    w.U8(m.byCodec);
    w.U8(m.byKind);
    w.U16(static_cast<WORD>(std::min(m.data.size(), WIRE_MAX_SOUND_BLOCK)));
    w.Bytes(m.data.first(std::min(m.data.size(), WIRE_MAX_SOUND_BLOCK)));
}

bool Decode(std::span<const BYTE> payload, tagMSGSOUND& m)
{
    CWireReader r(payload);
    const BYTE stream = r.U8();
    m.byCamera = r.U8();
    m.time = GetFrameTime(r);
    m.byCodec = r.U8();
    m.byKind = r.U8();
    m.data = r.Text16(WIRE_MAX_SOUND_BLOCK);
    if (!r.Done() || !ValidCamera(m.byCamera))
        return false;
    if (stream != static_cast<BYTE>(EStream::Search) && stream != static_cast<BYTE>(EStream::Sound))
        return false;
    m.stream = static_cast<EStream>(stream);
    return true;
}

void Encode(CWireWriter& w, const tagMSGHIT& m)
{
    w.U16(m.wCode);
    w.U8(m.byCamera);
    PutFrameTime(w, m.time);
    w.I32(m.nPosIndex);
    w.Text16(std::string_view(reinterpret_cast<const char*>(m.position.data()),
                              std::min(m.position.size(), WIRE_MAX_POS_TEXT)));
    w.Text16(std::string_view(reinterpret_cast<const char*>(m.data.data()),
                              std::min(m.data.size(), WIRE_MAX_HIT_TEXT)));
}

bool Decode(std::span<const BYTE> payload, tagMSGHIT& m)
{
    CWireReader r(payload);
    m.wCode = r.U16();
    m.byCamera = r.U8();
    m.time = GetFrameTime(r);
    m.nPosIndex = r.I32();
    m.position = r.Text16(WIRE_MAX_POS_TEXT);
    m.data = r.Text16(WIRE_MAX_HIT_TEXT);
    if (!r.Done() || !ValidCamera(m.byCamera))
        return false;
    return (m.wCode == STATEDEFINE_DATA_TEXTHIT || m.wCode == STATEDEFINE_DATA_MOTIONHIT) &&
           IsPrintableText(m.position) && IsPrintableText(m.data);
}

void Encode(CWireWriter& w, const tagMSGFIELDS& m)
{
    w.U8(m.byCamera);
    w.Text16(std::string_view(reinterpret_cast<const char*>(m.list.data()),
                              std::min(m.list.size(), WIRE_MAX_FIELD_LIST)));
}

bool Decode(std::span<const BYTE> payload, tagMSGFIELDS& m)
{
    CWireReader r(payload);
    m.byCamera = r.U8();
    m.list = r.Text16(WIRE_MAX_FIELD_LIST);
    return r.Done() && ValidCamera(m.byCamera) && IsPrintableText(m.list);
}

void Encode(CWireWriter& w, const tagMSGEVENT& m)
{
    w.U16(m.wCode);
    w.I32(m.nIndex);
    w.U16(m.wYear);
    w.U8(m.byMonth);
    w.U8(m.byDay);
    w.U8(m.byHour);
    w.U8(m.byMinute);
    w.U8(m.bySecond);
    w.U32(m.dwMask);
    w.I32(m.nState);
}

bool Decode(std::span<const BYTE> payload, tagMSGEVENT& m)
{
    CWireReader r(payload);
    m.wCode = r.U16();
    m.nIndex = r.I32();
    m.wYear = r.U16();
    m.byMonth = r.U8();
    m.byDay = r.U8();
    m.byHour = r.U8();
    m.byMinute = r.U8();
    m.bySecond = r.U8();
    m.dwMask = r.U32();
    m.nState = r.I32();
    return r.Done() && m.wCode >= STATEDEFINE_EVENT_CAMERA && m.wCode <= STATEDEFINE_EVENT_STATE;
}

void Encode(CWireWriter& w, const tagMSGTOOLS& m)
{
    w.U16(m.wCode);
    w.U8(m.byCamera);
    w.U16(static_cast<WORD>(m.data.size()));
    w.Bytes(m.data);
}

bool Decode(std::span<const BYTE> payload, tagMSGTOOLS& m)
{
    CWireReader r(payload);
    m.wCode = r.U16();
    m.byCamera = r.U8();
    const std::size_t length = r.U16();
    const std::size_t expected = m.wCode == STATEDEFINE_TOOLS_IMAGEINFO   ? COLORHEADER_SIZE
                                 : m.wCode == STATEDEFINE_TOOLS_RELAYINFO ? RELAY_STATES_SIZE
                                                                         : 0;
    if (expected == 0 || length != expected)
        return false;
    m.data = r.Bytes(length);
    return r.Done() && ValidCamera(m.byCamera);
}

} // namespace felvorn
