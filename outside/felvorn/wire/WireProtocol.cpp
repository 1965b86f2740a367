/*
 * Turns protocol records into payload bytes and back, and puts the message header before a
 * payload. Encode passes a record through Outgoing and walks its Fields list with a CFieldWriter;
 * Decode walks the same list with a CFieldReader into a fresh record, which it hands over only if
 * the checks held and no byte is left over. The writer does not enforce the rules given to
 * Require, so a caller that breaks one gets its message refused at the other end. The order of
 * calls in a Fields list is the wire layout, so a change there must reach both ends together.
 */
#include "WireProtocol.h"

#include "../NetCodes.h"
#include "ByteOrder.h"

#include <concepts>
#include <cstring>
#include <type_traits>

namespace felvorn {

using namespace win;

namespace {

// Each record's fields are listed once, in a Fields function that takes the
// record and a field walker: CFieldWriter puts every field on the wire,
// CFieldReader takes it off and checks it. The encoder and the decoder of a
// record are the same list walked two ways, so they cannot drift apart.
//
// A run's bound, where its field has one, is where the writer cuts it and
// beyond which the reader refuses it. Require() states a rule that the reader
// enforces and the writer leaves to its caller.

// The fixed-size records that have their own serializers.
template <typename R>
struct tagFIXEDRECORD;

// Lets Fixed find a record's size and serializers by its type. A type without a line below has no
// definition of tagFIXEDRECORD, so using Fixed on it does not compile.
#define FELVORN_FIXED_RECORD(R, SIZE, STORE, LOAD)                                  \
    template <>                                                                    \
    struct tagFIXEDRECORD<R> {                                                     \
        static constexpr std::size_t nSize = SIZE;                                 \
        static void Store(const R& r, std::span<BYTE, SIZE> out) { STORE(r, out); } \
        static void Load(std::span<const BYTE, SIZE> in, R& r) { LOAD(in, r); }     \
    };

FELVORN_FIXED_RECORD(tagFRAME_TIME, FRAME_TIME_SIZE, StoreFrameTime, LoadFrameTime)
FELVORN_FIXED_RECORD(_tagCOLORHEADER, COLORHEADER_SIZE, StoreColorHeader, LoadColorHeader)
FELVORN_FIXED_RECORD(CameraOnOffMask, CAMERA_MASK_SIZE, StoreCameraMask, LoadCameraMask)
FELVORN_FIXED_RECORD(tagTEXT_HEADER, TEXT_HEADER_SIZE, StoreTextHeader, LoadTextHeader)

#undef FELVORN_FIXED_RECORD

// Runs whose bound is only their length field's.
constexpr std::size_t kAnyLength16 = 0xFFFF;

// Refuses only the zero byte, which would end the text early for code that takes it as a C string.
// Control characters and bytes above 0x7F pass, and an empty text does too.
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

// Only a view: the bytes must outlive it.
std::string_view AsText(std::span<const BYTE> bytes)
{
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// The methods that the Fields lists call have twins of the same name in CFieldReader. A new kind
// of field needs both, or one of the two directions does not compile.
class CFieldWriter {
public:
    explicit CFieldWriter(CWireWriter& writer) : m_writer(writer) {}

    void U8(BYTE v) { m_writer.U8(v); }
    void U16(WORD v) { m_writer.U16(v); }
    void I16(SHORT v) { m_writer.I16(v); }
    void U32(DWORD v) { m_writer.U32(v); }
    void I32(INT v) { m_writer.I32(v); }
    void Camera(BYTE v) { m_writer.U8(v); }
    void Flag(bool b) { m_writer.U8(b ? 1 : 0); }
    template <typename E>
        requires std::is_enum_v<E>
    void Enum(E v)
    {
        m_writer.U8(static_cast<BYTE>(v));
    }
    template <std::size_t N>
    void Array(const std::array<BYTE, N>& bytes)
    {
        m_writer.Bytes(bytes);
    }
    template <typename R>
    void Fixed(const R& record)
    {
        std::array<BYTE, tagFIXEDRECORD<R>::nSize> bytes{};
        tagFIXEDRECORD<R>::Store(record, bytes);
        m_writer.Bytes(bytes);
    }
    // Texts (no zero byte) and byte runs behind a one-, two- or four-byte length.
    void Text8(std::string_view text, std::size_t nMax) { m_writer.Text8(text.substr(0, nMax)); }
    void Text16(std::string_view text, std::size_t nMax) { m_writer.Text16(text.substr(0, nMax)); }
    void Text16(std::span<const BYTE> text, std::size_t nMax) { Text16(AsText(text), nMax); }
    // A block has the same wire form as a text, a two-byte length and then the bytes. The writer
    // does not look for zero bytes, so the detour through Text16 changes nothing.
    void Block16(std::span<const BYTE> bytes, std::size_t nMax) { Text16(AsText(bytes), nMax); }
    void Block32(std::span<const BYTE> bytes, std::size_t nMax)
    {
        // Cut before the length is written, so that the length and the bytes that follow agree.
        const auto cut = bytes.first(std::min(bytes.size(), nMax));
        m_writer.U32(static_cast<DWORD>(cut.size()));
        m_writer.Bytes(cut);
    }
    // A run whose length an earlier field gave.
    void Run(std::span<const BYTE> bytes, std::size_t nLength)
    {
        // A run shorter than nLength is not filled up, so the length sent earlier must not be
        // greater than the bytes at hand.
        m_writer.Bytes(bytes.first(std::min(bytes.size(), nLength)));
    }
    // Exactly n decimal digits; a shorter key is filled with '0'.
    void Digits(std::string_view digits, std::size_t nCount)
    {
        // With nCount 6, "1234" goes out as "123400" and "12345678" as "123456". No length is
        // sent, so the size must come out exact.
        std::string key(digits.substr(0, nCount));
        key.resize(nCount, '0');
        m_writer.Text(key);
    }
    // A count byte and that many i32.
    void Ints8(const std::vector<INT>& values, std::size_t nMax)
    {
        // The count travels as one byte, so nMax must not be above 255, or the count and the
        // values sent would disagree.
        const std::size_t count = std::min(values.size(), nMax);
        m_writer.U8(static_cast<BYTE>(count));
        for (std::size_t i = 0; i < count; ++i)
            m_writer.I32(values[i]);
    }
    void Require(bool) {}

private:
    CWireWriter& m_writer;
};

// The walk does not stop at a failed read: later fields come out as zeros or empty runs and the
// list runs to its end. A Fields list must therefore do no harm with such values; Done() gives the
// verdict.
class CFieldReader {
public:
    explicit CFieldReader(std::span<const BYTE> payload) : m_reader(payload) {}

    void U8(BYTE& v) { v = m_reader.U8(); }
    void U16(WORD& v) { v = m_reader.U16(); }
    void I16(SHORT& v) { v = m_reader.I16(); }
    void U32(DWORD& v) { v = m_reader.U32(); }
    void I32(INT& v) { v = m_reader.I32(); }
    void Camera(BYTE& v)
    {
        v = m_reader.U8();
        Require(ValidCamera(v));
    }
    void Flag(bool& b)
    {
        const BYTE v = m_reader.U8();
        // Values from 2 up are refused rather than taken as true, so a flag has one form for each
        // state.
        Require(v <= 1);
        b = v == 1;
    }
    // The caller checks the range: an enum with a byte beneath holds any byte.
    template <typename E>
        requires std::is_enum_v<E>
    void Enum(E& v)
    {
        v = static_cast<E>(m_reader.U8());
    }
    template <std::size_t N>
    void Array(std::array<BYTE, N>& bytes)
    {
        // When too few bytes remain the span comes back empty, and copying N bytes from it would
        // read outside the payload. The array then keeps what it held.
        const auto in = m_reader.Bytes(N);
        if (in.size() == N)
            std::memcpy(bytes.data(), in.data(), N);
    }
    template <typename R>
    void Fixed(R& record)
    {
        constexpr std::size_t n = tagFIXEDRECORD<R>::nSize;
        const auto in = m_reader.Bytes(n);
        // Taking the first n bytes of a shorter span is undefined, so a failed read must not get
        // as far as Load.
        if (in.size() == n)
            tagFIXEDRECORD<R>::Load(in.template first<n>(), record);
    }
    void Text8(std::string& text, std::size_t nMax) { text = Printable(m_reader.Text8(nMax)); }
    void Text16(std::string& text, std::size_t nMax) { text = Printable(m_reader.Text16(nMax)); }
    // A record's span fields point into the payload, so a decoded record with such fields is good
    // only while the payload's bytes live and stay unchanged.
    void Text16(std::span<const BYTE>& text, std::size_t nMax)
    {
        text = m_reader.Text16(nMax);
        Require(IsPrintableText(text));
    }
    void Block16(std::span<const BYTE>& bytes, std::size_t nMax) { bytes = m_reader.Text16(nMax); }
    void Block32(std::span<const BYTE>& bytes, std::size_t nMax)
    {
        const DWORD length = m_reader.U32();
        // A length over the bound fails the reader first, and Bytes then returns an empty run. A
        // length within the bound is still measured against what remains.
        Require(length <= nMax);
        bytes = m_reader.Bytes(length);
    }
    void Run(std::span<const BYTE>& bytes, std::size_t nLength) { bytes = m_reader.Bytes(nLength); }
    void Digits(std::string& digits, std::size_t nCount)
    {
        const auto in = m_reader.Bytes(nCount);
        // A short payload gives an empty run here; the loop finds nothing to refuse, but the
        // reader has already failed.
        for (BYTE b : in)
            Require(b >= '0' && b <= '9');
        digits = ToString(in);
    }
    void Ints8(std::vector<INT>& values, std::size_t nMax)
    {
        const std::size_t count = m_reader.U8();
        Require(count <= nMax);
        values.clear();
        // Ok() skips the loop after a refused count and ends it at the first value that is not
        // there. A false count of 200 before an empty rest thus adds one zero, not 200.
        for (std::size_t i = 0; i < count && m_reader.Ok(); ++i)
            values.push_back(m_reader.I32());
    }
    // A failure cannot be taken back: a later rule that holds does not make the reader good again.
    void Require(bool ok)
    {
        if (!ok)
            m_reader.Fail();
    }
    bool Done() const { return m_reader.Done(); }

private:
    std::string Printable(std::span<const BYTE> text)
    {
        Require(IsPrintableText(text));
        return ToString(text);
    }

    CWireReader m_reader;
};

// M is the record, const while it is written.
template <typename M, typename T>
concept RecordOf = std::same_as<std::remove_const_t<M>, T>;

// ---- Log-in -----------------------------------------------------------------

void Fields(auto& io, RecordOf<tagMSGHELLO> auto& m)
{
    io.U16(m.wSecurity);
    io.Enum(m.purpose);
    io.Text8(m.strUser, WIRE_MAX_USER);
    io.Array(m.clientNonce);
    // Enum accepts any byte, so the range is judged here. The test relies on IpServer having the
    // highest number of the purposes.
    io.Require(m.purpose <= EPurpose::IpServer);
}

void Fields(auto& io, RecordOf<tagMSGCHALLENGE> auto& m)
{
    io.Array(m.serverNonce);
}

void Fields(auto& io, RecordOf<tagMSGAUTH> auto& m)
{
    io.Array(m.mac);
}

void Fields(auto& io, RecordOf<tagMSGWELCOME> auto& m)
{
    io.U16(m.wResult);
    // The result must come first, because the reader has only just filled it in and chooses the
    // layout by it. A refusal is two bytes long; anything behind it is left over and makes Done()
    // fail.
    if (m.wResult != STATEDEFINE_NET_CONNECTED) {
        // A refusal carries its code alone.
        io.Require(m.wResult == STATEDEFINE_NET_LOGINFAIL || m.wResult == STATEDEFINE_NET_NOAUTHORITY ||
                   m.wResult == STATEDEFINE_NET_UNKNOWNERROR);
        return;
    }
    io.Array(m.proof);
    io.I32(m.nBoardType);
    io.I32(m.nNetworkVersion);
    io.U8(m.byCameraCount);
    io.U32(m.dwUnusedCameras);
    io.U8(m.byLevel);
    io.Array(m.byRights);
    // No count is sent for the names. The reader takes as many as cameraNames holds in a fresh
    // record, whatever byCameraCount says.
    for (auto& name : m.cameraNames)
        io.Text8(name, NET_MAX_CAMERA_NAME);
    // A count may equal NET_CAMERA_COUNT, while a camera's index must stay below it.
    io.Require(m.byCameraCount <= NET_CAMERA_COUNT && m.nBoardType >= -1 && m.nBoardType <= 5);
}

// ---- Link ---------------------------------------------------------------------

void Fields(auto& io, RecordOf<tagMSGACK> auto& m)
{
    io.I32(m.nResult);
    io.Block16(m.extra, WIRE_MAX_ACK_EXTRA);
}

void Fields(auto& io, RecordOf<tagMSGSTATUS> auto& m)
{
    io.Enum(m.stream);
    io.U16(m.wCode);
    io.I16(m.nCamera);
    // A code without a name in GetStateDefineName is refused, so a new status code needs its name
    // there before it can be received. Camera -1 passes here, which the unsigned Camera field
    // could not carry.
    io.Require(IsValidStream(static_cast<BYTE>(m.stream)) && GetStateDefineName(m.wCode) != nullptr &&
               m.nCamera >= -1 && m.nCamera < NET_CAMERA_COUNT);
}

void Fields(auto& io, RecordOf<tagMSGNAME> auto& m)
{
    io.Text8(m.strName, WIRE_MAX_IPS_NAME);
}

// ---- Search -------------------------------------------------------------------

void Fields(auto& io, RecordOf<tagMSGTABLEREQ> auto& m)
{
    io.U16(m.wYear);
    io.U8(m.byMonth);
    io.U8(m.byDay);
    io.U8(m.byHour);
    io.Camera(m.byCamera);
    // Dates are the recorder's to judge (a month without data is not an
    // error); only the fields that index tables must be in range.
    io.Require(m.byHour < NET_HOUR_COUNT);
}

void Fields(auto& io, RecordOf<tagMSGMOVE> auto& m)
{
    io.Enum(m.precision);
    io.Fixed(m.time);
    io.Camera(m.byCamera);
    io.Require(m.precision <= EMovePrecision::MilliSecond);
}

// The seven-byte date and time of PLAY and EVENT.
void DateTime(auto& io, auto& m)
{
    // The year takes two bytes and the five others one each. No range is checked, so month 13 or
    // hour 25 decodes and is left for the user of the record to judge.
    io.U16(m.wYear);
    io.U8(m.byMonth);
    io.U8(m.byDay);
    io.U8(m.byHour);
    io.U8(m.byMinute);
    io.U8(m.bySecond);
}

void Fields(auto& io, RecordOf<tagMSGPLAY> auto& m)
{
    DateTime(io, m);
    // The values from here on have no rule, so any bit pattern of the right size decodes.
    io.U32(m.dwPlay);
    io.U32(m.dwSound);
    io.I32(m.nSlow);
    io.I32(m.nFast);
    io.I32(m.nNormal);
    io.I32(m.nMode);
    io.I32(m.nNewPosition);
}

void Fields(auto& io, RecordOf<tagMSGSTEP> auto& m)
{
    io.U8(m.byDirection);
}

// Motion and text searches open alike.
void SearchRange(auto& io, auto& m)
{
    // Whether from lies before to is not checked. A change to this common part moves the fields of
    // both searches.
    io.Fixed(m.from);
    io.Fixed(m.to);
    io.Camera(m.byCamera);
}

void Fields(auto& io, RecordOf<tagMSGMOTION> auto& m)
{
    SearchRange(io, m);
    io.I32(m.nSensitivity);
    io.I32(m.nRate);
    // Three areas take 13 bytes: the count and three times four.
    io.Ints8(m.areas, WIRE_MAX_MOTION_AREAS);
}

void Fields(auto& io, RecordOf<tagMSGCAMERA> auto& m)
{
    io.Camera(m.byCamera);
}

void Fields(auto& io, RecordOf<tagMSGTEXTSEARCH> auto& m)
{
    SearchRange(io, m);
    io.I32(m.nArg1);
    io.I32(m.nArg2);
    io.Text16(m.strCondition, WIRE_MAX_TEXT_CONDITION);
}

void Fields(auto& io, RecordOf<tagMSGMOVEPOS> auto& m)
{
    // The key has no length in front; both ends must agree on WIRE_MOVEPOS_KEY_SIZE, or the camera
    // byte would be taken from the wrong place.
    io.Digits(m.strKey, WIRE_MOVEPOS_KEY_SIZE);
    io.Camera(m.byCamera);
    io.Text8(m.strIndex, WIRE_MAX_POS_TEXT);
    io.Text16(m.strPosition, WIRE_MAX_POS_TEXT);
}

// ---- Live ---------------------------------------------------------------------

void Fields(auto& io, RecordOf<tagMSGSTREAMSPEED> auto& m)
{
    io.U8(m.byRateStep);
    io.U8(m.bySizeStep);
    io.Require(m.byRateStep <= 9 && m.bySizeStep <= 3);
}

void Fields(auto& io, RecordOf<tagMSGCAMERAMASK> auto& m)
{
    io.Fixed(m.mask);
    io.Require(IsValidCameraMask(m.mask));
}

void Fields(auto& io, RecordOf<tagMSGPTZ> auto& m)
{
    io.Camera(m.byCamera);
    io.I32(m.nCommand);
    io.I32(m.nArgument);
    io.I32(m.nLast);
}

void Fields(auto& io, RecordOf<tagMSGIMAGEINFO> auto& m)
{
    io.Camera(m.byCamera);
    io.Flag(m.bSet);
    // The colour is sent whether bSet is true or false, so the payload has the same size both
    // ways.
    io.Fixed(m.color);
}

void Fields(auto& io, RecordOf<tagMSGRELAY> auto& m)
{
    io.Camera(m.byCamera);
    io.I32(m.nRelay);
    io.I32(m.nState);
    // The cast keeps the comparison signed. Against an unsigned count, -1 would become a huge
    // number and be refused.
    io.Require(m.nRelay >= -1 && m.nRelay < static_cast<INT>(RELAY_COUNT));
}

void Fields(auto& io, RecordOf<tagMSGSOUNDMODE> auto& m)
{
    io.Camera(m.byCamera);
    io.U8(m.byMode);
    io.Require(m.byMode <= 3);
}

void Fields(auto& io, RecordOf<tagMSGSPEAK> auto& m)
{
    io.Camera(m.byCamera);
    io.Block16(m.pcm, WIRE_MAX_SOUND_BLOCK);
    // An odd run is refused: 641 bytes would end in the middle of a two-byte unit.
    io.Require(m.pcm.size() % 2 == 0);
}

// ---- Setup --------------------------------------------------------------------

void Fields(auto& io, RecordOf<tagMSGSETUPKIND> auto& m)
{
    io.U8(m.byKind);
    // Tests the upper end only, so each number from 0 to SETUP_PUT_USERS counts as a kind.
    io.Require(m.byKind <= SETUP_PUT_USERS);
}

void Fields(auto& io, RecordOf<tagMSGSEALED> auto& m)
{
    io.U8(m.byKind);
    io.Block32(m.sealed, WIRE_MAX_PAYLOAD);
    // Only the kind and the length are judged here; the sealed run is passed on as it is.
    io.Require(m.byKind <= SETUP_PUT_USERS);
}

// ---- Recorder to library --------------------------------------------------------

void Fields(auto& io, RecordOf<tagMSGTABLE> auto& m)
{
    io.U16(m.wCode);
    io.I16(m.nCamera);
    io.Block16(m.data, kAnyLength16);
    const std::size_t size = TableSize(m.wCode);
    // TableSize gives 0 for an unknown code. Without the test for 0, such a code with an empty run
    // would pass, since 0 equals 0.
    io.Require(size != 0 && m.data.size() == size && m.nCamera >= -1 && m.nCamera < NET_CAMERA_COUNT);
}

// The text flag and the text header's length are set from the text before
// a frame is written (Outgoing below), so both walkers can go by them.
void Fields(auto& io, RecordOf<tagMSGFRAME> auto& m)
{
    io.Enum(m.stream);
    io.U8(m.byFlags);
    io.Camera(m.byCamera);
    io.U8(m.byCodec);
    io.U8(m.byKind);
    io.U16(m.wWidth);
    io.I16(m.nHeight);
    io.Fixed(m.time);
    io.Block32(m.frame, WIRE_MAX_PAYLOAD);
    // The text header and the text are on the wire only under this flag. The flags are read
    // further up, so the reader knows here whether to expect them.
    if (m.byFlags & FRAME_FLAG_TEXT) {
        io.Fixed(m.textHead);
        // Must stand before Run: a length over the limit fails the reader, and Run then yields an
        // empty text.
        io.Require(m.textHead.dwTextLength <= CLIP_TEXT_BUFFER_SIZE);
        io.Run(m.text, m.textHead.dwTextLength);
    }
    // A flag bit unknown here is refused rather than passed over, so a new flag needs both ends to
    // know it.
    io.Require((m.byFlags & ~FRAME_FLAGS_KNOWN) == 0);
    io.Require(m.stream == EStream::Search || m.stream == EStream::Live);
    // The height may be negative and its size alone counts. It is negated as an int, since 32768,
    // from -32768, does not fit a SHORT.
    const int height = m.nHeight < 0 ? -static_cast<int>(m.nHeight) : m.nHeight;
    io.Require(m.wWidth <= NET_MAX_PICTURE_WIDTH && height <= NET_MAX_PICTURE_HEIGHT);
    // A raw picture of 640 by -480 must hold 640 * 480 * 3 = 921,600 bytes. The width is widened
    // first, so the product is not formed in int.
    if (m.byFlags & FRAME_FLAG_RAW) {
        // A raw picture is exactly its pixels.
        io.Require(m.byCodec == 0 && m.frame.size() == static_cast<std::size_t>(m.wWidth) * height * 3u);
    } else {
        // Block32 allowed any length up to WIRE_MAX_PAYLOAD, which raw pictures may use; a coded
        // frame is held to the clip buffer's size.
        io.Require(m.frame.size() <= CLIP_PAYLOAD_BUFFER_SIZE);
    }
}

void Fields(auto& io, RecordOf<tagMSGSOUND> auto& m)
{
    io.Enum(m.stream);
    io.Camera(m.byCamera);
    io.Fixed(m.time);
    io.U8(m.byCodec);
    io.U8(m.byKind);
    io.Block16(m.data, WIRE_MAX_SOUND_BLOCK);
    // Sound may come on Search or Sound but not on Live, the other stream that a frame may name.
    io.Require(m.stream == EStream::Search || m.stream == EStream::Sound);
}

void Fields(auto& io, RecordOf<tagMSGHIT> auto& m)
{
    io.U16(m.wCode);
    io.Camera(m.byCamera);
    io.Fixed(m.time);
    io.I32(m.nPosIndex);
    io.Text16(m.position, WIRE_MAX_POS_TEXT);
    io.Text16(m.data, WIRE_MAX_HIT_TEXT);
    io.Require(m.wCode == STATEDEFINE_DATA_TEXTHIT || m.wCode == STATEDEFINE_DATA_MOTIONHIT);
}

void Fields(auto& io, RecordOf<tagMSGFIELDS> auto& m)
{
    io.Camera(m.byCamera);
    io.Text16(m.list, WIRE_MAX_FIELD_LIST);
}

void Fields(auto& io, RecordOf<tagMSGEVENT> auto& m)
{
    io.U16(m.wCode);
    io.I32(m.nIndex);
    DateTime(io, m);
    io.U32(m.dwMask);
    io.I32(m.nState);
    // A range test: it relies on the event codes being numbered without strangers between CAMERA
    // and STATE, as each number in between passes.
    io.Require(m.wCode >= STATEDEFINE_EVENT_CAMERA && m.wCode <= STATEDEFINE_EVENT_STATE);
}

void Fields(auto& io, RecordOf<tagMSGTOOLS> auto& m)
{
    io.U16(m.wCode);
    io.Camera(m.byCamera);
    io.Block16(m.data, kAnyLength16);
    // The code alone decides the length the data must have. The 0 stands for a code that is not
    // allowed here and is refused below even with empty data.
    const std::size_t expected = m.wCode == STATEDEFINE_TOOLS_IMAGEINFO   ? COLORHEADER_SIZE
                                 : m.wCode == STATEDEFINE_TOOLS_RELAYINFO ? RELAY_STATES_SIZE
                                                                         : 0;
    io.Require(expected != 0 && m.data.size() == expected);
}

// ---- Both directions ------------------------------------------------------------

template <typename T>
const T& Outgoing(const T& msg)
{
    // Returned by reference, so records that need no preparation are not copied.
    return msg;
}

// Being no template, this overload is preferred for frames. It works on a copy because the
// caller's record is const; picture and text are spans, so the copy shares their bytes.
tagMSGFRAME Outgoing(const tagMSGFRAME& msg)
{
    tagMSGFRAME sent = msg;
    // The caller's own text flag is dropped and set anew from the text, so flag and text cannot
    // disagree.
    sent.byFlags = static_cast<BYTE>(msg.byFlags & ~FRAME_FLAG_TEXT);
    if (!msg.text.empty())
        sent.byFlags |= FRAME_FLAG_TEXT;
    // The whole length goes in, uncut. A text above CLIP_TEXT_BUFFER_SIZE is refused by the
    // receiver, so the caller must keep within it.
    sent.textHead.dwTextLength = static_cast<DWORD>(msg.text.size());
    return sent;
}

template <typename T>
void EncodeFields(CWireWriter& writer, const T& msg)
{
    CFieldWriter out(writer);
    // The const reference takes both forms of Outgoing: it refers to the caller's record, or keeps
    // the frame's temporary copy alive until the walk is over.
    const auto& sent = Outgoing(msg);
    Fields(out, sent);
}

template <typename T>
bool DecodeFields(std::span<const BYTE> payload, T& msg)
{
    CFieldReader in(payload);
    // Decoding into a new record leaves the caller's msg untouched on failure and keeps old values
    // from showing through.
    T fresh{};
    Fields(in, fresh);
    // Bytes left over are refused just like missing ones, so a field added at one end alone makes
    // the message fail.
    if (!in.Done())
        return false;
    msg = std::move(fresh);
    return true;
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
    // Reached for numbers that are no EMsg: LoadWireHeader casts any 16-bit value to the type. The
    // result is thus never null.
    return "?";
}

void StoreWireHeader(const tagWIREHEADER& header, std::span<BYTE, WIRE_HEADER_SIZE> out)
{
    // The fields take bytes 0-3, 4-5, 6-7, 8-11 and 12-15, 16 in all. LoadWireHeader must use the
    // same offsets.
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
    // The type is not judged, so an unknown one passes and is for the receiver to handle. The
    // header is filled in even when the result is false.
    return header.dwMagic == WIRE_MAGIC && header.wVersion == WIRE_VERSION && header.dwLength <= WIRE_MAX_PAYLOAD;
}

// The payload's size is not checked. One above WIRE_MAX_PAYLOAD builds a message that
// LoadWireHeader refuses at the other end.
std::vector<BYTE> BuildMessage(EMsg type, DWORD dwRequest, std::span<const BYTE> payload)
{
    std::vector<BYTE> out(WIRE_HEADER_SIZE + payload.size());
    // Magic and version are not set below, so they go out with the values that tagWIREHEADER's
    // definition gives them.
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
    // Relies on Setup having the highest number; a stream numbered after it would be refused until
    // this line changes.
    return value <= static_cast<BYTE>(EStream::Setup);
}

std::size_t TableSize(int nCode)
{
    switch (nCode) {
    case STATEDEFINE_DATA_DATETABLE: return DATE_TABLE_SIZE;
    case STATEDEFINE_DATA_TIMETABLE: return TIME_TABLE_SIZE;
    case STATEDEFINE_DATA_MINUTETABLE: return MINUTE_TABLE_SIZE;
    // No table has size 0, so callers can take 0 as an unknown code.
    default: return 0;
    }
}

// Gives a record its Encode and Decode as plain functions that other sources can link to, while
// the templates that do the work stay in the unnamed namespace.
#define FELVORN_WIRE_DEFINE(T)                          \
    void Encode(CWireWriter& writer, const T& msg)     \
    {                                                  \
        EncodeFields(writer, msg);                     \
    }                                                  \
    bool Decode(std::span<const BYTE> payload, T& msg) \
    {                                                  \
        return DecodeFields(payload, msg);             \
    }

// A record in this list without a Fields function above does not compile here.
FELVORN_WIRE_RECORDS(FELVORN_WIRE_DEFINE)

#undef FELVORN_WIRE_DEFINE

} // namespace felvorn
