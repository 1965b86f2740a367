#include "ClipFileReader.h"

#include "System.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using win::BYTE;
using win::DWORD;
using win::ULONGLONG;

namespace {

// Big enough that a walk over typical records makes one read per dozens of
// them, small enough to stay in the processor's cache while they are copied
// out.
constexpr std::size_t WINDOW_SIZE = 128 * 1024;

// The system error code a failed open or read reports, in the numbers the
// message texts have always shown.
DWORD ErrorFromErrno(int error)
{
    switch (error) {
    case 0: return 38; // ERROR_HANDLE_EOF: the file ended early
    case ENOENT: return win::ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return win::ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return win::ERROR_ACCESS_DENIED;
    case ENOMEM: return win::ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return 4; // ERROR_TOO_MANY_OPEN_FILES
    case ENAMETOOLONG: return 206; // ERROR_FILENAME_EXCED_RANGE
    default: return win::ERROR_READ_FAULT;
    }
}

std::string FormatError(DWORD code, const std::string& path)
{
    char text[64];
    std::snprintf(text, sizeof(text), "error =%ld  ", static_cast<long>(code));
    return text + path;
}

} // namespace

CClipFileReader::CClipFileReader(DWORD dwPayloadCapacity, DWORD dwTextCapacity)
    : m_dwPayloadCapacity(dwPayloadCapacity), m_dwTextCapacity(dwTextCapacity)
{
}

CClipFileReader::~CClipFileReader()
{
    Close();
}

void CClipFileReader::SetMessageSink(std::function<void(const std::string&)> sink)
{
    m_fnMessage = std::move(sink);
}

void CClipFileReader::Report(const std::string& text) const
{
    if (m_fnMessage)
        m_fnMessage(text);
}

bool CClipFileReader::OpenPlayable(const std::string& path)
{
    if (!Open(path)) {
        if (m_bForeign)
            Report(FormatError(win::ERROR_BAD_FORMAT, path));
        return false;
    }
    if (const DWORD code = FirstPictureFault()) {
        Close();
        Report(FormatError(code, path));
        return false;
    }
    return true;
}

DWORD CClipFileReader::FirstPictureFault() const
{
    struct stat st {};
    if (::fstat(m_nFd, &st) != 0)
        return win::ERROR_READ_FAULT;
    const ULONGLONG fileSize = static_cast<ULONGLONG>(st.st_size);
    // Audio blocks may come first: the walk goes on to the first video
    // record, which must be whole, since the first picture comes from it.
    ULONGLONG offset = CLIP_FIRST_RECORD;
    while (offset < m_header.dwDataEnd) {
        if (offset + CLIP_RECORD_HEAD_SIZE > fileSize)
            return 38; // ERROR_HANDLE_EOF: the file ends before the record
        RecordHead head;
        if (!ReadHead(offset, head) || head.param.dwLength > m_dwPayloadCapacity)
            return win::ERROR_INVALID_DATA;
        const ULONGLONG end = RecordEnd(offset, head.param);
        if (end > fileSize)
            return 38;
        if (head.param.byAudio == CLIP_RECORD_VIDEO)
            return 0;
        offset = end;
    }
    // No records, or sound only: the clip opens and there is no picture to
    // show.
    return 0;
}

bool CClipFileReader::Open(const std::string& path)
{
    Close();
    m_bForeign = false;
    m_nFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_nFd < 0) {
        DWORD code = ErrorFromErrno(errno);
        win::SetLastError(code);
        std::string text = FormatError(code, path);
        // One more try before giving up: a clip that is just being created by
        // a recorder may appear a moment later.
        int retry = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (retry >= 0) {
            ::close(retry);
            Report("OK");
        }
        Report(text);
        return false;
    }

    BYTE raw[CLIP_FILE_HEADER_SIZE];
    errno = 0;  // a short file is told from a failed read by it
    if (!ReadExact(0, raw, sizeof(raw))) {
        DWORD code = ErrorFromErrno(errno);
        win::SetLastError(code);
        Report(FormatError(code, path));
        ::close(m_nFd);
        m_nFd = -1;
        return false;
    }
    CLIP_FILE_HEADER header;
    LoadClipFileHeader(raw, header);
    if (header.dwMagic != CLIP_FILE_MAGIC) {
        m_bForeign = true;
        ::close(m_nFd);
        m_nFd = -1;
        return false;
    }
    m_header = header;
    // A clip with no channel marked keeps the channel of the clip before.
    for (int i = 0; i < CLIP_CHANNEL_COUNT; ++i) {
        if (header.nChannelPresent[i] != 0) {
            m_nChannel = i;
            break;
        }
    }
    m_dwCurrent = CLIP_FIRST_RECORD;
    m_bHaveCurrent = false;
    m_link = {};
    m_param = {};
    m_bOpen = true;
    return true;
}

void CClipFileReader::Close()
{
    if (m_nFd >= 0)
        ::close(m_nFd);
    m_nFd = -1;
    m_ullWindowStart = 0;
    m_nWindowLength = 0;
    m_bOpen = false;
    m_bHaveCurrent = false;
}

bool CClipFileReader::PreadFull(ULONGLONG offset, BYTE* buffer, std::size_t size, std::size_t& got) const
{
    got = 0;
    errno = 0;
    while (got < size) {
        ssize_t n = ::pread(m_nFd, buffer + got, size - got, static_cast<off_t>(offset + got));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    errno = 0;
    return true;
}

bool CClipFileReader::InWindow(ULONGLONG offset, std::size_t size) const
{
    return offset >= m_ullWindowStart && offset - m_ullWindowStart <= m_nWindowLength &&
           size <= m_nWindowLength - (offset - m_ullWindowStart);
}

bool CClipFileReader::FillWindow(ULONGLONG start) const
{
    if (!m_window)
        m_window.reset(new BYTE[WINDOW_SIZE]);
    m_nWindowLength = 0;
    std::size_t got = 0;
    if (!PreadFull(start, m_window.get(), WINDOW_SIZE, got))
        return false;
    m_ullWindowStart = start;
    m_nWindowLength = got;
    return true;
}

bool CClipFileReader::FillWindowEndingAt(ULONGLONG end) const
{
    return FillWindow(end > WINDOW_SIZE ? end - WINDOW_SIZE : 0);
}

const BYTE* CClipFileReader::Reach(ULONGLONG offset, std::size_t size) const
{
    if (!InWindow(offset, size)) {
        if (size > WINDOW_SIZE / 2)
            return nullptr;
        // A step back, close before the window: what comes next lies before
        // this request, so the request goes at the window's end (which stays
        // where the old window began). Otherwise the request starts it.
        const bool backward =
            m_nWindowLength > 0 && offset < m_ullWindowStart && m_ullWindowStart - offset < WINDOW_SIZE;
        if (!(backward ? FillWindowEndingAt(std::max<ULONGLONG>(offset + size, m_ullWindowStart))
                       : FillWindow(offset)))
            return nullptr;
        if (!InWindow(offset, size))
            return nullptr;
    }
    return m_window.get() + (offset - m_ullWindowStart);
}

bool CClipFileReader::ReadExact(ULONGLONG offset, void* buffer, std::size_t size) const
{
    if (size == 0)
        return true;
    if (size > WINDOW_SIZE / 2 && !InWindow(offset, size)) {
        std::size_t got = 0;
        return PreadFull(offset, static_cast<BYTE*>(buffer), size, got) && got == size;
    }
    const BYTE* at = Reach(offset, size);
    if (!at)
        return false;
    std::memcpy(buffer, at, size);
    return true;
}

ULONGLONG CClipFileReader::RecordEnd(ULONGLONG offset, const tagSAVEPARAM& param)
{
    return offset + CLIP_RECORD_HEAD_SIZE + std::max(param.dwLength, param.dwTotalLength);
}

bool CClipFileReader::ReadHead(ULONGLONG offset, RecordHead& head) const
{
    if (!m_bOpen || offset < CLIP_FIRST_RECORD || offset >= m_header.dwDataEnd)
        return false;
    // Read where it lies in the window, without a copy.
    const BYTE* raw = Reach(offset, CLIP_RECORD_HEAD_SIZE);
    if (!raw)
        return false;
    LoadRecordLink(std::span<const BYTE, CLIP_RECORD_LINK_SIZE>(raw, CLIP_RECORD_LINK_SIZE), head.link);
    LoadSaveParam(std::span<const BYTE, SAVEPARAM_SIZE>(raw + CLIP_RECORD_LINK_SIZE, SAVEPARAM_SIZE), head.param);
    if (head.param.wMagic != SAVEPARAM_MAGIC || head.param.byChannel != m_nChannel)
        return false;
    // The whole record, text block included, lies inside the data.
    return RecordEnd(offset, head.param) <= m_header.dwDataEnd;
}

bool CClipFileReader::ReadRecordAt(ULONGLONG offset, tagSAVEPARAM* pHeader, BYTE* pPayload,
                                   tagTEXT_HEADER* pTextHead, char* pText, const RecordHead* pKnownHead,
                                   const BYTE** ppView)
{
    RecordHead head;
    if (pKnownHead)
        head = *pKnownHead;
    else if (!ReadHead(offset, head))
        return false;
    const tagSAVEPARAM& param = head.param;
    if (param.dwLength > m_dwPayloadCapacity)
        return false;
    const ULONGLONG payloadAt = offset + CLIP_RECORD_HEAD_SIZE;
    if (ppView) {
        // The whole record is brought into the window at once, so that
        // reading its text cannot move the window from under the payload.
        const ULONGLONG whole = RecordEnd(offset, param) - offset;
        if (param.dwLength == 0) {
            *ppView = nullptr;
        } else if (whole <= WINDOW_SIZE / 2) {
            if (!Reach(offset, static_cast<std::size_t>(whole)))
                return false;
            *ppView = Reach(payloadAt, param.dwLength);
        } else {
            m_vLarge.resize(param.dwLength);
            if (!ReadExact(payloadAt, m_vLarge.data(), param.dwLength))
                return false;
            *ppView = m_vLarge.data();
        }
    } else if (pPayload && param.dwLength > 0 && !ReadExact(payloadAt, pPayload, param.dwLength)) {
        return false;
    }

    m_dwCurrent = static_cast<DWORD>(offset);
    m_link = head.link;
    m_param = param;
    m_bHaveCurrent = true;
    if (pHeader)
        *pHeader = param;

    // The text block only decorates the picture: when it is unusable the head
    // is zeroed and the record still counts as read.
    bool textRead = false;
    tagTEXT_HEADER textHead{};
    if (param.dwTotalLength > param.dwLength) {
        const ULONGLONG room = static_cast<ULONGLONG>(param.dwTotalLength) - param.dwLength;
        const ULONGLONG headAt = payloadAt + param.dwLength;
        const BYTE* raw = room >= TEXT_HEADER_SIZE ? Reach(headAt, TEXT_HEADER_SIZE) : nullptr;
        if (raw) {
            LoadTextHeader(std::span<const BYTE, TEXT_HEADER_SIZE>(raw, TEXT_HEADER_SIZE), textHead);
            // The text must lie inside this record and fit the caller's buffer.
            if (textHead.wMagic == TEXT_HEADER_MAGIC && textHead.dwTextLength <= room - TEXT_HEADER_SIZE &&
                textHead.dwTextLength <= m_dwTextCapacity) {
                textRead = !pText || textHead.dwTextLength == 0 ||
                           ReadExact(headAt + TEXT_HEADER_SIZE, pText, textHead.dwTextLength);
            }
        }
    }
    if (pTextHead)
        *pTextHead = textRead ? textHead : tagTEXT_HEADER{};
    return true;
}

bool CClipFileReader::ReadFirst(tagSAVEPARAM* pHeader, BYTE* pPayload, tagTEXT_HEADER* pTextHead, char* pText)
{
    if (!m_bOpen || m_header.dwDataEnd <= CLIP_FIRST_RECORD)
        return false;
    return ReadRecordAt(CLIP_FIRST_RECORD, pHeader, pPayload, pTextHead, pText, nullptr);
}

bool CClipFileReader::ReadFirstView(tagSAVEPARAM* pHeader, const BYTE** ppPayload, tagTEXT_HEADER* pTextHead,
                                    char* pText)
{
    if (!m_bOpen || !ppPayload || m_header.dwDataEnd <= CLIP_FIRST_RECORD)
        return false;
    return ReadRecordAt(CLIP_FIRST_RECORD, pHeader, nullptr, pTextHead, pText, nullptr, ppPayload);
}

bool CClipFileReader::StepNext(ULONGLONG& next) const
{
    if (!m_bOpen || !m_bHaveCurrent)
        return false;
    // Always beyond the current record, and computed wide so it cannot wrap.
    next = RecordEnd(m_dwCurrent, m_param);
    return next < m_header.dwDataEnd;
}

bool CClipFileReader::ReadNext(tagSAVEPARAM* pHeader, BYTE* pPayload, tagTEXT_HEADER* pTextHead, char* pText)
{
    ULONGLONG next = 0;
    return StepNext(next) && ReadRecordAt(next, pHeader, pPayload, pTextHead, pText, nullptr);
}

bool CClipFileReader::ReadNextView(tagSAVEPARAM* pHeader, const BYTE** ppPayload, tagTEXT_HEADER* pTextHead,
                                   char* pText)
{
    ULONGLONG next = 0;
    return ppPayload && StepNext(next) && ReadRecordAt(next, pHeader, nullptr, pTextHead, pText, nullptr, ppPayload);
}

bool CClipFileReader::StepPrevious(ULONGLONG& prev, RecordHead& head)
{
    if (!m_bOpen || !m_bHaveCurrent)
        return false;
    ULONGLONG later = m_dwCurrent;
    prev = m_link.dwPrevRecord;
    // Every step goes strictly backwards to a record that ends at or before
    // the one after it, so a walk over corrupt links ends.
    for (;;) {
        if (prev < CLIP_FIRST_RECORD || prev >= later)
            return false;
        // The record lies between the two offsets: one read brings it in
        // whole, with the records before it, instead of its head alone.
        if (later - prev <= WINDOW_SIZE / 2 && !InWindow(prev, later - prev) && !FillWindowEndingAt(later))
            return false;
        if (!ReadHead(prev, head) || RecordEnd(prev, head.param) > later)
            return false;
        if (head.param.byAudio == CLIP_RECORD_VIDEO)
            return true;
        later = prev;
        prev = head.link.dwPrevRecord;
    }
}

bool CClipFileReader::ReadPrevious(tagSAVEPARAM* pHeader, BYTE* pPayload, tagTEXT_HEADER* pTextHead, char* pText)
{
    ULONGLONG prev = 0;
    RecordHead head;
    return StepPrevious(prev, head) && ReadRecordAt(prev, pHeader, pPayload, pTextHead, pText, &head);
}

bool CClipFileReader::ReadPreviousView(tagSAVEPARAM* pHeader, const BYTE** ppPayload, tagTEXT_HEADER* pTextHead,
                                       char* pText)
{
    ULONGLONG prev = 0;
    RecordHead head;
    return ppPayload && StepPrevious(prev, head) &&
           ReadRecordAt(prev, pHeader, nullptr, pTextHead, pText, &head, ppPayload);
}

bool CClipFileReader::ReadAt(DWORD dwOffset, tagSAVEPARAM* pHeader, BYTE* pPayload, tagTEXT_HEADER* pTextHead,
                             char* pText)
{
    return ReadRecordAt(dwOffset, pHeader, pPayload, pTextHead, pText, nullptr);
}

bool CClipFileReader::ReadKeyFrame(const tagSAVEPARAM* pHeader, tagSAVEPARAM* pKeyHeader, BYTE* pKeyPayload)
{
    if (!m_bOpen || !pHeader || pHeader->wMagic != SAVEPARAM_MAGIC || pHeader->byAudio != CLIP_RECORD_VIDEO)
        return false;
    RecordHead head;
    if (!ReadHead(pHeader->dwKeyFrameRecord, head))
        return false;
    const tagSAVEPARAM& param = head.param;
    if (param.byAudio != CLIP_RECORD_VIDEO || param.byFrameKind == CLIP_FRAME_PREDICTED ||
        param.dwLength > m_dwPayloadCapacity)
        return false;
    if (pKeyPayload && param.dwLength > 0 &&
        !ReadExact(static_cast<ULONGLONG>(pHeader->dwKeyFrameRecord) + CLIP_RECORD_HEAD_SIZE, pKeyPayload,
                   param.dwLength))
        return false;
    if (pKeyHeader)
        *pKeyHeader = param;
    return true;
}

bool CClipFileReader::GetFileHeader(CLIP_FILE_HEADER* pHeader) const
{
    if (!m_bOpen || !pHeader)
        return false;
    *pHeader = m_header;
    return true;
}
