// The wire protocol between the network library and a recorder: framing,
// every record's round trip, and the refusals that keep received lengths and
// indexes inside the room they fill.

#include "NetCodes.h"
#include "wire/WireProtocol.h"

#include <gtest/gtest.h>

#include <cstring>
#include <algorithm>
#include <functional>

using namespace felvorn;
using win::BYTE;

namespace {

template <typename T>
std::vector<BYTE> Bytes(const T& msg)
{
    CWireWriter writer;
    Encode(writer, msg);
    return writer.Data();
}

template <typename T>
T RoundTrip(const T& msg)
{
    const auto bytes = Bytes(msg);
    T back{};
    EXPECT_TRUE(Decode(bytes, back)) << typeid(T).name();
    return back;
}

tagMSGFRAME RawFrame(std::vector<BYTE>& pixels, int width, int height)
{
    pixels.assign(static_cast<std::size_t>(width) * std::abs(height) * 3, 0x40);
    tagMSGFRAME frame;
    frame.stream = EStream::Live;
    frame.byFlags = FRAME_FLAG_RAW;
    frame.byCamera = 3;
    frame.byKind = 1;
    frame.wWidth = static_cast<win::WORD>(width);
    frame.nHeight = static_cast<win::SHORT>(height);
    frame.time = {2024, 5, 17, 10, 20, 30, 450};
    frame.frame = pixels;
    return frame;
}

} // namespace

TEST(WireHeader, GoldenBytesAndRefusals)
{
    const std::vector<BYTE> payload = {1, 2, 3};
    const auto message = BuildMessage(EMsg::Ack, 0x01020304, payload);
    const std::vector<BYTE> golden = {'F', 'V', 'N', '1', 1, 0, 0x12, 0x00, 4, 3, 2, 1, 3, 0, 0, 0, 1, 2, 3};
    EXPECT_EQ(message, golden);

    tagWIREHEADER header;
    EXPECT_TRUE(LoadWireHeader(std::span<const BYTE, WIRE_HEADER_SIZE>(message.data(), WIRE_HEADER_SIZE), header));
    EXPECT_EQ(header.type, EMsg::Ack);
    EXPECT_EQ(header.dwRequest, 0x01020304u);
    EXPECT_EQ(header.dwLength, 3u);

    const std::function<void(std::vector<BYTE>&)> spoilers[] = {
        [](std::vector<BYTE>& b) { b[0] = 'X'; },                     // magic
        [](std::vector<BYTE>& b) { b[4] = 2; },                       // version
        [](std::vector<BYTE>& b) { b[12] = 1; b[14] = 0x20; },        // 2 MiB + 1
    };
    for (const auto& spoil : spoilers) {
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
    welcome.byRights = {1, 0, 1, 0, 1, 0, 1};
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
    odd.wResult = 114;
    tagMSGWELCOME back;
    EXPECT_FALSE(Decode(Bytes(odd), back));
}

TEST(WireMessages, RequestsRoundTrip)
{
    tagMSGMOVE move;
    move.precision = EMovePrecision::MilliSecond;
    move.time = {2024, 5, 17, 10, 20, 30, 450};
    move.byCamera = 31;
    const auto moveBack = RoundTrip(move);
    EXPECT_EQ(moveBack.precision, EMovePrecision::MilliSecond);
    EXPECT_EQ(moveBack.time.wMilliSecond, 450);
    EXPECT_EQ(moveBack.byCamera, 31);

    tagMSGPLAY play;
    play.wYear = 2024;
    play.byMinute = 20;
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
    pos.strKey = "2006120501102030450";
    pos.byCamera = 1;
    pos.strIndex = "17";
    pos.strPosition = "POS\\20061201.txt";
    const auto posBack = RoundTrip(pos);
    EXPECT_EQ(posBack.strKey, pos.strKey);
    EXPECT_EQ(posBack.strPosition, pos.strPosition);

    tagMSGCAMERAMASK mask;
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
    relay.nRelay = 15;
    relay.nState = 1;
    EXPECT_EQ(RoundTrip(relay).nRelay, 15);
}

TEST(WireMessages, RecorderRecordsRoundTrip)
{
    std::vector<BYTE> pixels;
    auto frame = RawFrame(pixels, 8, -4);
    const std::string text = "SALE 12.50";
    frame.textHead.wX = 16;
    frame.textHead.byEnable = 1;
    frame.text = std::span<const BYTE>(reinterpret_cast<const BYTE*>(text.data()), text.size());
    const auto bytes = Bytes(frame);
    tagMSGFRAME back;
    ASSERT_TRUE(Decode(bytes, back));
    EXPECT_EQ(back.nHeight, -4);
    EXPECT_EQ(back.frame.size(), 8u * 4 * 3);
    EXPECT_EQ(back.textHead.dwTextLength, text.size());
    EXPECT_EQ(back.textHead.wX, 16);
    EXPECT_EQ(ToString(back.text), text);
    EXPECT_EQ(back.time.wMilliSecond, 450);

    std::vector<BYTE> table(TIME_TABLE_SIZE, 1);
    tagMSGTABLE tableMsg;
    tableMsg.wCode = STATEDEFINE_DATA_TIMETABLE;
    tableMsg.data = table;
    EXPECT_EQ(RoundTrip(tableMsg).data.size(), TIME_TABLE_SIZE);

    const std::string hitText = "SALE 12.50";
    const std::string position = "POS\\a.txt";
    tagMSGHIT hit;
    hit.wCode = STATEDEFINE_DATA_TEXTHIT;
    hit.nPosIndex = 9;
    hit.position = std::span<const BYTE>(reinterpret_cast<const BYTE*>(position.data()), position.size());
    hit.data = std::span<const BYTE>(reinterpret_cast<const BYTE*>(hitText.data()), hitText.size());
    const auto hitBack = RoundTrip(hit);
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
    std::vector<BYTE> pixels;
    struct Case {
        const char* what;
        std::function<std::vector<BYTE>()> make;
        std::function<bool(const std::vector<BYTE>&)> decode;
    };
    const auto decodeFrame = [](const std::vector<BYTE>& b) {
        tagMSGFRAME m;
        return Decode(b, m);
    };
    const auto decodeTable = [](const std::vector<BYTE>& b) {
        tagMSGTABLE m;
        return Decode(b, m);
    };
    const std::vector<Case> cases = {
        {"picture wider than 720", [&] { auto f = RawFrame(pixels, 721, 2); return Bytes(f); }, decodeFrame},
        {"picture taller than 576", [&] { auto f = RawFrame(pixels, 2, -577); return Bytes(f); }, decodeFrame},
        {"camera 32", [&] { auto f = RawFrame(pixels, 2, 2); f.byCamera = 32; return Bytes(f); }, decodeFrame},
        {"raw picture shorter than its size", [&] {
             auto f = RawFrame(pixels, 4, 4);
             f.frame = f.frame.first(f.frame.size() - 1);
             return Bytes(f);
         }, decodeFrame},
        {"unknown flag", [&] { auto f = RawFrame(pixels, 2, 2); f.byFlags |= 0x80; return Bytes(f); }, decodeFrame},
        {"text longer than its header says", [&] {
             auto f = RawFrame(pixels, 2, 2);
             static const std::string text = "abc";
             f.text = std::span<const BYTE>(reinterpret_cast<const BYTE*>(text.data()), text.size());
             auto b = Bytes(f);
             b.push_back('d'); // one byte more than dwTextLength
             return b;
         }, decodeFrame},
        {"text block above 5120 bytes", [&] {
             auto f = RawFrame(pixels, 2, 2);
             static const std::string text(5121, 'x');
             f.text = std::span<const BYTE>(reinterpret_cast<const BYTE*>(text.data()), text.size());
             return Bytes(f);
         }, decodeFrame},
        {"date table of 32 bytes", [] {
             std::vector<BYTE> data(32);
             CWireWriter w;
             w.U16(STATEDEFINE_DATA_DATETABLE);
             w.I16(-1);
             w.U16(32);
             w.Bytes(data);
             return w.Data();
         }, decodeTable},
        {"minute table of 59 bytes", [] {
             std::vector<BYTE> data(59);
             CWireWriter w;
             w.U16(STATEDEFINE_DATA_MINUTETABLE);
             w.I16(0);
             w.U16(59);
             w.Bytes(data);
             return w.Data();
         }, decodeTable},
        {"table of another code", [] {
             std::vector<BYTE> data(60);
             CWireWriter w;
             w.U16(STATEDEFINE_DATA_IMAGE);
             w.I16(0);
             w.U16(60);
             w.Bytes(data);
             return w.Data();
         }, decodeTable},
        {"hit text of 1024 bytes", [] {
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
             CWireWriter w;
             w.U16(STATEDEFINE_TOOLS_RELAYINFO);
             w.U8(0);
             w.U16(60);
             w.Bytes(std::vector<BYTE>(60));
             return w.Data();
         }, [](const std::vector<BYTE>& b) { tagMSGTOOLS m; return Decode(b, m); }},
        {"relay 16", [] {
             tagMSGRELAY m;
             m.nRelay = 16;
             return Bytes(m);
         }, [](const std::vector<BYTE>& b) { tagMSGRELAY m; return Decode(b, m); }},
        {"status with a number that is no code", [] {
             CWireWriter w;
             w.U8(1);
             w.U16(13);
             w.I16(-1);
             return w.Data();
         }, [](const std::vector<BYTE>& b) { tagMSGSTATUS m; return Decode(b, m); }},
        {"status of camera 32", [] {
             tagMSGSTATUS m;
             m.stream = EStream::Live;
             m.wCode = STATEDEFINE_NET_NOTUSED;
             m.nCamera = 32;
             return Bytes(m);
         }, [](const std::vector<BYTE>& b) { tagMSGSTATUS m; return Decode(b, m); }},
        {"camera mask with a 2", [] {
             tagMSGCAMERAMASK m;
             std::memset(m.mask.chCamera, '0', CAMERA_MASK_SIZE);
             m.mask.chCamera[5] = '2';
             return Bytes(m);
         }, [](const std::vector<BYTE>& b) { tagMSGCAMERAMASK m; return Decode(b, m); }},
        {"trailing byte", [] {
             tagMSGCAMERA m;
             auto b = Bytes(m);
             b.push_back(0);
             return b;
         }, [](const std::vector<BYTE>& b) { tagMSGCAMERA m; return Decode(b, m); }},
        {"truncated play", [] {
             tagMSGPLAY m;
             auto b = Bytes(m);
             b.pop_back();
             return b;
         }, [](const std::vector<BYTE>& b) { tagMSGPLAY m; return Decode(b, m); }},
        {"move-pos key with a letter", [] {
             CWireWriter w;
             w.Text("20061205011020304X0");
             w.U8(0);
             w.Text8("");
             w.Text16("");
             return w.Data();
         }, [](const std::vector<BYTE>& b) { tagMSGMOVEPOS m; return Decode(b, m); }},
        {"user name of 64 bytes", [] {
             CWireWriter w;
             w.U16(0);
             w.U8(0);
             w.U8(64);
             w.Text(std::string(64, 'u'));
             w.Bytes(std::vector<BYTE>(WIRE_NONCE_SIZE));
             return w.Data();
         }, [](const std::vector<BYTE>& b) { tagMSGHELLO m; return Decode(b, m); }},
        {"motion search with 33 ints", [] {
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
    for (const auto& c : cases)
        EXPECT_FALSE(c.decode(c.make())) << c.what;
}

TEST(WireMessages, CompressedFramesAreBoundedByTheClipBuffer)
{
    std::vector<BYTE> data(CLIP_PAYLOAD_BUFFER_SIZE + 1, 0);
    tagMSGFRAME frame;
    frame.stream = EStream::Search;
    frame.byCodec = CLIP_VIDEO_MPEG4_A;
    frame.wWidth = 352;
    frame.nHeight = 240;
    frame.frame = data;
    tagMSGFRAME back;
    EXPECT_FALSE(Decode(Bytes(frame), back));
    frame.frame = std::span<const BYTE>(data).first(CLIP_PAYLOAD_BUFFER_SIZE);
    EXPECT_TRUE(Decode(Bytes(frame), back));
}
