#include "AVISaveDB.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using win::BOOL;
using win::BYTE;
using win::DWORD;

namespace {

constexpr BYTE SOUND_BITS = 16;
constexpr win::WORD SOUND_RATE = 8000;
constexpr std::uint64_t CLIP_MAX_END = 0xFFFFFFFFull; // offsets in the file are 32-bit

bool WriteAt(int fd, const BYTE* data, std::size_t size, std::uint64_t offset)
{
    while (size > 0) {
        ssize_t n = ::pwrite(fd, data, size, static_cast<off_t>(offset));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

} // namespace

CAVISaveDB::CAVISaveDB() = default;

CAVISaveDB::~CAVISaveDB()
{
    CloseAVIFile();
}

bool CAVISaveDB::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nFd >= 0;
}

int CAVISaveDB::GetLastError() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nLastError;
}

BOOL CAVISaveDB::OpenAVIFile(const char* pszPath)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLocked();
    m_nLastError = 0;
    if (!pszPath || !*pszPath)
        return win::FALSE;

    std::string path = pszPath;
    std::string writePath = path;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST) {
        // Replace an existing clip only once the new one is complete.
        writePath = path + ".XXXXXX";
        fd = ::mkstemp(writePath.data());
        if (fd >= 0)
            ::fchmod(fd, 0644);
    }
    if (fd < 0) {
        m_nLastError = errno;
        return win::FALSE;
    }

    m_nFd = fd;
    m_strPath = path;
    m_strWritePath = writePath;
    m_header = {};
    m_header.dwMagic = CLIP_FILE_MAGIC;
    m_header.dwDataEnd = CLIP_FIRST_RECORD;
    m_nChannel = -1;
    m_dwLastRecord = 0;
    m_dwLastKeyRecord = 0;
    if (!WriteHeaderLocked()) {
        m_nLastError = errno;
        ::close(m_nFd);
        ::unlink(m_strWritePath.c_str());
        m_nFd = -1;
        return win::FALSE;
    }
    return win::TRUE;
}

bool CAVISaveDB::WriteHeaderLocked()
{
    BYTE raw[CLIP_FILE_HEADER_SIZE];
    StoreClipFileHeader(m_header, raw);
    return WriteAt(m_nFd, raw, sizeof(raw), 0);
}

BOOL CAVISaveDB::SaveImage(const tagSAVEPARAM* pParam, const BYTE* pFrame, const tagTEXT_HEADER* pTextHead,
                           const char* pText)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_nLastError = 0;
    if (m_nFd < 0 || !pParam || pParam->wMagic != SAVEPARAM_MAGIC)
        return win::FALSE;
    tagSAVEPARAM param = *pParam;
    // One camera per clip; the player could not reach a record of another.
    if (param.byChannel >= CLIP_CHANNEL_COUNT || (m_nChannel >= 0 && param.byChannel != m_nChannel))
        return win::FALSE;
    // A record the player's buffers cannot take would end playback there.
    if (param.dwLength > CLIP_PAYLOAD_BUFFER_SIZE || (param.dwLength > 0 && !pFrame))
        return win::FALSE;
    const bool withText = pTextHead && pText;
    const DWORD textLength = withText ? pTextHead->dwTextLength : 0;
    if (textLength > CLIP_TEXT_BUFFER_SIZE)
        return win::FALSE;

    const DWORD offset = m_header.dwDataEnd;
    const std::size_t size =
        CLIP_RECORD_HEAD_SIZE + param.dwLength + (withText ? TEXT_HEADER_SIZE + textLength : 0);
    if (offset + static_cast<std::uint64_t>(size) > CLIP_MAX_END)
        return win::FALSE;

    param.dwTotalLength = withText ? param.dwLength + static_cast<DWORD>(TEXT_HEADER_SIZE) + textLength : 0;
    if (param.byAudio == CLIP_RECORD_VIDEO) {
        if (param.byFrameKind != CLIP_FRAME_PREDICTED)
            param.dwKeyFrameRecord = offset;
        else
            param.dwKeyFrameRecord = m_dwLastKeyRecord;
    } else if (param.dwKeyFrameRecord == 0) {
        // Every sound codec is played back as 16-bit PCM at 8000 per second.
        SetAudioFormat(param, SOUND_BITS, SOUND_RATE);
    }

    CLIP_RECORD_LINK link{};
    link.dwPrevRecord = m_dwLastRecord;

    // Every byte of the record is written below; the buffer only grows.
    std::vector<BYTE>& record = m_vRecord;
    record.resize(size);
    BYTE* p = record.data();
    StoreRecordLink(link, std::span<BYTE, CLIP_RECORD_LINK_SIZE>(p, CLIP_RECORD_LINK_SIZE));
    StoreSaveParam(param, std::span<BYTE, SAVEPARAM_SIZE>(p + CLIP_RECORD_LINK_SIZE, SAVEPARAM_SIZE));
    p += CLIP_RECORD_HEAD_SIZE;
    if (param.dwLength > 0)
        std::memcpy(p, pFrame, param.dwLength);
    p += param.dwLength;
    if (withText) {
        StoreTextHeader(*pTextHead, std::span<BYTE, TEXT_HEADER_SIZE>(p, TEXT_HEADER_SIZE));
        if (textLength > 0)
            std::memcpy(p + TEXT_HEADER_SIZE, pText, textLength);
    }

    // The record first, then the header that makes it visible: a reader or a
    // crash in between sees the clip as it was before this record.
    const CLIP_FILE_HEADER before = m_header;
    bool ok = WriteAt(m_nFd, record.data(), record.size(), offset);
    if (ok) {
        m_header.dwDataEnd = static_cast<DWORD>(offset + size);
        m_header.nChannelPresent[param.byChannel] = 1;
        ok = WriteHeaderLocked();
    }
    if (!ok) {
        m_nLastError = errno;
        m_header = before;
        WriteHeaderLocked();
        if (::ftruncate(m_nFd, offset) != 0) {
            // The tail past the data end is never read; leaving it is harmless.
        }
        return win::FALSE;
    }
    m_nChannel = param.byChannel;
    m_dwLastRecord = offset;
    if (param.byAudio == CLIP_RECORD_VIDEO && param.byFrameKind != CLIP_FRAME_PREDICTED)
        m_dwLastKeyRecord = offset;
    return win::TRUE;
}

void CAVISaveDB::CloseAVIFile()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    CloseLocked();
}

void CAVISaveDB::CloseLocked()
{
    if (m_nFd < 0)
        return;
    WriteHeaderLocked();
    ::fsync(m_nFd);
    ::close(m_nFd);
    m_nFd = -1;
    if (m_strWritePath != m_strPath && ::rename(m_strWritePath.c_str(), m_strPath.c_str()) != 0) {
        // The old clip stays; the new one is kept under its temporary name
        // rather than thrown away.
    }
    m_strPath.clear();
    m_strWritePath.clear();
}
