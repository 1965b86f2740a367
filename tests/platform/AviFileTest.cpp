// The AVI writer read back by our own RIFF reader and by ffprobe.

#include "AviFile.h"

#include "ChildProcess.h"
#include "RiffReader.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>
#include <fstream>

using namespace win;

namespace {

// Builds the 40-byte uncompressed bitmap header for 24-bit pictures. The image size is width *
// height * 3 without row padding, which is right only while width * 3 is a multiple of 4: 16
// pixels give rows of 48 bytes and a picture of 384.
std::vector<BYTE> BitmapInfo(int width, int height)
{
    std::vector<BYTE> h(40, 0);
    // Stores a value low byte first whatever the host's byte order: 384 (0x180) becomes 80 01 00
    // 00.
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            h[at + i] = static_cast<BYTE>(v >> (8 * i));
    };
    put(0, 40);
    put(4, static_cast<std::uint32_t>(width));
    put(8, static_cast<std::uint32_t>(height));
    h[12] = 1;
    h[14] = 24;
    put(20, static_cast<std::uint32_t>(width * height * 3));
    return h;
}

// Has to agree with the audio stream Make describes: rate 16000 over scale 2 is 8000 samples a
// second, the figure ffprobe must report further down.
std::vector<BYTE> WaveFormat()
{
    return {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 0, 0};
}

// The handles Make fills in. There is no destructor, so a test ends the file itself with
// AviFileClose. Pictures are written to video, the compressed stream laid over raw, and not to
// raw.
struct Made {
    PAVIFILE file = nullptr;
    PAVISTREAM raw = nullptr;
    PAVISTREAM video = nullptr;
    PAVISTREAM audio = nullptr;
};

// A 16 x 8 video stream through the named compressor and a PCM stream.
HRESULT Make(const std::string& path, DWORD handler, Made& m)
{
    // From here on m.file is open, even when Make returns an error later, so a caller that gets
    // AVIERR_NOCOMPRESSOR still has to discard and close it.
    if (AVIFileOpenA(&m.file, path.c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK)
        return AVIERR_FILEOPEN;
    AVISTREAMINFOA v;
    v.fccType = streamtypeVIDEO;
    // Rate 1000 over scale 1 makes one stream position one millisecond, so the position given to
    // AVIStreamWrite is a time.
    v.dwScale = 1;
    v.dwRate = 1000;
    v.dwSuggestedBufferSize = 16 * 8 * 3;
    v.rcFrame = {0, 0, 16, 8};
    EXPECT_EQ(AVIFileCreateStreamA(m.file, &m.raw, &v), AVIERR_OK);
    AVICOMPRESSOPTIONS options;
    options.fccType = streamtypeVIDEO;
    options.fccHandler = handler;
    // The format below is set on the stream this call returns. The audio stream is created after
    // the video one, which makes video stream 0 and sound stream 1, the order the chunk ids 00 and
    // 01 rely on.
    const HRESULT made = AVIMakeCompressedStream(&m.video, m.raw, &options, nullptr);
    if (made != AVIERR_OK)
        return made;
    const auto bi = BitmapInfo(16, 8);
    EXPECT_EQ(AVIStreamSetFormat(m.video, 0, bi.data(), 40), AVIERR_OK);
    AVISTREAMINFOA a;
    a.fccType = streamtypeAUDIO;
    a.dwScale = 2;
    a.dwRate = 16000;
    a.dwSampleSize = 2;
    // The finished header keeps neither this length nor the buffer size below: the first test
    // expects 3 * 1778 samples and 3556 bytes, taken from what was really written.
    a.dwLength = 960000;
    a.dwSuggestedBufferSize = 508;
    a.dwQuality = static_cast<DWORD>(-1);
    EXPECT_EQ(AVIFileCreateStreamA(m.file, &m.audio, &a), AVIERR_OK);
    const auto wf = WaveFormat();
    EXPECT_EQ(AVIStreamSetFormat(m.audio, 0, wf.data(), 18), AVIERR_OK);
    return AVIERR_OK;
}

// One 16 x 8 picture of 384 bytes, counting up from the seed and wrapping after 255. Seeds that
// differ modulo 256 give pictures that differ in every byte.
std::vector<BYTE> Picture(BYTE seed)
{
    std::vector<BYTE> p(16 * 8 * 3);
    for (std::size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<BYTE>(seed + i);
    return p;
}

} // namespace

TEST(AviFileTest, MillisecondTimelineWithDropFramesAndSoundReadsBack)
{
    const std::string path = testsupport::Root() + "/clip.avi";
    Made m;
    ASSERT_EQ(Make(path, AviFourCC('D', 'I', 'B', ' '), m), AVIERR_OK);
    const std::vector<BYTE> sound(3556, 0x11);
    // The jumps from 0 to 40 to 80 leave 39 positions open each time. The writer fills them with
    // empty chunks, so 3 pictures and 78 empty ones make the 81 expected below.
    for (LONG at : {0, 40, 80}) {
        const auto p = Picture(static_cast<BYTE>(at));
        ASSERT_EQ(AVIStreamWrite(m.video, at, 1, p.data(), static_cast<LONG>(p.size()), AVIIF_KEYFRAME, nullptr,
                                 nullptr),
                  AVIERR_OK);
        // The start position stays 0 for every block of sound, yet the blocks add up in the stream
        // length: sound is appended. 3556 bytes are 1778 samples of 2 bytes.
        ASSERT_EQ(AVIStreamWrite(m.audio, 0, 1778, sound.data(), 3556, 0, nullptr, nullptr), AVIERR_OK);
    }
    ASSERT_EQ(AviFileClose(m.file), AVIERR_OK);

    const testsupport::AviRead r = testsupport::ReadAvi(path);
    ASSERT_EQ(r.error, "");
    // A RIFF size field leaves out its own 8 bytes of id and size.
    EXPECT_EQ(r.riffSize + 8, r.bytes.size());
    ASSERT_EQ(r.streams.size(), 2u);
    EXPECT_EQ(r.streams[0].Type(), "vids");
    EXPECT_EQ(r.streams[0].Handler(), "DIB ");
    EXPECT_EQ(r.streams[0].Field(20), 1u);    // scale
    EXPECT_EQ(r.streams[0].Field(24), 1000u); // rate
    EXPECT_EQ(r.streams[0].Field(32), 81u);   // length: last sample + 1
    EXPECT_EQ(r.streams[0].strf, BitmapInfo(16, 8));
    EXPECT_EQ(r.streams[1].Type(), "auds");
    EXPECT_EQ(r.streams[1].Field(32), 3u * 1778); // samples written
    EXPECT_EQ(r.streams[1].Field(36), 3556u);     // the largest block raises the suggested buffer
    EXPECT_EQ(r.streams[1].strf, WaveFormat());
    EXPECT_EQ(r.AvihField(16), 81u); // total frames
    EXPECT_EQ(r.AvihField(24), 2u);  // streams
    EXPECT_EQ(r.AvihField(32), 16u);
    EXPECT_EQ(r.AvihField(36), 8u);

    // 81 video chunks (78 of them empty) and 3 sound chunks, in order.
    ASSERT_EQ(r.movi.size(), 84u);
    ASSERT_EQ(r.index.size(), r.movi.size());
    int pictures = 0;
    for (std::size_t i = 0; i < r.movi.size(); ++i) {
        EXPECT_EQ(r.index[i].id, r.movi[i].id) << i;
        EXPECT_EQ(r.index[i].size, r.movi[i].size) << i;
        // Index offsets count from the "movi" word and name the chunk's header, while the reader's
        // offset names its data, 8 bytes on. The first chunk follows the 4-byte word, so its index
        // offset is 4 and its data starts at moviWord + 12.
        EXPECT_EQ(r.index[i].offset + r.moviWord + 8, r.movi[i].offset) << i;
        if (r.movi[i].id == "00db" && r.movi[i].size) {
            EXPECT_EQ(r.index[i].flags, AVIIF_KEYFRAME);
            ++pictures;
        }
    }
    EXPECT_EQ(pictures, 3);
    EXPECT_EQ(r.movi[0].id, "00db");
    EXPECT_EQ(r.Data(r.movi[0]), Picture(0));
    EXPECT_EQ(r.movi[1].id, "01wb");
    EXPECT_EQ(r.movi[2].size, 0u); // the first skipped millisecond
    EXPECT_EQ(r.Data(r.movi.back()).size(), 3556u);
    // No temporary file stays behind.
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(testsupport::Root()))
        entries += e.path().filename().string().rfind(".clip-", 0) == 0;
    EXPECT_EQ(entries, 0);
}

TEST(AviFileTest, ADiscardedFileLeavesTheEarlierFileAsItWas)
{
    const std::string path = testsupport::Root() + "/kept.avi";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // Make opens the same path.
    std::ofstream(path) << "earlier clip";
    Made m;
    ASSERT_EQ(Make(path, AviFourCC('D', 'I', 'B', ' '), m), AVIERR_OK);
    const auto p = Picture(1);
    ASSERT_EQ(AVIStreamWrite(m.video, 0, 1, p.data(), static_cast<LONG>(p.size()), AVIIF_KEYFRAME, nullptr, nullptr),
              AVIERR_OK);
    AviFileDiscard(m.file);
    // A discarded file is still passed to the close, which must report an error so that no caller
    // takes the clip for saved.
    EXPECT_NE(AviFileClose(m.file), AVIERR_OK);
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "earlier clip");
    // Counts every entry of the root, so the test relies on starting with an empty one; the
    // earlier clip has to be the only file left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(testsupport::Root()),
                            std::filesystem::directory_iterator()),
              1);
}

TEST(AviFileTest, CompressorsComeFromTheTable)
{
    const std::string path = testsupport::Root() + "/wmv.avi";
    const DWORD wmv3 = AviFourCC('w', 'm', 'v', '3');
    {
        Made m;
        // Has to run before the compressor is registered below. Make fails after opening the file,
        // which is why the discard and the close follow.
        EXPECT_EQ(Make(path, wmv3, m), AVIERR_NOCOMPRESSOR);
        AviFileDiscard(m.file);
        AviFileClose(m.file);
    }
    // A pass-through stand-in: its chunks are compressed ones ('dc').
    RegisterAviCompressor(wmv3, [](const BYTE* p, LONG n, std::vector<BYTE>& out) {
        out.assign(p, p + n);
        return true;
    });
    Made m;
    ASSERT_EQ(Make(path, wmv3, m), AVIERR_OK);
    const auto p = Picture(2);
    ASSERT_EQ(AVIStreamWrite(m.video, 0, 1, p.data(), static_cast<LONG>(p.size()), AVIIF_KEYFRAME, nullptr, nullptr),
              AVIERR_OK);
    ASSERT_EQ(AviFileClose(m.file), AVIERR_OK);
    // The table outlives this test, and an entry left in it would let a later Make with wmv3
    // succeed in the same process.
    UnregisterAviCompressor(wmv3);
    const auto r = testsupport::ReadAvi(path);
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.streams[0].Handler(), "wmv3");
    ASSERT_EQ(r.movi.size(), 1u);
    EXPECT_EQ(r.movi[0].id, "00dc");
}

TEST(AviFileTest, AnotherPlayerReadsTheFile)
{
    const std::string path = testsupport::Root() + "/probe.avi";
    Made m;
    ASSERT_EQ(Make(path, AviFourCC('D', 'I', 'B', ' '), m), AVIERR_OK);
    const std::vector<BYTE> sound(3556, 0);
    for (LONG at : {0, 40, 80, 120}) {
        const auto p = Picture(static_cast<BYTE>(at));
        ASSERT_EQ(AVIStreamWrite(m.video, at, 1, p.data(), static_cast<LONG>(p.size()), AVIIF_KEYFRAME, nullptr,
                                 nullptr),
                  AVIERR_OK);
        ASSERT_EQ(AVIStreamWrite(m.audio, 0, 1778, sound.data(), 3556, 0, nullptr, nullptr), AVIERR_OK);
    }
    ASSERT_EQ(AviFileClose(m.file), AVIERR_OK);
    QProcess probe;
    // With "-v error" ffprobe writes only errors to its error stream, and "-count_packets" makes
    // it read through the whole file rather than trust the headers.
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
                 QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,pix_fmt,width,height,sample_rate,channels,nb_read_packets"),
                 QStringLiteral("-of"), QStringLiteral("compact"), QString::fromStdString(path)});
    // A missing ffprobe fails the test instead of skipping it, so the check by a second reader
    // cannot drop out unnoticed.
    if (!probe.waitForStarted(5000))
        GTEST_FAIL() << "ffprobe could not start: scripts/setup-deps.sh installs ffmpeg";
    ASSERT_TRUE(probe.waitForFinished(30000));
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    EXPECT_TRUE(out.contains(QStringLiteral("codec_name=rawvideo"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("pix_fmt=bgr24"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("width=16|height=8"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("codec_name=pcm_s16le"))) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("sample_rate=8000|channels=1"))) << out.toStdString();
    EXPECT_EQ(probe.exitCode(), 0) << QString::fromUtf8(probe.readAllStandardError()).toStdString();
}

namespace {

// Parts of a few hundred kilobytes for one test, 1 GiB again after it.
struct SmallParts {
    // Must be constructed before the file is opened and live until it is closed. As the destructor
    // resets the limit, a test that leaves early through an ASSERT does not pass small parts on to
    // the next one.
    explicit SmallParts(std::uint64_t bytes) { SetAviRiffLimitForTesting(bytes); }
    ~SmallParts() { SetAviRiffLimitForTesting(0); }
};

// The file synced every few kilobytes as it grows, beside the writing.
struct SmallSyncSteps {
    explicit SmallSyncSteps(std::uint64_t bytes) { SetAviSyncStepForTesting(bytes); }
    ~SmallSyncSteps() { SetAviSyncStepForTesting(0); }
};

// The caller must make sure that at + 3 lies inside the vector. The top byte is cast before the
// shift because a byte of 0x80 or more moved up 24 bits does not fit an int, and the index words
// read here do use that top bit.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// Low word first. The high word is widened before the shift, since shifting a 32-bit value by 32
// is undefined.
std::uint64_t Le64(const std::vector<std::uint8_t>& b, std::size_t at)
{
    return Le32(b, at) | static_cast<std::uint64_t>(Le32(b, at + 4)) << 32;
}

// One step of 40 ms takes 392 bytes of picture chunk, 648 of sound chunk and 39 empty chunks of 8,
// together 1352. Over 1200 steps that is about 1.6 MB, more than six times this limit.
constexpr std::uint64_t kPartLimit = 256 * 1024;
constexpr LONG kPictures = 1200;

// What went into each stream, chunk by chunk (the empty chunks of skipped
// positions included).
struct Written {
    // video and key run in parallel, and their index is the position in milliseconds; sound has
    // one entry for each block written.
    std::vector<std::vector<BYTE>> video;
    std::vector<bool> key;
    std::vector<std::vector<BYTE>> sound;
};

// A picture every 40 ms (39 skipped positions between) with 40 ms of sound
// after each, well past kPartLimit.
Written WriteLongClip(const std::string& path)
{
    Written w;
    Made m;
    // EXPECT and not ASSERT, here and in Make, because gtest's ASSERT macros return without a
    // value and do not compile in a function that returns one.
    EXPECT_EQ(Make(path, AviFourCC('D', 'I', 'B', ' '), m), AVIERR_OK);
    for (LONG i = 0; i < kPictures; ++i) {
        const LONG at = i * 40;
        // The writer adds the empty chunks when the next picture arrives, so there are none before
        // the first picture or after the last. That gives 1199 * 40 + 1 = 47961 video chunks.
        if (i > 0)
            for (int skipped = 0; skipped < 39; ++skipped) {
                w.video.emplace_back();
                w.key.push_back(false);
            }
        // 7 is odd, so the seed repeats only after 256 pictures and a picture taken for its
        // neighbour is noticed.
        const auto p = Picture(static_cast<BYTE>(i * 7));
        const DWORD flags = i % 10 == 0 ? AVIIF_KEYFRAME : 0;
        EXPECT_EQ(AVIStreamWrite(m.video, at, 1, p.data(), static_cast<LONG>(p.size()), flags, nullptr, nullptr),
                  AVIERR_OK);
        w.video.push_back(p);
        w.key.push_back(flags != 0);
        // 640 bytes are 320 samples of 2 bytes, which is 40 ms at 8000 samples a second.
        std::vector<BYTE> sound(640);
        for (std::size_t k = 0; k < sound.size(); ++k)
            sound[k] = static_cast<BYTE>(i + k * 3);
        EXPECT_EQ(AVIStreamWrite(m.audio, 0, 320, sound.data(), 640, 0, nullptr, nullptr), AVIERR_OK);
        w.sound.push_back(sound);
    }
    EXPECT_EQ(AviFileClose(m.file), AVIERR_OK);
    return w;
}

} // namespace

TEST(AviFileTest, APartedFileReadsBackThroughItsIndexes)
{
    const SmallParts parts(kPartLimit);
    const SmallSyncSteps steps(8192);
    const std::string path = testsupport::Root() + "/long.avi";
    const Written w = WriteLongClip(path);
    const testsupport::AviRead r = testsupport::ReadAvi(path);
    ASSERT_EQ(r.error, "");
    ASSERT_GE(r.parts.size(), 4u);
    std::size_t total = 0;
    for (const auto& part : r.parts) {
        // The size field leaves out the 8-byte header, which counts towards the limit. The sum
        // below shows that the parts lie end to end with nothing between them.
        EXPECT_LE(part.size + 8u, kPartLimit);
        total += part.size + 8;
    }
    EXPECT_EQ(total, r.bytes.size());
    EXPECT_EQ(r.parts[0].id, "AVI ");
    EXPECT_EQ(r.parts[1].id, "AVIX");

    // Lengths: the whole file in the stream headers and the OpenDML header,
    // the first part only in the main header.
    const std::uint32_t frames = (kPictures - 1) * 40 + 1;
    ASSERT_EQ(w.video.size(), frames);
    ASSERT_EQ(r.streams.size(), 2u);
    EXPECT_EQ(r.streams[0].Field(32), frames);
    EXPECT_EQ(r.streams[1].Field(32), static_cast<std::uint32_t>(kPictures * 320));
    ASSERT_EQ(r.dmlh.size(), 248u);
    EXPECT_EQ(Le32(r.dmlh, 0), frames);
    std::size_t firstPartVideo = 0;
    // Each comparison adds 0 or 1. Empty chunks count too, because the main header counts
    // positions and not pictures.
    for (const auto& c : r.movi)
        firstPartVideo += c.offset < r.parts[0].offset + r.parts[0].size && c.id == "00db";
    EXPECT_EQ(r.AvihField(16), firstPartVideo);
    EXPECT_LT(firstPartVideo, frames);
    // idx1 covers the first part's chunks and no more.
    std::size_t firstPartChunks = 0;
    for (const auto& c : r.movi)
        firstPartChunks += c.offset < r.parts[0].offset + r.parts[0].size;
    EXPECT_EQ(r.index.size(), firstPartChunks);

    const std::vector<const std::vector<std::vector<BYTE>>*> expected = {&w.video, &w.sound};
    const char* ids[] = {"00db", "01wb"};
    const char* ixIds[] = {"ix00", "ix01"};
    // Follows each stream down two levels, from the index in its header to one standard index per
    // part and from there to the chunks, and compares every chunk with what WriteLongClip put in.
    for (std::size_t s = 0; s < 2; ++s) {
        SCOPED_TRACE(ids[s]);
        const auto& indx = r.streams[s].indx;
        ASSERT_GE(indx.size(), 24u);
        EXPECT_EQ(indx[0] | indx[1] << 8, 4);  // longs per entry
        EXPECT_EQ(indx[3], 0);                 // an index of indexes
        EXPECT_EQ(std::string(indx.begin() + 8, indx.begin() + 12), ids[s]);
        const std::uint32_t entries = Le32(indx, 4);
        ASSERT_EQ(entries, r.parts.size());
        // 24 bytes of head, then 16 per part: a 64-bit file offset, a 32-bit size and a 32-bit
        // duration. The chunk may be longer than its used entries, since the header holds room for
        // more parts.
        ASSERT_GE(indx.size(), 24u + entries * 16u);
        // Runs on across the parts and is not reset with each index, so a chunk that is missing,
        // doubled or out of order at a part boundary shifts all later comparisons.
        std::size_t chunk = 0;
        std::uint64_t duration = 0;
        int dropped = 0;
        for (std::uint32_t e = 0; e < entries; ++e) {
            const std::uint64_t at = Le64(indx, 24 + e * 16);
            const std::uint32_t size = Le32(indx, 24 + e * 16 + 8);
            const std::uint32_t partDuration = Le32(indx, 24 + e * 16 + 12);
            // The entry names a standard index inside its own part.
            const auto ix = std::find_if(r.standardIndexes.begin(), r.standardIndexes.end(),
                                         [&](const testsupport::RiffChunk& c) { return c.offset == at + 8; });
            ASSERT_NE(ix, r.standardIndexes.end()) << e;
            EXPECT_EQ(ix->id, ixIds[s]);
            EXPECT_EQ(size, ix->size + 8);
            EXPECT_GE(at, r.parts[e].offset);
            EXPECT_LE(at + size, r.parts[e].offset + r.parts[e].size);
            // This local does not hide the namespace in std::string below, because the lookup of a
            // name before :: ignores variables.
            const std::vector<std::uint8_t> std = r.Data(*ix);
            ASSERT_GE(std.size(), 24u);
            EXPECT_EQ(std[0] | std[1] << 8, 2);
            EXPECT_EQ(std[3], 1); // an index of chunks
            EXPECT_EQ(std::string(std.begin() + 8, std.begin() + 12), ids[s]);
            // Chunk offsets in a standard index are 32 bits wide and relative to this 64-bit base,
            // the "movi" word of the part, so they stay small however long the file grows.
            const std::uint64_t base = Le64(std, 12);
            EXPECT_EQ(base, r.moviWords[e]);
            const std::uint32_t n = Le32(std, 4);
            ASSERT_EQ(std.size(), 24u + n * 8u);
            std::uint64_t counted = 0;
            for (std::uint32_t k = 0; k < n; ++k, ++chunk) {
                const std::uint64_t data = base + Le32(std, 24 + k * 8);
                const std::uint32_t word = Le32(std, 28 + k * 8);
                // The top bit marks a chunk that is not a key frame and the other 31 bits are its
                // length: 0x80000180 is a 384-byte picture without the key flag.
                const std::uint32_t length = word & 0x7FFFFFFF;
                // Both bounds are asserted before the vectors are indexed and sliced, as a bad
                // offset would otherwise read outside them.
                ASSERT_LT(chunk, expected[s]->size());
                ASSERT_LE(data + length, r.bytes.size());
                EXPECT_EQ(std::string(r.bytes.begin() + static_cast<long>(data - 8),
                                      r.bytes.begin() + static_cast<long>(data - 4)),
                          ids[s]);
                EXPECT_EQ(Le32(r.bytes, data - 4), length);
                const std::vector<BYTE> got(r.bytes.begin() + static_cast<long>(data),
                                            r.bytes.begin() + static_cast<long>(data + length));
                ASSERT_EQ(got, (*expected[s])[chunk]) << "chunk " << chunk;
                if (s == 0) {
                    EXPECT_EQ((word & 0x80000000u) == 0, w.key[chunk]) << "chunk " << chunk;
                    dropped += length == 0;
                    counted += 1;
                } else {
                    EXPECT_EQ(word & 0x80000000u, 0u);
                    // Sound durations count samples, so a block of 640 bytes adds 320, while each
                    // video chunk adds one position even when it is empty.
                    counted += length / 2;
                }
            }
            EXPECT_EQ(partDuration, counted) << e;
            duration += partDuration;
        }
        EXPECT_EQ(chunk, expected[s]->size());
        EXPECT_EQ(duration, r.streams[s].Field(32));
        if (s == 0) {
            // 1199 gaps of 39 positions make 46761 empty chunks.
            EXPECT_EQ(dropped, (kPictures - 1) * 39);
        }
    }
}

TEST(AviFileTest, AnotherPlayerReadsEveryPartOfAPartedFile)
{
    const SmallParts parts(kPartLimit);
    const std::string path = testsupport::Root() + "/longprobe.avi";
    WriteLongClip(path);
    // Makes sure the clip really was split; in a file of one part the checks below would say
    // nothing about later parts.
    ASSERT_GE(testsupport::ReadAvi(path).parts.size(), 4u);
    const auto probe = [&](const QStringList& what) {
        QProcess p;
        p.start(QStringLiteral("ffprobe"), QStringList{QStringLiteral("-v"), QStringLiteral("error")} + what +
                                               QStringList{QString::fromStdString(path)});
        if (!p.waitForStarted(5000)) {
            // ADD_FAILURE records the failure without returning, which lets the lambda hand back
            // an empty string; the checks on the text then fail as well.
            ADD_FAILURE() << "ffprobe could not start: scripts/setup-deps.sh installs ffmpeg";
            return QString();
        }
        EXPECT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0) << QString::fromUtf8(p.readAllStandardError()).toStdString();
        return QString::fromUtf8(p.readAllStandardOutput());
    };
    // Every picture and block of sound of every part, and the time line
    // of all 47961 milliseconds (the skipped positions included).
    const QString streams = probe({QStringLiteral("-count_packets"), QStringLiteral("-show_entries"),
                                   QStringLiteral("stream=codec_type,nb_read_packets,duration_ts:format=duration"),
                                   QStringLiteral("-of"), QStringLiteral("compact")});
    // The skipped positions stretch the time line to 47961 but are not counted as packets, so 1200
    // remain.
    EXPECT_TRUE(streams.contains(QStringLiteral("codec_type=video|duration_ts=47961|nb_read_packets=1200")))
        << streams.toStdString();
    EXPECT_TRUE(streams.contains(QStringLiteral("codec_type=audio|duration_ts=N/A|nb_read_packets=1200")))
        << streams.toStdString();
    EXPECT_TRUE(streams.contains(QStringLiteral("format|duration=47.961000"))) << streams.toStdString();
    // The last picture at its own millisecond, the last sound at its sample.
    const QStringList packets =
        probe({QStringLiteral("-show_entries"), QStringLiteral("packet=stream_index,pts"), QStringLiteral("-of"),
               QStringLiteral("csv=p=0")})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QString lastVideo, lastSound;
    // Each line is "stream,pts". The conditional picks the variable to assign to, so after the
    // loop each one holds the last line of its stream.
    for (const QString& line : packets)
        (line.startsWith(QLatin1String("0,")) ? lastVideo : lastSound) = line;
    // The last picture starts at 1199 * 40 = 47960 ms and the last block of sound at sample 1199 *
    // 320 = 383680.
    EXPECT_EQ(lastVideo.toStdString(), "0,47960");
    EXPECT_EQ(lastSound.toStdString(), "1,383680");
}

TEST(AviFileTest, AFileOfAsManyPartsAsItsHeaderHoldsRefusesMoreAndStaysWhole)
{
    // Some 30 pictures to a part: the header's room for 256 parts runs out
    // after a few thousand pictures.
    const SmallParts parts(12 * 1024);
    const std::string path = testsupport::Root() + "/full-of-parts.avi";
    Made m;
    ASSERT_EQ(Make(path, AviFourCC('D', 'I', 'B', ' '), m), AVIERR_OK);
    const auto p = Picture(5);
    HRESULT r = AVIERR_OK;
    LONG written = 0;
    // The bound only ends the loop if the writer never refuses. A refused picture leaves through
    // the break before the increment, so written counts accepted pictures and must equal the
    // chunks read back.
    for (; written < 20000; ++written) {
        r = AVIStreamWrite(m.video, written, 1, p.data(), static_cast<LONG>(p.size()), AVIIF_KEYFRAME, nullptr,
                           nullptr);
        if (r != AVIERR_OK)
            break;
    }
    EXPECT_EQ(r, AVIERR_FILEWRITE);
    EXPECT_LT(written, 20000);
    // Refusing a picture for want of room does not spoil the file: the close succeeds and keeps
    // all 256 parts.
    ASSERT_EQ(AviFileClose(m.file), AVIERR_OK);
    const auto read = testsupport::ReadAvi(path);
    ASSERT_EQ(read.error, "");
    EXPECT_EQ(read.parts.size(), 256u);
    EXPECT_EQ(read.movi.size(), static_cast<std::size_t>(written));
    EXPECT_EQ(read.streams[0].Field(32), static_cast<std::uint32_t>(written));
    EXPECT_EQ(Le32(read.streams[0].indx, 4), 256u);
}

TEST(AviFileTest, AChunkLargerThanAPartFailsTheWriteOnly)
{
    const SmallParts parts(12 * 1024);
    const std::string path = testsupport::Root() + "/big-chunk.avi";
    Made m;
    ASSERT_EQ(Make(path, AviFourCC('D', 'I', 'B', ' '), m), AVIERR_OK);
    const std::vector<BYTE> sound(16000, 1);
    // 16000 bytes cannot fit a part of 12288. The refusal must leave no trace, so the picture
    // written next is the only chunk in the file and the close still succeeds.
    EXPECT_EQ(AVIStreamWrite(m.audio, 0, 8000, sound.data(), 16000, 0, nullptr, nullptr), AVIERR_FILEWRITE);
    const auto p = Picture(6);
    EXPECT_EQ(AVIStreamWrite(m.video, 0, 1, p.data(), static_cast<LONG>(p.size()), AVIIF_KEYFRAME, nullptr, nullptr),
              AVIERR_OK);
    ASSERT_EQ(AviFileClose(m.file), AVIERR_OK);
    const auto read = testsupport::ReadAvi(path);
    ASSERT_EQ(read.error, "");
    ASSERT_EQ(read.movi.size(), 1u);
    EXPECT_EQ(read.Data(read.movi[0]), p);
}

// Runs as a process of its own because the file size limit covers the whole process, and an
// unprivileged one cannot raise a lowered hard limit again. The arguments are the path and the
// part limit.
TEST_CHILD_MAIN(AviOnFullDisk)
{
    // The kernel refuses writes past the limit as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of ending the process.
    // 200 pictures of 392 bytes with their chunk headers come to 78400, above these 65536.
    const rlim_t bytes = 64 * 1024;
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
    if (args.size() > 1)
        SetAviRiffLimitForTesting(std::stoull(args.at(1)));
    // Synced in steps as it grows: a refusal seen by a step fails the close too.
    SetAviSyncStepForTesting(4096);
    Made m;
    if (Make(args.at(0), AviFourCC('D', 'I', 'B', ' '), m) != AVIERR_OK)
        return 2;
    const auto p = Picture(3);
    HRESULT r = AVIERR_OK;
    int written = 0;
    // 200 pictures of 384 bytes pass the limit; with the file buffer the
    // refusal may surface at a later write or only at the close.
    for (LONG at = 0; at < 200 && r == AVIERR_OK; ++at, ++written)
        r = AVIStreamWrite(m.video, at, 1, p.data(), static_cast<LONG>(p.size()), AVIIF_KEYFRAME, nullptr, nullptr);
    const HRESULT closed = AviFileClose(m.file);
    // Two flags, first the writes and then the close, with 1 for a failure; the parent looks at
    // the last character.
    std::printf("%d %d\n", r == AVIERR_OK ? 0 : 1, closed == AVIERR_OK ? 0 : 1);
    std::fflush(stdout);
    return 0;
}

// The parameter is the part limit, kept as text because it goes to the child as an argument. Parts
// of 16384 bytes put the 65536-byte limit some four parts into the file.
class AviFullDiskTest : public ::testing::TestWithParam<const char*> {};

// A file of one part, and one whose parts are small enough that the disk
// fills in a later one.
INSTANTIATE_TEST_SUITE_P(Parts, AviFullDiskTest, ::testing::Values("0", "16384"));

TEST_P(AviFullDiskTest, AFullDiskFailsTheFileAndKeepsTheEarlierOne)
{
    const std::string path = testsupport::Root() + "/full.avi";
    { std::ofstream(path) << "earlier clip"; }
    auto child =
        testsupport::StartChild("AviOnFullDisk", {QString::fromStdString(path), QString::fromLatin1(GetParam())});
    const std::string said = testsupport::ReadChildLine(*child, 20000);
    ASSERT_TRUE(child->waitForFinished(20000));
    // Whether a write or the close saw the refusal, the close fails.
    EXPECT_EQ(said.substr(said.size() >= 1 ? said.size() - 1 : 0), "1") << said;
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "earlier clip");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(testsupport::Root()),
                            std::filesystem::directory_iterator()),
              1);
}
