/*
 * Builds clip images in memory and moves bytes between files, hex dumps and tests. CRawClip starts
 * with a file header and appends records through Add, which links each to the one before and keeps
 * lengths, key offsets and the end of data in step. The Put functions then overwrite bytes in
 * place, leaving that bookkeeping alone, and Save writes the image out.
 */
#include "ClipTestUtil.h"

#include "ByteOrder.h"
#include "Paths.h"
#include "TempRoot.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace cliptest {

CRawClip::CRawClip(int channel) : m_bytes(CLIP_FILE_HEADER_SIZE, 0), m_nChannel(channel)
{
    byteorder::PutU32(m_bytes.data(), CLIP_FILE_MAGIC);
    byteorder::PutU32(m_bytes.data() + 56, CLIP_FIRST_RECORD);
    // One 32-bit flag per channel, so channel 3 sets the one at 200. A negative channel leaves
    // them all zero.
    if (channel >= 0)
        byteorder::PutI32(m_bytes.data() + 188 + 4 * channel, 1);
}

tagSAVEPARAM CRawClip::Video(win::BYTE kind, win::WORD ms, int channel)
{
    tagSAVEPARAM p{};
    p.wMagic = SAVEPARAM_MAGIC;
    // Splits ms into seconds and milliseconds: 2500 becomes 2 and 500. Nothing carries into the
    // minutes, so values from 60000 up give an invalid time.
    p.stTime = {2024, 5, 0, 17, 10, 0, static_cast<win::WORD>(ms / 1000), static_cast<win::WORD>(ms % 1000)};
    p.byChannel = static_cast<win::BYTE>(channel);
    p.byCodec = CLIP_VIDEO_MPEG4_A;
    p.byResolution = 1;
    p.byFrameKind = kind;
    return p;
}

tagSAVEPARAM CRawClip::Audio(win::BYTE codec, win::WORD ms, int channel)
{
    // Borrows the time and channel from a video header, then replaces the fields that differ for
    // sound.
    tagSAVEPARAM p = Video(0, ms, channel);
    p.byAudio = CLIP_RECORD_AUDIO;
    p.byCodec = codec;
    p.byResolution = 0;
    SetAudioFormat(p, 16, 8000);
    return p;
}

// Appends a record and returns its offset. param is a copy, so the caller's header keeps its own
// lengths and key offset. A non-null but empty text still stores a text head.
win::DWORD CRawClip::Add(tagSAVEPARAM param, const Bytes& payload, const std::string* text)
{
    const win::DWORD offset = static_cast<win::DWORD>(m_bytes.size());
    param.dwLength = static_cast<win::DWORD>(payload.size());
    param.dwTotalLength = text ? param.dwLength + 80 + static_cast<win::DWORD>(text->size()) : 0;
    if (!param.byAudio) {
        // A key or reference frame becomes the latest key before the field is filled, so it points
        // at itself. Sound keeps the field as passed in, since its format is there.
        if (param.byFrameKind != CLIP_FRAME_PREDICTED)
            m_dwLastKey = offset;
        param.dwKeyFrameRecord = m_dwLastKey;
    }
    CLIP_RECORD_LINK link{};
    link.dwPrevRecord = m_dwLast;
    win::BYTE head[CLIP_RECORD_HEAD_SIZE];
    StoreRecordLink(link, std::span<win::BYTE, 16>(head, 16));
    StoreSaveParam(param, std::span<win::BYTE, 40>(head + 16, 40));
    m_bytes.insert(m_bytes.end(), head, head + sizeof(head));
    m_bytes.insert(m_bytes.end(), payload.begin(), payload.end());
    if (text) {
        tagTEXT_HEADER th{};
        th.wMagic = TEXT_HEADER_MAGIC;
        th.dwTextLength = static_cast<win::DWORD>(text->size());
        th.byEnable = 1;
        win::BYTE raw[TEXT_HEADER_SIZE];
        StoreTextHeader(th, raw);
        m_bytes.insert(m_bytes.end(), raw, raw + sizeof(raw));
        m_bytes.insert(m_bytes.end(), text->begin(), text->end());
    }
    // Updated after the link was stored, as the link must name the previous record and not this
    // one.
    m_dwLast = offset;
    SetDataEnd(static_cast<std::uint32_t>(m_bytes.size()));
    return offset;
}

void CRawClip::PutU32(std::size_t offset, std::uint32_t value)
{
    byteorder::PutU32(m_bytes.data() + offset, value);
}

// Rewrites the 56 bytes of link and header at offset, which must already exist. Unlike Add it
// stores param as given, so lengths and key offset can disagree with the data around them.
void CRawClip::PutRecordHead(std::size_t offset, win::DWORD prev, const tagSAVEPARAM& param)
{
    CLIP_RECORD_LINK link{};
    link.dwPrevRecord = prev;
    StoreRecordLink(link, std::span<win::BYTE, 16>(m_bytes.data() + offset, 16));
    StoreSaveParam(param, std::span<win::BYTE, 40>(m_bytes.data() + offset + 16, 40));
}

void CRawClip::PutByte(std::size_t offset, win::BYTE value)
{
    m_bytes[offset] = value;
}

std::string CRawClip::Save(const std::string& name) const
{
    return WriteFileBytes(name, m_bytes);
}

std::string WriteFileBytes(const std::string& name, const Bytes& bytes)
{
    const std::string path = win::DataPath(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    // The stream closes when it goes out of scope, so the file is complete once the path is
    // returned.
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

Bytes ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators skip no whitespace, so the bytes arrive unchanged. A file that
    // cannot be opened gives an empty result.
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ParseHexDump(const std::string& text, Bytes& out, std::string& error)
{
    out.clear();
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        // Drops a comment from '#' on; without one, find returns npos and the whole line stays.
        line = line.substr(0, line.find('#'));
        std::istringstream tokens(line);
        std::string offset;
        if (!(tokens >> offset))
            continue;
        // Each line's hex offset must equal the bytes collected so far, which catches a missing or
        // extra byte at the next line. On failure, out keeps what was read up to there.
        if (offset.back() != ':' || std::stoul(offset.substr(0, offset.size() - 1), nullptr, 16) != out.size()) {
            error = "line " + std::to_string(number) + ": offset " + offset + " but the bytes before end at " +
                    std::to_string(out.size());
            return false;
        }
        std::string token;
        while (tokens >> token) {
            // A star repeats a byte, with the value in hex and the count in decimal: 00*16 adds
            // sixteen zeros.
            if (std::size_t star = token.find('*'); star != std::string::npos)
                out.insert(out.end(), std::stoul(token.substr(star + 1)),
                           static_cast<win::BYTE>(std::stoul(token.substr(0, star), nullptr, 16)));
            else
                out.push_back(static_cast<win::BYTE>(std::stoul(token, nullptr, 16)));
        }
    }
    return true;
}

} // namespace cliptest
