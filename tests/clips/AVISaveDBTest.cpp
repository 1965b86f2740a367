/*
 * Checks the clip writer CAVISaveDB by writing small clips through it and reading them back,
 * either with CClipFileReader or as raw bytes. Frame builds the header of a ten-byte video record,
 * and Walk lists the records a fresh reader finds, each with its offset. A writer has to be opened
 * before SaveImage accepts records, and the first record settles the camera channel of the clip.
 * The tests cover the fields the writer fills in, the records it turns down, reading while it
 * writes, replacing an older clip and closing from a second thread.
 */
#include "AVISaveDB.h"
#include "ClipTestUtil.h"
#include "clip/ClipFileReader.h"

#include "Paths.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace cliptest;
using win::BYTE;
using win::DWORD;

namespace {

// Serves as payload for video and sound alike; a sound record takes its first 4 bytes by setting
// dwLength to 4.
const BYTE FRAME[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

tagSAVEPARAM Frame(BYTE kind, int ms, int channel = 0)
{
    // ms is cut to 16 bits, so it has to stay below 65536.
    tagSAVEPARAM p = CRawClip::Video(kind, static_cast<win::WORD>(ms), channel);
    p.dwLength = sizeof(FRAME);
    return p;
}

// Every record of a clip, walked forward.
std::vector<std::pair<DWORD, tagSAVEPARAM>> Walk(const std::string& path)
{
    std::vector<std::pair<DWORD, tagSAVEPARAM>> records;
    CClipFileReader reader;
    // A clip that cannot be opened gives the same empty list as a clip without records, so a test
    // that expects 0 has to check opening separately.
    if (!reader.Open(path))
        return records;
    // Full-size buffers, so that the largest text a test writes can be read back.
    std::vector<BYTE> payload(CLIP_PAYLOAD_BUFFER_SIZE);
    std::vector<char> text(CLIP_TEXT_BUFFER_SIZE);
    tagSAVEPARAM h{};
    tagTEXT_HEADER th{};
    for (bool ok = reader.ReadFirst(&h, payload.data(), &th, text.data()); ok;
         ok = reader.ReadNext(&h, payload.data(), &th, text.data()))
        records.emplace_back(reader.GetCurrentRecord(), h);
    return records;
}

} // namespace

TEST(AVISaveDB, FillsLinksKeysAndSoundFormatItself)
{
    const std::string path = win::DataPath("fill.mp4");
    CAVISaveDB db;
    ASSERT_TRUE(db.OpenAVIFile(path.c_str()));
    // A reference frame opens the clip; with no earlier key frame to name, it has to name itself.
    tagSAVEPARAM p = Frame(CLIP_FRAME_REFERENCE, 0);
    p.dwKeyFrameRecord = 12345; // callers pass 0; whatever they pass is replaced
    p.dwTotalLength = 77;
    ASSERT_TRUE(db.SaveImage(&p, FRAME, nullptr, nullptr));
    p = Frame(CLIP_FRAME_PREDICTED, 40);
    ASSERT_TRUE(db.SaveImage(&p, FRAME, nullptr, nullptr));
    tagSAVEPARAM sound = CRawClip::Audio(CLIP_AUDIO_G721, 50);
    // Zero leaves the sound format empty, as the format shares these four bytes; the writer then
    // has to put in 16 bits and 8000 Hz.
    sound.dwKeyFrameRecord = 0;
    sound.dwLength = 4;
    ASSERT_TRUE(db.SaveImage(&sound, FRAME, nullptr, nullptr));
    tagSAVEPARAM own = CRawClip::Audio(CLIP_AUDIO_PCM, 60);
    SetAudioFormat(own, 8, 11025); // a caller that knows better keeps its format
    own.dwLength = 4;
    ASSERT_TRUE(db.SaveImage(&own, FRAME, nullptr, nullptr));
    p = Frame(CLIP_FRAME_KEY, 80);
    ASSERT_TRUE(db.SaveImage(&p, FRAME, nullptr, nullptr));
    p = Frame(CLIP_FRAME_PREDICTED, 120);
    ASSERT_TRUE(db.SaveImage(&p, FRAME, nullptr, nullptr));
    db.CloseAVIFile();

    const auto records = Walk(path);
    ASSERT_EQ(records.size(), 6u);
    // 584 is the size of the file header and so the offset of the first record. The predicted
    // frame after it names the same offset.
    EXPECT_EQ(records[0].second.dwKeyFrameRecord, 584u);
    // The caller's 77 gives way to 0 because the record has no text.
    EXPECT_EQ(records[0].second.dwTotalLength, 0u);
    EXPECT_EQ(records[1].second.dwKeyFrameRecord, 584u);
    EXPECT_EQ(GetAudioBits(records[2].second), 16);
    EXPECT_EQ(GetAudioSampleRate(records[2].second), 8000);
    EXPECT_EQ(records[2].second.byCodec, CLIP_AUDIO_G721) << "the sound's own codec byte is kept";
    EXPECT_EQ(GetAudioBits(records[3].second), 8);
    EXPECT_EQ(GetAudioSampleRate(records[3].second), 11025);
    // The key frame at index 4 names itself, and the predicted frame behind it names that one
    // instead of 584.
    EXPECT_EQ(records[4].second.dwKeyFrameRecord, records[4].first);
    EXPECT_EQ(records[5].second.dwKeyFrameRecord, records[4].first);

    // The links lead back through every record.
    const Bytes bytes = ReadFileBytes(path);
    for (std::size_t i = 0; i < records.size(); ++i) {
        const DWORD at = records[i].first;
        // The first four bytes of a record hold the previous record's offset, lowest byte first;
        // the first record holds 0. Sound and video share one chain.
        const DWORD prev = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24;
        EXPECT_EQ(prev, i == 0 ? 0u : records[i - 1].first);
    }
}

TEST(AVISaveDB, RefusesWhatThePlayerCouldNotRead)
{
    const std::string path = win::DataPath("refuse.mp4");
    CAVISaveDB db;
    // The same parameters fail before OpenAVIFile and pass after it. Once accepted, they bind the
    // clip to channel 4.
    tagSAVEPARAM p = Frame(CLIP_FRAME_KEY, 0, 4);
    EXPECT_FALSE(db.SaveImage(&p, FRAME, nullptr, nullptr)) << "nothing open";
    ASSERT_TRUE(db.OpenAVIFile(path.c_str()));
    ASSERT_TRUE(db.SaveImage(&p, FRAME, nullptr, nullptr));

    struct Case {
        const char* name;
        tagSAVEPARAM param;
        const BYTE* frame;
        bool text;
        DWORD textLength;
    };
    tagSAVEPARAM otherChannel = Frame(CLIP_FRAME_PREDICTED, 40, 5);
    tagSAVEPARAM badChannel = Frame(CLIP_FRAME_PREDICTED, 40, 32);
    tagSAVEPARAM badMagic = Frame(CLIP_FRAME_PREDICTED, 40, 4);
    badMagic.wMagic = 0x0303;
    tagSAVEPARAM noFrame = Frame(CLIP_FRAME_PREDICTED, 40, 4);
    tagSAVEPARAM tooLong = Frame(CLIP_FRAME_PREDICTED, 40, 4);
    // One byte over the limit, while FRAME really holds ten; the refusal has to come before the
    // writer touches the frame.
    tooLong.dwLength = CLIP_PAYLOAD_BUFFER_SIZE + 1;
    const Case cases[] = {
        {"another camera", otherChannel, FRAME, false, 0},
        {"channel 32", badChannel, FRAME, false, 0},
        {"wrong magic", badMagic, FRAME, false, 0},
        {"no frame data", noFrame, nullptr, false, 0},
        {"frame larger than the player's buffer", tooLong, FRAME, false, 0},
        {"text larger than the player's buffer", Frame(CLIP_FRAME_PREDICTED, 40, 4), FRAME, true,
         CLIP_TEXT_BUFFER_SIZE + 1},
    };
    // One byte more than the limit, so even the refused length is backed by real memory.
    std::vector<char> text(CLIP_TEXT_BUFFER_SIZE + 1, 'x');
    for (const Case& c : cases) {
        tagTEXT_HEADER head{};
        head.wMagic = TEXT_HEADER_MAGIC;
        head.dwTextLength = c.textLength;
        EXPECT_FALSE(db.SaveImage(&c.param, c.frame, c.text ? &head : nullptr, c.text ? text.data() : nullptr))
            << c.name;
    }
    tagTEXT_HEADER head{};
    head.wMagic = TEXT_HEADER_MAGIC;
    head.dwTextLength = CLIP_TEXT_BUFFER_SIZE;
    // The refusals leave the writer usable, and the clip goes on at 80 ms.
    tagSAVEPARAM next = Frame(CLIP_FRAME_PREDICTED, 80, 4);
    EXPECT_TRUE(db.SaveImage(&next, FRAME, &head, text.data())) << "the largest text fits";
    db.CloseAVIFile();
    EXPECT_FALSE(db.SaveImage(&next, FRAME, nullptr, nullptr)) << "closed";

    const auto records = Walk(path);
    ASSERT_EQ(records.size(), 2u) << "refused records leave no trace";
    // The total counts the 10 frame bytes, the 80-byte text header and the text, but not the
    // record's own head.
    EXPECT_EQ(records[1].second.dwTotalLength, sizeof(FRAME) + 80 + CLIP_TEXT_BUFFER_SIZE);
}

TEST(AVISaveDB, GrowingClipIsReadableAtEveryRecord)
{
    const std::string path = win::DataPath("growing.mp4");
    CAVISaveDB db;
    ASSERT_TRUE(db.OpenAVIFile(path.c_str()));
    EXPECT_EQ(Walk(path).size(), 0u);
    CClipFileReader early;
    // Walk also gives 0 when opening fails, so this reader proves that the empty clip opens.
    ASSERT_TRUE(early.Open(path));
    for (int i = 0; i < 5; ++i) {
        tagSAVEPARAM p = Frame(i % 2 ? CLIP_FRAME_PREDICTED : CLIP_FRAME_KEY, i * 40);
        ASSERT_TRUE(db.SaveImage(&p, FRAME, nullptr, nullptr));
        // A new reader walks the clip after each save, so the record and the recorded end of the
        // data must be in the file when SaveImage returns.
        EXPECT_EQ(Walk(path).size(), static_cast<std::size_t>(i + 1));
    }
    // A reader opened earlier sees the clip as it was then.
    tagSAVEPARAM h{};
    std::vector<BYTE> payload(64);
    // Five records later this reader still finds no first one: the end of the data is fixed when a
    // reader opens.
    EXPECT_FALSE(early.ReadFirst(&h, payload.data(), nullptr, nullptr));
    db.CloseAVIFile();
    EXPECT_EQ(Walk(path).size(), 5u);
}

TEST(AVISaveDB, ExistingClipIsReplacedOnlyWhenTheNewOneIsClosed)
{
    const std::string path = win::DataPath("same.mp4");
    {
        CAVISaveDB db;
        ASSERT_TRUE(db.OpenAVIFile(path.c_str()));
        for (int i = 0; i < 3; ++i) {
            tagSAVEPARAM p = Frame(CLIP_FRAME_KEY, i * 40);
            ASSERT_TRUE(db.SaveImage(&p, FRAME, nullptr, nullptr));
        }
    } // closed by the destructor
    const Bytes before = ReadFileBytes(path);
    ASSERT_EQ(Walk(path).size(), 3u);

    CAVISaveDB db;
    // Opening an existing name must not touch the old clip; its three records stay in place until
    // CloseAVIFile puts the single new one there.
    ASSERT_TRUE(db.OpenAVIFile(path.c_str()));
    tagSAVEPARAM p = Frame(CLIP_FRAME_KEY, 0);
    ASSERT_TRUE(db.SaveImage(&p, FRAME, nullptr, nullptr));
    EXPECT_EQ(ReadFileBytes(path), before) << "the old clip stays whole while the new one is written";
    db.CloseAVIFile();
    EXPECT_EQ(Walk(path).size(), 1u);
    int files = 0;
    // rfind at position 0 tests whether the name starts with same.mp4, so a temporary file that
    // adds a suffix to it would be counted too.
    for (const auto& entry : std::filesystem::directory_iterator(win::DataRoot()))
        files += entry.path().filename().string().rfind("same.mp4", 0) == 0;
    EXPECT_EQ(files, 1) << "no temporary file is left behind";

    EXPECT_FALSE(db.OpenAVIFile(win::DataPath("no/such/folder/x.mp4").c_str()));
    EXPECT_FALSE(db.IsOpen());
}

TEST(AVISaveDB, CloseFromAnotherThreadNeverTearsARecord)
{
    const std::string path = win::DataPath("threads.mp4");
    for (int round = 0; round < 20; ++round) {
        CAVISaveDB db;
        ASSERT_TRUE(db.OpenAVIFile(path.c_str()));
        std::atomic<int> written{0};
        // The recorder stops at its first refused save, so written counts the saves reported as
        // successful.
        std::thread recorder([&] {
            for (int i = 0; i < 200; ++i) {
                tagSAVEPARAM p = Frame(i % 10 ? CLIP_FRAME_PREDICTED : CLIP_FRAME_KEY, i);
                if (!db.SaveImage(&p, FRAME, nullptr, nullptr))
                    break;
                ++written;
            }
        });
        // Moves the close to a different point of the recording: round 0 closes at once, round 19
        // after at least 95 of the 200 records.
        while (written < round * 5)
            std::this_thread::yield();
        db.CloseAVIFile();
        // Joined before the count is read, since the thread may still add its last save to written
        // after the close.
        recorder.join();
        // A save that returned true must be in the file and one that returned false must not, or
        // the two counts differ.
        EXPECT_EQ(Walk(path).size(), static_cast<std::size_t>(written.load()));
    }
}
