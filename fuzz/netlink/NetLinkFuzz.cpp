// What the network library reads from a recorder, under fuzzing: a run of
// framed messages as they come off the socket. Each is checked by the
// decoder the library uses for it, and what passes goes on to the parts that
// use its fields: sound blocks to the sound decoder, pictures (raw or coded)
// to the picture path, sealed setup files to the opener.

#include "PictureDecoder.h"
#include "SoundDecoder.h"
#include "wire/LoginCrypto.h"
#include "wire/WireProtocol.h"

#include "WireRun.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>

using namespace felvorn;
using win::BYTE;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const LoginBlock key = [] {
        LoginBlock block{};
        block.fill(0x5A);
        return block;
    }();
    CSealer sealer(key, false);
    std::map<int, CSoundDecoder> sounds;
    std::map<int, std::unique_ptr<CPictureDecoder>> pictures;
    std::vector<BYTE> picture, pcm, plain;

    fuzzsupport::ForEachWireMessage(data, size, [&](const tagWIREHEADER& header, std::span<const BYTE> payload) {
        switch (header.type) {
        case EMsg::Challenge: { tagMSGCHALLENGE m; Decode(payload, m); break; }
        case EMsg::Welcome: { tagMSGWELCOME m; Decode(payload, m); break; }
        case EMsg::Ack: { tagMSGACK m; Decode(payload, m); break; }
        case EMsg::Status: { tagMSGSTATUS m; Decode(payload, m); break; }
        case EMsg::Table: { tagMSGTABLE m; Decode(payload, m); break; }
        case EMsg::Hit: { tagMSGHIT m; Decode(payload, m); break; }
        case EMsg::Fields: { tagMSGFIELDS m; Decode(payload, m); break; }
        case EMsg::Event: { tagMSGEVENT m; Decode(payload, m); break; }
        case EMsg::Tools: { tagMSGTOOLS m; Decode(payload, m); break; }
        case EMsg::Sound: {
            tagMSGSOUND m;
            if (Decode(payload, m))
                sounds[static_cast<int>(m.stream) * 64 + m.byCamera].Decode(m.byCodec, m.data, pcm);
            break;
        }
        case EMsg::Frame: {
            // Every picture the library would decode, at the size the
            // header names: raw pictures, and codecs 5 to 8 through the
            // suite's decoders. The picture must be exactly as large as said.
            tagMSGFRAME m;
            if (Decode(payload, m)) {
                auto& decoder = pictures[static_cast<int>(m.stream) * 64 + m.byCamera];
                if (!decoder || !decoder->Accepts(m))
                    decoder = CreatePictureDecoder(m);
                int width = 0, height = 0;
                if (decoder && decoder->Decode(m, picture, width, height) &&
                    picture.size() != static_cast<std::size_t>(width) * std::abs(height) * 3u)
                    __builtin_trap();
            }
            break;
        }
        case EMsg::SetupFile: {
            tagMSGSEALED m;
            if (Decode(payload, m))
                sealer.Open(m.byKind, m.sealed, plain);
            break;
        }
        default:
            break;
        }
    });
    return 0;
}
