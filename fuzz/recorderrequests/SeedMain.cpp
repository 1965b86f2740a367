// Writes the recorder side's seed corpus: well-formed runs of the requests a
// library sends.
//
//   recorderrequests_seeds DIR

#include "wire/WireProtocol.h"

#include "ByteOrder.h"
#include "SeedFile.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace felvorn;
using fuzzsupport::WriteSeed;
using win::BYTE;

// Each block fills request structs, frames them and stores one exchange as one file in DIR. DIR
// must already exist, since opening an output file creates no folder. A request without a body
// goes through BuildMessage with an empty payload, the others through MakeMessage.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: recorderrequests_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];

    tagMSGHELLO hello;
    hello.wSecurity = 1234;
    hello.strUser = "admin";
    tagMSGAUTH auth;
    // The mac is a fixed fill, not computed from the hello, so each run writes the same bytes.
    auth.mac.fill(3);
    WriteSeed(dir, "login", {MakeMessage(EMsg::Hello, 0, hello), MakeMessage(EMsg::Auth, 0, auth)});

    // One struct serves the date, time and minute table requests below; only the message code
    // tells them apart.
    tagMSGTABLEREQ table;
    table.wYear = 2024;
    table.byMonth = 5;
    table.byDay = 17;
    table.byHour = 10;
    tagMSGMOVE move;
    move.time = {2024, 5, 17, 10, 0, 3, 450};
    tagMSGPLAY play;
    play.wYear = 2024;
    play.byMonth = 5;
    play.byDay = 17;
    play.byHour = 10;
    play.dwPlay = 1;
    play.dwSound = 1;
    play.nNormal = 1;
    play.nMode = 3;
    play.nNewPosition = 1;
    tagMSGSTEP step;
    tagMSGMOTION motion;
    motion.from = {2024, 5, 17, 10, 0, 0, 0};
    // Unlike the start, the end has a zero date part and only a time of day; the text search below
    // dates both ends.
    motion.to = {0, 0, 0, 10, 59, 59, 0};
    motion.areas = {10, 10, 30, 25};
    tagMSGTEXTSEARCH text;
    text.from = {2024, 5, 17, 10, 0, 0, 0};
    text.to = {2024, 5, 17, 10, 59, 59, 0};
    // Commas part the fields and each condition closes with a slash, so this holds three:
    // "1,SALE", "2,0,100,200" and "2,1".
    text.strCondition = "1,SALE/2,0,100,200/2,1/";
    tagMSGMOVEPOS movePos;
    movePos.strKey = "2024050517100004000";
    movePos.strIndex = "1";
    movePos.strPosition = "POS\\20240517.txt";
    WriteSeed(dir, "search",
          {BuildMessage(EMsg::SearchStart, 0, {}), MakeMessage(EMsg::DateTableReq, 0, table),
           MakeMessage(EMsg::TimeTableReq, 0, table), MakeMessage(EMsg::MinuteTableReq, 0, table),
           MakeMessage(EMsg::Move, 1, move), MakeMessage(EMsg::Play, 2, play), MakeMessage(EMsg::Step, 3, step),
           MakeMessage(EMsg::MotionSearch, 0, motion), MakeMessage(EMsg::TextSearch, 0, text),
           MakeMessage(EMsg::MovePos, 4, movePos)});

    // Smart searches: areas beyond the view, turned over, negative or all 32
    // ints; a stop; conditions with separators in their values and at length.
    tagMSGMOTION wide = motion;
    wide.nSensitivity = 1000;
    wide.nRate = -5;
    // With all 32 ints at the largest 32-bit value, adding even 1 to one of them leaves the int
    // range.
    wide.areas.assign(32, 0x7FFFFFFF);
    tagMSGMOTION turned = motion;
    // Two groups of four. The first falls from 25,30 to 10,10 where the plain search rises from
    // 10,10 to 30,25; the second joins negative values with 100000.
    turned.areas = {25, 30, 10, 10, -4, -8, 100000, 72};
    tagMSGMOTION stop;
    tagMSGTEXTSEARCH injected = text;
    // Split at the slashes this gives "1,A", "2,9" and "2,0,1,2,3,4", then two empty pieces.
    injected.strCondition = "1,A/2,9/2,0,1,2,3,4///";
    tagMSGTEXTSEARCH longest = text;
    // 256 characters in all, with no comma and the only slash at the very end.
    longest.strCondition = std::string(255, 'x') + "/";
    tagMSGCAMERA fields;
    fields.byCamera = 31;
    WriteSeed(dir, "smartsearch",
          {BuildMessage(EMsg::SearchStart, 0, {}), MakeMessage(EMsg::MotionSearch, 0, wide),
           MakeMessage(EMsg::MotionSearch, 0, turned), MakeMessage(EMsg::MotionSearch, 0, stop),
           MakeMessage(EMsg::PosFields, 0, fields), MakeMessage(EMsg::TextSearch, 0, injected),
           MakeMessage(EMsg::TextSearch, 0, longest)});

    tagMSGCAMERA camera;
    camera.byCamera = 3;
    tagMSGSTREAMSPEED speed;
    speed.byRateStep = 5;
    speed.bySizeStep = 2;
    tagMSGCAMERAMASK mask;
    // The mask holds the characters '0' and '1', not the numbers, so it is filled with '0' before
    // index 3, the camera of this exchange, is switched on.
    std::memset(mask.mask.chCamera, '0', CAMERA_MASK_SIZE);
    mask.mask.chCamera[3] = '1';
    tagMSGPTZ ptz;
    ptz.nCommand = 18;
    ptz.nLast = 3;
    tagMSGIMAGEINFO image;
    image.bSet = true;
    image.color = {10, 20, 30, 40};
    tagMSGRELAY relay;
    relay.nRelay = 5;
    relay.nState = 1;
    tagMSGSOUNDMODE sound;
    sound.byMode = 3;
    std::vector<BYTE> pcm(2000, 0x10);
    tagMSGSPEAK speak;
    speak.byCamera = 3;
    speak.pcm = pcm;
    WriteSeed(dir, "live",
          {MakeMessage(EMsg::LiveStart, 0, camera), MakeMessage(EMsg::StreamSpeed, 0, speed),
           MakeMessage(EMsg::CameraMask, 0, mask), MakeMessage(EMsg::Ptz, 5, ptz),
           MakeMessage(EMsg::ImageInfo, 0, image), MakeMessage(EMsg::Relay, 0, relay),
           MakeMessage(EMsg::SoundMode, 6, sound), MakeMessage(EMsg::Speak, 0, speak),
           MakeMessage(EMsg::LiveStop, 0, camera)});

    // An upload of two 16-channel users (as the plain bytes of the file).
    std::string users(4 + 2 * 168, '\0');
    // The count fills the first 4 of 340 bytes; the two 168-byte records start at offsets 4 and
    // 172.
    byteorder::PutU32(reinterpret_cast<BYTE*>(&users[0]), 2);
    // Replacing 5 characters by 5 keeps the length, so the offsets hold and zero bytes follow each
    // name.
    users.replace(4, 5, "admin");
    users.replace(4 + 168, 5, "guest");
    tagMSGSETUPKIND get;
    get.byKind = SETUP_GET_USERS;
    tagMSGSEALED put;
    put.byKind = SETUP_PUT_USERS;
    // The span views the string's bytes without copying them, so keep users alive and unresized
    // until the message is built.
    put.sealed = std::span<const BYTE>(reinterpret_cast<const BYTE*>(users.data()), users.size());
    WriteSeed(dir, "setup",
          {BuildMessage(EMsg::SetupCheck, 0, {}), BuildMessage(EMsg::SetupStart, 7, {}),
           MakeMessage(EMsg::SetupGet, 8, get), MakeMessage(EMsg::SetupPut, 9, put)});

    // Here the hello differs from the login one by its purpose, and a name lookup follows it
    // instead of an Auth.
    tagMSGHELLO ips;
    ips.purpose = EPurpose::IpServer;
    tagMSGNAME name;
    name.strName = "dvr-east";
    WriteSeed(dir, "ipserver", {MakeMessage(EMsg::Hello, 0, ips), MakeMessage(EMsg::IpsLookup, 1, name)});
    return 0;
}
