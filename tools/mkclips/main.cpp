// mkclips: writes a synthetic clip file for tests and the demo.
//
//   mkclips [options] OUTPUT
//     --codec N         video codec byte (5, 6, 7 or 8)              [5]
//     --resolution N    resolution code                              [1]
//     --frames N        video frames                                 [30]
//     --fps N           frames a second                              [10]
//     --key N           a key frame every N frames                   [10]
//     --no-reference    start with a plain key frame, not a kind-2 one
//     --skip N          frames left out after the kind-2 start frame [0]
//     --audio KIND      none, pcm, g721, ima or mixed                [none]
//     --text N          a text block on every N-th frame             [0]
//     --channel N       camera channel, 0-based                      [0]
//     --quant N         quantiser 1..31 (codec 8: quality 100 - 2(N-1)) [4]
//     --start "YYYY-MM-DD HH:MM:SS.mmm"                              [2024-05-17 10:00:00.000]
//     --still           the background stays still (only the stamp and objects change)
//     --object x,y,w,h,from,to[,dx,dy]
//                       a solid block shown in frames from..to-1, moving dx,dy a frame

#include "ClipGenerator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: mkclips [--codec N] [--resolution N] [--frames N] [--fps N] [--key N] [--no-reference]\n"
                 "               [--skip N] [--audio none|pcm|g721|ima|mixed] [--text N] [--channel N]\n"
                 "               [--quant N] [--start \"YYYY-MM-DD HH:MM:SS.mmm\"] [--still]\n"
                 "               [--object x,y,w,h,from,to[,dx,dy]] OUTPUT\n");
    return 2;
}

bool ParseInt(const char* text, int low, int high, int& value)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!text[0] || *end || v < low || v > high)
        return false;
    value = static_cast<int>(v);
    return true;
}

bool ParseTime(const char* text, win::SYSTEMTIME& time)
{
    unsigned y, mo, d, h, mi, s, ms = 0;
    int n = std::sscanf(text, "%u-%u-%u %u:%u:%u.%u", &y, &mo, &d, &h, &mi, &s, &ms);
    if (n < 6 || y < 1980 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 ||
        ms > 999)
        return false;
    time = {static_cast<win::WORD>(y), static_cast<win::WORD>(mo), 0, static_cast<win::WORD>(d),
            static_cast<win::WORD>(h), static_cast<win::WORD>(mi), static_cast<win::WORD>(s),
            static_cast<win::WORD>(ms)};
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    tagCLIPPLAN plan;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        bool ok = true;
        if (arg == "--no-reference") {
            plan.bReferenceStart = false;
            continue;
        }
        if (arg == "--still") {
            plan.bStillBackground = true;
            continue;
        }
        if (arg.rfind("--", 0) != 0) {
            if (!output.empty())
                return Usage();
            output = arg;
            continue;
        }
        if (!value)
            return Usage();
        ++i;
        if (arg == "--codec")
            ok = ParseInt(value, 0, 255, plan.nVideoCodec);
        else if (arg == "--resolution")
            ok = ParseInt(value, 0, 255, plan.nResolution);
        else if (arg == "--frames")
            ok = ParseInt(value, 0, 100000, plan.nFrames);
        else if (arg == "--fps")
            ok = ParseInt(value, 1, 60, plan.nFps);
        else if (arg == "--key")
            ok = ParseInt(value, 1, 10000, plan.nKeyInterval);
        else if (arg == "--skip")
            ok = ParseInt(value, 0, 10000, plan.nSkipAfterReference);
        else if (arg == "--text")
            ok = ParseInt(value, 0, 10000, plan.nTextEvery);
        else if (arg == "--channel")
            ok = ParseInt(value, 0, CLIP_CHANNEL_COUNT - 1, plan.nChannel);
        else if (arg == "--quant")
            ok = ParseInt(value, 1, 31, plan.nQuant);
        else if (arg == "--start")
            ok = ParseTime(value, plan.stStart);
        else if (arg == "--object") {
            tagCLIPOBJECT o;
            char tail = 0;
            const int n = std::sscanf(value, "%d,%d,%d,%d,%d,%d,%d,%d%c", &o.x, &o.y, &o.w, &o.h, &o.nFromFrame,
                                      &o.nToFrame, &o.dx, &o.dy, &tail);
            ok = (n == 6 || n == 8) && o.w > 0 && o.h > 0 && o.w <= 4096 && o.h <= 4096 && o.nFromFrame >= 0
                && o.nToFrame > o.nFromFrame && plan.objects.size() < 64;
            if (ok)
                plan.objects.push_back(o);
        }
        else if (arg == "--audio") {
            const std::string kind = value;
            if (kind == "none")
                plan.audio = ClipAudio::None;
            else if (kind == "pcm")
                plan.audio = ClipAudio::Pcm;
            else if (kind == "g721")
                plan.audio = ClipAudio::G721;
            else if (kind == "ima")
                plan.audio = ClipAudio::ImaAdpcm;
            else if (kind == "mixed")
                plan.audio = ClipAudio::Mixed;
            else
                ok = false;
        } else
            return Usage();
        if (!ok) {
            std::fprintf(stderr, "mkclips: bad value for %s: %s\n", arg.c_str(), value);
            return 2;
        }
    }
    if (output.empty())
        return Usage();

    CClipGenerator generator;
    std::string error;
    if (!generator.Generate(plan, output, error)) {
        std::fprintf(stderr, "mkclips: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %zu records\n", output.c_str(), generator.GetRecords().size());
    return 0;
}
