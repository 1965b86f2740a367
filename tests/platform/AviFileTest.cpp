// The AVI writer read back by our own RIFF reader and by ffprobe.

#include "AviFile.h"

#include "ChildProcess.h"
#include "RiffReader.h"
#include "TempRoot.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/resource.h>
#include <fstream>

using namespace win;

namespace {

std::vector<BYTE> BitmapInfo(int width, int height)
{
    std::vector<BYTE> h(40, 0);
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

std::vector<BYTE> WaveFormat()
{
    return {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 0, 0};
}

struct Made {
    PAVIFILE file = nullptr;
    PAVISTREAM raw = nullptr;
    PAVISTREAM video = nullptr;
    PAVISTREAM audio = nullptr;
};

// A 16 x 8 video stream through the named compressor and a PCM stream.
HRESULT Make(const std::string& path, DWORD handler, Made& m)
{
    if (AVIFileOpenA(&m.file, path.c_str(), OF_CREATE | OF_WRITE, nullptr) != AVIERR_OK)
        return AVIERR_FILEOPEN;
    AVISTREAMINFOA v;
    v.fccType = streamtypeVIDEO;
    v.dwScale = 1;
    v.dwRate = 1000;
    v.dwSuggestedBufferSize = 16 * 8 * 3;
    v.rcFrame = {0, 0, 16, 8};
    EXPECT_EQ(AVIFileCreateStreamA(m.file, &m.raw, &v), AVIERR_OK);
    AVICOMPRESSOPTIONS options;
    options.fccType = streamtypeVIDEO;
    options.fccHandler = handler;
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
    a.dwLength = 960000;
    a.dwSuggestedBufferSize = 508;
    a.dwQuality = static_cast<DWORD>(-1);
    EXPECT_EQ(AVIFileCreateStreamA(m.file, &m.audio, &a), AVIERR_OK);
    const auto wf = WaveFormat();
    EXPECT_EQ(AVIStreamSetFormat(m.audio, 0, wf.data(), 18), AVIERR_OK);
    return AVIERR_OK;
}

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
    for (LONG at : {0, 40, 80}) {
        const auto p = Picture(static_cast<BYTE>(at));
        ASSERT_EQ(AVIStreamWrite(m.video, at, 1, p.data(), static_cast<LONG>(p.size()), AVIIF_KEYFRAME, nullptr,
                                 nullptr),
                  AVIERR_OK);
        ASSERT_EQ(AVIStreamWrite(m.audio, 0, 1778, sound.data(), 3556, 0, nullptr, nullptr), AVIERR_OK);
    }
    ASSERT_EQ(AviFileClose(m.file), AVIERR_OK);

    const testsupport::AviRead r = testsupport::ReadAvi(path);
    ASSERT_EQ(r.error, "");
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
    std::ofstream(path) << "earlier clip";
    Made m;
    ASSERT_EQ(Make(path, AviFourCC('D', 'I', 'B', ' '), m), AVIERR_OK);
    const auto p = Picture(1);
    ASSERT_EQ(AVIStreamWrite(m.video, 0, 1, p.data(), static_cast<LONG>(p.size()), AVIIF_KEYFRAME, nullptr, nullptr),
              AVIERR_OK);
    AviFileDiscard(m.file);
    EXPECT_NE(AviFileClose(m.file), AVIERR_OK);
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "earlier clip");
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
    probe.start(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-count_packets"),
                 QStringLiteral("-show_entries"),
                 QStringLiteral("stream=codec_name,pix_fmt,width,height,sample_rate,channels,nb_read_packets"),
                 QStringLiteral("-of"), QStringLiteral("compact"), QString::fromStdString(path)});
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

TEST_CHILD_MAIN(AviOnFullDisk)
{
    // The kernel refuses writes past the limit as a full disk would.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t bytes = 64 * 1024;
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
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
    std::printf("%d %d\n", r == AVIERR_OK ? 0 : 1, closed == AVIERR_OK ? 0 : 1);
    std::fflush(stdout);
    return 0;
}

TEST(AviFileTest, AFullDiskFailsTheFileAndKeepsTheEarlierOne)
{
    const std::string path = testsupport::Root() + "/full.avi";
    { std::ofstream(path) << "earlier clip"; }
    auto child = testsupport::StartChild("AviOnFullDisk", {QString::fromStdString(path)});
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
