/*
 * Writes clips to disk and reads them back through CClipFileReader, checking each record's header,
 * payload and text against what was stored. MixedClip generates a clip from Plan(), works out the
 * key-frame offset expected for each record and opens the reader; its Check functions then walk
 * forwards, backwards or from predicted frames to their key frames. LongClip repeats those checks
 * on a plan with bigger payloads. Steps of a test share one reader and one set of buffers, so each
 * check depends on the position the last read left. A separate test compares CAVISaveDB's output
 * byte for byte with a stored hex dump.
 */
#include "AVISaveDB.h"
#include "ClipGenerator.h"
#include "ClipTestUtil.h"
#include "clip/ClipFileReader.h"

#include "Paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace cliptest;
using win::BYTE;
using win::DWORD;

namespace {

// Output side of one read, reused from record to record. Bytes of an earlier, longer record may
// remain past the current length, so comparisons go by the expected sizes.
struct ReadBuffers {
    tagSAVEPARAM header{};
    // Parentheses matter: braces would ask for a one-element vector instead of a buffer of this
    // many zeroed bytes.
    std::vector<BYTE> payload = std::vector<BYTE>(CLIP_PAYLOAD_BUFFER_SIZE);
    tagTEXT_HEADER textHead{};
    std::vector<char> text = std::vector<char>(CLIP_TEXT_BUFFER_SIZE);
};

bool SameTime(const win::SYSTEMTIME& a, const win::SYSTEMTIME& b)
{
    // SYSTEMTIME is a run of 16-bit fields with no padding, so comparing raw bytes equals
    // comparing field by field.
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

// Checks what the reader returned against what the generator wrote.
void ExpectRecord(const CClipFileReader& reader, const ReadBuffers& got, const tagGENRECORD& want,
                  DWORD expectedKey)
{
    // GoogleTest adds this offset to each failure reported until the function returns, which tells
    // which record of a long walk went wrong.
    SCOPED_TRACE("record at " + std::to_string(want.dwOffset));
    EXPECT_EQ(reader.GetCurrentRecord(), want.dwOffset);
    const tagSAVEPARAM& h = got.header;
    EXPECT_EQ(h.wMagic, SAVEPARAM_MAGIC);
    EXPECT_TRUE(SameTime(h.stTime, want.param.stTime));
    EXPECT_EQ(h.byChannel, want.param.byChannel);
    EXPECT_EQ(h.byAudio, want.param.byAudio);
    EXPECT_EQ(h.byReserved, want.param.byReserved);
    EXPECT_EQ(h.byCodec, want.param.byCodec);
    EXPECT_EQ(h.byResolution, want.param.byResolution);
    EXPECT_EQ(h.byFrameKind, want.param.byFrameKind);
    EXPECT_EQ(h.dwLength, want.payload.size());
    EXPECT_EQ(0, std::memcmp(got.payload.data(), want.payload.data(), want.payload.size()));
    // Sound records keep their sample format where video records keep the key-frame offset, so
    // expectedKey is ignored for sound.
    if (h.byAudio) {
        EXPECT_EQ(GetAudioBits(h), 16);
        EXPECT_EQ(GetAudioSampleRate(h), 8000);
    } else {
        EXPECT_EQ(h.dwKeyFrameRecord, expectedKey);
    }
    if (want.bText) {
        // The total covers the payload, an 80-byte text head and the text: a payload of 4 with a
        // text of 2 gives 86. A record without text stores 0 here, not its payload length.
        EXPECT_EQ(h.dwTotalLength, h.dwLength + 80 + want.text.size());
        EXPECT_EQ(got.textHead.wMagic, TEXT_HEADER_MAGIC);
        EXPECT_EQ(got.textHead.dwTextLength, want.text.size());
        EXPECT_EQ(got.textHead.crColor, want.textHead.crColor);
        EXPECT_EQ(got.textHead.wX, want.textHead.wX);
        EXPECT_EQ(got.textHead.wY, want.textHead.wY);
        EXPECT_EQ(got.textHead.byEnable, 1);
        EXPECT_EQ(got.textHead.lfFont.lfHeight, want.textHead.lfFont.lfHeight);
        EXPECT_STREQ(got.textHead.lfFont.lfFaceName, want.textHead.lfFont.lfFaceName);
        EXPECT_EQ(std::string(got.text.data(), want.text.size()), want.text);
    } else {
        EXPECT_EQ(h.dwTotalLength, 0u);
        // The buffers are reused, so a head left by the previous record would still be here if the
        // reader had not cleared it.
        const tagTEXT_HEADER zero{};
        EXPECT_EQ(0, std::memcmp(&got.textHead, &zero, sizeof(zero))) << "no text: the head is zeroed";
    }
}

// Takes the read step as a member pointer, so that first, next and previous reads with copies
// share one call.
bool Read(CClipFileReader& reader, bool (CClipFileReader::*step)(tagSAVEPARAM*, BYTE*, tagTEXT_HEADER*, char*),
          ReadBuffers& b)
{
    return (reader.*step)(&b.header, b.payload.data(), &b.textHead, b.text.data());
}

// A read that leaves the payload in the reader, copied out here for checking
// only after the text behind it has been read too.
bool ReadView(CClipFileReader& reader,
              bool (CClipFileReader::*step)(tagSAVEPARAM*, const BYTE**, tagTEXT_HEADER*, char*), ReadBuffers& b)
{
    const BYTE* view = reinterpret_cast<const BYTE*>(&b); // must be overwritten
    if (!(reader.*step)(&b.header, &view, &b.textHead, b.text.data()))
        return false;
    // An empty payload must come back as a null view. Since the pointer started out non-null, a
    // reader that leaves it untouched fails here.
    if (b.header.dwLength == 0)
        return view == nullptr;
    if (!view)
        return false;
    // Copying into the same buffer the copying reads use lets ExpectRecord check both kinds of
    // read alike. The length must fit CLIP_PAYLOAD_BUFFER_SIZE.
    std::memcpy(b.payload.data(), view, b.header.dwLength);
    return true;
}

// GoogleTest builds a new fixture for each test, so every test generates its own clip and starts
// with a newly opened reader and m_bView off.
class MixedClip : public ::testing::Test {
protected:
    // Derived fixtures override this to change the clip. SetUp calls it after construction, when
    // the override is in effect; a call from the constructor would get this version.
    virtual tagCLIPPLAN Plan() const
    {
        tagCLIPPLAN plan;
        plan.nChannel = 3;
        plan.nResolution = 17;
        plan.nFrames = 40;
        plan.nKeyInterval = 10;
        plan.audio = ClipAudio::Mixed;
        plan.nTextEvery = 4;
        return plan;
    }

    void SetUp() override
    {
        const tagCLIPPLAN plan = Plan();
        m_strPath = win::DataPath("mixed.mp4");
        std::string error;
        ASSERT_TRUE(m_generator.Generate(plan, m_strPath, error)) << error;

        // Key offset each video record must carry: the newest kind 1 or 2 record.
        DWORD key = 0;
        for (const tagGENRECORD& r : Records()) {
            // A key or reference frame updates the offset before it is stored, so it is expected
            // to name itself. Sound records repeat the current value merely to keep m_keys in step
            // with Records().
            if (!r.param.byAudio && r.param.byFrameKind != CLIP_FRAME_PREDICTED)
                key = r.dwOffset;
            m_keys.push_back(key);
        }
        ASSERT_TRUE(m_reader.Open(m_strPath));
    }

    const std::vector<tagGENRECORD>& Records() const { return m_generator.GetRecords(); }

    // The walks read with copies, or with views when m_bView is set.
    bool First()
    {
        // Either branch leaves the payload in m_buf, so the walks need not know which kind of read
        // filled it.
        return m_bView ? ReadView(m_reader, &CClipFileReader::ReadFirstView, m_buf)
                       : Read(m_reader, &CClipFileReader::ReadFirst, m_buf);
    }
    bool Next()
    {
        return m_bView ? ReadView(m_reader, &CClipFileReader::ReadNextView, m_buf)
                       : Read(m_reader, &CClipFileReader::ReadNext, m_buf);
    }
    bool Previous()
    {
        return m_bView ? ReadView(m_reader, &CClipFileReader::ReadPreviousView, m_buf)
                       : Read(m_reader, &CClipFileReader::ReadPrevious, m_buf);
    }

    // Reads from the first record to the last in file order, then once more past the end, where
    // the read must fail and leave the position on the last record.
    void CheckForwardWalk()
    {
        ASSERT_TRUE(First());
        ExpectRecord(m_reader, m_buf, Records()[0], m_keys[0]);
        for (std::size_t i = 1; i < Records().size(); ++i) {
            ASSERT_TRUE(Next()) << "record " << i;
            ExpectRecord(m_reader, m_buf, Records()[i], m_keys[i]);
        }
        EXPECT_FALSE(Next());
        EXPECT_EQ(m_reader.GetCurrentRecord(), Records().back().dwOffset) << "a failed read does not move";
    }

    void CheckBackwardWalk()
    {
        // Running off the end leaves the reader on the last record, which is where the backward
        // steps begin.
        ASSERT_TRUE(First());
        while (Next()) {
        }
        std::vector<std::size_t> expected; // video records, last first, not counting the last record itself
        // The decrement happens inside the test, so the unsigned index never wraps into the body:
        // with 5 records it visits 3, 2, 1, 0.
        for (std::size_t i = Records().size() - 1; i-- > 0;)
            if (!Records()[i].param.byAudio)
                expected.push_back(i);
        for (std::size_t i : expected) {
            ASSERT_TRUE(Previous()) << "record " << i;
            EXPECT_EQ(m_buf.header.byAudio, 0);
            ExpectRecord(m_reader, m_buf, Records()[i], m_keys[i]);
        }
        // The first record is sound: nothing earlier to step to.
        const DWORD first = m_reader.GetCurrentRecord();
        EXPECT_FALSE(Previous());
        EXPECT_EQ(m_reader.GetCurrentRecord(), first);
    }

    void CheckKeyFrames()
    {
        // Reads with copies whatever m_bView says, since the key payload needs a second buffer
        // beside the one in m_buf.
        ASSERT_TRUE(Read(m_reader, &CClipFileReader::ReadFirst, m_buf));
        std::size_t i = 0;
        int predicted = 0;
        std::vector<BYTE> keyPayload(CLIP_PAYLOAD_BUFFER_SIZE);
        do {
            if (!m_buf.header.byAudio && m_buf.header.byFrameKind == CLIP_FRAME_PREDICTED) {
                ++predicted;
                // Fetching the key frame must not move the reader, or the ReadNext that ends this
                // loop would carry on from the key frame instead of from here.
                const DWORD here = m_reader.GetCurrentRecord();
                tagSAVEPARAM key{};
                ASSERT_TRUE(m_reader.ReadKeyFrame(&m_buf.header, &key, keyPayload.data()));
                EXPECT_EQ(m_reader.GetCurrentRecord(), here);
                std::size_t k = 0;
                // Turns the expected offset back into an index. The search has no end check, so it
                // relies on a key or reference frame coming before each predicted one.
                while (Records()[k].dwOffset != m_keys[i])
                    ++k;
                EXPECT_NE(key.byFrameKind, CLIP_FRAME_PREDICTED);
                EXPECT_TRUE(SameTime(key.stTime, Records()[k].param.stTime));
                EXPECT_EQ(0, std::memcmp(keyPayload.data(), Records()[k].payload.data(), Records()[k].payload.size()));
            }
            ++i;
        } while (Read(m_reader, &CClipFileReader::ReadNext, m_buf));
        EXPECT_EQ(i, Records().size());
        EXPECT_EQ(predicted, std::count_if(Records().begin(), Records().end(), [](const tagGENRECORD& r) {
                      return !r.param.byAudio && r.param.byFrameKind == CLIP_FRAME_PREDICTED;
                  }));
        // Keeps the test from passing on a clip with hardly any predicted frames, where the loop
        // would have proved little.
        EXPECT_GT(predicted, 30);
    }

    CClipGenerator m_generator;
    std::string m_strPath;
    // Parallel to Records(): m_keys[i] is the key offset expected in record i, and 0 before the
    // first key or reference frame.
    std::vector<DWORD> m_keys;
    CClipFileReader m_reader;
    ReadBuffers m_buf;
    bool m_bView = false;
};

// A clip many times the reader's read-ahead, with key frames too big to go
// through it: walks cross its edges both ways and jump about.
class LongClip : public MixedClip {
protected:
    // Starts from the base plan, so the channel and the mixed audio carry over.
    // JumpsLandOnTheRecordAskedFor requires some payloads above 64 KiB and a file above 768 KiB,
    // so changes here must keep both true.
    tagCLIPPLAN Plan() const override
    {
        tagCLIPPLAN plan = MixedClip::Plan();
        plan.nVideoCodec = CLIP_VIDEO_FIELD;
        plan.nResolution = 12;
        plan.nFrames = 40;
        plan.nKeyInterval = 6;
        plan.nQuant = 1;
        plan.nTextEvery = 3;
        return plan;
    }
};


} // namespace

TEST_F(MixedClip, HoldsEveryKindOfRecord)
{
    std::set<int> audioCodecs;
    std::set<int> kinds;
    int texts = 0;
    for (const tagGENRECORD& r : Records()) {
        if (r.param.byAudio)
            audioCodecs.insert(r.param.byCodec);
        else
            kinds.insert(r.param.byFrameKind);
        texts += r.bText;
    }
    EXPECT_EQ(audioCodecs, (std::set<int>{CLIP_AUDIO_PCM, CLIP_AUDIO_G721, CLIP_AUDIO_IMA_ADPCM}));
    EXPECT_EQ(kinds, (std::set<int>{CLIP_FRAME_PREDICTED, CLIP_FRAME_KEY, CLIP_FRAME_REFERENCE}));
    // 40 frames with a text on every 4th make 10.
    EXPECT_EQ(texts, 10);
    EXPECT_TRUE(Records().front().param.byAudio) << "the clip starts with a sound block";

    CLIP_FILE_HEADER header{};
    ASSERT_TRUE(m_reader.GetFileHeader(&header));
    EXPECT_EQ(header.dwMagic, CLIP_FILE_MAGIC);
    const tagGENRECORD& last = Records().back();
    // The data must end right behind the last record: its offset, its head, its payload and, if it
    // has a text, the 80-byte head plus the text.
    EXPECT_EQ(header.dwDataEnd, last.dwOffset + CLIP_RECORD_HEAD_SIZE + last.payload.size() +
                                    (last.bText ? 80 + last.text.size() : 0));
    for (int i = 0; i < CLIP_CHANNEL_COUNT; ++i)
        EXPECT_EQ(header.nChannelPresent[i], i == 3 ? 1 : 0);
    EXPECT_EQ(m_reader.GetChannel(), 3);
}




TEST(ClipWriter, TinyClipMatchesTheCheckedInDump)
{
    std::ifstream in(std::string(OSTREL_TEST_DATA_DIR) + "/tiny_clip.hex");
    std::stringstream text;
    text << in.rdbuf();
    Bytes golden;
    std::string error;
    ASSERT_TRUE(ParseHexDump(text.str(), golden, error)) << error;
    // The first record starts at 584 and each head takes 56 bytes. The records take 56+4+80+2 =
    // 142, 56+8 = 64 and 56+3 = 59 bytes, so the file ends at 584+265 = 849.
    ASSERT_EQ(golden.size(), 849u);

    const std::string path = win::DataPath("tiny.mp4");
    CAVISaveDB writer;
    ASSERT_TRUE(writer.OpenAVIFile(path.c_str()));

    tagSAVEPARAM key = CRawClip::Video(CLIP_FRAME_KEY, 0, 2);
    key.byResolution = 17;
    key.byReserved = 1;
    key.dwReserved = 0x11223344;
    key.dwKeyFrameRecord = 0xDEADBEEF; // the writer's to fill
    key.dwTotalLength = 5;             // likewise
    key.dwLength = 4;
    const BYTE keyData[] = {0, 0, 1, 0xB0};
    tagTEXT_HEADER head{};
    head.wMagic = TEXT_HEADER_MAGIC;
    head.dwTextLength = 2;
    head.lfFont.lfHeight = -16;
    head.lfFont.lfWeight = 700;
    head.lfFont.lfItalic = 1;
    std::strcpy(head.lfFont.lfFaceName, "Arial");
    head.crColor = win::RGB(255, 255, 0);
    head.wX = 8;
    head.wY = 96;
    head.byEnable = 1;
    ASSERT_TRUE(writer.SaveImage(&key, keyData, &head, "AB"));

    tagSAVEPARAM sound = CRawClip::Audio(CLIP_AUDIO_IMA_ADPCM, 40, 2);
    sound.dwKeyFrameRecord = 0; // the caller leaves the sound format to the writer
    sound.byReserved = 1;
    sound.dwLength = 8;
    const BYTE soundData[] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(writer.SaveImage(&sound, soundData, nullptr, nullptr));

    tagSAVEPARAM frame = CRawClip::Video(CLIP_FRAME_PREDICTED, 100, 2);
    frame.byResolution = 17;
    frame.byReserved = 1;
    frame.dwLength = 3;
    const BYTE frameData[] = {0xAA, 0xBB, 0xCC};
    // A text head without a text stores no text block.
    ASSERT_TRUE(writer.SaveImage(&frame, frameData, &head, nullptr));
    // The file is closed before its bytes are read back, so the comparison sees the finished clip.
    writer.CloseAVIFile();

    const Bytes written = ReadFileBytes(path);
    // Equal sizes keep the index below within both buffers.
    ASSERT_EQ(written.size(), golden.size());
    for (std::size_t i = 0; i < golden.size(); ++i)
        ASSERT_EQ(written[i], golden[i]) << "first difference at offset " << i;

    CClipFileReader reader;
    ASSERT_TRUE(reader.Open(path));
    ReadBuffers b;
    ASSERT_TRUE(Read(reader, &CClipFileReader::ReadFirst, b));
    EXPECT_EQ(std::string(b.text.data(), 2), "AB");
    EXPECT_EQ(b.textHead.lfFont.lfItalic, 1);
    ASSERT_TRUE(Read(reader, &CClipFileReader::ReadNext, b));
    EXPECT_EQ(b.header.byCodec, CLIP_AUDIO_IMA_ADPCM);
    ASSERT_TRUE(Read(reader, &CClipFileReader::ReadNext, b));
    // The predicted frame names the clip's one key frame, which is the first record. The sound
    // record between them does not change that.
    EXPECT_EQ(b.header.dwKeyFrameRecord, 584u);
    EXPECT_FALSE(Read(reader, &CClipFileReader::ReadNext, b));
}

TEST_F(MixedClip, ForwardWalkReturnsEveryRecordIntact) { CheckForwardWalk(); }
TEST_F(MixedClip, BackwardWalkPassesOverSoundRecords) { CheckBackwardWalk(); }
TEST_F(MixedClip, EveryPredictedFrameFindsItsKeyFrame) { CheckKeyFrames(); }

TEST_F(LongClip, ForwardWalkReturnsEveryRecordIntact) { CheckForwardWalk(); }
TEST_F(LongClip, BackwardWalkPassesOverSoundRecords) { CheckBackwardWalk(); }
TEST_F(LongClip, EveryPredictedFrameFindsItsKeyFrame) { CheckKeyFrames(); }

// The views must show each record whole, its text read behind it, across the
// read-ahead's edges and for payloads too big to go through it.
TEST_F(MixedClip, ForwardViewsShowEveryRecordIntact)
{
    // Has to be set before the walk, whose first read already depends on it.
    m_bView = true;
    CheckForwardWalk();
}
TEST_F(MixedClip, BackwardViewsPassOverSoundRecords)
{
    m_bView = true;
    CheckBackwardWalk();
}
TEST_F(LongClip, ForwardViewsShowEveryRecordIntact)
{
    m_bView = true;
    CheckForwardWalk();
}
TEST_F(LongClip, BackwardViewsPassOverSoundRecords)
{
    m_bView = true;
    CheckBackwardWalk();
}

TEST_F(LongClip, JumpsLandOnTheRecordAskedFor)
{
    std::size_t big = 0;
    for (const tagGENRECORD& r : Records())
        big += r.payload.size() > 64 * 1024;
    ASSERT_GT(big, 0u) << "some payloads bypass the read-ahead";
    ASSERT_GT(std::filesystem::file_size(m_strPath), 6u * 128 * 1024) << "the clip spans many read-aheads";

    // Every record, in an order that jumps both ways by near and far steps,
    // each followed by a step on either side.
    std::vector<std::size_t> order(Records().size());
    // Steps of 37 wrap round the clip: with 100 records the order begins 0, 37, 74, 11. As 37 is
    // prime, each index comes up once unless the record count is a multiple of 37.
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = (i * 37) % order.size();
    // Returns nothing because ASSERT_TRUE can be used only in functions returning void.
    const auto readAt = [&](std::size_t i) {
        ASSERT_TRUE(m_reader.ReadAt(Records()[i].dwOffset, &m_buf.header, m_buf.payload.data(), &m_buf.textHead,
                                    m_buf.text.data()));
        ExpectRecord(m_reader, m_buf, Records()[i], m_keys[i]);
    };
    for (std::size_t i : order) {
        SCOPED_TRACE("record " + std::to_string(i));
        readAt(i);
        // Finds the nearest earlier video record, the one ReadPrevious should land on. The search
        // may stop at index 0 on a sound record, or not move at all when i is 0; the condition
        // below skips both cases.
        std::size_t prev = i;
        while (prev > 0 && Records()[--prev].param.byAudio) {
        }
        if (prev < i && !Records()[prev].param.byAudio) {
            ASSERT_TRUE(Read(m_reader, &CClipFileReader::ReadPrevious, m_buf));
            ExpectRecord(m_reader, m_buf, Records()[prev], m_keys[prev]);
            // Goes back to record i, so that the ReadNext below starts from it and not from the
            // record before.
            readAt(i);
        }
        if (i + 1 < Records().size()) {
            ASSERT_TRUE(Read(m_reader, &CClipFileReader::ReadNext, m_buf));
            ExpectRecord(m_reader, m_buf, Records()[i + 1], m_keys[i + 1]);
        }
    }
}
