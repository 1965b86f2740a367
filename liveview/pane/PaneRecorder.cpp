/*
 * Records one pane's compressed frames through a clip writer and words the messages for a
 * recording that fails. Start opens the clip, RecordFrame appends to it, and Stop only clears the
 * recording flag, leaving the close to the next frame or Tick. The newest key frame is cached even
 * while nothing records, so a clip begun between key frames can still open with one. A failed open
 * or write leaves an error number that TakeFailure hands out once. One mutex guards the flags, the
 * cache and the calls into the writer.
 */
#include "pane/PaneRecorder.h"

#include "AVISaveDB.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <utility>

namespace {

class CMirelkWriter : public IClipWriter {
public:
    win::BOOL OpenAVIFile(const char* path) override { return m_db.OpenAVIFile(path); }
    win::BOOL SaveImage(const tagSAVEPARAM* param, const win::BYTE* frame, const tagTEXT_HEADER* textHead,
                        const char* text) override
    {
        return m_db.SaveImage(param, frame, textHead, text);
    }
    void CloseAVIFile() override { m_db.CloseAVIFile(); }
    int LastError() const override { return m_db.GetLastError(); }

private:
    CAVISaveDB m_db;
};

} // namespace

std::unique_ptr<IClipWriter> MakeClipWriter()
{
    return std::make_unique<CMirelkWriter>();
}

// Signs are ignored, so 704 x -576 gives 5 like 704 x 576. Three sizes depend on the board type
// and have no table row: 352 x 288 gives 24 on type 4, the code of 368 x 288, and 1 otherwise.
int ClipSizeCode(int width, int height, int boardType)
{
    const int w = width < 0 ? -width : width;
    const int h = height < 0 ? -height : height;
    struct Size {
        int w, h, code;
    };
    static const Size table[] = {
        {160, 120, 17}, {160, 112, 18}, {176, 144, 19}, {176, 112, 20}, {180, 144, 21}, {180, 112, 22},
        {320, 240, 0},  {360, 288, 6},  {368, 240, 23}, {368, 288, 24}, {640, 240, 2},  {640, 480, 4},
        {704, 240, 16}, {704, 480, 15}, {704, 576, 5},  {720, 240, 9},  {720, 480, 8},  {720, 288, 13},
        {720, 576, 12},
    };
    if (w == 352 && h == 288)
        return boardType == 4 ? 24 : 1;
    if (w == 352 && h == 240)
        return boardType == 4 ? 23 : 7;
    if (w == 704 && h == 288)
        return boardType == 2 ? 13 : 3;
    for (const Size& s : table)
        if (s.w == w && s.h == h)
            return s.code;
    return -1;
}

std::string RecordingFileName(const std::string& folder, int pane, const win::SYSTEMTIME& t)
{
    char name[64];
    std::snprintf(name, sizeof name, "P%d_%04d%02d%02d_%02d%02d%02d", pane + 1, t.wYear, t.wMonth, t.wDay, t.wHour,
                  t.wMinute, t.wSecond);
    const std::filesystem::path dir(folder);
    std::filesystem::path path = dir / (std::string(name) + ".mp4");
    // This form of exists does not throw; a folder that cannot be examined counts as holding no
    // such file, which ends the search.
    std::error_code ec;
    for (int n = 2; std::filesystem::exists(path, ec) && n < 1000; ++n)
        path = dir / (std::string(name) + "_" + std::to_string(n) + ".mp4");
    return path.string();
}

bool IsDiskFullError(int error)
{
    // A file that may grow no further is, to a recording, the same as a
    // full disk.
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

const char* RecordingLossWord(int error)
{
    return IsDiskFullError(error) ? "DISK FULL" : "REC FAILED";
}

std::string RecordingLossText(int error, const std::string& folder)
{
    if (IsDiskFullError(error))
        return "Recording stopped: the disk of the recording folder \"" + folder +
               "\" is full. The clips saved so far are kept; nothing more is being recorded.";
    // An error of 0 or below becomes EIO, since strerror(0) would describe success.
    return "Recording stopped: a clip in the recording folder \"" + folder + "\" could not be written (" +
           std::strerror(error > 0 ? error : EIO) + "). The clips saved so far are kept.";
}

std::string RecordingLossNote(int error, const std::string& folder)
{
    if (IsDiskFullError(error))
        return "Recording stopped: disk full (" + folder + ")";
    return "Recording stopped: " + std::string(std::strerror(error > 0 ? error : EIO)) + " (" + folder + ")";
}

CPaneRecorder::CPaneRecorder(std::unique_ptr<IClipWriter> writer) : m_pWriter(std::move(writer)) {}

tagSAVEPARAM CPaneRecorder::MakeHeader(int camera, const win::SYSTEMTIME& time, int sizeCode, int length, int codec,
                                       int frameKind, const tagTEXT_HEADER* textHeader, const char* text)
{
    tagSAVEPARAM h{};
    h.wMagic = SAVEPARAM_MAGIC;
    h.stTime = time;
    h.stTime.wDayOfWeek = 0;
    h.byChannel = static_cast<win::BYTE>(camera);
    h.byCodec = static_cast<win::BYTE>(codec);
    h.byResolution = static_cast<win::BYTE>(sizeCode);
    h.byFrameKind = static_cast<win::BYTE>(frameKind);
    h.dwLength = static_cast<win::DWORD>(length);
    // The total is filled in only when a text block goes along and otherwise stays 0. With 100
    // bytes of text and a 5000-byte frame it is 100 + 5000 + 80 = 5180.
    if (textHeader && text)
        h.dwTotalLength = textHeader->dwTextLength + static_cast<win::DWORD>(length) + 80;
    return h;
}

bool CPaneRecorder::Start(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    // Cleared even when a recording is already running, so its next frame puts the cached key
    // frame ahead of itself again.
    m_bFirstWriteDone = false;
    if (m_bRecording)
        return true;
    // A stop may have left the old clip open for Tick; it has to be closed before the writer opens
    // another.
    if (m_nClipOpen)
        CloseLocked();
    m_bKeyInClip = false;
    if (!m_pWriter->OpenAVIFile(path.c_str())) {
        const int error = m_pWriter->LastError();
        // A stored failure of 0 means none, so an error the writer cannot name is kept as EIO.
        m_nFailure = error > 0 ? error : EIO;
        return false;
    }
    m_nFailure = 0;
    m_nClipOpen = 1;
    m_bRecording = true;
    return true;
}

void CPaneRecorder::Stop()
{
    std::lock_guard lock(m_mutex);
    m_bFirstWriteDone = false;
    m_bRecording = false;
}

bool CPaneRecorder::IsRecording() const
{
    std::lock_guard lock(m_mutex);
    return m_bRecording;
}

int CPaneRecorder::TakeFailure()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_nFailure, 0);
}

bool CPaneRecorder::IsClipOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_nClipOpen != 0;
}

bool CPaneRecorder::HasKeyFrame() const
{
    std::lock_guard lock(m_mutex);
    return m_bHaveKey;
}

CPaneRecorder::tagTAKEN CPaneRecorder::Taken() const
{
    std::lock_guard lock(m_mutex);
    return m_taken;
}

void CPaneRecorder::CloseLocked()
{
    m_nClipOpen = 0;
    m_pWriter->CloseAVIFile();
}

void CPaneRecorder::RestartKeyRule()
{
    std::lock_guard lock(m_mutex);
    m_bFirstWriteDone = false;
}

void CPaneRecorder::DropKeyFrame()
{
    std::lock_guard lock(m_mutex);
    m_bHaveKey = false;
    m_keyFrame.clear();
    m_taken.nKeyAt = -1;
}

void CPaneRecorder::Tick()
{
    std::lock_guard lock(m_mutex);
    if (m_nClipOpen && !m_bRecording)
        CloseLocked();
}

void CPaneRecorder::RecordFrame(int camera, const win::SYSTEMTIME& time, const win::BYTE* frame, int sizeCode,
                                int length, int codec, int frameKind, const tagTEXT_HEADER* textHeader,
                                const char* text, int switching)
{
    if (!frame || length <= 0)
        return;
    std::lock_guard lock(m_mutex);
    ++m_taken.nFrames;
    if (frameKind != 0) {
        // Whatever non-zero kind came, the cached copy is marked 2. Its header is built without
        // text because writeKey passes none.
        m_keyHeader = MakeHeader(camera, time, sizeCode, length, codec, 2, nullptr, nullptr);
        m_keyFrame.assign(frame, frame + length);
        m_bHaveKey = true;
        m_taken.nKeyAt = m_taken.nFrames;
    }
    if (m_bRecording) {
        if (switching == 1) {
            CloseLocked();
            m_bRecording = false;
            return;
        }
        const tagSAVEPARAM header = MakeHeader(camera, time, sizeCode, length, codec, frameKind & 0xFF, textHeader,
                                               text);
        auto writeKey = [&] {
            m_nClipOpen = m_pWriter->SaveImage(&m_keyHeader, m_keyFrame.data(), nullptr, nullptr) ? 1 : 0;
            m_bKeyInClip = true;
        };
        // The first frame after a start or RestartKeyRule puts the cached key frame ahead of
        // itself. With none cached in a new clip, m_bKeyInClip stays false and frames are dropped
        // until one with a non-zero kind arrives and opens the clip itself.
        if (!m_bFirstWriteDone) {
            m_bFirstWriteDone = true;
            if (m_bHaveKey)
                writeKey();
        } else if (!m_bKeyInClip) {
            if (frameKind != 0)
                m_bKeyInClip = true;
            else if (m_bHaveKey)
                writeKey();
        }
        // A clip never starts before its first key frame.
        if (!m_bKeyInClip)
            return;
        // Header and text go to the writer together or not at all, even when only one of them was
        // given.
        m_nClipOpen =
            m_pWriter->SaveImage(&header, frame, textHeader && text ? textHeader : nullptr, textHeader ? text : nullptr)
                ? 1
                : 0;
        // A refused write ends the recording instead of trying again with each later frame.
        // m_nClipOpen is already 0 here, so Tick will not close the clip a second time.
        if (!m_nClipOpen) {
            const int error = m_pWriter->LastError();
            m_nFailure = error > 0 ? error : EIO;
            m_pWriter->CloseAVIFile();
            m_bRecording = false;
        }
        return;
    }
    // Recording was stopped but the clip is still open; whichever of this call and Tick comes
    // first closes it.
    if (m_nClipOpen)
        CloseLocked();
}
