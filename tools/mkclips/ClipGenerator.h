#pragma once

// Deterministic synthetic clips for tests and the demo: a moving picture with
// its time stamp burned in (CStampFont), coded with the clip's video codec,
// sound blocks of a steady tone interleaved by time, and text blocks, all
// written through the recording library's clip writer.

#include "clip/ClipFormat.h"

#include <cstdint>
#include <string>
#include <vector>

enum class ClipAudio { None, Pcm, G721, ImaAdpcm, Mixed };

// A solid block drawn over the picture from one frame to another, moving by
// (dx, dy) pixels a frame from (x, y): scripted motion for motion searches.
struct tagCLIPOBJECT {
    int x = 0, y = 0, w = 0, h = 0;
    int nFromFrame = 0, nToFrame = 0; // shown in frames from..to-1
    int dx = 0, dy = 0;
    win::BYTE byLuma = 235;
};

struct tagCLIPPLAN {
    int nChannel = 0;
    int nVideoCodec = CLIP_VIDEO_MPEG4_A;
    int nResolution = 1;        // resolution code
    int nFrames = 30;
    int nFps = 10;
    int nKeyInterval = 10;      // a key frame every n frames
    bool bReferenceStart = true; // the first key frame is stored as kind 2
    int nSkipAfterReference = 0; // frames left out after it (the clip started between key frames);
                                 // below nKeyInterval, so that no key frame is left out
    ClipAudio audio = ClipAudio::None;
    int nTextEvery = 0;          // a text block on every n-th frame, 0 for none
    int nQuant = 4;
    win::SYSTEMTIME stStart{2024, 5, 0, 17, 10, 0, 0, 0};
    bool bStillBackground = false; // the background stays as in the first frame
    std::vector<tagCLIPOBJECT> objects;
};

// What was written, record by record, for tests to check a reader against.
struct tagGENRECORD {
    win::DWORD dwOffset;
    tagSAVEPARAM param;          // as handed to the writer (link fields left 0)
    std::vector<win::BYTE> payload;
    bool bText = false;
    tagTEXT_HEADER textHead{};
    std::string text;
    std::string stamp;           // video: the digits burned into the picture
    std::vector<std::int16_t> pcm; // audio: the samples the block was made from
};

class CClipGenerator {
public:
    // Writes a clip to a native path; false with a reason on failure.
    bool Generate(const tagCLIPPLAN& plan, const std::string& path, std::string& error);

    const std::vector<tagGENRECORD>& GetRecords() const { return m_records; }

    // The synthetic picture of a frame as I420, its stamp drawn in.
    static std::vector<win::BYTE> MakePicture(int width, int height, int frame, const std::string& stamp);
    // The same with the plan's still background and scripted objects.
    static std::vector<win::BYTE> MakePicture(int width, int height, int frame, const std::string& stamp,
                                              const tagCLIPPLAN& plan);

    // The tone every sound block is cut from: 8000 samples a second.
    static std::int16_t ToneSample(std::int64_t index);

    // time + ms, carried into seconds, minutes, hours and days (months kept).
    static win::SYSTEMTIME AddMilliseconds(const win::SYSTEMTIME& time, std::int64_t ms);

private:
    std::vector<tagGENRECORD> m_records;
};
