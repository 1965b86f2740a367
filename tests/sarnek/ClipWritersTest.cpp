// The export's two clip writers: the AVI timing and compressor chain read
// back through our RIFF reader, and the clip-format frames read back through
// the player's reader.

#include "ClipWriters.h"

#include "RiffReader.h"
#include "TempRoot.h"
#include "clip/ClipFileReader.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <vector>

using namespace win;

namespace {

// Three bytes per pixel with no padding between rows, which is a valid DIB size while width * 3 is
// a multiple of 4: 16 pixels give rows of 48 bytes.
std::vector<BYTE> Picture(int width, int height)
{
    return std::vector<BYTE>(static_cast<std::size_t>(width) * height * 3, 0x55);
}

// The sample number of every picture (non-empty video chunk) in the file.
std::vector<int> PictureSamples(const std::string& path)
{
    // The whole file is parsed here, so the writer must have been closed before this is called.
    const auto r = testsupport::ReadAvi(path);
    EXPECT_EQ(r.error, "");
    std::vector<int> samples;
    // Counts sample slots, not pictures: an empty chunk fills a slot too, so a first picture
    // behind 40 empty chunks is reported as 40.
    int position = 0;
    for (const auto& c : r.movi) {
        // A chunk id begins with its two-digit stream number. Stream 0 is the video in these
        // files, and chunks of another stream must not move the position.
        if (c.id.compare(0, 2, "00") != 0)
            continue;
        if (c.size)
            samples.push_back(position);
        ++position;
    }
    return samples;
}

struct Stamp {
    int minute, second, ms;
};

} // namespace

// At one sample per millisecond, a picture's sample number is its time in the clip. The first
// picture keeps its milliseconds and drops its seconds, so 5.500 lands on 500. Later ones add the
// seconds passed since, cut to ten for a long gap: 3:00.100 becomes 10000 + 100. Equal stamps move
// on by one sample each, as two pictures can't share a slot.
TEST(AviClipWriterTest, PicturesFollowTheirOwnClockWithGapsShortened)
{
    struct Case {
        const char* name;
        std::vector<Stamp> stamps;
        std::vector<int> samples;
    } cases[] = {
        {"one second", {{0, 0, 40}, {0, 0, 80}, {0, 1, 0}}, {40, 80, 1000}},
        // 10:00:05.500 then 10:03:00.100: ten seconds on, not three minutes.
        {"long gap", {{0, 5, 500}, {3, 0, 100}}, {500, 10100}},
        {"same millisecond", {{0, 2, 7}, {0, 2, 7}, {0, 2, 7}}, {7, 8, 9}},
        // 10:00:58 to 10:01:03: the minute wrap counts five seconds.
        {"minute wrap", {{0, 58, 0}, {1, 3, 0}}, {0, 5000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = testsupport::Root() + "/timing.avi";
        // A new writer for each row, because the clock starts from the first picture written. The
        // rows share one path, and OF_CREATE makes the file anew.
        CAviClipWriter w;
        ASSERT_EQ(w.Open(path.c_str(), OF_CREATE | OF_WRITE), 1);
        ASSERT_EQ(w.CreateVideoStream(16, 8, 70, 1, 0), 1);
        const auto p = Picture(16, 8);
        for (const Stamp& s : c.stamps)
            ASSERT_EQ(w.WriteVideo(p.data(), static_cast<int>(p.size()), s.minute, s.second, s.ms), 1);
        ASSERT_EQ(w.Close(), 1);
        EXPECT_EQ(PictureSamples(path), c.samples);
    }
}

// Choice 1 works through what is registered and settles on plain DIB rows when nothing fits.
// Choice 0 asks for iv32 and ends at the same place when the picture is too wide for it. Of the
// widths here, 352 suits iv32, while 704 and 720 don't.
TEST(AviClipWriterTest, CompressorChainEndsAtUncompressedRows)
{
    const DWORD wmv3 = AviFourCC('w', 'm', 'v', '3');
    const DWORD iv32 = AviFourCC('i', 'v', '3', '2');
    // Copies its input and reports success, so registration and width decide the outcome of a
    // case, not the result of any real compression.
    const AviCompressor passThrough = [](const BYTE* p, LONG n, std::vector<BYTE>& out) {
        out.assign(p, p + n);
        return true;
    };
    struct Case {
        int width;
        DWORD choice;
        std::vector<DWORD> registered;
        const char* name;
        const char* handler;
    } cases[] = {
        {720, 1, {}, "Default DIB Save", "DIB "},
        {352, 1, {}, "Default DIB Save", "DIB "},
        {352, 1, {iv32}, "Indeo 3.x Codec", "iv32"},
        {720, 1, {iv32}, "Default DIB Save", "DIB "}, // wide pictures skip iv32
        {352, 1, {wmv3}, "Ms Media wmv9 Codec", "wmv3"},
        {704, 0, {iv32}, "Default DIB Save", "DIB "}, // iv32 asked for, too wide
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " " + c.name);
        // Registration outlives the writer, so each case takes its own codes out again below. A
        // leftover iv32 could change what a later 352-pixel case picks.
        for (DWORD h : c.registered)
            RegisterAviCompressor(h, passThrough);
        const std::string path = testsupport::Root() + "/chain.avi";
        CAviClipWriter w;
        ASSERT_EQ(w.Open(path.c_str(), OF_CREATE | OF_WRITE), 1);
        EXPECT_EQ(w.CreateVideoStream(c.width, 4, 70, c.choice, 0), 1);
        EXPECT_EQ(w.CodecName(), c.name);
        const auto p = Picture(c.width, 4);
        EXPECT_EQ(w.WriteVideo(p.data(), static_cast<int>(p.size()), 0, 0, 0), 1);
        EXPECT_EQ(w.Close(), 1);
        for (DWORD h : c.registered)
            UnregisterAviCompressor(h);
        // CodecName tells what the writer chose; the handler read back from the file shows that
        // the same choice was stored.
        const auto r = testsupport::ReadAvi(path);
        ASSERT_EQ(r.error, "");
        EXPECT_EQ(r.streams[0].Handler(), c.handler);
    }
    // A code nobody knows ends the chain at once.
    CAviClipWriter w;
    ASSERT_EQ(w.Open((testsupport::Root() + "/none.avi").c_str(), OF_CREATE | OF_WRITE), 1);
    // The call fails but still sets the codec name, so the caller can tell which choice was turned
    // down.
    EXPECT_EQ(w.CreateVideoStream(352, 4, 70, AviFourCC('x', 'v', 'i', 'd'), 0), 0);
    EXPECT_EQ(w.CodecName(), "User Define Known Codec");
    // Rows that would need padding are refused.
    EXPECT_EQ(w.CreateVideoStream(350, 4, 70, 1, 0), 0);
    // Neither call made a stream: 350 * 3 is 1050 bytes, two more than a multiple of 4. The open
    // file is therefore dropped, not finished.
    w.Abandon();
}

TEST(AviClipWriterTest, StreamHeadersAsTheExportWritesThem)
{
    const std::string path = testsupport::Root() + "/headers.avi";
    CAviClipWriter w;
    ASSERT_EQ(w.Open(path.c_str(), OF_CREATE | OF_WRITE), 1);
    ASSERT_EQ(w.CreateVideoStream(704, 480, 70, 1, 0), 1);
    ASSERT_EQ(w.CreateAudioStream(1, 8000, 16, 2), 1);
    const auto p = Picture(704, 480);
    ASSERT_EQ(w.WriteVideo(p.data(), static_cast<int>(p.size()), 0, 0, 0), 1);
    const std::vector<BYTE> sound(3556, 1);
    ASSERT_EQ(w.WriteAudio(sound.data(), 3556), 1);
    EXPECT_EQ(w.AudioBytes(), 3556u);
    ASSERT_EQ(w.Close(), 1);
    const auto r = testsupport::ReadAvi(path);
    ASSERT_EQ(r.error, "");
    ASSERT_EQ(r.streams.size(), 2u);
    const auto& v = r.streams[0];
    // Field takes a byte offset into the stream header. Offsets 20 and 24 are scale and rate, and
    // 1000 / 1 samples a second make one video sample a millisecond. Offset 36 is the suggested
    // buffer, here one uncompressed picture of 1013760 bytes.
    EXPECT_EQ(v.Field(20), 1u);
    EXPECT_EQ(v.Field(24), 1000u);
    EXPECT_EQ(v.Field(36), 704u * 480 * 3);
    // The video format is a plain 40-byte BITMAPINFOHEADER, whose bits per pixel start at byte 14.
    ASSERT_EQ(v.strf.size(), 40u);
    EXPECT_EQ(v.strf[14], 24);
    const auto& a = r.streams[1];
    // For PCM the scale is the block size and the rate is bytes per second, so 16000 / 2 gives
    // back 8000 samples a second. The length at offset 32 counts blocks, not bytes: 3556 / 2 =
    // 1778.
    EXPECT_EQ(a.Field(20), 2u);
    EXPECT_EQ(a.Field(24), 16000u);
    EXPECT_EQ(a.Field(32), 1778u);
    EXPECT_EQ(a.Field(40), 0xFFFFFFFFu); // quality: the default
    EXPECT_EQ(a.Field(44), 2u);
    // A WAVEFORMATEX in little-endian order: PCM, one channel, 0x1F40 = 8000 samples, 0x3E80 =
    // 16000 bytes a second, blocks of 2, 16 bits, and no extra bytes.
    EXPECT_EQ(a.strf, (std::vector<BYTE>{1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 0, 0}));
}

TEST(ClipExportTablesTest, ResolutionCodes)
{
    // The codec takes part in the lookup: 704x480 is 8 with codec 5 but 15 with codec 6. A
    // negative, top-down height is accepted as well, and a size outside the table gives 0.
    struct {
        int w, h, codec, code;
    } table[] = {{704, 480, 5, 8},   {704, 480, 6, 15}, {704, 240, 5, 9},   {704, 240, 8, 16}, {352, 288, 8, 24},
                 {352, 288, 5, 1},   {352, 240, 8, 23}, {352, 240, 6, 7},   {160, 112, 5, 25}, {720, 576, 5, 12},
                 {720, 288, 5, 13},  {704, -576, 5, 5}, {640, 480, 5, 4},   {100, 100, 5, 0}};
    for (const auto& t : table)
        EXPECT_EQ(ExportResolutionCode(t.w, t.h, t.codec), t.code) << t.w << "x" << t.h << " " << t.codec;
}

TEST(ClipExportTablesTest, FrameHeaderBytes)
{
    // The third member is the day of the week. It is 4 here but stored as 0, as the fifth and
    // sixth time bytes of the golden row show.
    const SYSTEMTIME t{2007, 10, 4, 11, 6, 50, 36, 123};
    tagTEXT_HEADER head{};
    // The text length comes from this header and not from the string: the text has 10 characters,
    // yet 12 goes into the total, 1000 + 12 + 80 = 1092 = 0x0444.
    head.dwTextLength = 12;
    const char text[] = "Cam01 text";
    const tagSAVEPARAM p = BuildExportSaveParam(t, 704, 480, 2, 1000, 1, 0, 'E', &head, text, 0x11223344);
    std::array<BYTE, SAVEPARAM_SIZE> bytes{};
    StoreSaveParam(p, bytes);
    const std::array<BYTE, 40> golden = {
        0x02, 0x02,                                                                   // magic
        0xD7, 0x07, 0x0A, 0x00, 0x00, 0x00, 0x0B, 0x00, 0x06, 0x00, 0x32, 0x00, 0x24, 0x00, 0x7B, 0x00, // time
        2, 0, 1, 5, 8, 1,                                                             // camera .. kind
        0, 0, 0, 0,                                                                   // 24
        0xE8, 0x03, 0, 0,                                                             // length 1000
        0x44, 0x33, 0x22, 0x11,                                                       // extra
        0x44, 0x04, 0, 0,                                                             // 1000 + 12 + 80
    };
    EXPECT_EQ(bytes, golden);
    // Sound: the codec byte from the letter, PCM when there is none; no text.
    EXPECT_EQ(BuildExportSaveParam(t, 704, 480, 2, 100, 0, 1, 'L', nullptr, nullptr, 0).byCodec, 8);
    EXPECT_EQ(BuildExportSaveParam(t, 704, 480, 2, 100, 0, 1, 0, nullptr, nullptr, 0).byCodec, 1);
    EXPECT_EQ(BuildExportSaveParam(t, 704, 480, 2, 100, 0, 0, 'D', nullptr, nullptr, 0).byCodec, 7);
    // A text header without its text counts as no text, so the total stays 0.
    EXPECT_EQ(BuildExportSaveParam(t, 704, 480, 2, 100, 0, 1, 'L', &head, nullptr, 0).dwTotalLength, 0u);
}

TEST(Mp4ClipWriterTest, OnlyTheFirstFramesCameraAndSizeAreStored)
{
    const std::string path = testsupport::Root() + "/clip.mp4";
    const SYSTEMTIME t{2007, 10, 0, 11, 6, 50, 36, 0};
    std::vector<BYTE> frame(500, 0x33);
    CMp4ClipWriter w;
    w.Reset();
    EXPECT_EQ(w.SaveFrame(t, path.c_str(), 352, 240, 0, frame.data(), 500, 2, 0, 'E', nullptr, nullptr, 500), 1);
    // The next two frames differ from the first, one in size and one in camera. They are left out
    // of the file, yet the call still returns 1, so a caller can't tell a skipped frame from a
    // stored one by the result.
    EXPECT_EQ(w.SaveFrame(t, path.c_str(), 704, 480, 0, frame.data(), 500, 1, 0, 'E', nullptr, nullptr, 500), 1);
    EXPECT_EQ(w.SaveFrame(t, path.c_str(), 352, 240, 1, frame.data(), 500, 1, 0, 'E', nullptr, nullptr, 500), 1);
    EXPECT_EQ(w.SaveFrame(t, path.c_str(), 352, 240, 0, frame.data(), 300, 0, 0, 'E', nullptr, nullptr, 300), 1);
    EXPECT_EQ(w.SaveFrame(t, path.c_str(), 352, 240, 0, frame.data(), 200, 0, 1, 'L', nullptr, nullptr, 200), 1);
    w.Close();
    CClipFileReader reader;
    ASSERT_TRUE(reader.Open(path));
    std::vector<BYTE> payload(CLIP_PAYLOAD_BUFFER_SIZE);
    tagSAVEPARAM h{};
    std::vector<std::array<int, 4>> seen; // kind, audio, codec, length
    for (bool ok = reader.ReadFirst(&h, payload.data(), nullptr, nullptr); ok;
         ok = reader.ReadNext(&h, payload.data(), nullptr, nullptr))
        seen.push_back({h.byFrameKind, h.byAudio, h.byCodec, static_cast<int>(h.dwLength)});
    // The lengths tell the frames apart: 500 is the first picture, 300 the later one of the same
    // size and camera, and 200 the sound, whose letter L is stored as codec 8.
    const std::vector<std::array<int, 4>> expected = {{2, 0, 5, 500}, {0, 0, 5, 300}, {0, 1, 8, 200}};
    EXPECT_EQ(seen, expected);
}

TEST(Mp4ClipWriterTest, AnAbandonedClipLeavesTheEarlierFile)
{
    // The braces below close the stream, so the text is on disk before the writer starts on the
    // same path.
    const std::string path = testsupport::Root() + "/again.mp4";
    { std::ofstream(path) << "earlier clip"; }
    const SYSTEMTIME t{2007, 10, 0, 11, 6, 50, 36, 0};
    std::vector<BYTE> frame(500, 0x33);
    CMp4ClipWriter w;
    w.Reset();
    EXPECT_EQ(w.SaveFrame(t, path.c_str(), 352, 240, 0, frame.data(), 500, 2, 0, 'E', nullptr, nullptr, 500), 1);
    w.Abandon();
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "earlier clip");
    // One entry in the folder means that the abandoned clip left no file of its own beside the
    // earlier one.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(testsupport::Root()),
                            std::filesystem::directory_iterator()),
              1);
    // Finished, the clip replaces it.
    w.Reset();
    // The same writer is used again after Abandon, with Reset first to start a new clip. The
    // earlier file gives way once Close succeeds.
    EXPECT_EQ(w.SaveFrame(t, path.c_str(), 352, 240, 0, frame.data(), 500, 2, 0, 'E', nullptr, nullptr, 500), 1);
    EXPECT_EQ(w.Close(), 1);
    CClipFileReader reader;
    EXPECT_TRUE(reader.Open(path));
}
