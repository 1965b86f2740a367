// Writes the library side's seed corpus: one run of well-formed messages of
// every kind a recorder sends, so fuzzing starts from the real shapes.
//
//   netlink_seeds DIR

#include "NetCodes.h"
#include "wire/LoginCrypto.h"
#include "wire/WireProtocol.h"

#include "SeedFile.h"

#include <cstdio>
#include <string>

using namespace felvorn;
using fuzzsupport::WriteSeed;
using win::BYTE;

namespace {

std::span<const BYTE> Bytes(const std::string& text)
{
    return {reinterpret_cast<const BYTE*>(text.data()), text.size()};
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: netlink_seeds DIR\n");
        return 2;
    }
    const std::string dir = argv[1];

    tagMSGCHALLENGE challenge;
    challenge.serverNonce.fill(7);
    tagMSGWELCOME welcome;
    welcome.wResult = STATEDEFINE_NET_CONNECTED;
    welcome.nBoardType = 2;
    welcome.nNetworkVersion = 1005;
    welcome.byCameraCount = 16;
    welcome.byRights = {1, 1, 1, 1, 1, 1, 1};
    for (int c = 0; c < NET_CAMERA_COUNT; ++c)
        welcome.cameraNames[c] = "Camera " + std::to_string(c + 1);
    WriteSeed(dir, "login", {MakeMessage(EMsg::Challenge, 0, challenge), MakeMessage(EMsg::Welcome, 0, welcome)});

    tagMSGSTATUS status;
    status.stream = EStream::Search;
    status.wCode = STATEDEFINE_NET_READY;
    tagMSGACK ack;
    ack.nResult = 1;
    const std::vector<BYTE> table(TIME_TABLE_SIZE, 1);
    tagMSGTABLE tableMsg;
    tableMsg.wCode = STATEDEFINE_DATA_TIMETABLE;
    tableMsg.data = table;
    const std::string text = "SALE Amount=120", position = "POS\\20240517.txt", fieldList = "1Amount,2Time,0Void,";
    tagMSGHIT hit;
    hit.wCode = STATEDEFINE_DATA_TEXTHIT;
    hit.time = {2024, 5, 17, 10, 0, 1, 250};
    hit.position = Bytes(position);
    hit.data = Bytes(text);
    tagMSGFIELDS fields;
    fields.list = Bytes(fieldList);
    WriteSeed(dir, "search", {MakeMessage(EMsg::Status, 0, status), MakeMessage(EMsg::Ack, 3, ack),
                              MakeMessage(EMsg::Table, 0, tableMsg), MakeMessage(EMsg::Hit, 0, hit),
                              MakeMessage(EMsg::Fields, 0, fields)});

    std::vector<BYTE> pixels(16 * 8 * 3, 0x80);
    tagMSGFRAME frame;
    frame.stream = EStream::Live;
    frame.byFlags = FRAME_FLAG_RAW;
    frame.byKind = 1;
    frame.wWidth = 16;
    frame.nHeight = -8;
    frame.time = {2024, 5, 17, 10, 0, 0, 0};
    frame.frame = pixels;
    frame.textHead.byEnable = 1;
    frame.text = Bytes(text);
    std::vector<BYTE> ima(508, 0x11);
    ima[2] = 10;
    tagMSGSOUND sound;
    sound.stream = EStream::Search;
    sound.byCodec = CLIP_AUDIO_IMA_ADPCM;
    sound.data = ima;
    std::vector<BYTE> g721(500, 0x37);
    tagMSGSOUND g721Sound = sound;
    g721Sound.byCodec = CLIP_AUDIO_G721;
    g721Sound.data = g721;
    tagMSGEVENT event;
    event.wCode = STATEDEFINE_EVENT_CAMERA;
    event.dwMask = 8;
    std::vector<BYTE> relays(RELAY_STATES_SIZE, 0);
    tagMSGTOOLS tools;
    tools.wCode = STATEDEFINE_TOOLS_RELAYINFO;
    tools.data = relays;
    WriteSeed(dir, "live", {MakeMessage(EMsg::Frame, 0, frame), MakeMessage(EMsg::Sound, 0, sound),
                            MakeMessage(EMsg::Sound, 0, g721Sound), MakeMessage(EMsg::Event, 0, event),
                            MakeMessage(EMsg::Tools, 0, tools)});

    // An IMA block too short to decode: it once made the decoder copy to the
    // null data of an empty output.
    tagMSGSOUND shortSound = sound;
    shortSound.data = std::vector<BYTE>(3, 0x22);
    WriteSeed(dir, "shortsound", {MakeMessage(EMsg::Sound, 0, shortSound)});

    LoginBlock key{};
    key.fill(0x5A);
    CSealer recorder(key, true);
    const std::string users(4 + 168, '\0');
    const auto sealedBytes = recorder.Seal(SETUP_GET_USERS, Bytes(users));
    tagMSGSEALED sealed;
    sealed.byKind = SETUP_GET_USERS;
    sealed.sealed = sealedBytes;
    WriteSeed(dir, "setup", {MakeMessage(EMsg::SetupFile, 0, sealed)});
    return 0;
}
