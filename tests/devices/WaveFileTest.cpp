// The wave loader over files built byte by byte: format chunks of every
// length, missing and lying chunks, odd chunks with their pad byte, chunks
// before the data, and a second load.

#include "TempRoot.h"
#include "WaveAudio.h"
#include "WaveFile.h"
#include "WaveFixtures.h"

#include <gtest/gtest.h>

#include <string>

using namespace wavefixture;

namespace {

std::string Path(const char* name)
{
    return testsupport::Root() + "/" + name;
}

// The last three fields are compared for files that load; rows that must fail carry zeros there.
// For a 16-byte format chunk cbSize is not compared either, because the loader leaves that field
// alone.
struct tagCASE {
    const char* pszName;
    Bytes file;
    bool bLoads;
    std::size_t nDataSize;
    win::WORD cbSize;
    win::WORD nChannels;
};

} // namespace

TEST(WaveFile, EdgeFilesLoadAsTheirChunksSay)
{
    const Bytes sound = Samples(10);
    // The sound bytes count up from 0x10, so the first loaded byte shows whether the loader began
    // at the data chunk's payload. The capped case states 100000 bytes but holds 10, and 10 must
    // come back.
    const tagCASE cases[] = {
        {"16-byte fmt leaves the extra size 0", Riff({Chunk("fmt ", Format(1, 1, 8000, 8, 16)), Chunk("data", sound)}),
         true, 10, 0, 1},
        {"18-byte fmt", Riff({Chunk("fmt ", Format(1, 2, 8000, 16, 18, 0)), Chunk("data", sound)}), true, 10, 0, 2},
        {"40-byte extensible fmt", Riff({Chunk("fmt ", Format(0xFFFE, 2, 8000, 16, 40, 22)), Chunk("data", sound)}),
         true, 10, 22, 2},
        {"no data chunk", Riff({Chunk("fmt ", Format(1, 1, 8000, 8))}), false, 0, 0, 0},
        {"no fmt chunk", Riff({Chunk("data", sound)}), false, 0, 0, 0},
        {"data past the end of the file is capped",
         Riff({Chunk("fmt ", Format(1, 1, 8000, 8)), Chunk("data", sound, 100000)}), true, 10, 0, 1},
        {"an odd chunk and its pad byte before the data",
         Riff({Chunk("fmt ", Format(1, 1, 8000, 8)), Chunk("fact", Samples(3)), Chunk("data", sound)}), true, 10, 0, 1},
        {"a LIST chunk before the data",
         Riff({Chunk("fmt ", Format(1, 1, 8000, 8)),
               Chunk("LIST", [] {
                   Bytes l{'I', 'N', 'F', 'O'};
                   const Bytes inam = Chunk("INAM", Bytes{'b', 'e', 'l', 'l', 0});
                   // The nested chunk takes 8 header bytes, 5 of text and 1 of padding; with the
                   // four letters before it the LIST payload is 18 bytes long, so the outer chunk
                   // needs no pad byte.
                   l.insert(l.end(), inam.begin(), inam.end());
                   return l;
               }()),
               Chunk("data", sound)}),
         true, 10, 0, 1},
        {"an odd data chunk at the end without its pad byte",
         Riff({Chunk("fmt ", Format(1, 1, 8000, 8)), Chunk("data", Samples(7), 7, false)}), true, 7, 0, 1},
        {"a skipped chunk claiming more than the file",
         Riff({Chunk("fmt ", Format(1, 1, 8000, 8)), Chunk("junk", Samples(4), 0x7FFFFFF0), Chunk("data", sound)}),
         false, 0, 0, 0},
        {"not a WAVE form", [] {
             // Byte 8 follows the RIFF id and the 4-byte size, so it is the first letter of the
             // form type.
             Bytes b = Simple(4);
             b[8] = 'A';
             return b;
         }(),
         false, 0, 0, 0},
        {"empty file", Bytes{}, false, 0, 0, 0},
        {"truncated fmt", [] {
             Bytes b = Riff({Chunk("fmt ", Format(1, 1, 8000, 8))});
             // The whole file is 12 + 8 + 16 = 36 bytes. Cutting 6 leaves 10 of the 16 format
             // bytes that the chunk promises.
             b.resize(b.size() - 6);
             return b;
         }(),
         false, 0, 0, 0},
    };
    for (const tagCASE& c : cases) {
        SCOPED_TRACE(c.pszName);
        Write(Path("case.wav"), c.file);
        win::WAVEFORMATEX format{};
        format.cbSize = 0x5A5A;  // what a short chunk must leave alone
        // The old content shows whether a failed load has touched the caller's vector.
        std::vector<win::BYTE> data{1, 2, 3};
        const bool loaded = ReadWaveFile(Path("case.wav").c_str(), format, data);
        EXPECT_EQ(loaded, c.bLoads);
        if (!loaded) {
            EXPECT_EQ(data, (std::vector<win::BYTE>{1, 2, 3})) << "a failed load changes nothing";
            continue;
        }
        EXPECT_EQ(data.size(), c.nDataSize);
        EXPECT_EQ(format.nChannels, c.nChannels);
        // Offset 16 is the low byte of the first chunk's size: 12 bytes of RIFF header, then 4 of
        // chunk id. In the files that load, that chunk is the format chunk. The length test keeps
        // the index inside short files.
        if (c.file.size() > 20 && c.file[16] == 16)
            EXPECT_EQ(format.cbSize, 0x5A5A) << "a 16-byte chunk leaves the extra size as it was";
        else
            EXPECT_EQ(format.cbSize, c.cbSize);
        EXPECT_EQ(data.front(), 0x10);
    }
}

TEST(WaveFile, DataAboveTheLimitDoesNotLoad)
{
    Write(Path("big.wav"), Simple(5000));
    win::WAVEFORMATEX format{};
    std::vector<win::BYTE> data;
    // The last argument is the largest data size accepted, and the limit itself still loads: 5000
    // bytes are refused at 4999 instead of being cut short, and pass at 5000.
    EXPECT_FALSE(ReadWaveFile(Path("big.wav").c_str(), format, data, 4999));
    EXPECT_TRUE(ReadWaveFile(Path("big.wav").c_str(), format, data, 5000));
    EXPECT_EQ(data.size(), 5000u);
}

TEST(WaveFile, MissingFileAndWindowsPaths)
{
    win::WAVEFORMATEX format{};
    std::vector<win::BYTE> data;
    EXPECT_FALSE(ReadWaveFile(Path("none.wav").c_str(), format, data));
    // Stored paths are Windows paths below the data root's drives.
    const Bytes six = Simple(6);
    testsupport::WriteFile("drives/d/Sound/Alarm.WAV", std::string(six.begin(), six.end()));
    // The drive letter is mapped to the folder drives/d, backslashes separate the folders, and the
    // names match although their case differs from the files on disk.
    EXPECT_TRUE(ReadWaveFile("D:\\sound\\alarm.wav", format, data));
    EXPECT_EQ(data.size(), 6u);
}

TEST(WaveFile, CWaveAudioStartsWithTheDefaultFormatAndReplacesItsBlock)
{
    CWaveAudio audio;
    // This is a reference to the player's own format, and the defaults are read through it before
    // a load replaces them.
    const win::WAVEFORMATEX& f = audio.GetFormat();
    EXPECT_EQ(f.wFormatTag, 1);
    EXPECT_EQ(f.nChannels, 1);
    EXPECT_EQ(f.nSamplesPerSec, 8000u);
    EXPECT_EQ(f.nAvgBytesPerSec, 8000u);
    EXPECT_EQ(f.nBlockAlign, 1);
    EXPECT_EQ(f.wBitsPerSample, 8);
    EXPECT_EQ(f.cbSize, 0);
    EXPECT_EQ(audio.GetBlocksPerBuffer(), 2000);

    Write(Path("a.wav"), Simple(300));
    // The second file differs in rate, channels and sample size and is shorter than the first, so
    // leftovers of the first load would show.
    Write(Path("b.wav"), Riff({Chunk("fmt ", Format(1, 2, 22050, 16)), Chunk("data", Samples(40))}));
    ASSERT_EQ(audio.LoadWaveFile(Path("a.wav").c_str()), 1);
    EXPECT_EQ(audio.GetLoadedHeader().dwBufferLength, 300u);
    EXPECT_EQ(audio.GetLoadedHeader().dwBytesRecorded, 300u);
    ASSERT_EQ(audio.LoadWaveFile(Path("b.wav").c_str()), 1);
    EXPECT_EQ(audio.GetData().size(), 40u) << "the second load replaces the first block";
    // The capacity shows that the 300-byte block was really given up, not just shortened to 40.
    EXPECT_EQ(audio.GetData().capacity(), 40u);
    EXPECT_EQ(audio.GetFormat().nSamplesPerSec, 22050u);
    EXPECT_EQ(audio.LoadWaveFile(Path("none.wav").c_str()), 0);
    // The player drops its old sound when a load fails, unlike ReadWaveFile, which leaves the
    // caller's data as it was.
    EXPECT_FALSE(audio.HasData());
}
