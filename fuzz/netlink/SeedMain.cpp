// Writes the library side's seed corpus: one run of well-formed messages of
// every kind a recorder sends, so fuzzing starts from the real shapes.
//
//   netlink_seeds DIR [CODEC WIDTH HEIGHT STREAM.m4v]...
//
// Each STREAM.m4v (an MPEG-4 elementary stream, e.g. from
//   ffmpeg -f lavfi -i testsrc=size=4x64:rate=10 -t 0.5 -c:v mpeg4 -g 5 -bf 0 -f m4v 4x64.m4v)
// becomes the seed mpeg4-CODEC-WIDTHxHEIGHT: its pictures as live FRAME
// messages of that codec and size, the headers with the first.

#include "NetCodes.h"
#include "wire/LoginCrypto.h"
#include "wire/WireProtocol.h"

#include "SeedFile.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

using namespace felvorn;
using fuzzsupport::WriteSeed;
using win::BYTE;

namespace {

// A view, not a copy: the string must outlive every use of the span. The length comes from size(),
// so zero bytes inside the text are kept.
std::span<const BYTE> Bytes(const std::string& text)
{
    return {reinterpret_cast<const BYTE*>(text.data()), text.size()};
}

// The stream cut before each picture's start code (00 00 01 B6); the
// headers stay with the first picture.
std::vector<std::vector<BYTE>> SplitPictures(const std::vector<BYTE>& stream)
{
    std::vector<std::vector<BYTE>> pieces;
    std::size_t start = 0;
    bool bSeenPicture = false;
    // Written as i + 4 <= size so that a stream shorter than a start code skips the loop; size() -
    // 4 would wrap round.
    for (std::size_t i = 0; i + 4 <= stream.size(); ++i) {
        if (stream[i] != 0 || stream[i + 1] != 0 || stream[i + 2] != 1 || stream[i + 3] != 0xB6)
            continue;
        // The first start code only sets the flag, which leaves start at 0 and the headers in the
        // first piece. With codes at 30 and 90 in a stream of 200 bytes, the pieces are 0 to 90
        // and 90 to 200.
        if (bSeenPicture) {
            pieces.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(start),
                                stream.begin() + static_cast<std::ptrdiff_t>(i));
            start = i;
        }
        bSeenPicture = true;
    }
    // The last picture has no start code after it to close it. A stream with no start code at all
    // comes back whole as one piece, and an empty one gives no pieces.
    if (start < stream.size())
        pieces.emplace_back(stream.begin() + static_cast<std::ptrdiff_t>(start), stream.end());
    return pieces;
}

// Turns one stream file into one seed with a FRAME message for each picture. On a false return
// main stops with 1, and the seeds written before it stay.
bool WriteCodedSeed(const std::string& dir, int codec, int width, int height, const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // The limits are those of the fields filled below: a BYTE codec, a WORD width and a signed
    // SHORT height, so the casts lose nothing. A width or height that is not a number becomes 0 in
    // atoi and is refused here.
    if (!in || codec < 0 || codec > 255 || width <= 0 || width > 0xFFFF || height <= 0 || height > 0x7FFF) {
        std::fprintf(stderr, "netlink_seeds: cannot use %s\n", path.c_str());
        return false;
    }
    const std::vector<BYTE> stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<BYTE>> messages;
    bool bFirst = true;
    for (const auto& piece : SplitPictures(stream)) {
        tagMSGFRAME frame;
        frame.stream = EStream::Live;
        frame.byCodec = static_cast<BYTE>(codec);
        // 1 marks the piece that carries the headers, 0 the pictures after it.
        frame.byKind = bFirst ? 1 : 0;
        frame.wWidth = static_cast<win::WORD>(width);
        frame.nHeight = static_cast<win::SHORT>(height);
        frame.time = {2024, 5, 17, 10, 0, 0, 0};
        frame.frame = piece;
        messages.push_back(MakeMessage(EMsg::Frame, 0, frame));
        bFirst = false;
    }
    WriteSeed(dir, "mpeg4-" + std::to_string(codec) + "-" + std::to_string(width) + "x" + std::to_string(height),
              messages);
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // DIR alone gives argc 2 and each stream adds four, so 2, 6 and 10 pass while 4 is refused.
    // Bad usage returns 2, a stream that cannot be used returns 1.
    if (argc < 2 || (argc - 2) % 4 != 0) {
        std::fprintf(stderr, "usage: netlink_seeds DIR [CODEC WIDTH HEIGHT STREAM.m4v]...\n");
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
    // Fills every name slot, counting from 1 for the text: slot 0 is "Camera 1".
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
    // Named locals because Bytes only points into them; they must last until the MakeMessage calls
    // below have read them. Each entry of the field list ends in a comma, the last one too.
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

    // 16 by 8 pixels at three bytes each, 384 in all. This must agree with wWidth and nHeight
    // below, as NetLinkFuzz.cpp checks the decoded picture against width times height times 3.
    std::vector<BYTE> pixels(16 * 8 * 3, 0x80);
    tagMSGFRAME frame;
    frame.stream = EStream::Live;
    frame.byFlags = FRAME_FLAG_RAW;
    frame.byKind = 1;
    frame.wWidth = 16;
    // Negative on purpose, so the seed covers the signed height; the size check takes its absolute
    // value. The coded seeds have positive heights only.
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
    // Copied from the IMA message to keep its stream; only the codec and the data differ.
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
    // The key has the same bytes as the one in NetLinkFuzz.cpp, whose sealer takes false where
    // this one takes true. Change both keys together, or this seed no longer matches that opener.
    CSealer recorder(key, true);
    const std::string users(4 + 168, '\0');
    const auto sealedBytes = recorder.Seal(SETUP_GET_USERS, Bytes(users));
    tagMSGSEALED sealed;
    // Repeats the kind given to Seal, because the reading side passes the kind in the message to
    // Open.
    sealed.byKind = SETUP_GET_USERS;
    sealed.sealed = sealedBytes;
    WriteSeed(dir, "setup", {MakeMessage(EMsg::SetupFile, 0, sealed)});

    // Takes the arguments four at a time; the check on argc above ensures that no group is left
    // incomplete.
    for (int i = 2; i + 3 < argc; i += 4)
        if (!WriteCodedSeed(dir, std::atoi(argv[i]), std::atoi(argv[i + 1]), std::atoi(argv[i + 2]), argv[i + 3]))
            return 1;
    return 0;
}
