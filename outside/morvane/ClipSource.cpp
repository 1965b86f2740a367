/*
 * Turns a clip file into a paced run of pictures and scales a picture onto a rectangle of pixels.
 * ClipSourcePath vets an address field before a source is made from it. Next opens the file when
 * no reader is held, reads records into m_payload, decodes them and hands out one BGR picture with
 * the pause due before it. The reader, the decoder and the time of the last picture carry over
 * between calls. DrawClipPicture keeps no state and takes the signed height that Next returns.
 */
#include "ClipSource.h"

#include "ClipVideoDecoder.h"
#include "Paths.h"
#include "clip/ClipFileReader.h"
#include "clip/ClipFormat.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Records read at most per call, so that a clip of sound alone or of
// pictures the decoders refuse cannot hold the library's thread.
constexpr int kRecordsPerCall = 64;
constexpr int kMaxSide = 4096;

// 01:02:03.004 gives 3723004. The date is left out, so the value falls back at midnight.
long long MsOfDay(const win::SYSTEMTIME& t)
{
    return ((static_cast<long long>(t.wHour) * 60 + t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
}

} // namespace

std::string ClipSourcePath(const char* address, std::size_t size)
{
    if (!address || size == 0)
        return {};
    const std::size_t length = strnlen(address, size);
    // strnlen stops at size, so a length equal to size means the field holds no NUL.
    if (length == 0 || length == size)
        return {};
    const std::string text(address, length);
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F)
            return {};
    const bool drive = text.size() >= 2 && std::isalpha(static_cast<unsigned char>(text[0])) && text[1] == ':';
    const bool absolute = text[0] == '/' || text[0] == '\\';
    if (!drive && !absolute)
        return {};
    return win::NativePath(text);
}

CClipSource::CClipSource(std::string path) : m_strPath(std::move(path)) {}

CClipSource::~CClipSource() = default;

bool CClipSource::Open()
{
    // Only a plain file: a pipe or a device would hold the library's thread.
    struct stat st {};
    if (m_strPath.empty() || ::stat(m_strPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    auto reader = std::make_unique<CClipFileReader>();
    if (!reader->OpenPlayable(m_strPath))
        return false;
    m_pReader = std::move(reader);
    // The reader gets a bare pointer into this buffer and no size, so it must have its full length
    // before the first read.
    m_payload.resize(CLIP_PAYLOAD_BUFFER_SIZE);
    m_bStarted = false;
    m_bPictureThisPass = false;
    return true;
}

CClipSource::EResult CClipSource::Next(std::vector<std::uint8_t>& bgr, int& width, int& height, int& gapMs)
{
    if (!m_pReader && !Open())
        return EResult::Failed;
    for (int i = 0; i < kRecordsPerCall; ++i) {
        tagSAVEPARAM header{};
        const bool read = m_bStarted ? m_pReader->ReadNext(&header, m_payload.data(), nullptr, nullptr)
                                     : m_pReader->ReadFirst(&header, m_payload.data(), nullptr, nullptr);
        if (!read) {
            // The end of the clip, or a record that fails its checks: back
            // to the start, unless a whole pass showed nothing.
            if (!m_bStarted || !m_bPictureThisPass) {
                // Without a reader the next call opens the file again, so a clip that has been
                // replaced meanwhile gets a new chance.
                m_pReader.reset();
                return EResult::Failed;
            }
            m_bStarted = false;
            m_bPictureThisPass = false;
            ++m_nLoops;
            continue;
        }
        m_bStarted = true;
        if (header.byAudio != CLIP_RECORD_VIDEO || !CClipVideoDecoder::Supports(header.byCodec))
            continue;
        const win::SIZE size = GetClipPictureSize(header.byResolution, header.byCodec);
        // Later frames build on earlier ones, so the decoder is kept from record to record and
        // replaced only when the codec or the size changes.
        if (!m_pDecoder || !m_pDecoder->Accepts(header.byCodec, size.cx, size.cy))
            m_pDecoder = std::make_unique<CClipVideoDecoder>(header.byCodec, size.cx, size.cy);
        int w = 0, h = 0;
        if (!m_pDecoder->Decode(m_payload.data(), std::min<std::size_t>(header.dwLength, m_payload.size()), bgr, w, h))
            continue;
        if (header.byFrameKind == CLIP_FRAME_REFERENCE)
            continue;  // decoded for the frames after it, never shown
        m_bPictureThisPass = true;
        const long long time = MsOfDay(header.stTime);
        // From 86399980 to 20 across midnight the difference is negative, so the last good gap is
        // used again, 40 ms until one was measured. The very first picture gets 0 and is due at
        // once.
        const long long gap = m_llLastTime < 0 ? 0 : time - m_llLastTime;
        // A loop or a clip across midnight keeps the pace it had.
        if (gap > 0 && gap <= 1000)
            m_nLastGap = static_cast<int>(gap);
        gapMs = m_llLastTime < 0 ? 0 : m_nLastGap;
        m_llLastTime = time;
        width = w;
        height = h;
        return EResult::Picture;
    }
    return EResult::Nothing;
}

void DrawClipPicture(const std::uint8_t* bgr, int width, int height, int level, int outWidth, int outHeight,
                     std::vector<std::uint32_t>& out)
{
    const int rows = height < 0 ? -height : height;
    if (!bgr || width < 1 || rows < 1 || width > kMaxSide || rows > kMaxSide || outWidth < 1 || outHeight < 1 ||
        outWidth > kMaxSide || outHeight > kMaxSide) {
        // The empty vector tells the caller that there is nothing to present.
        out.clear();
        return;
    }
    // Level 148 is an offset of 20: 100 becomes 120, and 250 stops at 255 instead of wrapping
    // round.
    std::uint8_t lut[256];
    const int offset = std::clamp(level, 0, 255) - 128;
    for (int v = 0; v < 256; ++v)
        lut[v] = static_cast<std::uint8_t>(std::clamp(v + offset, 0, 255));
    out.resize(static_cast<std::size_t>(outWidth) * static_cast<std::size_t>(outHeight));
    // Byte offsets of the source columns, worked out once for all rows. The quotient stays below
    // width: stretching 352 pixels to 704, x = 703 takes column 351, offset 1053.
    std::vector<int> columns(static_cast<std::size_t>(outWidth));
    for (int x = 0; x < outWidth; ++x)
        columns[static_cast<std::size_t>(x)] = static_cast<int>(static_cast<long long>(x) * width / outWidth) * 3;
    const std::size_t stride = static_cast<std::size_t>(width) * 3u;
    for (int y = 0; y < outHeight; ++y) {
        const int source = static_cast<int>(static_cast<long long>(y) * rows / outHeight);
        // In a bottom-up picture of 288 rows the top row is buffer row 287.
        const int row = height < 0 ? source : rows - 1 - source;
        const std::uint8_t* line = bgr + static_cast<std::size_t>(row) * stride;
        std::uint32_t* to = out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(outWidth);
        for (int x = 0; x < outWidth; ++x) {
            const std::uint8_t* p = line + columns[static_cast<std::size_t>(x)];
            to[x] = 0xFF000000u | (static_cast<std::uint32_t>(lut[p[2]]) << 16) |
                    (static_cast<std::uint32_t>(lut[p[1]]) << 8) | lut[p[0]];
        }
    }
}
