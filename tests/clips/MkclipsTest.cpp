/*
 * Checks generated test clips from three sides: the time stamp drawn into the pictures, the
 * records the generator keeps, and the mkclips command line tool. The stamp tests draw a picture
 * with CClipGenerator::MakePicture and read the digits back with CStampFont, either from the luma
 * plane or from a BGR copy. The coding test feeds generated MPEG-4 payloads through a small
 * xvidcore decoder and compares the digits in the decoded luma with the stamp stored in the
 * record. The tool runs as a separate process and is judged by its file, exit code and error text.
 */
#include "ClipGenerator.h"
#include "ClipTestUtil.h"
#include "StampFont.h"
#include "clip/ClipFileReader.h"

#include "Paths.h"

#include <algorithm>
#include <gtest/gtest.h>

#include <QProcess>

#include <xvid.h>

#include <cstring>

using namespace cliptest;
using win::BYTE;

namespace {

// Decodes MPEG-4 records with xvidcore to I420, the way a player would feed
// them: one record at a time, stream headers first.
class CXvidTestDecoder {
public:
    // A failed create leaves m_pHandle null. The constructor reports nothing; Decode then returns
    // false for every record.
    CXvidTestDecoder(int width, int height) : m_nWidth(width), m_nHeight(height)
    {
        xvid_gbl_init_t init{};
        // xvidcore looks at the version field of the structs it is given, so each one has to be
        // filled in before its call.
        init.version = XVID_VERSION;
        xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
        xvid_dec_create_t create{};
        create.version = XVID_VERSION;
        create.width = width;
        create.height = height;
        if (xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr) == 0)
            m_pHandle = create.handle;
        // I420 is a full luma plane plus two chroma planes of a quarter the size: 352x288 takes
        // 101376 * 3 / 2 = 152064 bytes.
        m_picture.resize(static_cast<std::size_t>(width) * height * 3 / 2);
    }
    ~CXvidTestDecoder()
    {
        if (m_pHandle)
            xvid_decore(m_pHandle, XVID_DEC_DESTROY, nullptr, nullptr);
    }

    // True when a picture came out; its luma plane is then Luma().
    bool Decode(const std::vector<BYTE>& data)
    {
        if (!m_pHandle)
            return false;
        // Decoding works on a copy with 16 zero bytes behind it, because the bitstream reader
        // fetches ahead of the position it decodes. total counts the real data only, so the
        // padding is not taken for input.
        std::vector<BYTE> padded(data);
        padded.resize(data.size() + 16, 0);
        int used = 0;
        const int total = static_cast<int>(data.size());
        // One call may use up only stream headers, so the loop moves on by the bytes consumed
        // until a picture comes out. An empty record never enters it and gives false.
        while (used < total) {
            xvid_dec_frame_t frame{};
            frame.version = XVID_VERSION;
            frame.bitstream = padded.data() + used;
            frame.length = total - used;
            frame.output.csp = XVID_CSP_I420;
            frame.output.plane[0] = m_picture.data();
            frame.output.stride[0] = m_nWidth;
            // U starts right after the luma and V a quarter of the luma size later: at 101376 and
            // 126720 for 352x288. Halving the width for the strides relies on it being even.
            frame.output.plane[1] = m_picture.data() + m_nWidth * m_nHeight;
            frame.output.stride[1] = m_nWidth / 2;
            frame.output.plane[2] = m_picture.data() + m_nWidth * m_nHeight * 5 / 4;
            frame.output.stride[2] = m_nWidth / 2;
            xvid_dec_stats_t stats{};
            stats.version = XVID_VERSION;
            const int n = xvid_decore(m_pHandle, XVID_DEC_DECODE, &frame, &stats);
            // Zero has to count as failure along with the negative error codes: used would stand
            // still and the loop would never end.
            if (n <= 0)
                return false;
            used += n;
            // A positive type is a coded picture. Headers come back as a negative type and
            // "nothing" as zero, so those go round again. Whatever follows the first picture in
            // the record is not decoded.
            if (stats.type > 0)
                return true;
        }
        return false;
    }

    // Rows lie exactly m_nWidth bytes apart. The next Decode writes into the same buffer, so a
    // picture must be read before that.
    const BYTE* Luma() const { return m_picture.data(); }

private:
    void* m_pHandle = nullptr;
    int m_nWidth;
    int m_nHeight;
    std::vector<BYTE> m_picture;
};

} // namespace

TEST(StampFont, EveryDigitReadsBackAtEverySize)
{
    const std::pair<int, int> sizes[] = {{160, 112}, {176, 144}, {352, 288}, {720, 576}, {368, 240}};
    // Together the stamps use all ten digits, and some hold runs of one digit.
    const std::string stamps[] = {"012345678", "987654321", "235959999", "000000000", "111888666"};
    for (auto [w, h] : sizes) {
        for (const std::string& stamp : stamps) {
            std::vector<BYTE> picture = CClipGenerator::MakePicture(w, h, 7, stamp);
            std::string read;
            ASSERT_TRUE(CStampFont::Read(picture.data(), w, h, w, read)) << w << "x" << h;
            EXPECT_EQ(read, stamp);
        }
    }
    // A picture without a stamp is not misread.
    std::vector<BYTE> plain(352 * 288, 128);
    // The preset text shows that a failed read leaves the output string alone, besides returning
    // false.
    std::string read = "unchanged";
    EXPECT_FALSE(CStampFont::Read(plain.data(), 352, 288, 352, read));
    EXPECT_EQ(read, "unchanged");
    EXPECT_EQ(CStampFont::BlockSize(60, 20), 0);
    // The stamp is hours, minutes, seconds and milliseconds with leading zeros and no separators:
    // 9:05:03.007 gives 090503007. The date is left out.
    EXPECT_EQ(CStampFont::FormatTime({2024, 5, 0, 17, 9, 5, 3, 7}), "090503007");
}

TEST(StampFont, BgrPicturesReadBothWaysAndBadSizesAreRefused)
{
    const int w = 352, h = 288;
    const std::vector<BYTE> luma = CClipGenerator::MakePicture(w, h, 7, "123456789");
    std::vector<BYTE> topDown(static_cast<std::size_t>(w) * h * 3), bottomUp(topDown.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                // Equal B, G and R values make a grey picture. The bottom-up copy mirrors the
                // rows, so luma row 0 lands in row 287.
                topDown[(static_cast<std::size_t>(y) * w + x) * 3 + c] = luma[static_cast<std::size_t>(y) * w + x];
                bottomUp[(static_cast<std::size_t>(h - 1 - y) * w + x) * 3 + c] =
                    luma[static_cast<std::size_t>(y) * w + x];
            }
    std::string read;
    ASSERT_TRUE(CStampFont::ReadBgr(topDown.data(), w, h, false, read));
    EXPECT_EQ(read, "123456789");
    read.clear();
    ASSERT_TRUE(CStampFont::ReadBgr(bottomUp.data(), w, h, true, read));
    // The pair with both sides negative matters on its own: its product is positive, so a check of
    // the area alone would let it through.
    EXPECT_EQ(read, "123456789");
    // Sizes that hold no stamp: nothing read, nothing allocated, no crash.
    const std::pair<int, int> bad[] = {{w, -h}, {-w, h}, {-w, -h}, {0, h}, {w, 0}, {20, 10}};
    for (auto [bw, bh] : bad) {
        read = "unchanged";
        EXPECT_FALSE(CStampFont::ReadBgr(topDown.data(), bw, bh, false, read)) << bw << "x" << bh;
        EXPECT_EQ(read, "unchanged");
    }
    EXPECT_FALSE(CStampFont::ReadBgr(nullptr, w, h, false, read));
}

// The player writes its caption line at the top left and text blocks sit at
// the bottom: the stamp's white box keeps to the middle of the left edge.
TEST(StampFont, TheStampKeepsClearOfTheCaptionAndTheText)
{
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{352, 240}, {704, 480}, {720, 576}, {176, 120}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        const std::vector<BYTE> picture = CClipGenerator::MakePicture(w, h, 3, "123456789");
        // Counts the rows in [from, to) whose left half holds at least one pixel of 235, the white
        // of the stamp's box. The comparison is evaluated before the +=, so a row adds 1 however
        // many such pixels it has.
        auto paperRows = [&](int from, int to) {
            int rows = 0;
            for (int y = from; y < to; ++y)
                rows += std::count(picture.begin() + y * w, picture.begin() + y * w + w / 2, BYTE{235}) > 0;
            return rows;
        };
        // A sixth of the height, but at most 40 rows: 20 for a height of 120, 40 from 240 upwards.
        const int caption = std::min(h / 6, 40);
        EXPECT_EQ(paperRows(0, caption), 0) << "nothing of the stamp under the caption line";
        EXPECT_EQ(paperRows(h - 24, h), 0) << "nothing of the stamp under a text block";
        // Without this check the two above would also pass for a picture that has no stamp at all.
        EXPECT_GT(paperRows(h / 3, 2 * h / 3), 0);
    }
}

TEST(StampFont, ReadsFromPicturesEitherWayUp)
{
    const int w = 176;
    const int h = 144;
    std::vector<BYTE> yuv = CClipGenerator::MakePicture(w, h, 0, "102030405");
    std::vector<BYTE> topDown(static_cast<std::size_t>(w) * h * 3);
    std::vector<BYTE> bottomUp(topDown.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const BYTE l = yuv[static_cast<std::size_t>(y) * w + x];
            std::memset(&topDown[(static_cast<std::size_t>(y) * w + x) * 3], l, 3);
            std::memset(&bottomUp[(static_cast<std::size_t>(h - 1 - y) * w + x) * 3], l, 3);
        }
    std::string read;
    ASSERT_TRUE(CStampFont::ReadBgr(topDown.data(), w, h, false, read));
    EXPECT_EQ(read, "102030405");
    ASSERT_TRUE(CStampFont::ReadBgr(bottomUp.data(), w, h, true, read));
    EXPECT_EQ(read, "102030405");
    EXPECT_FALSE(CStampFont::ReadBgr(bottomUp.data(), w, h, false, read)) << "upside down is no stamp";
}

TEST(Mkclips, StampsSurviveMpeg4CodingFromAnyKeyFrame)
{
    tagCLIPPLAN plan;
    plan.nResolution = 1;
    plan.nFrames = 24;
    plan.nKeyInterval = 8;
    plan.nQuant = 6;
    // The start is 150 ms before the new year and the frames are 100 ms apart, so record 1 falls
    // on 23:59:59.950 and record 2 on 00:00:00.050 in 2025.
    plan.stStart = {2024, 12, 0, 31, 23, 59, 59, 850};
    CClipGenerator generator;
    std::string error;
    ASSERT_TRUE(generator.Generate(plan, win::DataPath("stamps.mp4"), error)) << error;

    const auto& records = generator.GetRecords();
    EXPECT_EQ(records[1].stamp, "235959950");
    EXPECT_EQ(records[2].stamp, "000000050") << "the time runs over midnight";
    EXPECT_EQ(records[2].param.stTime.wYear, 2025);
    // With a key interval of 8, decoding must be able to begin at 0, 8 and 16. Each start gets a
    // new decoder that holds no earlier picture, so a frame leaning on one before the start would
    // show up as a failed decode or a wrong stamp.
    for (std::size_t start : {std::size_t(0), std::size_t(8), std::size_t(16)}) {
        SCOPED_TRACE("decoding from frame " + std::to_string(start));
        CXvidTestDecoder decoder(352, 288);
        ASSERT_NE(records[start].param.byFrameKind, CLIP_FRAME_PREDICTED);
        for (std::size_t i = start; i < records.size(); ++i) {
            ASSERT_TRUE(decoder.Decode(records[i].payload)) << "frame " << i;
            std::string read;
            ASSERT_TRUE(CStampFont::Read(decoder.Luma(), 352, 288, 352, read)) << "frame " << i;
            EXPECT_EQ(read, records[i].stamp) << "frame " << i;
        }
    }
}

TEST(Mkclips, SameDescriptionSameBytes)
{
    tagCLIPPLAN plan;
    plan.nResolution = 17;
    plan.nFrames = 12;
    plan.audio = ClipAudio::Mixed;
    plan.nTextEvery = 3;
    std::string error;
    CClipGenerator a;
    CClipGenerator b;
    // Two separate generators are used, so equal files cannot come from state shared within one
    // object.
    ASSERT_TRUE(a.Generate(plan, win::DataPath("a.mp4"), error)) << error;
    ASSERT_TRUE(b.Generate(plan, win::DataPath("b.mp4"), error)) << error;
    EXPECT_EQ(ReadFileBytes(win::DataPath("a.mp4")), ReadFileBytes(win::DataPath("b.mp4")));

    // A clip that started between key frames: the kind-2 frame, then a gap.
    plan.nSkipAfterReference = 3;
    CClipGenerator c;
    ASSERT_TRUE(c.Generate(plan, win::DataPath("c.mp4"), error)) << error;
    // The mixed audio adds sound records, which must be left out before pictures are counted. The
    // pointers refer to the generator's own records, so c has to stay alive and unchanged while
    // they are used.
    std::vector<const tagGENRECORD*> video;
    for (const tagGENRECORD& r : c.GetRecords())
        if (!r.param.byAudio)
            video.push_back(&r);
    // Skipping 3 of 12 frames leaves 9. The reference frame stays first, and the next picture is
    // frame 4, stamped 400 ms after 10:00:00.000.
    ASSERT_EQ(video.size(), 9u);
    EXPECT_EQ(video[0]->param.byFrameKind, CLIP_FRAME_REFERENCE);
    EXPECT_EQ(video[1]->stamp, "100000400");
}

TEST(Mkclips, CommandLine)
{
    const QString tool = QString(OSTREL_BIN_DIR) + "/mkclips";
    const QString out = QString::fromStdString(win::DataPath("cli.mp4"));
    QProcess p;
    p.start(tool, {"--resolution", "19", "--frames", "6", "--audio", "ima", "--text", "2", "--channel", "4",
                   "--start", "2023-01-02 03:04:05.600", out});
    // A tool that cannot be started or runs longer than 30 seconds fails here, before its exit
    // code is looked at.
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    CClipFileReader reader;
    ASSERT_TRUE(reader.Open(out.toStdString()));
    EXPECT_EQ(reader.GetChannel(), 4);
    tagSAVEPARAM h{};
    // ReadFirst is given no buffer size, so the buffer has the full payload size from the start.
    std::vector<BYTE> payload(CLIP_PAYLOAD_BUFFER_SIZE);
    ASSERT_TRUE(reader.ReadFirst(&h, payload.data(), nullptr, nullptr));
    EXPECT_EQ(h.byAudio, 1);
    EXPECT_EQ(h.byCodec, CLIP_AUDIO_IMA_ADPCM);
    EXPECT_EQ(h.stTime.wYear, 2023);
    EXPECT_EQ(h.stTime.wMilliseconds, 600);

    struct Bad {
        QStringList args;
        int exit;
        const char* says;
    };
    // Exit code 2 goes with arguments that are missing or cannot be parsed, 1 with readable
    // requests that cannot be carried out. A skip of 5 with a key interval of 5 is the boundary:
    // the gap would swallow the next key frame, so equal values are refused too.
    const Bad bad[] = {
        {{"--codec", "9", out}, 1, "no encoder for video codec 9"},
        {{"--codec", "8", "--resolution", "6", out}, 1, "cannot carry 360x288"},
        {{"--frames", "x", out}, 2, "bad value for --frames"},
        {{"--audio", "mp3", out}, 2, "bad value for --audio"},
        {{"--start", "2023-13-01 00:00:00", out}, 2, "bad value for --start"},
        {{"--resolution", "1"}, 2, "usage"},
        {{"--key", "5", "--skip", "7", out}, 1, "--skip must be shorter than --key"},
        {{"--key", "5", "--skip", "5", out}, 1, "--skip must be shorter than --key"},
        {{"--codec", "5", QString::fromStdString(win::DataPath("no/folder/x.mp4"))}, 1, "cannot create"},
    };
    for (const Bad& b : bad) {
        QProcess q;
        q.start(tool, b.args);
        ASSERT_TRUE(q.waitForFinished(30000));
        EXPECT_EQ(q.exitCode(), b.exit) << b.says;
        EXPECT_NE(q.readAllStandardError().toStdString().find(b.says), std::string::npos) << b.says;
    }
}
