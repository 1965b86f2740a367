/*
 * Builds a synthetic clip from a plan and keeps a list of the records written, so that a reader
 * can be checked against it. Generate validates the plan, makes the video encoder and opens the
 * file, then walks the frames in order: sound blocks that have fallen due go first, then the
 * picture is drawn, stamped and coded. Both kinds pass through one save step, which also reckons
 * the file offset. Tones, pictures and times depend only on sample index, frame number and plan,
 * never on a clock.
 */
#include "ClipGenerator.h"

#include <algorithm>

#include "AVISaveDB.h"
#include "G721Encoder.h"
#include "ImaAdpcmEncoder.h"
#include "StampFont.h"
#include "VideoEncoder.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

using win::BYTE;
using win::DWORD;

namespace {

constexpr int SAMPLE_RATE = 8000;

// Sound blocks as the recorders make them: 200 ms of PCM (3200 bytes) or
// G.721 (800 bytes), one 508-byte IMA ADPCM block (1009 samples).
int BlockSamples(int codec)
{
    // An IMA ADPCM block holds one sample in its 4-byte header and two in each of the other 504
    // bytes: 1 + 1008 = 1009.
    return codec == CLIP_AUDIO_IMA_ADPCM ? 1009 : 1600;
}

int CodecOf(ClipAudio audio, int block)
{
    switch (audio) {
    case ClipAudio::Pcm: return CLIP_AUDIO_PCM;
    case ClipAudio::G721: return CLIP_AUDIO_G721;
    case ClipAudio::ImaAdpcm: return CLIP_AUDIO_IMA_ADPCM;
    case ClipAudio::Mixed: {
        static const int cycle[3] = {CLIP_AUDIO_PCM, CLIP_AUDIO_G721, CLIP_AUDIO_IMA_ADPCM};
        return cycle[block % 3];
    }
    case ClipAudio::None: break;
    }
    return 0;
}

int DaysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    // Month 1 maps to index 0 and 12 to 11; the modulo also keeps a month of 0 inside the table.
    return days[(month + 11) % 12];
}

} // namespace

// Expects ms not to be negative. Each unit keeps its remainder and passes the rest up: 28 Feb 2024
// 23:59:59.900 plus 250 ms gives 150 ms, then seconds, minutes and hours all wrap to 0 and one day
// is carried, to 29 Feb. Days are stepped singly because month lengths differ.
win::SYSTEMTIME CClipGenerator::AddMilliseconds(const win::SYSTEMTIME& time, std::int64_t ms)
{
    win::SYSTEMTIME t = time;
    std::int64_t total = t.wMilliseconds + ms;
    t.wMilliseconds = static_cast<win::WORD>(total % 1000);
    std::int64_t carry = total / 1000 + t.wSecond;
    t.wSecond = static_cast<win::WORD>(carry % 60);
    carry = carry / 60 + t.wMinute;
    t.wMinute = static_cast<win::WORD>(carry % 60);
    carry = carry / 60 + t.wHour;
    t.wHour = static_cast<win::WORD>(carry % 24);
    carry /= 24;
    while (carry-- > 0) {
        if (++t.wDay > DaysInMonth(t.wYear, t.wMonth)) {
            t.wDay = 1;
            if (++t.wMonth > 12) {
                t.wMonth = 1;
                ++t.wYear;
            }
        }
    }
    // Cleared, since the weekday of the input may no longer fit after a day carry.
    t.wDayOfWeek = 0;
    return t;
}

// The level swings between 3000 and 9000 over two seconds, so the result always fits 16 bits.
// Being a function of the index alone, the tone runs on unbroken from one block to the next,
// whichever codec each uses.
std::int16_t CClipGenerator::ToneSample(std::int64_t index)
{
    // 440 Hz with a slow swell, so blocks differ from one another.
    const double t = static_cast<double>(index) / SAMPLE_RATE;
    const double level = 6000.0 + 3000.0 * std::sin(2 * M_PI * 0.5 * t);
    return static_cast<std::int16_t>(std::lround(level * std::sin(2 * M_PI * 440.0 * t)));
}

std::vector<BYTE> CClipGenerator::MakePicture(int width, int height, int frame, const std::string& stamp)
{
    const std::size_t lumaSize = static_cast<std::size_t>(width) * height;
    // A full luma plane, then U and V at a quarter of its size each; width and height are taken to
    // be even.
    std::vector<BYTE> picture(lumaSize + lumaSize / 2);
    BYTE* y = picture.data();
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            y[static_cast<std::size_t>(row) * width + col] =
                static_cast<BYTE>(60 + ((col + 3 * frame) & 0x7F) / 2 + ((row + frame) & 0x3F));
    BYTE* u = y + lumaSize;
    BYTE* v = u + lumaSize / 4;
    for (int row = 0; row < height / 2; ++row)
        for (int col = 0; col < width / 2; ++col) {
            u[static_cast<std::size_t>(row) * (width / 2) + col] = static_cast<BYTE>(96 + ((col + frame) & 0x3F));
            v[static_cast<std::size_t>(row) * (width / 2) + col] = static_cast<BYTE>(160 - (row & 0x1F));
        }
    CStampFont::Draw(y, width, height, width, stamp);
    return picture;
}

std::vector<BYTE> CClipGenerator::MakePicture(int width, int height, int frame, const std::string& stamp,
                                              const tagCLIPPLAN& plan)
{
    // The stamp is held back here and drawn last, so that no object can cover it.
    std::vector<BYTE> picture = MakePicture(width, height, plan.bStillBackground ? 0 : frame, std::string());
    BYTE* y = picture.data();
    for (const tagCLIPOBJECT& o : plan.objects) {
        if (frame < o.nFromFrame || frame >= o.nToFrame)
            continue;
        const int step = frame - o.nFromFrame;
        // The edges are clipped after the move, with the far edge reckoned from the unclipped
        // position, so an object leaving the picture shrinks. With x 10, dx -4, w 16 and step 5 it
        // spans -10 to 6, and columns 0 to 5 are painted.
        const int left = std::max(0, o.x + o.dx * step);
        const int top = std::max(0, o.y + o.dy * step);
        const int right = std::min(width, o.x + o.dx * step + o.w);
        const int bottom = std::min(height, o.y + o.dy * step + o.h);
        for (int row = top; row < bottom; ++row)
            for (int col = left; col < right; ++col)
                y[static_cast<std::size_t>(row) * width + col] = o.byLuma;
        // Grey: no colour of its own.
        BYTE* u = y + static_cast<std::size_t>(width) * height;
        BYTE* v = u + static_cast<std::size_t>(width) * height / 4;
        // Halving rounds outwards so that each chroma sample touching the object turns grey: luma
        // rows 3 to 5 give chroma rows 1 and 2.
        for (int row = top / 2; row < (bottom + 1) / 2 && row < height / 2; ++row)
            for (int col = left / 2; col < (right + 1) / 2 && col < width / 2; ++col) {
                u[static_cast<std::size_t>(row) * (width / 2) + col] = 128;
                v[static_cast<std::size_t>(row) * (width / 2) + col] = 128;
            }
    }
    CStampFont::Draw(y, width, height, width, stamp);
    return picture;
}

bool CClipGenerator::Generate(const tagCLIPPLAN& plan, const std::string& path, std::string& error)
{
    // Cleared before any check, so a refused plan leaves no records of an earlier clip. If writing
    // fails midway, the records saved until then remain.
    m_records.clear();
    if (plan.nChannel < 0 || plan.nChannel >= CLIP_CHANNEL_COUNT || plan.nFrames < 0 || plan.nFps <= 0 ||
        plan.nKeyInterval <= 0) {
        error = "bad clip description";
        return false;
    }
    // Frames after a gap that swallowed a key frame would be coded against a
    // picture the file does not hold while naming the clip's first frame as
    // their key: no recorder writes that, and stepping back would show it.
    if (plan.bReferenceStart && plan.nSkipAfterReference >= plan.nKeyInterval) {
        // With a key interval of 10, a skip of 9 resumes at key frame 10, while a skip of 10 would
        // lose it.
        error = "--skip must be shorter than --key: a skipped key frame would leave frames without theirs";
        return false;
    }
    const win::SIZE size = GetClipPictureSize(static_cast<BYTE>(plan.nResolution), static_cast<BYTE>(plan.nVideoCodec));
    if (CStampFont::BlockSize(size.cx, size.cy) == 0) {
        error = "picture too small for a time stamp";
        return false;
    }
    std::unique_ptr<CVideoEncoder> encoder =
        CreateVideoEncoder(plan.nVideoCodec, size.cx, size.cy, plan.nQuant, plan.nFps, error);
    if (!encoder)
        return false;

    CAVISaveDB writer;
    if (!writer.OpenAVIFile(path.c_str())) {
        error = "cannot create " + path;
        return false;
    }

    CG721Encoder g721;
    CImaAdpcmEncoder ima;
    // Runs parallel to the writer's position: save advances it by the size of each record, so
    // every record must go through save.
    DWORD offset = CLIP_FIRST_RECORD;

    // Moves the record into m_records on success, so callers must not use it afterwards. The
    // offset is advanced before the move, while the payload and text sizes can still be read.
    auto save = [&](tagGENRECORD& record) {
        const tagTEXT_HEADER* head = record.bText ? &record.textHead : nullptr;
        const char* text = record.bText ? record.text.data() : nullptr;
        if (!writer.SaveImage(&record.param, record.payload.data(), head, text)) {
            error = "the clip writer refused a record";
            return false;
        }
        record.dwOffset = offset;
        offset += static_cast<DWORD>(CLIP_RECORD_HEAD_SIZE + record.payload.size() +
                                     (record.bText ? TEXT_HEADER_SIZE + record.text.size() : 0));
        m_records.push_back(std::move(record));
        return true;
    };

    auto baseParam = [&](std::int64_t ms) {
        tagSAVEPARAM p{};
        p.wMagic = SAVEPARAM_MAGIC;
        p.stTime = AddMilliseconds(plan.stStart, ms);
        p.byChannel = static_cast<BYTE>(plan.nChannel);
        p.byReserved = 1;
        return p;
    };

    // Whole milliseconds: 25 fps gives 40, but 30 fps gives 33, so 30 frames then advance the time
    // by 990 ms.
    const std::int64_t frameMs = 1000 / plan.nFps;
    std::int64_t audioSample = 0; // next sound sample to write
    int audioBlock = 0;

    for (int frame = 0; frame < plan.nFrames; ++frame) {
        const std::int64_t ms = frame * frameMs;
        const bool key = frame % plan.nKeyInterval == 0;
        const bool reference = frame == 0 && plan.bReferenceStart;
        const bool skipped = plan.bReferenceStart && frame >= 1 && frame <= plan.nSkipAfterReference;

        // Sound due before this frame.
        while (plan.audio != ClipAudio::None && audioSample * 1000 <= ms * SAMPLE_RATE) {
            // A block is due once its first sample is no later than the frame. At 25 fps with PCM,
            // block 0 precedes frame 0 and block 1, starting at sample 1600 or 200 ms, precedes
            // frame 5. Skipped frames do not hold sound back.
            const int codec = CodecOf(plan.audio, audioBlock);
            const int count = BlockSamples(codec);
            tagGENRECORD record;
            // Taken from the running sample total so that rounding does not add up: the ninth IMA
            // block starts at sample 8072, stamped 1009 ms, where eight steps of 126 would give
            // 1008.
            record.param = baseParam(audioSample * 1000 / SAMPLE_RATE);
            record.param.byAudio = CLIP_RECORD_AUDIO;
            record.param.byCodec = static_cast<BYTE>(codec);
            record.pcm.resize(static_cast<std::size_t>(count));
            for (int i = 0; i < count; ++i)
                record.pcm[static_cast<std::size_t>(i)] = ToneSample(audioSample + i);
            if (codec == CLIP_AUDIO_PCM) {
                record.payload.resize(static_cast<std::size_t>(count) * 2);
                for (int i = 0; i < count; ++i) {
                    // Low byte first, whatever the byte order of the host.
                    record.payload[2 * i] = static_cast<BYTE>(record.pcm[i] & 0xFF);
                    record.payload[2 * i + 1] = static_cast<BYTE>((record.pcm[i] >> 8) & 0xFF);
                }
            } else if (codec == CLIP_AUDIO_G721) {
                record.payload = g721.Encode(record.pcm.data(), count);
            } else {
                record.payload = ima.EncodeBlock(record.pcm.data(), count);
            }
            // Must be set before save, because the writer gets the payload as a bare pointer.
            record.param.dwLength = static_cast<DWORD>(record.payload.size());
            if (!save(record))
                return false;
            audioSample += count;
            ++audioBlock;
        }

        tagGENRECORD record;
        record.param = baseParam(ms);
        record.stamp = CStampFont::FormatTime(record.param.stTime);
        const std::vector<BYTE> picture = MakePicture(size.cx, size.cy, frame, record.stamp, plan);
        // Skipped frames are coded too, so the encoder moves on as if they had been stored. With a
        // skip of 3, frame 4 is still coded as the successor of frame 3, which the file lacks.
        if (!encoder->Encode(picture.data(), key, record.payload)) {
            error = "the video encoder failed";
            return false;
        }
        if (skipped)
            continue;
        record.param.byCodec = static_cast<BYTE>(plan.nVideoCodec);
        record.param.byResolution = static_cast<BYTE>(plan.nResolution);
        // The reference frame is coded as a key frame, since frame 0 is always one; only its
        // stored kind differs.
        record.param.byFrameKind = reference ? CLIP_FRAME_REFERENCE : key ? CLIP_FRAME_KEY : CLIP_FRAME_PREDICTED;
        record.param.dwLength = static_cast<DWORD>(record.payload.size());
        if (plan.nTextEvery > 0 && frame % plan.nTextEvery == 0) {
            char text[96];
            // Frame 12 on channel 0 gives "CAM 01  POS 000112  TOTAL 36.12".
            std::snprintf(text, sizeof(text), "CAM %02d  POS %06d  TOTAL %d.%02d", plan.nChannel + 1, 100 + frame,
                          frame * 3, frame % 100);
            record.bText = true;
            record.text = text;
            tagTEXT_HEADER& head = record.textHead;
            head.wMagic = TEXT_HEADER_MAGIC;
            head.dwTextLength = static_cast<DWORD>(record.text.size());
            head.lfFont.lfHeight = -16;
            head.lfFont.lfWeight = win::FW_BOLD;
            // The header starts zeroed and the last byte is left alone, so the name stays
            // terminated.
            std::strncpy(head.lfFont.lfFaceName, "Arial", win::LF_FACESIZE - 1);
            head.crColor = win::RGB(255, 255, 0);
            head.wX = 8;
            head.wY = static_cast<win::WORD>(size.cy - 24);
            head.byEnable = 1;
        }
        if (!save(record))
            return false;
    }
    writer.CloseAVIFile();
    return true;
}
