// The wire protocol between the network library and a recorder: framing,
// every record's round trip, and the refusals that keep received lengths and
// indexes inside the room they fill.

#include "NetCodes.h"
#include "wire/WireProtocol.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <optional>
#include <set>
#include <string_view>
#include <typeindex>

using namespace felvorn;
using win::BYTE;

namespace {

// Encodes a record into its payload alone. Encode adds no wire header, which is why a refused
// welcome comes out two bytes long further down. The caller gets its own copy, so the writer and
// the buffers behind the record's spans may go afterwards.
template <typename T>
std::vector<BYTE> Bytes(const T& msg)
{
    CWireWriter writer;
    Encode(writer, msg);
    return writer.Data();
}

// Only for records that own their fields: a decoded record's byte runs are
// spans into the payload, which this does not keep.
template <typename T>
T RoundTrip(const T& msg)
{
    const auto bytes = Bytes(msg);
    // A failed decode is only recorded by EXPECT_TRUE, so the caller still receives back with
    // whatever Decode had filled in, and its own field checks run as well.
    T back{};
    EXPECT_TRUE(Decode(bytes, back)) << typeid(T).name();
    return back;
}

// Builds a raw picture that the decoder accepts as it stands, so that a test can spoil one field
// and know which one caused the refusal.
tagMSGFRAME RawFrame(std::vector<BYTE>& pixels, int width, int height)
{
    // A pixel takes three bytes and rows have no padding, so 8 by -4 needs 96 bytes. The height
    // may be negative, hence std::abs; its sign travels in nHeight.
    pixels.assign(static_cast<std::size_t>(width) * std::abs(height) * 3, 0x40);
    tagMSGFRAME frame;
    frame.stream = EStream::Live;
    frame.byFlags = FRAME_FLAG_RAW;
    frame.byCamera = 3;
    frame.byKind = 1;
    frame.wWidth = static_cast<win::WORD>(width);
    frame.nHeight = static_cast<win::SHORT>(height);
    frame.time = {2024, 5, 17, 10, 20, 30, 450};
    // The frame only views the caller's vector. That vector must outlive the frame, and another
    // RawFrame call on the same vector refills it and so ends the use of the earlier frame.
    frame.frame = pixels;
    return frame;
}

} // namespace

TEST(WireHeader, GoldenBytesAndRefusals)
{
    const std::vector<BYTE> payload = {1, 2, 3};
    const auto message = BuildMessage(EMsg::Ack, 0x01020304, payload);
    // Numbers go low byte first: the magic's four bytes, version 1 in two, type 0x12 in two, the
    // request 0x01020304 as 4 3 2 1, the length 3 in four bytes, then the payload itself.
    const std::vector<BYTE> golden = {'F', 'V', 'N', '1', 1, 0, 0x12, 0x00, 4, 3, 2, 1, 3, 0, 0, 0, 1, 2, 3};
    EXPECT_EQ(message, golden);

    tagWIREHEADER header;
    // The loader takes a span of fixed size, so it can read the header but not the payload; the
    // length it returns tells how much is still to come.
    EXPECT_TRUE(LoadWireHeader(std::span<const BYTE, WIRE_HEADER_SIZE>(message.data(), WIRE_HEADER_SIZE), header));
    EXPECT_EQ(header.type, EMsg::Ack);
    EXPECT_EQ(header.dwRequest, 0x01020304u);
    EXPECT_EQ(header.dwLength, 3u);

    // Each spoiler breaks one header field of a good message. The last one leaves bytes 13 and 15
    // at zero, so the length reads 0x00200001, which is 2097153.
    const std::function<void(std::vector<BYTE>&)> spoilers[] = {
        [](std::vector<BYTE>& b) { b[0] = 'X'; },                     // magic
        [](std::vector<BYTE>& b) { b[4] = 2; },                       // version
        [](std::vector<BYTE>& b) { b[12] = 1; b[14] = 0x20; },        // 2 MiB + 1
    };
    for (const auto& spoil : spoilers) {
        // A fresh copy for each spoiler keeps an earlier change from causing the refusal.
        auto bad = golden;
        spoil(bad);
        EXPECT_FALSE(LoadWireHeader(std::span<const BYTE, WIRE_HEADER_SIZE>(bad.data(), WIRE_HEADER_SIZE), header));
    }
}

TEST(WireMessages, LogInRecordsRoundTrip)
{
    tagMSGHELLO hello;
    hello.wSecurity = 0xBEEF;
    hello.strUser = "admin";
    // Index 31 is the last byte of the nonce, so a nonce cut short on either side would show here.
    hello.clientNonce[31] = 7;
    const auto helloBack = RoundTrip(hello);
    EXPECT_EQ(helloBack.wSecurity, 0xBEEF);
    EXPECT_EQ(helloBack.strUser, "admin");
    EXPECT_EQ(helloBack.clientNonce[31], 7);

    tagMSGWELCOME welcome;
    welcome.wResult = STATEDEFINE_NET_CONNECTED;
    welcome.nBoardType = 2;
    welcome.nNetworkVersion = 1005;
    welcome.byCameraCount = 16;
    welcome.dwUnusedCameras = 0x20;
    // Seven rights go out as one byte apiece. The alternating pattern would expose a shift by one,
    // and the last of them is checked below.
    welcome.byRights = {1, 0, 1, 0, 1, 0, 1};
    // Names are sent with a length in front, so the semicolon is plain text and must not split the
    // name in two.
    welcome.cameraNames[4] = "Door;Front";
    const auto welcomeBack = RoundTrip(welcome);
    EXPECT_EQ(welcomeBack.nBoardType, 2);
    EXPECT_EQ(welcomeBack.nNetworkVersion, 1005);
    EXPECT_EQ(welcomeBack.dwUnusedCameras, 0x20u);
    EXPECT_EQ(welcomeBack.byRights[6], 1);
    EXPECT_EQ(welcomeBack.cameraNames[4], "Door;Front");

    // A refusal carries its code alone.
    tagMSGWELCOME refused;
    refused.wResult = STATEDEFINE_NET_LOGINFAIL;
    EXPECT_EQ(Bytes(refused).size(), 2u);
    EXPECT_EQ(RoundTrip(refused).wResult, STATEDEFINE_NET_LOGINFAIL);
    tagMSGWELCOME odd;
    // The golden table shows 110 for connected and 113 for no authority; 114 is a result the
    // decoder does not know, and it must refuse the record instead of passing the number on.
    odd.wResult = 114;
    tagMSGWELCOME back;
    EXPECT_FALSE(Decode(Bytes(odd), back));
}

TEST(WireMessages, RequestsRoundTrip)
{
    tagMSGMOVE move;
    move.precision = EMovePrecision::MilliSecond;
    move.time = {2024, 5, 17, 10, 20, 30, 450};
    // 31 is the highest camera number in use here; the refusal cases below show 32 being turned
    // away in frames and status records.
    move.byCamera = 31;
    const auto moveBack = RoundTrip(move);
    EXPECT_EQ(moveBack.precision, EMovePrecision::MilliSecond);
    EXPECT_EQ(moveBack.time.wMilliSecond, 450);
    EXPECT_EQ(moveBack.byCamera, 31);

    tagMSGPLAY play;
    play.wYear = 2024;
    play.byMinute = 20;
    // The top and bottom bits are both set, so a mask that lost its high bits or was shifted on
    // the way would not compare equal.
    play.dwPlay = 0x80000001;
    play.dwSound = 1;
    play.nSlow = 600;
    play.nFast = 3;
    play.nMode = 3;
    play.nNewPosition = 1;
    const auto playBack = RoundTrip(play);
    EXPECT_EQ(playBack.dwPlay, 0x80000001u);
    EXPECT_EQ(playBack.nSlow, 600);
    EXPECT_EQ(playBack.nFast, 3);
    EXPECT_EQ(playBack.nNewPosition, 1);

    tagMSGMOTION motion;
    motion.from = {2006, 12, 1, 10, 20, 30, 0};
    // An end time with a zero date is legal and has to come back with its zeros; the decoder must
    // not refuse it for lacking a year, month and day.
    motion.to = {0, 0, 0, 10, 59, 59, 0};
    motion.byCamera = 2;
    motion.areas = {10, 10, 30, 25};
    const auto motionBack = RoundTrip(motion);
    EXPECT_EQ(motionBack.areas, motion.areas);
    EXPECT_EQ(motionBack.to.wYear, 0);

    tagMSGTEXTSEARCH text;
    text.strCondition = "1,SALE/2,0,100,200//";
    EXPECT_EQ(RoundTrip(text).strCondition, text.strCondition);

    tagMSGMOVEPOS pos;
    // The key has 19 digits and travels at that fixed width without a length, while the index and
    // position carry their own lengths.
    pos.strKey = "2006120501102030450";
    pos.byCamera = 1;
    pos.strIndex = "17";
    pos.strPosition = "POS\\20061201.txt";
    const auto posBack = RoundTrip(pos);
    EXPECT_EQ(posBack.strKey, pos.strKey);
    EXPECT_EQ(posBack.strPosition, pos.strPosition);

    tagMSGCAMERAMASK mask;
    // The mask holds the characters '0' and '1', not the numbers. The whole array is filled first
    // because the decoder refuses a mask that has another character in it.
    std::memset(mask.mask.chCamera, '0', CAMERA_MASK_SIZE);
    mask.mask.chCamera[31] = '1';
    EXPECT_EQ(RoundTrip(mask).mask.chCamera[31], '1');

    tagMSGIMAGEINFO info;
    info.byCamera = 1;
    info.bSet = true;
    info.color = {10, 20, 30, 40};
    const auto infoBack = RoundTrip(info);
    EXPECT_TRUE(infoBack.bSet);
    EXPECT_EQ(infoBack.color.byHue, 40);

    tagMSGRELAY relay;
    // Relay 15 is the last one accepted; the refusal table below tries 16.
    relay.nRelay = 15;
    relay.nState = 1;
    EXPECT_EQ(RoundTrip(relay).nRelay, 15);
}

TEST(WireMessages, RecorderRecordsRoundTrip)
{
    std::vector<BYTE> pixels;
    // A negative height has to survive with its sign, while the picture size is worked out from
    // its absolute value.
    auto frame = RawFrame(pixels, 8, -4);
    const std::string text = "SALE 12.50";
    frame.textHead.wX = 16;
    frame.textHead.byEnable = 1;
    frame.text = std::span<const BYTE>(reinterpret_cast<const BYTE*>(text.data()), text.size());
    // The encoded bytes stay in a named variable because the spans in back point into them; a
    // temporary would be gone before the checks below read frame and text.
    const auto bytes = Bytes(frame);
    tagMSGFRAME back;
    // This is an ASSERT, unlike in RoundTrip, because the checks after it read through spans that
    // only a successful decode sets.
    ASSERT_TRUE(Decode(bytes, back));
    EXPECT_EQ(back.nHeight, -4);
    EXPECT_EQ(back.frame.size(), 8u * 4 * 3);
    // The test never sets dwTextLength. The value comes from the size of the text span when the
    // frame is encoded.
    EXPECT_EQ(back.textHead.dwTextLength, text.size());
    EXPECT_EQ(back.textHead.wX, 16);
    EXPECT_EQ(ToString(back.text), text);
    EXPECT_EQ(back.time.wMilliSecond, 450);

    // The table must have exactly the size that belongs to its code, so the vector is sized by the
    // protocol's own constant.
    std::vector<BYTE> table(TIME_TABLE_SIZE, 1);
    tagMSGTABLE tableMsg;
    tableMsg.wCode = STATEDEFINE_DATA_TIMETABLE;
    tableMsg.data = table;
    const auto tableBytes = Bytes(tableMsg);
    tagMSGTABLE tableBack;
    ASSERT_TRUE(Decode(tableBytes, tableBack));
    EXPECT_EQ(tableBack.data.size(), TIME_TABLE_SIZE);

    const std::string hitText = "SALE 12.50";
    const std::string position = "POS\\a.txt";
    tagMSGHIT hit;
    hit.wCode = STATEDEFINE_DATA_TEXTHIT;
    hit.nPosIndex = 9;
    // A hit carries two byte runs one after the other, each with its own length: first the
    // position, then the text that was found.
    hit.position = std::span<const BYTE>(reinterpret_cast<const BYTE*>(position.data()), position.size());
    hit.data = std::span<const BYTE>(reinterpret_cast<const BYTE*>(hitText.data()), hitText.size());
    const auto hitBytes = Bytes(hit);
    tagMSGHIT hitBack;
    ASSERT_TRUE(Decode(hitBytes, hitBack));
    EXPECT_EQ(hitBack.nPosIndex, 9);
    EXPECT_EQ(ToString(hitBack.data), hitText);

    tagMSGEVENT event;
    event.wCode = STATEDEFINE_EVENT_INPUT;
    event.nIndex = 3;
    event.dwMask = 8;
    event.nState = 1;
    const auto eventBack = RoundTrip(event);
    EXPECT_EQ(eventBack.dwMask, 8u);
    EXPECT_EQ(eventBack.nIndex, 3);
}

// Each case spoils one field of an otherwise good message; the decoder must
// refuse it rather than hand a client more than its buffer holds.
TEST(WireMessages, OutOfRoomFieldsAreRefused)
{
    // Shared by the frame cases below. They run one after another and Bytes copies the pixels out,
    // so each may refill the vector for its own picture.
    std::vector<BYTE> pixels;
    // One refusal case: make builds the spoiled payload when the loop asks for it, decode feeds it
    // to the decoder of the right record type, and what names the case if it fails.
    struct Case {
        const char* what;
        std::function<std::vector<BYTE>()> make;
        std::function<bool(const std::vector<BYTE>&)> decode;
    };
    // Only the verdict leaves this function; the record and its spans end here, so nothing keeps a
    // view into the case's bytes.
    const auto decodeFrame = [](const std::vector<BYTE>& b) {
        tagMSGFRAME m;
        return Decode(b, m);
    };
    const auto decodeTable = [](const std::vector<BYTE>& b) {
        tagMSGTABLE m;
        return Decode(b, m);
    };
    // Some cases change a field and let Encode write it. Others lay the bytes out by hand with
    // CWireWriter, in the decoder's field order, where the encoder would cut the value (a long
    // user name, too many areas) or where a raw length is wanted.
    const std::vector<Case> cases = {
        {"picture wider than 720", [&] { auto f = RawFrame(pixels, 721, 2); return Bytes(f); }, decodeFrame},
        {"picture taller than 576", [&] { auto f = RawFrame(pixels, 2, -577); return Bytes(f); }, decodeFrame},
        {"camera 32", [&] { auto f = RawFrame(pixels, 2, 2); f.byCamera = 32; return Bytes(f); }, decodeFrame},
        {"raw picture shorter than its size", [&] {
             // A 4 by 4 picture needs 48 bytes and 47 are sent. The length field agrees with those
             // 47, so only the comparison with width and height can catch it.
             auto f = RawFrame(pixels, 4, 4);
             f.frame = f.frame.first(f.frame.size() - 1);
             return Bytes(f);
         }, decodeFrame},
        {"unknown flag", [&] { auto f = RawFrame(pixels, 2, 2); f.byFlags |= 0x80; return Bytes(f); }, decodeFrame},
        {"text longer than its header says", [&] {
             // The text is the last part of the payload, so a byte pushed on the end looks like
             // more text: the header says 3 and 4 follow.
             auto f = RawFrame(pixels, 2, 2);
             static const std::string text = "abc";
             f.text = std::span<const BYTE>(reinterpret_cast<const BYTE*>(text.data()), text.size());
             auto b = Bytes(f);
             b.push_back('d'); // one byte more than dwTextLength
             return b;
         }, decodeFrame},
        {"text block above 5120 bytes", [&] {
             auto f = RawFrame(pixels, 2, 2);
             // One byte above the limit, with a text header that gives the true length, so the
             // size limit is what decides.
             static const std::string text(5121, 'x');
             f.text = std::span<const BYTE>(reinterpret_cast<const BYTE*>(text.data()), text.size());
             return Bytes(f);
         }, decodeFrame},
        {"date table of 32 bytes", [] {
             // A date table has 31 bytes, as its golden sample shows. The length field and the
             // data agree on 32, so the decoder has to compare the length with what the code calls
             // for.
             std::vector<BYTE> data(32);
             CWireWriter w;
             w.U16(STATEDEFINE_DATA_DATETABLE);
             w.I16(-1);
             w.U16(32);
             w.Bytes(data);
             return w.Data();
         }, decodeTable},
        {"minute table of 59 bytes", [] {
             // Here the table is too short, not too long. A client that reads a whole table would
             // run past these 59 bytes.
             std::vector<BYTE> data(59);
             CWireWriter w;
             w.U16(STATEDEFINE_DATA_MINUTETABLE);
             w.I16(0);
             w.U16(59);
             w.Bytes(data);
             return w.Data();
         }, decodeTable},
        {"table of another code", [] {
             // The size is harmless and consistent; the refusal has to come from the code, which
             // does not name a table.
             std::vector<BYTE> data(60);
             CWireWriter w;
             w.U16(STATEDEFINE_DATA_IMAGE);
             w.I16(0);
             w.U16(60);
             w.Bytes(data);
             return w.Data();
         }, decodeTable},
        {"hit text of 1024 bytes", [] {
             // The fields in order: code, camera, time, position index, the position with its
             // length, the text with its length. The empty position leaves the 1024 byte text as
             // the one thing out of bounds.
             CWireWriter w;
             w.U16(STATEDEFINE_DATA_TEXTHIT);
             w.U8(0);
             w.Bytes(std::vector<BYTE>(FRAME_TIME_SIZE));
             w.I32(0);
             w.U16(0);
             w.U16(1024);
             w.Bytes(std::vector<BYTE>(1024, 'a'));
             return w.Data();
         }, [](const std::vector<BYTE>& b) { tagMSGHIT m; return Decode(b, m); }},
        {"position text of 256 bytes", [] {
             // The same layout with the sizes swapped: 256 bytes of position and no text, so each
             // of the two limits is tested by itself.
             CWireWriter w;
             w.U16(STATEDEFINE_DATA_TEXTHIT);
             w.U8(0);
             w.Bytes(std::vector<BYTE>(FRAME_TIME_SIZE));
             w.I32(0);
             w.U16(256);
             w.Bytes(std::vector<BYTE>(256, 'a'));
             w.U16(0);
             return w.Data();
         }, [](const std::vector<BYTE>& b) { tagMSGHIT m; return Decode(b, m); }},
        {"relay states of 60 bytes", [] {
             // The answer's code decides how much data is allowed. The length field and the 60
             // bytes agree, so it is the limit for relay states that is tested.
             CWireWriter w;
             w.U16(STATEDEFINE_TOOLS_RELAYINFO);
             w.U8(0);
             w.U16(60);
             w.Bytes(std::vector<BYTE>(60));
             return w.Data();
         }, [](const std::vector<BYTE>& b) { tagMSGTOOLS m; return Decode(b, m); }},
        {"relay 16", [] {
             // One above the highest relay that round trips. Encode writes the number as it is, so
             // the check belongs to the decoder.
             tagMSGRELAY m;
             m.nRelay = 16;
             return Bytes(m);
         }, [](const std::vector<BYTE>& b) { tagMSGRELAY m; return Decode(b, m); }},
        {"status with a number that is no code", [] {
             // A status is the stream, the code and the camera. Camera -1 fills the last field,
             // and the 13 in the middle is what must be turned down.
             CWireWriter w;
             w.U8(1);
             w.U16(13);
             w.I16(-1);
             return w.Data();
         }, [](const std::vector<BYTE>& b) { tagMSGSTATUS m; return Decode(b, m); }},
        {"status of camera 32", [] {
             // The code is a good one, so the camera number decides.
             tagMSGSTATUS m;
             m.stream = EStream::Live;
             m.wCode = STATEDEFINE_NET_NOTUSED;
             m.nCamera = 32;
             return Bytes(m);
         }, [](const std::vector<BYTE>& b) { tagMSGSTATUS m; return Decode(b, m); }},
        {"camera mask with a 2", [] {
             // One wrong character among valid ones, so the decoder has to look at the whole mask
             // and not just its ends.
             tagMSGCAMERAMASK m;
             std::memset(m.mask.chCamera, '0', CAMERA_MASK_SIZE);
             m.mask.chCamera[5] = '2';
             return Bytes(m);
         }, [](const std::vector<BYTE>& b) { tagMSGCAMERAMASK m; return Decode(b, m); }},
        {"trailing byte", [] {
             // A camera record is a single byte, so this payload has two. The decoder must use up
             // its input exactly; bytes left over mean the two sides disagree on the layout.
             tagMSGCAMERA m;
             auto b = Bytes(m);
             b.push_back(0);
             return b;
         }, [](const std::vector<BYTE>& b) { tagMSGCAMERA m; return Decode(b, m); }},
        {"truncated play", [] {
             // The last byte of nNewPosition is missing. A decoder that ignored the short read
             // would hand back a number made of three bytes.
             tagMSGPLAY m;
             auto b = Bytes(m);
             b.pop_back();
             return b;
         }, [](const std::vector<BYTE>& b) { tagMSGPLAY m; return Decode(b, m); }},
        {"move-pos key with a letter", [] {
             // The key keeps its 19 characters, so its length is right and the X alone must cause
             // the refusal. Text8 and Text16 write the empty index and position with one-byte and
             // two-byte lengths.
             CWireWriter w;
             w.Text("20061205011020304X0");
             w.U8(0);
             w.Text8("");
             w.Text16("");
             return w.Data();
         }, [](const std::vector<BYTE>& b) { tagMSGMOVEPOS m; return Decode(b, m); }},
        {"user name of 64 bytes", [] {
             // Written by hand because Encode cuts a user name to 63 bytes and could never produce
             // this one. The nonce follows at full size, so the payload is not simply too short.
             CWireWriter w;
             w.U16(0);
             w.U8(0);
             w.U8(64);
             w.Text(std::string(64, 'u'));
             w.Bytes(std::vector<BYTE>(WIRE_NONCE_SIZE));
             return w.Data();
         }, [](const std::vector<BYTE>& b) { tagMSGHELLO m; return Decode(b, m); }},
        {"motion search with 33 ints", [] {
             // Encode stops at 32 areas, so the count of 33 has to be written by hand. All 33
             // numbers follow it, which leaves the count itself as the reason to refuse.
             CWireWriter w;
             w.Bytes(std::vector<BYTE>(2 * FRAME_TIME_SIZE));
             w.U8(0);
             w.I32(0);
             w.I32(0);
             w.U8(33);
             for (int i = 0; i < 33; ++i)
                 w.I32(i);
             return w.Data();
         }, [](const std::vector<BYTE>& b) { tagMSGMOTION m; return Decode(b, m); }},
    };
    // EXPECT_FALSE lets the loop go on after a failure, so one run lists by name all the cases
    // that were wrongly accepted.
    for (const auto& c : cases)
        EXPECT_FALSE(c.decode(c.make())) << c.what;
}

TEST(WireMessages, CompressedFramesAreBoundedByTheClipBuffer)
{
    // One byte more than fits. The same vector serves both halves of the test, which puts the
    // limit between this size and the one below it.
    std::vector<BYTE> data(CLIP_PAYLOAD_BUFFER_SIZE + 1, 0);
    tagMSGFRAME frame;
    frame.stream = EStream::Search;
    frame.byCodec = CLIP_VIDEO_MPEG4_A;
    frame.wWidth = 352;
    frame.nHeight = 240;
    frame.frame = data;
    tagMSGFRAME back;
    // No raw flag is set, so the picture size says nothing about the byte count and only the clip
    // buffer's size bounds it. Just the verdict is used here: the payload is a temporary, and
    // spans in back would not outlive the statement.
    EXPECT_FALSE(Decode(Bytes(frame), back));
    frame.frame = std::span<const BYTE>(data).first(CLIP_PAYLOAD_BUFFER_SIZE);
    EXPECT_TRUE(Decode(Bytes(frame), back));
}

namespace {

// Golden bytes are written as hex, in groups for the reader; a group
// followed by "*N" stands for that group N times.
std::vector<BYTE> FromHex(std::string_view text)
{
    std::vector<BYTE> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        // The last group has no space after it; find then gives npos, and min turns that into the
        // end of the text.
        const std::size_t end = std::min(text.find(' ', i), text.size());
        const std::string_view token = text.substr(i, end - i);
        i = end;
        const std::size_t star = token.find('*');
        // Without a star, star is npos and substr takes the whole token as digits, with a count of
        // 1. "303131*11" gives the group 30 31 31 and the count 11, so 33 bytes.
        const std::string_view digits = token.substr(0, star);
        const std::size_t count = star == std::string_view::npos ? 1 : std::stoul(std::string(token.substr(star + 1)));
        std::vector<BYTE> group;
        // Digits are read two at a time, so a group has to consist of whole pairs; spaces may
        // stand only between bytes.
        for (std::size_t k = 0; k + 1 < digits.size(); k += 2)
            group.push_back(static_cast<BYTE>(std::stoi(std::string(digits.substr(k, 2)), nullptr, 16)));
        for (std::size_t k = 0; k < count; ++k)
            out.insert(out.end(), group.begin(), group.end());
    }
    return out;
}

// Writes bytes in one fixed form, so that a mismatch prints as short readable text. Both sides of
// a comparison go through here, and the grouping chosen in the golden strings therefore has no
// effect on the result.
std::string ToHex(const std::vector<BYTE>& bytes)
{
    std::string out;
    char pair[8];
    for (std::size_t i = 0; i < bytes.size();) {
        // Counts how many equal bytes start at i. The bytes 01 00 00 00 become "01 000000", since
        // three zeros are too few to shorten, while ff ff ff ff becomes "ff*4".
        std::size_t run = 1;
        while (i + run < bytes.size() && bytes[i + run] == bytes[i])
            ++run;
        std::snprintf(pair, sizeof(pair), "%02x", bytes[i]);
        if (!out.empty())
            out += ' ';
        out += pair;
        if (run >= 4) {
            out += '*' + std::to_string(run);
            i += run;
        } else {
            ++i;
            // The first byte of a short run is already written and counted; this adds the rest
            // without a space and moves i along with them, so i ends just past the run.
            for (std::size_t k = 1; k < run; ++k, ++i)
                out += pair;
        }
    }
    return out;
}

// Views the text without copying it and without a closing zero. The string_view made from a
// literal ends at its first zero byte, so samples passed as literals must not contain one.
std::span<const BYTE> Span(std::string_view text)
{
    return {reinterpret_cast<const BYTE*>(text.data()), text.size()};
}

// One golden sample with its record type erased, so that samples of different types fit in one
// vector and one loop can check them.
struct tagGOLDEN {
    std::string strWhat;
    // Kept for the coverage check at the end, which asks whether a record type has at least one
    // sample.
    std::type_index type;
    std::vector<BYTE> encoded;
    std::vector<BYTE> golden;
    // Decodes the bytes and encodes the record again; nullopt when refused.
    std::function<std::optional<std::vector<BYTE>>(std::span<const BYTE>)> decodeAgain;
};

// Encodes the record at once and keeps only the bytes. The caller may therefore change the same
// record and pass it again, as the samples for hello, motion, position and frame do.
template <typename T>
tagGOLDEN Golden(std::string what, const T& msg, std::string_view hex)
{
    // The function captures nothing; T alone ties it to the record. Encoding back before returning
    // matters, because its spans point into bytes, which belongs to the caller.
    return {std::move(what), typeid(T), Bytes(msg), FromHex(hex),
            [](std::span<const BYTE> bytes) -> std::optional<std::vector<BYTE>> {
                T back{};
                if (!Decode(bytes, back))
                    return std::nullopt;
                return Bytes(back);
            }};
}

std::vector<tagGOLDEN> GoldenRecords()
{
    // These lengths go over the limits on purpose: 70 is cut to 63 for the user and 50 to 47 for a
    // camera name.
    static const std::string longUser(70, 'u');
    static const std::string longName(50, 'n');
    static const std::string overlay = "SALE 12.50";
    static const std::vector<BYTE> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    static const std::vector<BYTE> dateTable(DATE_TABLE_SIZE, 0x01);
    // Seven words of two bytes make 14 on the wire: 2024 is 0x07e8 and goes out as e8 07, 450 is
    // 0x01c2 and goes out as c2 01.
    const tagFRAME_TIME time = {2024, 5, 17, 10, 20, 30, 450};
    std::vector<tagGOLDEN> out;

    tagMSGHELLO hello;
    hello.wSecurity = 0xBEEF;
    hello.purpose = EPurpose::IpServer;
    hello.strUser = "admin";
    hello.clientNonce.fill(0xA5);
    out.push_back(Golden("hello", hello, "efbe 01 05 61646d696e a5*32"));
    hello.purpose = EPurpose::Recorder;
    // Only the user and purpose change from the sample before. The length byte must be 3f, the 63
    // bytes really sent, and not the 70 that were given.
    hello.strUser = longUser;
    out.push_back(Golden("hello, user cut to 63 bytes", hello, "efbe 00 3f 75*63 a5*32"));

    tagMSGCHALLENGE challenge;
    challenge.serverNonce.fill(0x5C);
    out.push_back(Golden("challenge", challenge, "5c*32"));

    tagMSGAUTH auth;
    auth.mac.fill(0x3C);
    out.push_back(Golden("auth", auth, "3c*32"));

    tagMSGWELCOME welcome;
    welcome.wResult = STATEDEFINE_NET_CONNECTED;
    welcome.proof.fill(0x11);
    welcome.nBoardType = 2;
    welcome.nNetworkVersion = 1005;
    welcome.byCameraCount = 16;
    // High and low bits are both set, so the four bytes 20 00 ff ff prove the byte order as well
    // as the full width.
    welcome.dwUnusedCameras = 0xFFFF0020;
    welcome.byLevel = 1;
    welcome.byRights = {1, 0, 1, 0, 1, 0, 1};
    welcome.cameraNames[0] = "Door";
    welcome.cameraNames[1] = longName;
    // All 32 names are sent, empty ones as a single zero length. Names 2 to 30 are the 29 zeros in
    // the golden text, which put this last name in its place.
    welcome.cameraNames[31] = "Yard";
    out.push_back(Golden("welcome, a name cut to 47 bytes", welcome, "6e00 11*32 02000000 ed030000 10 2000ffff 01 01000100010001 04 446f6f72 2f 6e*47 00*29 04 59617264"));
    tagMSGWELCOME refused;
    refused.wResult = STATEDEFINE_NET_NOAUTHORITY;
    refused.nBoardType = 3; // not sent with a refusal
    out.push_back(Golden("welcome refused", refused, "7100"));

    tagMSGACK ack;
    // A negative result goes out in two's complement, so -2 is fe ff ff ff.
    ack.nResult = -2;
    ack.extra = Span("127.0.0.1");
    out.push_back(Golden("ack", ack, "feffffff 0900 3132372e302e302e31"));

    tagMSGSTATUS status;
    status.stream = EStream::Live;
    status.wCode = STATEDEFINE_NET_NOTUSED;
    status.nCamera = 7;
    out.push_back(Golden("status", status, "02 6300 0700"));

    tagMSGNAME name;
    name.strName = "viewer-17";
    out.push_back(Golden("name", name, "09 766965776572 2d3137"));

    tagMSGTABLEREQ tableReq;
    // The date here has a two-byte year and single bytes for the rest, unlike tagFRAME_TIME, which
    // spends two bytes on each field.
    tableReq.wYear = 2024;
    tableReq.byMonth = 5;
    tableReq.byDay = 17;
    tableReq.byHour = 10;
    tableReq.byCamera = 3;
    out.push_back(Golden("table request", tableReq, "e807 05 11 0a 03"));

    tagMSGMOVE move;
    move.precision = EMovePrecision::MilliSecond;
    move.time = time;
    move.byCamera = 31;
    out.push_back(Golden("move", move, "02 e807 0500 1100 0a00 1400 1e00 c201 1f"));

    tagMSGPLAY play;
    play.wYear = 2024;
    play.byMonth = 5;
    play.byDay = 17;
    play.byHour = 10;
    play.byMinute = 20;
    play.bySecond = 30;
    play.dwPlay = 0x80000001;
    play.dwSound = 2;
    play.nSlow = 600;
    play.nFast = 3;
    play.nNormal = 1;
    play.nMode = 7;
    // The golden bytes end in four ff for this -1, so the field must stay signed and four bytes
    // wide.
    play.nNewPosition = -1;
    out.push_back(Golden("play", play, "e807 05 11 0a 14 1e 01000080 02000000 58020000 03000000 01000000 07000000 ffffffff"));

    tagMSGSTEP step;
    step.byDirection = 2;
    out.push_back(Golden("step", step, "02"));

    tagMSGMOTION motion;
    motion.from = time;
    motion.to = {0, 0, 0, 10, 59, 59, 0};
    motion.byCamera = 2;
    motion.nSensitivity = 5;
    motion.nRate = 3;
    // The count byte 04 tells how many four-byte numbers follow; the -10 shows as f6 ff ff ff.
    motion.areas = {10, -10, 30, 25};
    out.push_back(Golden("motion search", motion, "e807 0500 1100 0a00 1400 1e00 c201 0000 0000 0000 0a00 3b00 3b00 0000 02 05000000 03000000 04 0a000000 f6ffffff 1e000000 19000000"));
    // With 40 areas the count must be written as 20, which is 32, and only 32 numbers may follow.
    // A count of 40 would make the decoder refuse the record.
    motion.areas.assign(40, 1);
    out.push_back(Golden("motion search, areas cut to 32", motion, "e807 0500 1100 0a00 1400 1e00 c201 0000 0000 0000 0a00 3b00 3b00 0000 02 05000000 03000000 20 01000000*32"));

    tagMSGCAMERA camera;
    camera.byCamera = 9;
    out.push_back(Golden("camera", camera, "09"));

    tagMSGTEXTSEARCH text;
    text.from = time;
    text.to = time;
    text.byCamera = 4;
    text.nArg1 = 100;
    text.nArg2 = -200;
    text.strCondition = "1,SALE/2";
    out.push_back(Golden("text search", text, "e807 0500 1100 0a00 1400 1e00 c201 e807 0500 1100 0a00 1400 1e00 c201 04 64000000 38ffffff 0800 312c53414c452f32"));

    tagMSGMOVEPOS pos;
    pos.strKey = "2006120501102030450";
    pos.byCamera = 1;
    pos.strIndex = "17";
    pos.strPosition = "POS\\a.txt";
    out.push_back(Golden("move to position", pos, "32303036313230353031313032303330343530 01 02 3137 0900 504f535c612e747874"));
    // The three digits are filled up to 19 with sixteen '0' characters at the end, since the key
    // has no length on the wire. Decoding gives the filled key, which encodes to the same bytes
    // again.
    pos.strKey = "123";
    out.push_back(Golden("move to position, short key filled with zeros", pos, "313233 30*16 01 02 3137 0900 504f535c612e747874"));

    tagMSGSTREAMSPEED speed;
    speed.byRateStep = 9;
    speed.bySizeStep = 2;
    out.push_back(Golden("stream speed", speed, "09 02"));

    tagMSGCAMERAMASK mask;
    // The pattern 0, 1, 1 repeats 11 times over the 33 characters of the mask, which is how the
    // golden text can be written as one group.
    for (std::size_t i = 0; i < CAMERA_MASK_SIZE; ++i)
        mask.mask.chCamera[i] = i % 3 ? '1' : '0';
    out.push_back(Golden("camera mask", mask, "303131*11"));

    tagMSGPTZ ptz;
    ptz.byCamera = 5;
    ptz.nCommand = 7;
    ptz.nArgument = -2;
    ptz.nLast = 1;
    out.push_back(Golden("ptz", ptz, "05 07000000 feffffff 01000000"));

    tagMSGIMAGEINFO info;
    info.byCamera = 1;
    info.bSet = true;
    info.color = {10, 20, 30, 40};
    out.push_back(Golden("image values", info, "01 01 0a141e28"));

    tagMSGRELAY relay;
    relay.byCamera = 2;
    relay.nRelay = 15;
    relay.nState = 1;
    out.push_back(Golden("relay", relay, "02 0f000000 01000000"));

    tagMSGSOUNDMODE soundMode;
    soundMode.byCamera = 3;
    soundMode.byMode = 2;
    out.push_back(Golden("sound mode", soundMode, "03 02"));

    tagMSGSPEAK speak;
    speak.byCamera = 4;
    speak.pcm = Span("\x01\x02\x03\x04\x05\x06");
    out.push_back(Golden("speak", speak, "04 0600 010203040506"));

    tagMSGSETUPKIND setupKind;
    setupKind.byKind = SETUP_GET_USERS;
    out.push_back(Golden("setup kind", setupKind, "01"));

    tagMSGSEALED sealed;
    sealed.byKind = SETUP_PUT_SETTINGS;
    // This length takes four bytes, where the sound data, tables and field lists use two.
    sealed.sealed = Span("\x10\x20\x30\x40\x50");
    out.push_back(Golden("sealed file", sealed, "02 05000000 1020304050"));

    tagMSGTABLE table;
    table.wCode = STATEDEFINE_DATA_DATETABLE;
    table.nCamera = -1;
    table.data = dateTable;
    out.push_back(Golden("table", table, "0a00 ffff 1f00 01*31"));

    tagMSGFRAME frame;
    frame.stream = EStream::Live;
    frame.byFlags = FRAME_FLAG_RAW;
    frame.byCamera = 3;
    frame.byKind = 1;
    frame.wWidth = 2;
    frame.nHeight = -2;
    frame.time = time;
    frame.frame = pixels;
    frame.textHead.wMagic = TEXT_HEADER_MAGIC;
    // A wrong length set on purpose. The golden bytes carry 0a, the ten characters of the overlay,
    // so the encoder must not trust this field.
    frame.textHead.dwTextLength = 99; // the text's own length is sent
    frame.textHead.crColor = 0x00112233;
    frame.textHead.wX = 16;
    frame.textHead.wY = 8;
    frame.textHead.byEnable = 1;
    frame.text = Span(overlay);
    out.push_back(Golden("raw frame with text", frame, "02 06 03 00 01 0200 feff e807 0500 1100 0a00 1400 1e00 c201 0c000000 0102030405060708090a0b0c 0202 0000 0a000000 00*60 33221100 1000 0800 01 000000 53414c452031322e3530"));
    frame.stream = EStream::Search;
    // In the sample before, the text flag was not set and the encoder added it; here it is set and
    // the encoder drops it, leaving 01. The flag follows the text span, and without text the whole
    // text header stays out too.
    frame.byFlags = FRAME_FLAG_PRIME | FRAME_FLAG_TEXT; // no text: the flag goes
    frame.byCodec = CLIP_VIDEO_MPEG4_A;
    frame.byKind = 0;
    frame.wWidth = 352;
    frame.nHeight = 240;
    frame.text = {};
    out.push_back(Golden("compressed frame without text", frame, "01 01 03 05 00 6001 f000 e807 0500 1100 0a00 1400 1e00 c201 0c000000 0102030405060708090a0b0c"));

    tagMSGSOUND sound;
    sound.stream = EStream::Sound;
    sound.byCamera = 6;
    sound.time = time;
    sound.byCodec = 8;
    sound.byKind = 1;
    sound.data = Span("\xAA\xBB\xCC\xDD");
    out.push_back(Golden("sound", sound, "04 06 e807 0500 1100 0a00 1400 1e00 c201 08 01 0400 aabbccdd"));

    tagMSGHIT hit;
    hit.wCode = STATEDEFINE_DATA_TEXTHIT;
    hit.byCamera = 2;
    hit.time = time;
    hit.nPosIndex = 9;
    hit.position = Span("POS\\a.txt");
    hit.data = Span("SALE");
    out.push_back(Golden("hit", hit, "2000 02 e807 0500 1100 0a00 1400 1e00 c201 09000000 0900 504f535c612e747874 0400 53414c45"));

    tagMSGFIELDS fields;
    fields.byCamera = 3;
    fields.list = Span("A;B;C");
    out.push_back(Golden("fields", fields, "03 0500 413b423b43"));

    tagMSGEVENT event;
    event.wCode = STATEDEFINE_EVENT_INPUT;
    event.nIndex = 3;
    event.wYear = 2024;
    event.byMonth = 5;
    event.byDay = 17;
    event.byHour = 10;
    event.byMinute = 20;
    event.bySecond = 30;
    event.dwMask = 8;
    event.nState = 1;
    out.push_back(Golden("event", event, "3300 03000000 e807 05 11 0a 14 1e 08000000 01000000"));

    tagMSGTOOLS tools;
    tools.wCode = STATEDEFINE_TOOLS_IMAGEINFO;
    tools.byCamera = 4;
    tools.data = Span("\x0A\x14\x1E\x28");
    out.push_back(Golden("tools", tools, "1400 04 0400 0a141e28"));

    return out;
}

} // namespace

// Every record's bytes as they go on the wire: each sample encodes to its
// golden bytes, and those bytes decode to a record that encodes to them again.
TEST(WireMessages, EveryRecordKeepsItsGoldenBytes)
{
    // Collects the types that were really sampled, to be compared with the protocol's own list
    // after the loop.
    std::set<std::type_index> covered;
    for (const auto& g : GoldenRecords()) {
        covered.insert(g.type);
        // A plain round trip would miss a mistake made the same way in Encode and Decode, such as
        // two swapped fields. Comparing with bytes written out by hand catches it.
        EXPECT_EQ(ToHex(g.encoded), ToHex(g.golden)) << g.strWhat;
        // The decoder is given the golden bytes, not the encoder's output, so it is tested even
        // when the encoder is wrong.
        const auto again = g.decodeAgain(g.golden);
        // The test stops here on a refusal, because the next line reads the optional's value.
        ASSERT_TRUE(again.has_value()) << g.strWhat;
        EXPECT_EQ(ToHex(*again), ToHex(g.golden)) << g.strWhat;
    }
    // A record added to the protocol needs its golden bytes here.
#define FELVORN_WIRE_TYPE(T) EXPECT_TRUE(covered.count(typeid(T))) << #T " has no golden bytes";
    // The protocol's list macro applies the given macro to the record types it names, so a type
    // added there fails this test until GoldenRecords has a sample for it.
    FELVORN_WIRE_RECORDS(FELVORN_WIRE_TYPE)
#undef FELVORN_WIRE_TYPE
}
