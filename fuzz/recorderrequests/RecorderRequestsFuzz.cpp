// What the simulated recorder reads from a library, under fuzzing: a run of
// framed messages as they come off the socket, each checked by the decoder
// the recorder uses for it; text-search conditions go on to the condition
// parser, and uploaded user files to the user-file reader.

#include "PosCondition.h"
#include "SimRecorder.h"
#include "../wire/WireRun.h"
#include "wire/WireProtocol.h"

#include <cstdint>

using namespace felvorn;
using win::BYTE;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const CRecordingIndex index;
    static CSimRecorder* recorder = [] {
        CSimConfig config;
        config.strPosFields = "1Amount,2Time,0Void,";
        return new CSimRecorder(config, index);
    }();

    fuzzwire::ForEachMessage(data, size, [&](const tagWIREHEADER& header, std::span<const BYTE> payload) {
        switch (header.type) {
        case EMsg::Hello: { tagMSGHELLO m; Decode(payload, m); break; }
        case EMsg::Auth: { tagMSGAUTH m; Decode(payload, m); break; }
        case EMsg::IpsRegister:
        case EMsg::IpsLookup: { tagMSGNAME m; Decode(payload, m); break; }
        case EMsg::DateTableReq:
        case EMsg::TimeTableReq:
        case EMsg::MinuteTableReq: { tagMSGTABLEREQ m; Decode(payload, m); break; }
        case EMsg::Move: { tagMSGMOVE m; Decode(payload, m); break; }
        case EMsg::Play: { tagMSGPLAY m; Decode(payload, m); break; }
        case EMsg::Step: { tagMSGSTEP m; Decode(payload, m); break; }
        case EMsg::MotionSearch: { tagMSGMOTION m; Decode(payload, m); break; }
        case EMsg::PosFields:
        case EMsg::LiveStart:
        case EMsg::LiveStop: { tagMSGCAMERA m; Decode(payload, m); break; }
        case EMsg::TextSearch: {
            tagMSGTEXTSEARCH m;
            if (Decode(payload, m)) {
                CPosCondition condition;
                if (condition.Parse(recorder->Config().strPosFields, m.strCondition))
                    condition.Matches("SALE Amount=120 Time=5 Void");
            }
            break;
        }
        case EMsg::MovePos: { tagMSGMOVEPOS m; Decode(payload, m); break; }
        case EMsg::StreamSpeed: { tagMSGSTREAMSPEED m; Decode(payload, m); break; }
        case EMsg::CameraMask: { tagMSGCAMERAMASK m; Decode(payload, m); break; }
        case EMsg::Ptz: { tagMSGPTZ m; Decode(payload, m); break; }
        case EMsg::ImageInfo: { tagMSGIMAGEINFO m; Decode(payload, m); break; }
        case EMsg::Relay: { tagMSGRELAY m; Decode(payload, m); break; }
        case EMsg::SoundMode: { tagMSGSOUNDMODE m; Decode(payload, m); break; }
        case EMsg::Speak: { tagMSGSPEAK m; Decode(payload, m); break; }
        case EMsg::SetupGet: { tagMSGSETUPKIND m; Decode(payload, m); break; }
        case EMsg::SetupPut: {
            // The sealing is not what is under test: the plain bytes go to the
            // user-file reader as an opened upload would.
            tagMSGSEALED m;
            if (Decode(payload, m))
                recorder->TakeUserFile(
                    std::string_view(reinterpret_cast<const char*>(m.sealed.data()), m.sealed.size()));
            break;
        }
        default:
            break;
        }
    });
    return 0;
}
