/*
 * Writes exported recordings to disk in two ways: decoded pictures and sound through the Video for
 * Windows AVI calls, or single records through CAVISaveDB. An AVI clip runs from Open to
 * CreateVideoStream, an optional CreateAudioStream, the Write calls and Close; steps return 0 when
 * the file or stream they need is absent. The other writer opens its file on the first SaveFrame
 * and passes a header from BuildExportSaveParam with each record. In both, Close keeps the clip
 * and Abandon drops it.
 */
#include "ClipWriters.h"

#include "Paths.h"
#include "System.h"
#include "TempFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace win;

namespace {

constexpr DWORD kWmv3 = AviFourCC('w', 'm', 'v', '3');
constexpr DWORD kIv32 = AviFourCC('i', 'v', '3', '2');
constexpr DWORD kDib = AviFourCC('D', 'I', 'B', ' ');

// Fills the header low byte first, whatever the machine's byte order. The height keeps its sign,
// since a negative one means rows stored top down, but the image size uses its absolute value: 704
// by -576 gives 704 * 576 * 3 = 1216512 bytes. That holds only without row padding, hence the
// multiple-of-4 width CreateVideoStream demands.
std::vector<BYTE> BitmapInfoHeader(int width, int height)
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
    put(20, static_cast<std::uint32_t>(width * std::abs(height) * 3));
    return h;
}

} // namespace

const char* AviCodecName(DWORD handler)
{
    if (handler == kWmv3)
        return "Ms Media wmv9 Codec";
    if (handler == kIv32)
        return "Indeo 3.x Codec";
    if (handler == kDib)
        return "Default DIB Save";
    return "User Define Known Codec";
}

// Finishes a clip still open, whereas CMp4ClipWriter's destructor abandons one that was not
// closed.
CAviClipWriter::~CAviClipWriter()
{
    Close();
}

// Only forgets the pointers and releases nothing, so Close must have run before. m_bInitialised is
// left alone because Open has just set it.
void CAviClipWriter::Reset()
{
    m_pFile = nullptr;
    m_pRaw = m_pCompressed = m_pAudio = nullptr;
    m_nAudioPosition = 0;
    m_nAudioBytes = 0;
    m_bAudioOn = false;
    m_nTimeBase = 0;
    m_nLastSecond = -1;
    m_nLastMinute = -1;
    m_nLastSample = -1;
    m_nVideoFrames = 0;
}

// Finishes any earlier clip first. When the open fails, m_bInitialised stays true, so the next
// Close or the destructor still balances AVIFileInit with AVIFileExit.
int CAviClipWriter::Open(const char* path, UINT mode)
{
    Close();
    AVIFileInit();
    m_bInitialised = true;
    Reset();
    if (AVIFileOpenA(&m_pFile, path, mode, nullptr) != AVIERR_OK) {
        m_pFile = nullptr;
        return 0;
    }
    return 1;
}

int CAviClipWriter::CreateVideoStream(int width, int height, int quality, DWORD codecChoice, int askUser)
{
    if (!m_pFile || width <= 0 || height == 0 || width % 4 != 0)
        return 0;
    const int rows = std::abs(height);
    AVISTREAMINFOA info;
    info.fccType = streamtypeVIDEO;
    info.dwScale = 1;
    // 1000 units per second at scale 1 make one stream position a millisecond; WriteVideo computes
    // its positions in that unit.
    info.dwRate = 1000;
    info.dwSuggestedBufferSize = static_cast<DWORD>(width * rows * 3);
    info.rcFrame = {0, 0, width, height};
    PAVISTREAM raw = nullptr;
    if (AVIFileCreateStreamA(m_pFile, &raw, &info) != AVIERR_OK)
        return 0;
    AVICOMPRESSOPTIONS options;
    options.fccHandler = codecChoice == 0 ? kIv32 : codecChoice == 1 ? kWmv3 : codecChoice;
    options.dwQuality = static_cast<DWORD>(quality * 100);
    options.dwFlags = AVICOMPRESSF_VALID;
    for (;;) {
        if (askUser) {
            AVICOMPRESSOPTIONS* list[1] = {&options};
            if (!AVISaveOptions(nullptr, 0, 1, &raw, list)) {
                AVIStreamRelease(raw);
                return 0;
            }
        } else if (codecChoice == 0 && width >= 704) {
            options.fccHandler = kDib;
        }
        m_strCodecName = AviCodecName(options.fccHandler);
        PAVISTREAM compressed = nullptr;
        if (AVIMakeCompressedStream(&compressed, raw, &options, nullptr) == AVIERR_OK) {
            const std::vector<BYTE> format = BitmapInfoHeader(width, height);
            if (AVIStreamSetFormat(compressed, 0, format.data(), static_cast<LONG>(format.size())) != AVIERR_OK) {
                AVIStreamRelease(compressed);
                AVIStreamRelease(raw);
                return 0;
            }
            // The earlier pair is replaced only once the new one has its format, so a failed call
            // leaves the old streams in place.
            if (m_pCompressed)
                AVIStreamRelease(m_pCompressed);
            if (m_pRaw)
                AVIStreamRelease(m_pRaw);
            m_pRaw = raw;
            m_pCompressed = compressed;
            return 1;
        }
        // Each refusal moves one step down, so the loop ends: at width 352, wmv3 falls to iv32,
        // then to DIB, then to failure; from 704 up, wmv3 goes straight to DIB. Any other handler
        // fails at once.
        if (options.fccHandler == kWmv3)
            options.fccHandler = width >= 704 ? kDib : kIv32;
        else if (options.fccHandler == kIv32)
            options.fccHandler = kDib;
        else {
            AVIStreamRelease(raw);
            return 0;
        }
        askUser = 0;
        m_strCodecName = AviCodecName(options.fccHandler);
    }
}

int CAviClipWriter::CreateAudioStream(int channels, int rate, int bits, int blockAlign)
{
    (void)channels;
    (void)rate;
    (void)bits;
    (void)blockAlign;
    if (!m_pFile)
        return 0;
    AVISTREAMINFOA info;
    info.fccType = streamtypeAUDIO;
    info.dwScale = 2;
    info.dwRate = 16000;
    info.dwSampleSize = 2;
    info.dwLength = 960000;
    info.dwSuggestedBufferSize = 508;
    info.dwQuality = static_cast<DWORD>(-1);
    // PCM, mono, 8000 per second, 16000 bytes per second, 2-byte blocks,
    // 16 bits, no extra bytes.
    static const BYTE format[18] = {1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0, 0, 0};
    if (AVIFileCreateStreamA(m_pFile, &m_pAudio, &info) != AVIERR_OK ||
        AVIStreamSetFormat(m_pAudio, 0, format, sizeof format) != AVIERR_OK) {
        Abandon();
        return 0;
    }
    m_bAudioOn = true;
    return 1;
}

// Places pictures by their own clock, not by a frame count. Each change of second adds the elapsed
// time to m_nTimeBase: minute 10 second 58 to minute 11 second 1 gives 3 - 60 + 60 = 3, so 3000.
// The minute spent on the wrap is taken off again; a whole minute left over pushes the gap past
// the limit, and it shrinks to 10 seconds. The first picture adds nothing.
int CAviClipWriter::WriteVideo(const BYTE* picture, int length, int minute, int second, int milliseconds)
{
    if (!m_pCompressed || !picture || length <= 0)
        return 0;
    if (second == -1 || milliseconds == -1) {
        SYSTEMTIME now{};
        GetLocalTime(&now);
        second = now.wSecond;
        milliseconds = now.wMilliseconds;
    }
    if (second != m_nLastSecond) {
        int elapsed = 0;
        if (m_nLastSecond != -1) {
            bool wrapped = false;
            elapsed = second - m_nLastSecond;
            if (second < m_nLastSecond) {
                elapsed += 60;
                wrapped = true;
            }
            int minutes = minute - m_nLastMinute;
            if (minute < m_nLastMinute)
                minutes += 60;
            if (wrapped)
                minutes -= 1;
            if (minutes > 0)
                elapsed += 60;
            if (elapsed > 10)
                elapsed = 10;
        }
        m_nTimeBase += elapsed * 1000;
        m_nLastSecond = second;
        m_nLastMinute = minute;
        m_nLastSample = -1;
    }
    // Positions must rise within a second: after 400, another picture at 400 goes to 401.
    int sample = milliseconds;
    if (sample <= m_nLastSample)
        sample = m_nLastSample + 1;
    if (AVIStreamWrite(m_pCompressed, m_nTimeBase + sample, 1, picture, length, AVIIF_KEYFRAME, nullptr, nullptr) !=
        AVIERR_OK)
        return 0;
    m_nLastSample = sample;
    ++m_nVideoFrames;
    return 1;
}

int CAviClipWriter::WriteAudio(const BYTE* data, int length)
{
    if (!m_pCompressed || !m_pAudio || !data || length <= 0)
        return 0;
    const LONG samples = length / 2;
    const HRESULT r = AVIStreamWrite(m_pAudio, m_nAudioPosition, samples, data, length, 0, nullptr, nullptr);
    // The position moves on even when the write failed, so later sound keeps its place in time.
    m_nAudioPosition += samples;
    if (r != AVIERR_OK)
        return 0;
    m_nAudioBytes += static_cast<std::uint64_t>(length);
    return 1;
}

// Streams are released before the file, and the library is left last. The cleared pointers make a
// second call return 1 without touching anything.
int CAviClipWriter::Close()
{
    int result = 1;
    if (m_pRaw)
        AVIStreamRelease(m_pRaw);
    if (m_pCompressed)
        AVIStreamRelease(m_pCompressed);
    if (m_pAudio)
        AVIStreamRelease(m_pAudio);
    if (m_pFile)
        result = AviFileClose(m_pFile) == AVIERR_OK ? 1 : 0;
    m_pRaw = m_pCompressed = m_pAudio = nullptr;
    m_pFile = nullptr;
    m_bAudioOn = false;
    if (m_bInitialised) {
        AVIFileExit();
        m_bInitialised = false;
    }
    return result;
}

// The discard must come first, while m_pFile is set; Close then releases the same pointer as
// usual.
void CAviClipWriter::Abandon()
{
    if (m_pFile)
        AviFileDiscard(m_pFile);
    Close();
}

// The sign of a size does not matter. Four sizes depend on the codec and are tested before the
// table: 704 by 480 is 15, but with codec 5 it is 8, the code of 720 by 480.
int ExportResolutionCode(int width, int height, int codec)
{
    const int w = std::abs(width);
    const int h = std::abs(height);
    struct Entry {
        int w, h, code;
    };
    static const Entry plain[] = {
        {160, 120, 17}, {160, 112, 25}, {176, 144, 19}, {176, 112, 20}, {180, 144, 21}, {180, 112, 22},
        {640, 240, 2},  {640, 480, 4},  {704, 288, 3},  {704, 576, 5},  {720, 480, 8},  {720, 240, 9},
        {720, 576, 12}, {720, 288, 13},
    };
    if (w == 352 && h == 288)
        return codec == 8 ? 24 : 1;
    if (w == 352 && h == 240)
        return codec == 8 ? 23 : 7;
    if (w == 704 && h == 480)
        return codec == 5 ? 8 : 15;
    if (w == 704 && h == 240)
        return codec == 5 ? 9 : 16;
    for (const Entry& e : plain)
        if (e.w == w && e.h == h)
            return e.code;
    return 0;
}

tagSAVEPARAM BuildExportSaveParam(const SYSTEMTIME& time, int width, int height, int camera, int length, int kind,
                                  int audio, char codecLetter, const tagTEXT_HEADER* textHeader, const char* text,
                                  DWORD extra)
{
    tagSAVEPARAM p{};
    p.wMagic = 0x0202;
    p.stTime = time;
    p.stTime.wDayOfWeek = 0;
    p.byChannel = static_cast<BYTE>(camera);
    p.byAudio = static_cast<BYTE>(audio ? 1 : 0);
    p.byReserved = 1;
    // Settled before the resolution code, which depends on it.
    int codec = ClipCodecNumber(codecLetter);
    // Sound without a codec letter is plain PCM, which the player knows as 1.
    if (audio && codec == 0)
        codec = 1;
    p.byCodec = static_cast<BYTE>(codec);
    p.byResolution = static_cast<BYTE>(ExportResolutionCode(width, height, codec));
    p.byFrameKind = static_cast<BYTE>(kind);
    p.dwKeyFrameRecord = 0;
    p.dwLength = static_cast<DWORD>(length);
    p.dwReserved = extra;
    // Stays 0 unless both header and text are given; 4000 data bytes with 120 of text give 4200.
    p.dwTotalLength = textHeader && text ? static_cast<DWORD>(length) + textHeader->dwTextLength + 80 : 0;
    return p;
}

// The first call after Reset abandons any unclosed clip and opens a new one. m_bOpened is set even
// if that fails, so later calls return 0 instead of trying again until Reset. Missing data returns
// 0 before the camera and size tests; sound is matched by camera alone.
int CMp4ClipWriter::SaveFrame(const SYSTEMTIME& time, const char* path, int width, int height, int camera,
                              const BYTE* data, int length, int kind, int audio, char codecLetter,
                              const tagTEXT_HEADER* textHeader, const char* text, DWORD extra)
{
    if (!m_bOpened) {
        m_nWidth = width;
        m_nHeight = std::abs(height);
        m_nCamera = camera;
        m_bOpened = true;
        Abandon();
        m_strPath = path ? NativePath(path) : std::string();
        m_strTemporary = m_strPath.empty() ? std::string() : MakeTemporaryBeside(m_strPath, ".clip-");
        if (!m_strTemporary.empty()) {
            m_bFileOpen = m_db.OpenAVIFile(m_strTemporary.c_str()) != 0;
            if (!m_bFileOpen) {
                ::unlink(m_strTemporary.c_str());
                m_strTemporary.clear();
            }
        }
    }
    if (!m_bFileOpen || !data || length <= 0)
        return 0;
    if (!audio && (width != m_nWidth || std::abs(height) != m_nHeight || camera != m_nCamera))
        return 1; // not this clip's picture: left out, the run goes on
    if (audio && camera != m_nCamera)
        return 1;
    const tagSAVEPARAM param = BuildExportSaveParam(time, width, height, camera, length, kind, audio, codecLetter,
                                                    textHeader, text, extra);
    return m_db.SaveImage(&param, data, textHeader, text) ? 1 : 0;
}

// The file is closed before it takes its final name, so that name never shows a half-written clip.
// Clearing m_strTemporary keeps a later Abandon from unlinking anything. Reset is needed before
// the next clip.
int CMp4ClipWriter::Close()
{
    m_db.CloseAVIFile();
    m_bFileOpen = false;
    if (m_strTemporary.empty())
        return 1;
    const bool named = PublishTemporary(m_strTemporary, m_strPath);
    m_strTemporary.clear();
    return named ? 1 : 0;
}

void CMp4ClipWriter::Abandon()
{
    m_db.CloseAVIFile();
    m_bFileOpen = false;
    if (!m_strTemporary.empty())
        ::unlink(m_strTemporary.c_str());
    m_strTemporary.clear();
}
