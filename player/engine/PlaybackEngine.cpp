#include "PlaybackEngine.h"

#include "Kelbor.h"
#include "System.h"

#include <algorithm>

using win::BYTE;
using win::DWORD;

namespace {

const char MSG_UNSUPPORTED_CODEC[] = "Incorrect video codec type player";
const char MSG_AUDIO_INIT_ERROR[] = "m_AudioDecoder.Init Error";

// The wait before the next frame when there is no frame before to measure
// against, milliseconds.
constexpr int STEP_WITHOUT_REFERENCE = 60;
// A wait is cut into slices this long so that a stop request is seen soon.
constexpr int PACE_SLICE_MS = 10;
// Stepping back gives up after this many failed reads in a row.
constexpr int STEP_BACK_TRIES = 11;
// With sound, video is paced again once it runs this far past the last
// sound block (seconds).
constexpr long long SOUND_GAP_SECONDS = 3;

long long MillisecondsNow()
{
    win::LARGE_INTEGER count{};
    win::QueryPerformanceCounter(&count);
    return count.QuadPart / 1000000;
}

} // namespace

CPlaybackEngine::CPlaybackEngine(IPlaybackHost& host, tagENGINEPARTS parts)
    : m_host(host),
      m_reader(CLIP_PAYLOAD_BUFFER_SIZE, CLIP_TEXT_BUFFER_SIZE),
      m_picture(std::move(parts.picture)),
      m_pAudioDecoder(parts.pAudioDecoder ? std::move(parts.pAudioDecoder) : std::make_unique<CAudioDecoder>()),
      m_vPayload(CLIP_PAYLOAD_BUFFER_SIZE),
      m_vKeyPayload(CLIP_PAYLOAD_BUFFER_SIZE),
      m_vAudio(AUDIO_BUFFER_SIZE)
{
    m_reader.SetMessageSink([this](const std::string& text) { m_host.OnPlaybackMessage(text); });
    m_picture.SetRepaintHandler([this] { m_host.OnPictureChanged(); });
    Kelbor_Init();
}

CPlaybackEngine::~CPlaybackEngine()
{
    m_bStop = true;
    StopThreads();
    if (m_pAudioDecoder->IsReady())
        m_pAudioDecoder->Close();
}

// ---------------------------------------------------------------------------
// Pacing rules

int CPlaybackEngine::TimeStep(const win::SYSTEMTIME& from, const win::SYSTEMTIME& to)
{
    const int ms = static_cast<int>(to.wMilliseconds) - static_cast<int>(from.wMilliseconds);
    if (to.wSecond == from.wSecond)
        return ms;
    int d = static_cast<int>(to.wSecond) - static_cast<int>(from.wSecond);
    if (d < 0)
        d += 60;
    if (d == 1)
        return ms + 1000;
    return 1000 * d + ms;
}

long long CPlaybackEngine::WholeSeconds(const win::SYSTEMTIME& time)
{
    return ((static_cast<long long>(time.wDay) * 1440 + time.wHour * 60 + time.wMinute) * 60) + time.wSecond;
}

int CPlaybackEngine::AudioBudget(DWORD outputBytes, bool bWide)
{
    if (outputBytes == 3200)
        return 200;
    if (outputBytes == 3552 || outputBytes == 3682)
        return bWide ? 226 : 228;
    if (outputBytes < 4000)
        return 125;
    if (outputBytes == 8192)
        return 510;
    return 270;
}

void CPlaybackEngine::PaceWait(int ms)
{
    if (ms <= 0)
        return;
    const long long deadline = MillisecondsNow() + ms;
    while (!m_bStop) {
        const long long left = deadline - MillisecondsNow();
        if (left <= 0)
            break;
        win::Sleep(static_cast<DWORD>(std::min<long long>(left, PACE_SLICE_MS)));
    }
}

// ---------------------------------------------------------------------------
// Reading and decoding

bool CPlaybackEngine::ReadFirst(tagTHREADRECORD& rec)
{
    return m_reader.ReadFirst(&rec.header, m_vPayload.data(), &rec.textHead, rec.text.data());
}

bool CPlaybackEngine::ReadNext(tagTHREADRECORD& rec)
{
    return m_reader.ReadNext(&rec.header, m_vPayload.data(), &rec.textHead, rec.text.data());
}

bool CPlaybackEngine::ReadPrevious(tagTHREADRECORD& rec)
{
    return m_reader.ReadPrevious(&rec.header, m_vPayload.data(), &rec.textHead, rec.text.data());
}

int CPlaybackEngine::Decode(tagTHREADRECORD& rec, bool bShow)
{
    return m_picture.DecodeFrame(rec.header, m_vPayload.data(), &rec.textHead, rec.text.data(), bShow);
}

int CPlaybackEngine::DecodeUpToCurrent(const tagSAVEPARAM& header)
{
    // A predicted frame builds on the frame before it, not on its key frame
    // alone: going back means decoding forward again from the key frame.
    const DWORD target = m_reader.GetCurrentRecord();
    tagSAVEPARAM between{};
    if (!m_reader.ReadKeyFrame(&header, &between, m_vKeyPayload.data()))
        return CViewPicture::DECODE_NONE;
    int result = m_picture.DecodeFrame(between, m_vKeyPayload.data(), nullptr, nullptr, false);
    if (result == CViewPicture::DECODE_UNSUPPORTED || header.dwKeyFrameRecord >= target)
        return result;
    // Only the reader's place moves back to the key frame: its payload was
    // read and decoded just above.
    bool read = m_reader.ReadAt(header.dwKeyFrameRecord, &between, nullptr, nullptr, nullptr);
    while (read && m_reader.ReadNext(&between, m_vKeyPayload.data(), nullptr, nullptr) &&
           m_reader.GetCurrentRecord() < target) {
        if (between.byAudio != CLIP_RECORD_VIDEO)
            continue;
        result = m_picture.DecodeFrame(between, m_vKeyPayload.data(), nullptr, nullptr, false);
        if (result == CViewPicture::DECODE_UNSUPPORTED)
            break;
    }
    // The walk ends on the current record again; after a failed read it is
    // put back explicitly (the caller holds its payload already).
    if (m_reader.GetCurrentRecord() != target)
        m_reader.ReadAt(target, &between, nullptr, nullptr, nullptr);
    return result;
}

void CPlaybackEngine::WriteCaption(const tagSAVEPARAM& header)
{
    m_picture.SetCaption(header.byChannel, header.stTime);
}

void CPlaybackEngine::ReportUnsupported()
{
    m_host.OnPlaybackMessage(MSG_UNSUPPORTED_CODEC);
}

bool CPlaybackEngine::TakeReference(tagTHREADRECORD& rec, win::SYSTEMTIME& reference)
{
    const DWORD current = m_reader.GetCurrentRecord();
    if (!ReadPrevious(rec))
        return false;
    reference = rec.header.stTime;
    // Stepping back passes over sound records, so the record after the frame
    // before may be sound: walk forward until the current record is current
    // again.
    while (m_reader.GetCurrentRecord() < current)
        if (!ReadNext(rec))
            break;
    return true;
}

// ---------------------------------------------------------------------------
// The clip

bool CPlaybackEngine::OpenClip()
{
    if (m_strPath.empty())
        return false;
    return m_reader.OpenPlayable(m_strPath);
}

void CPlaybackEngine::CloseClip()
{
    m_reader.Close();
}

// ---------------------------------------------------------------------------
// Window-thread operations

bool CPlaybackEngine::ShowFirstPicture()
{
    if (IsRunning())
        StopThreads();
    tagTHREADRECORD& rec = m_windowRecord;
    bool read = ReadFirst(rec);
    while (read && rec.header.byAudio != CLIP_RECORD_VIDEO)
        read = ReadNext(rec);
    if (read) {
        WriteCaption(rec.header);
        int result = Decode(rec, true);
        if (result == CViewPicture::DECODE_UNSUPPORTED) {
            ReportUnsupported();
            return false;
        }
        const bool shownKey = result == CViewPicture::DECODE_PICTURE && rec.header.byFrameKind == CLIP_FRAME_KEY;
        const bool reference =
            result == CViewPicture::DECODE_PICTURE && rec.header.byFrameKind == CLIP_FRAME_REFERENCE;
        // A clip that starts with a reference key frame shows the first
        // frame that decodes after it; any other clip its first key frame.
        while (!shownKey) {
            if (!ReadNext(rec))
                break;
            WriteCaption(rec.header);
            result = Decode(rec, true);
            if (result == CViewPicture::DECODE_PICTURE &&
                (reference || rec.header.byFrameKind == CLIP_FRAME_KEY))
                break;
        }
    }
    m_host.OnFirstPictureShown();
    return true;
}

void CPlaybackEngine::StepNext()
{
    if (IsRunning())
        StopThreads();
    tagTHREADRECORD& rec = m_windowRecord;
    while (ReadNext(rec)) {
        WriteCaption(rec.header);
        const int result = Decode(rec, true);
        if (result == CViewPicture::DECODE_UNSUPPORTED) {
            ReportUnsupported();
            return;
        }
        if (rec.header.byAudio == CLIP_RECORD_VIDEO && rec.header.byFrameKind != CLIP_FRAME_REFERENCE)
            return;
    }
}

void CPlaybackEngine::StepPrevious()
{
    if (IsRunning())
        StopThreads();
    tagTHREADRECORD& rec = m_windowRecord;
    int failures = 0;
    for (;;) {
        if (!ReadPrevious(rec)) {
            if (++failures >= STEP_BACK_TRIES)
                return;
            ReadNext(rec);
            ReadPrevious(rec);
            continue;
        }
        failures = 0;
        WriteCaption(rec.header);
        if (rec.header.byAudio == CLIP_RECORD_VIDEO && rec.header.byFrameKind == CLIP_FRAME_PREDICTED &&
            DecodeUpToCurrent(rec.header) == CViewPicture::DECODE_UNSUPPORTED) {
            ReportUnsupported();
            return;
        }
        if (Decode(rec, true) == CViewPicture::DECODE_UNSUPPORTED) {
            ReportUnsupported();
            return;
        }
        if (rec.header.byAudio == CLIP_RECORD_VIDEO)
            return;
    }
}

void CPlaybackEngine::StopAndRewind()
{
    if (m_bStop)
        return;
    m_bStop = true;
    StopThreads();
    if (IsClipOpen()) {
        ReadFirst(m_windowRecord);
        m_bClipShown = true;
        ShowFirstPicture();
    }
}

void CPlaybackEngine::Play()
{
    // A pause ends even when there is no clip to play.
    m_bPause = false;
    Restart(m_bSound ? PlaybackKind::Sound : PlaybackKind::Video);
}

void CPlaybackEngine::Pause()
{
    m_bStop = true;
    m_bPause = true;
    StopThreads();
}

void CPlaybackEngine::StartFastForward()
{
    Restart(PlaybackKind::FastForward);
}

void CPlaybackEngine::StartFastBackward()
{
    Restart(PlaybackKind::FastBackward);
}

void CPlaybackEngine::Restart(PlaybackKind kind)
{
    if (m_strPath.empty())
        return;
    if (IsRunning())
        StopThreads();
    m_bStop = false;
    m_bPause = false;
    if (IsClipOpen())
        Start(kind);
}

void CPlaybackEngine::StopThreads()
{
    m_bStop = true;
    if (m_thread.joinable())
        m_thread.join();
    m_kind = PlaybackKind::None;
}

std::optional<PlaybackFollowUp> CPlaybackEngine::OnPlaybackEnded(unsigned nRun)
{
    if (nRun != m_nRun || !m_thread.joinable())
        return std::nullopt;
    m_thread.join();
    m_kind = PlaybackKind::None;
    return static_cast<PlaybackFollowUp>(m_followUp.load());
}

void CPlaybackEngine::SetFastStep(int step)
{
    m_nFastStep = std::clamp(step, 0, MAX_FAST_STEP);
}

void CPlaybackEngine::SetVolumePosition(int position)
{
    m_nVolumePosition = std::clamp(position, 0, MAX_VOLUME_POSITION);
    ApplyVolume();
}

void CPlaybackEngine::ApplyVolume()
{
    const auto volume = static_cast<win::WORD>(m_nVolumePosition.load() * VOLUME_STEP);
    std::lock_guard lock(m_waveMutex);
    m_wave.SetVolume(volume, volume);
}

// ---------------------------------------------------------------------------
// Playback threads

void CPlaybackEngine::Start(PlaybackKind kind)
{
    m_kind = kind;
    ++m_nRun;
    switch (kind) {
    case PlaybackKind::Video: m_thread = std::thread(&CPlaybackEngine::RunPlayVideo, this); break;
    case PlaybackKind::Sound: m_thread = std::thread(&CPlaybackEngine::RunPlaySound, this); break;
    case PlaybackKind::FastForward: m_thread = std::thread(&CPlaybackEngine::RunFastForward, this); break;
    case PlaybackKind::FastBackward: m_thread = std::thread(&CPlaybackEngine::RunFastBackward, this); break;
    case PlaybackKind::None: m_kind = PlaybackKind::None; break;
    }
}

void CPlaybackEngine::Finish(PlaybackFollowUp followUp)
{
    // A thread ended by a stop request says nothing: whoever stopped it
    // waits for it.
    if (m_bStop)
        return;
    m_followUp = static_cast<int>(followUp);
    m_host.OnPlaybackEnded(m_nRun, followUp);
}

void CPlaybackEngine::RunPlayVideo()
{
    tagTHREADRECORD rec;
    win::SYSTEMTIME reference{};
    bool haveReference = TakeReference(rec, reference);
    while (!m_bStop) {
        if (!ReadNext(rec)) {
            Finish(m_bPause ? PlaybackFollowUp::ResetAndPause : PlaybackFollowUp::ResetAndRewind);
            return;
        }
        if (rec.header.byAudio != CLIP_RECORD_VIDEO)
            continue;
        WriteCaption(rec.header);
        if (Decode(rec, true) == CViewPicture::DECODE_UNSUPPORTED) {
            ReportUnsupported();
            return;
        }
        const int step = haveReference ? TimeStep(reference, rec.header.stTime) : STEP_WITHOUT_REFERENCE;
        reference = rec.header.stTime;
        haveReference = true;
        PaceWait(step > 1000 ? 0 : step);
    }
}

void CPlaybackEngine::OpenSoundOutput(int bits, int rate)
{
    {
        std::lock_guard lock(m_waveMutex);
        if (m_wave.IsOutOpen())
            m_wave.CloseWaveOut();
        m_wave.OpenWaveOut(8, bits, rate);
    }
    // The panel's volume, not full volume: a device opened afresh starts loud.
    ApplyVolume();
}

bool CPlaybackEngine::ReopenPeriodPasses()
{
    const auto now = static_cast<win::WORD>(win::GetTickCount64() / 1000);
    if (!m_bReopenRunning) {
        m_bReopenRunning = true;
        m_wReopenStart = now;
        return true;
    }
    if (static_cast<win::WORD>(now - m_wReopenStart) <= REOPEN_PERIOD_SECONDS)
        return true;
    m_bReopenRunning = false;
    return false;
}

void CPlaybackEngine::PlayAudioBlock(const tagSAVEPARAM& header, bool& bHaveAudio, win::SYSTEMTIME& lastAudio,
                                     win::LONGLONG& blockStart)
{
    const BYTE* pcm = m_vAudio.data();
    DWORD length = 0;
    switch (header.byCodec) {
    case CLIP_AUDIO_PCM:
        pcm = m_vPayload.data();
        length = header.dwLength;
        break;
    case CLIP_AUDIO_G721: {
        // At most what the sound buffer holds: a longer block is cut short.
        const int n = Kelbor_DecodeBounded(m_vAudio.data(), AUDIO_BUFFER_SIZE, m_vPayload.data(),
                                           static_cast<int>(std::min<DWORD>(header.dwLength, AUDIO_BUFFER_SIZE)),
                                           KELBOR_LOW_NIBBLE_FIRST);
        length = static_cast<DWORD>(std::max(n, 0));
        break;
    }
    default: {
        DWORD converted = 0;
        // Whole blocks that fit the sound buffer; without a converter there
        // is no sound, but the block still sets the pace.
        if (m_pAudioDecoder->Convert(m_vPayload.data(), header.dwLength, m_vAudio.data(), AUDIO_BUFFER_SIZE,
                                     converted))
            length = converted;
        if (GetAudioBits(header) != 0 || GetAudioSampleRate(header) != 0) {
            // The record's rate is the rate its samples were taken at, and
            // the output plays them at it. The converter always gives 16-bit
            // samples, whatever bits the record claims: an output opened for
            // other bits would play them as noise.
            const int bits = 16;
            const int rate = GetAudioSampleRate(header) != 0 ? static_cast<int>(GetAudioSampleRate(header))
                                                             : static_cast<int>(CAudioDecoder::SAMPLES_PER_SEC);
            const bool differs = bits != m_nOutBits || rate != m_nOutRate;
            if (!ReopenPeriodPasses() || differs) {
                m_nOutBits = bits;
                m_nOutRate = rate;
                OpenSoundOutput(bits, rate);
            }
        }
        break;
    }
    }

    if (length > 0) {
        std::lock_guard lock(m_waveMutex);
        m_wave.Write(pcm, length);
    }

    lastAudio = header.stTime;
    if (!bHaveAudio) {
        bHaveAudio = true;
        blockStart = MillisecondsNow();
        return;
    }
    const long long elapsed = MillisecondsNow() - blockStart;
    PaceWait(static_cast<int>(AudioBudget(length, m_picture.IsWide()) - elapsed));
    blockStart = MillisecondsNow();
}

void CPlaybackEngine::RunPlaySound()
{
    tagTHREADRECORD rec;
    win::SYSTEMTIME reference{};
    bool haveReference = TakeReference(rec, reference);

    if (!m_pAudioDecoder->IsReady() && !m_pAudioDecoder->Init())
        m_host.OnPlaybackMessage(MSG_AUDIO_INIT_ERROR);

    m_nOutBits = 16;
    m_nOutRate = static_cast<int>(CAudioDecoder::SAMPLES_PER_SEC);
    m_bReopenRunning = false;
    OpenSoundOutput(m_nOutBits, m_nOutRate);

    bool haveAudio = false;
    win::SYSTEMTIME lastAudio{};
    win::LONGLONG blockStart = 0;
    while (!m_bStop) {
        if (!ReadNext(rec)) {
            Finish(m_bPause ? PlaybackFollowUp::ResetAndPause : PlaybackFollowUp::ResetAndRewind);
            return;
        }
        WriteCaption(rec.header);
        if (rec.header.byAudio == CLIP_RECORD_VIDEO) {
            // Sound sets the pace; video only runs on its own time stamps
            // before the first sound block or in a long gap in the sound.
            Decode(rec, true);
            if (!haveAudio || WholeSeconds(rec.header.stTime) - WholeSeconds(lastAudio) >= SOUND_GAP_SECONDS) {
                const int step =
                    haveReference ? TimeStep(reference, rec.header.stTime) : STEP_WITHOUT_REFERENCE;
                reference = rec.header.stTime;
                haveReference = true;
                PaceWait(step > 1000 ? 0 : step);
            }
        } else if (rec.header.byAudio == CLIP_RECORD_AUDIO && m_bSound) {
            PlayAudioBlock(rec.header, haveAudio, lastAudio, blockStart);
        }
    }
}

int CPlaybackEngine::DecodeFastFrame(tagTHREADRECORD& rec, int& counter, bool backward)
{
    if (rec.header.byFrameKind != CLIP_FRAME_PREDICTED)
        return Decode(rec, true);
    if (counter < m_nFastStep) {
        ++counter;
        // Forward, the frames passed over are still decoded, unseen: the next
        // one shown builds on them.
        return backward ? CViewPicture::DECODE_NONE : Decode(rec, false);
    }
    counter = 0;
    if (!backward)
        return Decode(rec, true);
    const int result = DecodeUpToCurrent(rec.header);
    if (result == CViewPicture::DECODE_UNSUPPORTED)
        return result;
    WriteCaption(rec.header);
    return Decode(rec, true);
}

void CPlaybackEngine::RunFastForward()
{
    tagTHREADRECORD rec;
    int counter = 0;
    while (!m_bStop) {
        if (!ReadNext(rec)) {
            Finish(m_bPause ? PlaybackFollowUp::ResetAndPause : PlaybackFollowUp::ResetAndRewind);
            return;
        }
        // Every record names its time, sound too; only pictures count
        // towards the fast step.
        WriteCaption(rec.header);
        if (rec.header.byAudio == CLIP_RECORD_VIDEO) {
            if (DecodeFastFrame(rec, counter, false) == CViewPicture::DECODE_UNSUPPORTED) {
                ReportUnsupported();
                return;
            }
        }
        win::Sleep(1);
    }
}

void CPlaybackEngine::RunFastBackward()
{
    tagTHREADRECORD rec;
    int counter = 0;
    bool retried = false;
    while (!m_bStop) {
        if (!ReadPrevious(rec)) {
            if (retried)
                break;
            ReadNext(rec);
            ReadPrevious(rec);
            retried = true;
            win::Sleep(1);
            continue;
        }
        if (rec.header.byAudio == CLIP_RECORD_VIDEO) {
            WriteCaption(rec.header);
            if (DecodeFastFrame(rec, counter, true) == CViewPicture::DECODE_UNSUPPORTED) {
                ReportUnsupported();
                return;
            }
        }
        win::Sleep(1);
    }
    // Running backwards ends at the start of the clip, and stays there.
    Finish(PlaybackFollowUp::ResetAndPause);
}
