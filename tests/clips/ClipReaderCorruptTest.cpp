/*
 * Feeds damaged clips to CClipFileReader and checks that it stops at the last good record, keeps
 * within its buffers and reports errors as agreed. BaseClip supplies a valid clip of seven
 * records, a test bends some of its bytes and saves it, and GuardedReader walks the result while
 * marker bytes behind its buffers reveal an overrun. Forward steps visit sound and video; backward
 * steps follow the stored links and land on video. A step that fails leaves the reader where it
 * was, so the tests can name the record where a walk has to stop.
 */
#include "ClipTestUtil.h"
#include "clip/ClipFileReader.h"

#include "Paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

using namespace cliptest;
using win::BYTE;
using win::DWORD;

namespace {

constexpr BYTE GUARD = 0xA5;

// A reader with small buffers guarded on both sides, so an overrun shows.
class GuardedReader {
public:
    // The reader is told the real capacities, while each vector is 64 bytes longer; the extra
    // bytes keep GUARD unless the reader writes past its limit.
    GuardedReader(DWORD payloadCapacity = 4096, DWORD textCapacity = 64)
        : m_text(textCapacity + 64, static_cast<char>(GUARD)),
          m_reader(payloadCapacity, textCapacity),
          m_payload(payloadCapacity + 64, GUARD),
          m_nPayload(payloadCapacity),
          m_nText(textCapacity)
    {
    }

    // Gives access to Open, GetCurrentRecord and the like; walking goes through First, Next and
    // Previous, which pass the guarded buffers.
    CClipFileReader& operator*() { return m_reader; }
    CClipFileReader* operator->() { return &m_reader; }

    bool First() { return m_reader.ReadFirst(&m_header, m_payload.data(), &m_textHead, m_text.data()); }
    bool Next() { return m_reader.ReadNext(&m_header, m_payload.data(), &m_textHead, m_text.data()); }
    bool Previous() { return m_reader.ReadPrevious(&m_header, m_payload.data(), &m_textHead, m_text.data()); }

    bool GuardsIntact() const
    {
        for (std::size_t i = m_nPayload; i < m_payload.size(); ++i)
            if (m_payload[i] != GUARD)
                return false;
        // char may be signed, so the text is cast before the comparison; otherwise 0xA5 would read
        // as -91 and not match.
        for (std::size_t i = m_nText; i < m_text.size(); ++i)
            if (static_cast<BYTE>(m_text[i]) != GUARD)
                return false;
        return true;
    }

    bool TextHeadZero() const
    {
        // A text head cleared to zero is how the reader reports a record without usable text.
        const tagTEXT_HEADER zero{};
        return std::memcmp(&m_textHead, &zero, sizeof(zero)) == 0;
    }

    // Public, as tests copy the last header read or fill the text head with junk before a read.
    tagSAVEPARAM m_header{};
    tagTEXT_HEADER m_textHead{};
    std::vector<char> m_text;

private:
    CClipFileReader m_reader;
    std::vector<BYTE> m_payload;
    DWORD m_nPayload;
    DWORD m_nText;
};

Bytes Payload(std::size_t n, BYTE seed)
{
    Bytes b(n);
    // Counts up from seed and wraps at 256, so payloads with different seeds differ from their
    // first byte.
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<BYTE>(seed + i);
    return b;
}

// key, sound, predicted, predicted, sound, key, predicted: offsets in r[].
struct BaseClip {
    CRawClip clip{0};
    // Offsets in the file, needed both to bend a field and to check where the reader stands.
    DWORD r[7];
    BaseClip()
    {
        r[0] = clip.Add(CRawClip::Video(CLIP_FRAME_KEY, 0), Payload(100, 1));
        r[1] = clip.Add(CRawClip::Audio(CLIP_AUDIO_PCM, 50), Payload(64, 2));
        r[2] = clip.Add(CRawClip::Video(CLIP_FRAME_PREDICTED, 100), Payload(100, 3));
        r[3] = clip.Add(CRawClip::Video(CLIP_FRAME_PREDICTED, 200), Payload(31, 4));
        r[4] = clip.Add(CRawClip::Audio(CLIP_AUDIO_G721, 250), Payload(16, 5));
        r[5] = clip.Add(CRawClip::Video(CLIP_FRAME_KEY, 300), Payload(90, 6));
        r[6] = clip.Add(CRawClip::Video(CLIP_FRAME_PREDICTED, 400), Payload(32, 7));
    }
    // Puts a record head with a payload of the given length at the start of
    // record 2's payload, and links record 3 to it.
    void HideRecord(DWORD length)
    {
        // Time 150 lies between records 2 and 3, so the hidden record fits the order by time as
        // well.
        tagSAVEPARAM hidden = CRawClip::Video(CLIP_FRAME_KEY, 150);
        hidden.dwLength = length;
        // The hidden record ends at r[2] + 56 + 56 + length. Record 2 has 100 payload bytes, so
        // record 3 starts at r[2] + 156: a length of 44 ends exactly there, while 60 runs 16 bytes
        // into it.
        clip.PutRecordHead(r[2] + 56, r[1], hidden);
        clip.PutU32(r[3], r[2] + 56);
    }
};

// Field offsets inside a record.
constexpr std::size_t PREV = 0;
// A record starts with a 16-byte link, followed by the 40-byte frame header; the second number is
// the field's offset within that header.
constexpr std::size_t CHANNEL = 16 + 18;
constexpr std::size_t LENGTH = 16 + 28;
constexpr std::size_t TOTAL = 16 + 36;

// Walks forward then backward, counting steps; a walk over a clip of n bytes
// can take at most n / 56 steps each way.
int WalkBothWays(GuardedReader& reader, std::size_t fileSize)
{
    // A record takes at least its 56-byte head, so a walk with more steps than this must be going
    // round in circles.
    const int bound = static_cast<int>(fileSize / CLIP_RECORD_HEAD_SIZE) + 1;
    int steps = 0;
    if (reader.First()) {
        while (reader.Next())
            if (++steps > bound)
                return -1;
        // steps runs on from the forward walk, so the limit here covers both directions.
        while (reader.Previous())
            if (++steps > 2 * bound)
                return -1;
    }
    // A clip without a readable first record gives 0, which counts as a finished walk; -1 marks
    // one that passed its limit.
    return steps;
}

// The base clip bent one way, and the record where the walk under test stops.
struct BentClip {
    const char* name;
    std::function<void(BaseClip&)> bend;
    // An index into BaseClip::r, not a file offset.
    DWORD stopAt;
};

// Bends the clip, opens it and reads forward until the reader stops.
void ReadBentToEnd(const BentClip& c, BaseClip& base, GuardedReader& reader)
{
    // Bending comes before saving, as the reader works on the saved file. A failed ASSERT ends
    // this helper but not its caller, which is why the calls are wrapped in
    // ASSERT_NO_FATAL_FAILURE.
    c.bend(base);
    ASSERT_TRUE(reader->Open(base.clip.Save("bent.mp4")));
    ASSERT_TRUE(reader.First());
    // Seven records allow six steps, so reaching ten means that the walk is looping.
    int steps = 0;
    while (reader.Next())
        ASSERT_LT(++steps, 10);
}

} // namespace

TEST(ClipReaderCorrupt, BrokenLinksEndTheBackwardWalk)
{
    // stopAt: where stepping back from the last record stops.
    const BentClip cases[] = {
        {"link to itself", [](BaseClip& b) { b.clip.PutU32(b.r[3] + PREV, b.r[3]); }, 3},
        {"link to a later record", [](BaseClip& b) { b.clip.PutU32(b.r[3] + PREV, b.r[5]); }, 3},
        {"link into the record before", [](BaseClip& b) { b.clip.PutU32(b.r[3] + PREV, b.r[2] + 10); }, 3},
        // A well-formed record head hidden in the payload before: taken when
        // it ends before this record, refused when it runs into it.
        {"link to a record ending inside this one", [](BaseClip& b) { b.HideRecord(60); }, 3},
        {"link to a record ending before this one", [](BaseClip& b) { b.HideRecord(44); }, 0},
        {"link below the first record", [](BaseClip& b) { b.clip.PutU32(b.r[3] + PREV, 100); }, 3},
        {"sound record linking to itself", [](BaseClip& b) { b.clip.PutU32(b.r[4] + PREV, b.r[4]); }, 5},
        {"sound record linking forward", [](BaseClip& b) { b.clip.PutU32(b.r[4] + PREV, b.r[6]); }, 5},
    };
    // Undamaged, the backward walk visits records 6, 5, 3, 2 and 0 and passes through the links of
    // sound records 4 and 1. A bad link in record 3 therefore stops it at 3, and one in record 4
    // stops it at 5, although record 3 is whole.
    for (const BentClip& c : cases) {
        SCOPED_TRACE(c.name);
        BaseClip base;
        GuardedReader reader;
        // Step back from the last record.
        ASSERT_NO_FATAL_FAILURE(ReadBentToEnd(c, base, reader));
        if (reader->GetCurrentRecord() != base.r[6])
            continue; // the bend also cut the forward walk; nothing to step back from
        int back = 0;
        while (reader.Previous())
            ASSERT_LT(++back, 10);
        // The hidden record of length 44 is accepted and links to record 1, a sound, so that walk
        // passes on to record 0.
        EXPECT_EQ(reader->GetCurrentRecord(), base.r[c.stopAt]);
        EXPECT_TRUE(reader.GuardsIntact());
    }
}

TEST(ClipReaderCorrupt, BadLengthsEndTheForwardWalk)
{
    // stopAt is the record before the damaged one, as a record that fails a check is not delivered
    // at all. A length of 4000 fits the 4096-byte buffer, so the data end has to catch it; 5000
    // lies inside the enlarged data, so the buffer size has to.
    const BentClip cases[] = {
        {"payload larger than the buffer",
         [](BaseClip& b) {
             // Whole and inside the data, but 5000 bytes do not fit 4096.
             b.clip.PutU32(b.r[2] + LENGTH, 5000);
             // Truncate sets the file size and is used here to lengthen the clip, so that the 5000
             // bytes really exist.
             b.clip.Truncate(b.r[2] + 56 + 5000);
             b.clip.SetDataEnd(b.r[2] + 56 + 5000);
         },
         1},
        {"payload past the data end", [](BaseClip& b) { b.clip.PutU32(b.r[2] + LENGTH, 4000); }, 1},
        {"huge payload", [](BaseClip& b) { b.clip.PutU32(b.r[2] + LENGTH, 0xFFFFFFF0u); }, 1},
        // 32-bit arithmetic would wrap this back to the first record.
        {"total length wrapping round",
         [](BaseClip& b) { b.clip.PutU32(b.r[2] + TOTAL, 0x100000000ull - b.r[2] - 56 + 584); }, 1},
        {"total length ending past the data", [](BaseClip& b) { b.clip.PutU32(b.r[5] + TOTAL, 0x7FFFFFFF); }, 4},
        {"wrong magic", [](BaseClip& b) { b.clip.PutByte(b.r[3] + 16, 0x03); }, 2},
        {"another channel", [](BaseClip& b) { b.clip.PutByte(b.r[3] + CHANNEL, 1); }, 2},
        {"data end inside the last record", [](BaseClip& b) { b.clip.SetDataEnd(b.r[6] + 60); }, 5},
    };
    // For the wrapping total, r[2] + 56 + total comes to 2^32 + 584, which a 32-bit sum would turn
    // into 584. The walk would then start over and trip the step limit in ReadBentToEnd.
    for (const BentClip& c : cases) {
        SCOPED_TRACE(c.name);
        BaseClip base;
        GuardedReader reader;
        ASSERT_NO_FATAL_FAILURE(ReadBentToEnd(c, base, reader));
        EXPECT_EQ(reader->GetCurrentRecord(), base.r[c.stopAt]);
        EXPECT_TRUE(reader.GuardsIntact());
    }
}

TEST(ClipReaderCorrupt, TruncatedTailIsAFailedRead)
{
    BaseClip base;
    const std::size_t full = base.clip.GetBytes().size();
    // Three cuts: one byte short of the last payload, right behind the last record's head, and
    // inside that head, leaving its 16-byte link and 4 bytes more. The data end in the header
    // still claims the full size.
    for (std::size_t cut : {full - 1, std::size_t(base.r[6] + 56), std::size_t(base.r[6] + 20)}) {
        CRawClip clip = base.clip;
        clip.Truncate(cut);
        GuardedReader reader;
        ASSERT_TRUE(reader->Open(clip.Save("cut.mp4")));
        ASSERT_TRUE(reader.First());
        while (reader.Next()) {
        }
        EXPECT_EQ(reader->GetCurrentRecord(), base.r[5]) << "cut at " << cut;
    }
    // A file shorter than its header does not open, and says why.
    std::vector<std::string> messages;
    CClipFileReader reader;
    reader.SetMessageSink([&](const std::string& m) { messages.push_back(m); });
    Bytes head = base.clip.GetBytes();
    // 300 bytes are less than the 584-byte file header.
    head.resize(300);
    const std::string path = WriteFileBytes("short.mp4", head);
    EXPECT_FALSE(reader.Open(path));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "error =38  " + path);
}

TEST(ClipReaderCorrupt, TextBlocksThatDoNotFitAreDropped)
{
    struct Case {
        const char* name;
        std::function<void(CRawClip&, DWORD)> bend;
    };
    // The record holds 20 bytes of frame, an 80-byte text head and 10 characters, so its total is
    // 110. The text head starts at r + 56 + 20 and its length field 4 bytes further on. A length
    // of 11 runs past the total by one, and a total of 60 leaves 40 bytes for the 80-byte head.
    const Case cases[] = {
        {"wrong text magic", [](CRawClip& c, DWORD r) { c.PutByte(r + 56 + 20, 0x07); }},
        {"text longer than its record", [](CRawClip& c, DWORD r) { c.PutU32(r + 56 + 20 + 4, 11); }},
        {"text longer than the buffer",
         [](CRawClip& c, DWORD r) {
             // Record and text agree, but 70 bytes do not fit the 64-byte buffer.
             c.PutU32(r + TOTAL, 20 + 80 + 70);
             // With total 170 and length 70 in agreement, it is the reader's text capacity that
             // has to refuse this text.
             c.PutU32(r + 56 + 20 + 4, 70);
         }},
        {"total length too short for a text head", [](CRawClip& c, DWORD r) { c.PutU32(r + TOTAL, 20 + 40); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRawClip clip;
        const std::string text = "TEXT-10-CH";
        const DWORD r0 = clip.Add(CRawClip::Video(CLIP_FRAME_KEY, 0), Payload(20, 1), &text);
        // Room behind the record for the longest text a case claims.
        clip.Truncate(r0 + 56 + 20 + 80 + 70);
        // Without the extra room the 70-byte text would already fail at the data end, not at the
        // buffer.
        clip.SetDataEnd(r0 + 56 + 20 + 80 + 70);
        c.bend(clip, r0);
        GuardedReader reader;
        ASSERT_TRUE(reader->Open(clip.Save("text.mp4")));
        // Filled with junk, so a zero head shows that the reader cleared it.
        std::memset(&reader.m_textHead, 0x5A, sizeof(reader.m_textHead));
        EXPECT_TRUE(reader.First()) << "the frame itself is whole";
        EXPECT_TRUE(reader.TextHeadZero());
        EXPECT_TRUE(reader.GuardsIntact());
    }
}

TEST(ClipReaderCorrupt, RecordsOfAnotherChannelEndTheWalk)
{
    CRawClip clip(0);
    const DWORD a = clip.Add(CRawClip::Video(CLIP_FRAME_KEY, 0, 0), Payload(10, 1));
    clip.Add(CRawClip::Video(CLIP_FRAME_KEY, 100, 1), Payload(10, 2));
    // A reader that skipped foreign records would arrive here.
    clip.Add(CRawClip::Video(CLIP_FRAME_PREDICTED, 200, 0), Payload(10, 3));
    GuardedReader reader;
    ASSERT_TRUE(reader->Open(clip.Save("channels.mp4")));
    ASSERT_TRUE(reader.First());
    EXPECT_FALSE(reader.Next()) << "ends at the record of channel 1 although more data follows";
    EXPECT_EQ(reader->GetCurrentRecord(), a);
}

TEST(ClipReaderCorrupt, ClipWithoutChannelKeepsTheChannelBefore)
{
    CRawClip three(3);
    three.Add(CRawClip::Video(CLIP_FRAME_KEY, 0, 3), Payload(10, 1));
    // A clip made with -1 names no channel, so the reader keeps the one it had: 0 when new, 3
    // after three.mp4. The order of the Open calls below matters for that reason.
    CRawClip none(-1);
    none.Add(CRawClip::Video(CLIP_FRAME_KEY, 0, 3), Payload(10, 1));
    none.Add(CRawClip::Video(CLIP_FRAME_KEY, 0, 0), Payload(10, 1));

    CClipFileReader reader;
    ASSERT_TRUE(reader.Open(none.Save("none.mp4")));
    EXPECT_EQ(reader.GetChannel(), 0) << "a fresh reader plays channel 0";
    ASSERT_TRUE(reader.Open(three.Save("three.mp4")));
    EXPECT_EQ(reader.GetChannel(), 3);
    ASSERT_TRUE(reader.Open(none.Save("none.mp4")));
    EXPECT_EQ(reader.GetChannel(), 3);
    tagSAVEPARAM h{};
    std::vector<BYTE> payload(64);
    // The first record belongs to channel 3 and can be read because the reader brings that channel
    // along from the clip before.
    EXPECT_TRUE(reader.ReadFirst(&h, payload.data(), nullptr, nullptr));
    EXPECT_EQ(h.byChannel, 3);
}

TEST(ClipReaderCorrupt, KeyFrameMustBeAVideoKeyOfTheChannel)
{
    struct Case {
        const char* name;
        std::function<DWORD(const BaseClip&)> target;
        bool ok;
    };
    const Case cases[] = {
        {"the key frame", [](const BaseClip& b) { return b.r[0]; }, true},
        {"a predicted frame", [](const BaseClip& b) { return b.r[2]; }, false},
        {"a sound record", [](const BaseClip& b) { return b.r[1]; }, false},
        {"inside a record", [](const BaseClip& b) { return b.r[0] + 8; }, false},
        {"the file header", [](const BaseClip&) { return DWORD(0); }, false},
        {"past the data", [](const BaseClip& b) { return DWORD(b.clip.GetBytes().size()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BaseClip base;
        GuardedReader reader;
        ASSERT_TRUE(reader->Open(base.clip.Save("keys.mp4")));
        ASSERT_TRUE(reader.First());
        ASSERT_TRUE(reader.Next());
        ASSERT_TRUE(reader.Next()); // the first predicted frame
        tagSAVEPARAM frame = reader.m_header;
        // ReadKeyFrame takes its offset from the header it is given, so a damaged header can send
        // it to any place in the file.
        frame.dwKeyFrameRecord = c.target(base);
        tagSAVEPARAM key{};
        std::vector<BYTE> payload(4096);
        EXPECT_EQ(reader->ReadKeyFrame(&frame, &key, payload.data()), c.ok);
        // Reading a key frame is a side trip: whether it succeeds or not, the walk has to go on
        // from the predicted frame.
        EXPECT_EQ(reader->GetCurrentRecord(), base.r[2]);
    }
    // Another channel's key frame is refused too.
    BaseClip base;
    // The key frame now claims channel 5, while the clip plays channel 0.
    base.clip.PutByte(base.r[0] + CHANNEL, 5);
    CClipFileReader reader;
    ASSERT_TRUE(reader.Open(base.clip.Save("keys.mp4")));
    tagSAVEPARAM frame = CRawClip::Video(CLIP_FRAME_PREDICTED, 0);
    frame.dwKeyFrameRecord = base.r[0];
    tagSAVEPARAM key{};
    std::vector<BYTE> payload(4096);
    EXPECT_FALSE(reader.ReadKeyFrame(&frame, &key, payload.data()));
}

TEST(ClipReaderCorrupt, SteppingBackStopsWhenOnlySoundIsBehind)
{
    CRawClip clip;
    clip.Add(CRawClip::Audio(CLIP_AUDIO_PCM, 0), Payload(10, 1));
    clip.Add(CRawClip::Audio(CLIP_AUDIO_PCM, 10), Payload(10, 2));
    const DWORD v = clip.Add(CRawClip::Video(CLIP_FRAME_KEY, 20), Payload(10, 3));
    const DWORD a = clip.Add(CRawClip::Audio(CLIP_AUDIO_IMA_ADPCM, 30), Payload(10, 4));
    GuardedReader reader;
    ASSERT_TRUE(reader->Open(clip.Save("sound.mp4")));
    ASSERT_TRUE(reader.First());
    ASSERT_TRUE(reader.Next());
    ASSERT_TRUE(reader.Next());
    ASSERT_TRUE(reader.Next());
    // Forward steps deliver sound records too, so the third one ends on the last sound.
    EXPECT_EQ(reader->GetCurrentRecord(), a);
    ASSERT_TRUE(reader.Previous()) << "from a sound record back to the video before it";
    EXPECT_EQ(reader->GetCurrentRecord(), v);
    // Behind v lie two sounds and no video, and the reader must stay on v rather than end up on a
    // sound.
    EXPECT_FALSE(reader.Previous());
    EXPECT_EQ(reader->GetCurrentRecord(), v);
}

TEST(ClipReaderCorrupt, EmptyAndForeignFiles)
{
    std::vector<std::string> messages;
    CClipFileReader reader;
    reader.SetMessageSink([&](const std::string& m) { messages.push_back(m); });

    CRawClip empty;
    // A clip without records is valid and opens; it is the reads in either direction that fail.
    ASSERT_TRUE(reader.Open(empty.Save("empty.mp4")));
    tagSAVEPARAM h{};
    std::vector<BYTE> payload(16);
    EXPECT_FALSE(reader.ReadFirst(&h, payload.data(), nullptr, nullptr)) << "data end 584: no first record";
    EXPECT_FALSE(reader.ReadNext(&h, payload.data(), nullptr, nullptr));
    EXPECT_FALSE(reader.ReadPrevious(&h, payload.data(), nullptr, nullptr));

    CRawClip low;
    low.Add(CRawClip::Video(CLIP_FRAME_KEY, 0), Payload(10, 1));
    // 500 lies inside the 584-byte file header, before the place where the first record starts.
    low.SetDataEnd(500);
    ASSERT_TRUE(reader.Open(low.Save("low.mp4")));
    EXPECT_FALSE(reader.ReadFirst(&h, payload.data(), nullptr, nullptr));

    Bytes foreign = empty.GetBytes();
    // Changing the first byte breaks the magic at the start of the file.
    foreign[0] = 0x03;
    EXPECT_FALSE(reader.Open(WriteFileBytes("foreign.mp4", foreign)));
    EXPECT_TRUE(messages.empty()) << "a foreign file is refused quietly";
    // low.mp4 was open until now; the refused Open must not leave the reader on that earlier clip.
    EXPECT_FALSE(reader.IsOpen());

    const std::string missing = win::DataPath("missing.mp4");
    EXPECT_FALSE(reader.Open(missing));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "error =2  " + missing);
    CLIP_FILE_HEADER header{};
    EXPECT_FALSE(reader.GetFileHeader(&header));
}

TEST(ClipReaderCorrupt, RandomDamageNeverHangsOrOverruns)
{
    BaseClip base;
    const std::string text = "0123456789";
    // An eighth record, this one with text, so that damage can reach a text head too.
    base.clip.Add(CRawClip::Video(CLIP_FRAME_PREDICTED, 500), Payload(40, 9), &text);
    const Bytes original = base.clip.GetBytes();
    // The fixed seed repeats the same damage on each run, so a failing round can be reproduced.
    std::mt19937 random(20240517);
    for (int round = 0; round < 400; ++round) {
        Bytes damaged = original;
        const int hits = 1 + static_cast<int>(random() % 6);
        // About half of the hits fall on bytes 56 to 59, the data end in the file header; the
        // others land anywhere from the first record on, payload included.
        for (int i = 0; i < hits; ++i) {
            // Mostly the fields that steer the walk: links, lengths, magic, data end.
            const std::size_t at = random() % 2 ? 56 + random() % 4 : 584 + random() % (damaged.size() - 584);
            damaged[at] = static_cast<BYTE>(random());
        }
        // 256 and 16 hold the undamaged records, whose largest payload is 100 bytes and whose text
        // has 10, yet a damaged length easily exceeds them.
        GuardedReader reader(256, 16);
        if (!reader->Open(WriteFileBytes("damaged.mp4", damaged)))
            continue;
        // Ending early is a valid outcome for a damaged clip; running past the step limit is not.
        ASSERT_GE(WalkBothWays(reader, damaged.size()), 0) << "round " << round;
        ASSERT_TRUE(reader.GuardsIntact()) << "round " << round;
    }
}
