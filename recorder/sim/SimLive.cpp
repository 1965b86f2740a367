/*
 * Plays the live stream of one session from a single thread that sleeps until the next thing is
 * due. Each pass of the loop sends, in this order, the one-time notices, the scripted events that
 * are due, and for each started camera its sound, its video-loss status or its pictures. The
 * public calls only change the state that Run reads, under the same mutex. Run gives that mutex up
 * only while it waits, so a caller can be held up for as long as a send takes. Everything goes out
 * through the session's shared CSimOutput, whose picture counter also drives the stall fault.
 */
#include "SimLive.h"

#include "CivilTime.h"
#include "ClipGenerator.h"
#include "NetCodes.h"
#include "StampFont.h"

#include <algorithm>
#include <cstdio>

using namespace felvorn;
using namespace win;
using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto kSoundBlockEvery = milliseconds(250);
constexpr int kSoundBlockSamples = 1000; // 2000 bytes of 16-bit PCM, eight a second
// A loss status is repeated at this interval for as long as the loss window lasts.
constexpr auto kLossEvery = milliseconds(1000);

} // namespace

CSimLive::CSimLive(CSimRecorder& recorder, CSimOutput& output)
    : m_recorder(recorder), m_config(recorder.Config()), m_output(output),
      m_pClips(std::make_unique<CClipCache>(recorder.Index()))
{
    // The thread starts in the body, once every member is initialised, because Run uses them at
    // once.
    m_thread = std::thread([this] { Run(); });
}

CSimLive::~CSimLive()
{
    // Run must have ended before the members it uses are destroyed. A second Stop is harmless: the
    // SENT lines are already marked as printed and the thread is no longer joinable.
    Stop();
}

void CSimLive::ReportSent(int nCamera, tagLIVECAMERA& camera)
{
    // Reaching the picture limit, StopCamera and Stop can all report the same start, and the first
    // one wins. The flag begins true, so a camera that was never started prints nothing.
    if (camera.bReported)
        return;
    camera.bReported = true;
    m_recorder.Print("SENT " + std::to_string(nCamera) + " " + std::to_string(camera.nSent));
}

void CSimLive::Stop()
{
    {
        // The lock is dropped before the join, because Run needs it to come out of its wait and
        // see m_bStop.
        auto lock = LockForCaller();
        m_bStop = true;
        for (int c = 0; c < static_cast<int>(m_cameras.size()); ++c)
            if (m_cameras[c].bOn)
                ReportSent(c, m_cameras[c]);
    }
    m_cv.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void CSimLive::StartCamera(int nCamera)
{
    // The index is not checked here, so callers must pass 0 to NET_CAMERA_COUNT - 1. Starting a
    // running camera changes nothing, while a restart begins nSent again but lets nFrame, the
    // encoder and the place in the recordings carry on.
    auto lock = LockForCaller();
    auto& camera = m_cameras[nCamera];
    if (camera.bOn)
        return;
    const auto now = Clock::now();
    camera.bOn = true;
    camera.nSent = 0;
    camera.bReported = false;
    // The burst below then moves only tpNext back. With nBurstFrames 20 at 10 pictures a second it
    // lies 2000 ms in the past, so Run sends the 20 overdue pictures and the one due now in one
    // pass, within its bound of 64.
    camera.tpStart = camera.tpNext = camera.tpNextLoss = camera.tpNextSound = now;
    // Set by the first camera only and never moved, since the event script and the notices count
    // from it.
    if (!m_tpFirstStart)
        m_tpFirstStart = now;
    // A burst: the first pictures come all at once.
    camera.tpNext =
        now - milliseconds(1000 * m_config.faults.nBurstFrames / std::max(1, m_config.cameras[nCamera].nFps));
    // This can cut short the wait an unpaced Run makes for its callers. The paced wait ends early
    // only for m_bStop, so there the new camera is first seen at the next wake, at most 50 ms
    // later.
    m_cv.notify_all();
}

void CSimLive::StopCamera(int nCamera)
{
    auto lock = LockForCaller();
    // Sends happen under this lock, so no picture of the camera follows its SENT line until it is
    // started again.
    if (m_cameras[nCamera].bOn)
        ReportSent(nCamera, m_cameras[nCamera]);
    m_cameras[nCamera].bOn = false;
}

void CSimLive::SetSpeed(int nRateStep, int nSizeStep)
{
    // Both steps apply to all cameras and take effect as Run comes to the next pictures, without a
    // restart.
    auto lock = LockForCaller();
    m_nRateStep = nRateStep;
    m_nSizeStep = nSizeStep;
}

void CSimLive::SetMask(const CameraOnOffMask& mask)
{
    // Until the first call m_mask is empty and every camera runs at its full rate.
    auto lock = LockForCaller();
    m_mask = mask;
}

void CSimLive::SetSound(int nCamera, int nMode)
{
    auto lock = LockForCaller();
    auto& camera = m_cameras[nCamera];
    // Listen and duplex hear the recorder; speak only talks to it.
    camera.bSoundOn = m_config.bSound && (nMode == 1 || nMode == 3);
    // Sound starts from now, so blocks for the silent time before are not made up. The setting
    // outlives a camera stop, but Run sends sound only for cameras that are on.
    camera.tpNextSound = Clock::now();
}

void CSimLive::Run()
{
    std::unique_lock lock(m_mutex);
    while (!m_bStop) {
        const auto now = Clock::now();
        // The longest sleep; the steps below only move it earlier.
        auto wake = now + milliseconds(50);

        if (m_tpFirstStart && !m_bNoticesSent) {
            for (int code : m_config.faults.notices)
                m_output.Status(EStream::Live, code);
            m_bNoticesSent = true;
        }
        while (m_tpFirstStart && m_nNextEvent < m_config.events.size()) {
            // Events go strictly in list order. With one at 5000 ms listed before one at 1000 ms,
            // the second waits and follows right after the first.
            const auto& event = m_config.events[m_nNextEvent];
            const auto due = *m_tpFirstStart + milliseconds(event.llAfterMs);
            if (due > now) {
                wake = std::min(wake, due);
                break;
            }
            // The message carries the time of sending, not the scripted time.
            const tagFRAME_TIME t = MsToCivil(NowCivilMs());
            tagMSGEVENT msg;
            msg.wCode = static_cast<WORD>(event.nCode);
            msg.nIndex = event.nIndex;
            msg.wYear = t.wYear;
            msg.byMonth = static_cast<BYTE>(t.wMonth);
            msg.byDay = static_cast<BYTE>(t.wDay);
            msg.byHour = static_cast<BYTE>(t.wHour);
            msg.byMinute = static_cast<BYTE>(t.wMinute);
            msg.bySecond = static_cast<BYTE>(t.wSecond);
            msg.dwMask = event.dwMask;
            msg.nState = event.nState;
            m_output.SendMsg(EMsg::Event, 0, msg);
            ++m_nNextEvent;
        }

        for (int c = 0; c < NET_CAMERA_COUNT; ++c) {
            auto& camera = m_cameras[c];
            if (!camera.bOn)
                continue;
            const auto& setup = m_config.cameras[c];
            // Sound comes before the loss check, whose continue would skip it, so the tone goes on
            // while the picture is lost.
            if (camera.bSoundOn) {
                if (now >= camera.tpNextSound) {
                    SendTone(c, camera);
                    // Stepping from the due time and not from now lets a late pass be made up: one
                    // block goes out per pass, and a block still owed brings the next pass at
                    // once.
                    camera.tpNextSound += kSoundBlockEvery;
                }
                wake = std::min(wake, camera.tpNextSound);
            }
            const auto sinceStart = std::chrono::duration_cast<milliseconds>(now - camera.tpStart).count();
            // The window includes its start and excludes its end. For 2000-5000 the statuses go
            // out at about 2000, 3000 and 4000 ms after the camera's start.
            if (setup.llLossFrom >= 0 && sinceStart >= setup.llLossFrom && sinceStart < setup.llLossTo) {
                if (now >= camera.tpNextLoss) {
                    m_output.Status(EStream::Live, STATEDEFINE_DATA_VIDEOLOSS, c);
                    camera.tpNextLoss = now + kLossEvery;
                }
                wake = std::min(wake, camera.tpNextLoss);
                // Keeps the picture clock at the present, so the end of the loss does not release
                // a burst of pictures held back during it.
                camera.tpNext = now;
                continue;
            }
            // A '0' in the mask does not stop the camera but reduces it to one key picture a
            // second when paced.
            const bool bKeyOnly = m_mask && m_mask->chCamera[c] == '0';
            if (m_config.bLiveUnpaced) {
                // One picture per camera in turn; the socket's own back
                // pressure sets the pace.
                const int stall = m_config.faults.nStallAfterFrames;
                const int limit = m_config.nLiveFrames;
                // A camera at its limit leaves wake alone, so once all of them are done the loop
                // sleeps again instead of spinning.
                if (limit > 0 && camera.nSent >= limit) {
                    ReportSent(c, camera);
                } else if (stall <= 0 || m_output.m_nFrames < stall) {
                    // The stall fault compares the count of the whole session, all cameras and
                    // search pictures together, not this camera's own.
                    SendPicture(c, camera, bKeyOnly);
                    if (limit > 0 && camera.nSent >= limit)
                        ReportSent(c, camera);
                    // Asks for the next pass without a sleep.
                    wake = now;
                } else if (!m_bStallReported) {
                    // Every picture the fault lets through has been sent.
                    m_bStallReported = true;
                    m_recorder.Print("STALLED " + std::to_string(m_output.m_nFrames.load()));
                }
                continue;
            }
            // Each rate step takes off a tenth: 10 pictures a second at step 3 become 7. Step 10
            // would give 0, which is raised to 1 so that the division below holds.
            const int fps = bKeyOnly ? 1 : std::max(1, setup.nFps * (10 - m_nRateStep) / 10);
            // Whole milliseconds would round 33.3 ms down to 33 and send 30.3
            // pictures a second for 30.
            const auto period = Clock::duration(std::chrono::seconds(1)) / fps;
            // Bounded catching up: a stream that fell far behind skips ahead.
            for (int n = 0; now >= camera.tpNext && n < 64 && !m_bStop; ++n) {
                const int stall = m_config.faults.nStallAfterFrames;
                const int limit = m_config.nLiveFrames;
                if (limit > 0 && camera.nSent >= limit) {
                    ReportSent(c, camera);
                } else if (stall <= 0 || m_output.m_nFrames < stall) {
                    SendPicture(c, camera, bKeyOnly);
                    if (limit > 0 && camera.nSent >= limit)
                        ReportSent(c, camera);
                }
                // Advances even when the limit or the stall kept the picture back, otherwise the
                // camera would stay due for ever. Adding to the due time rather than to now keeps
                // the average rate exact.
                camera.tpNext += period;
            }
            // Still due after 64 pictures means the rest are dropped. At 10 a second and 10
            // seconds behind, 64 go out and the schedule restarts one period from now.
            if (now >= camera.tpNext)
                camera.tpNext = now + period;
            wake = std::min(wake, camera.tpNext);
        }
        // Reached after an unpaced picture or when a sound block is still owed.
        if (wake <= now) {
            // Never waiting, this thread would take its lock back at once:
            // callers that want it (a camera started or stopped, Stop) get it
            // first.
            if (m_nCallersWaiting.load() > 0)
                m_cv.wait_for(lock, milliseconds(2), [this] { return m_bStop || m_nCallersWaiting.load() == 0; });
            continue;
        }
        m_cv.wait_until(lock, wake, [this] { return m_bStop; });
    }
}

std::unique_lock<std::mutex> CSimLive::LockForCaller()
{
    // Counted before blocking on the mutex, so that Run can see someone waiting, and taken off
    // once the lock is held, which lets Run's short wait end.
    ++m_nCallersWaiting;
    std::unique_lock lock(m_mutex);
    --m_nCallersWaiting;
    return lock;
}

// Runs with m_mutex held. The counters move only at the end, so a picture that cannot be read or
// encoded returns early and is not counted as sent.
void CSimLive::SendPicture(int nCamera, tagLIVECAMERA& camera, bool bKeyOnly)
{
    const auto& setup = m_config.cameras[nCamera];
    const int every = m_config.faults.nOversizeEvery;
    // The oversized message goes out in addition to the normal picture and is not counted. With 10
    // it comes before the pictures numbered 10, 20 and so on, never before the first.
    if (every > 0 && camera.nFrame > 0 && camera.nFrame % every == 0)
        SendOversize(nCamera);

    const std::int64_t nowMs = NowCivilMs();
    tagMSGFRAME frame;
    frame.stream = EStream::Live;
    frame.byCamera = static_cast<BYTE>(nCamera);
    frame.time = MsToCivil(nowMs);
    std::vector<BYTE> bytes;
    std::string text;

    if (m_config.livePictures == ELivePictures::Recorded) {
        const auto& list = m_recorder.Index().Video(nCamera);
        if (list.empty())
            return;
        tagTEXT_HEADER head{};
        // Loop over the camera's recordings, from a key frame on.
        for (int tries = 0; tries < static_cast<int>(list.size()); ++tries) {
            const auto& record = list[camera.nRecorded % list.size()];
            // The position advances for skipped records too, and tries allows one lap, so a list
            // without a key picture ends the search instead of looping for ever.
            camera.nRecorded = static_cast<int>((camera.nRecorded + 1) % list.size());
            // A predicted picture cannot be decoded without the one before it, so the stream has
            // to open with a key picture.
            if (camera.nFrame == 0 && record.byKind == CLIP_FRAME_PREDICTED)
                continue;
            if (bKeyOnly && record.byKind == CLIP_FRAME_PREDICTED)
                continue;
            if (!m_pClips->Read(record, bytes, head, text))
                return;
            const SIZE size = GetClipPictureSize(record.byResolution, record.byCodec);
            frame.byCodec = record.byCodec;
            frame.byKind = record.byKind != CLIP_FRAME_PREDICTED ? 1 : 0;
            frame.wWidth = static_cast<WORD>(size.cx);
            frame.nHeight = static_cast<SHORT>(size.cy);
            frame.textHead = head;
            break;
        }
        if (bytes.empty())
            return;
    } else {
        // The size step halves and quarters the camera's picture.
        int width = setup.nWidth, height = setup.nHeight;
        // Step 1 halves the height only: 352x240 becomes 352x120, then 176x120 at step 2 and 88x60
        // at step 3.
        if (m_nSizeStep == 1)
            height /= 2;
        else if (m_nSizeStep == 2)
            width /= 2, height /= 2;
        else if (m_nSizeStep == 3)
            width /= 4, height /= 4;
        // I420 halves its colour planes both ways, so the sides are made even: a width of 100 at
        // step 3 gives 25, then 24.
        width = std::max(16, width & ~1);
        height = std::max(16, height & ~1);
        SYSTEMTIME st = SystemTimeFromFrameTime(frame.time);
        const std::string stamp = CStampFont::FormatTime(st);
        const std::vector<BYTE> i420 = CClipGenerator::MakePicture(width, height, camera.nFrame, stamp);
        // One key picture for each nFps pictures: at 10 that is numbers 0, 10, 20 and so on.
        const bool bKey = bKeyOnly || camera.nFrame % std::max(1, setup.nFps) == 0;
        if (m_config.livePictures == ELivePictures::Raw) {
            // Grey pictures from the luma plane, rows top-down.
            bytes.resize(static_cast<std::size_t>(width) * height * 3);
            for (int i = 0; i < width * height; ++i)
                bytes[3 * i] = bytes[3 * i + 1] = bytes[3 * i + 2] = i420[i];
            frame.byFlags = FRAME_FLAG_RAW;
            frame.byCodec = 0;
            frame.byKind = 1;
            frame.wWidth = static_cast<WORD>(width);
            // The negative height marks the rows as top-down.
            frame.nHeight = static_cast<SHORT>(-height);
        } else {
            // An encoder serves one picture size, so a change of size step replaces it. After a
            // failed creation the pointer is null and the next picture tries again.
            if (!camera.pEncoder || camera.nEncoderWidth != width || camera.nEncoderHeight != height) {
                std::string error;
                camera.pEncoder = CreateVideoEncoder(m_config.nLiveCodec, width, height, 4, setup.nFps, error);
                camera.nEncoderWidth = width;
                camera.nEncoderHeight = height;
                if (!camera.pEncoder) {
                    m_recorder.Print("ERROR live encoder: " + error);
                    return;
                }
            }
            const bool bForceKey = bKey || camera.nFrame == 0;
            if (!camera.pEncoder->Encode(i420.data(), bForceKey, bytes))
                return;
            frame.byCodec = static_cast<BYTE>(m_config.nLiveCodec);
            frame.byKind = bForceKey ? 1 : 0;
            frame.wWidth = static_cast<WORD>(width);
            frame.nHeight = static_cast<SHORT>(height);
        }
        char caption[64];
        std::snprintf(caption, sizeof(caption), "CAM%02d %s", nCamera + 1, stamp.c_str());
        text = caption;
        frame.textHead.wMagic = TEXT_HEADER_MAGIC;
        frame.textHead.crColor = 0x00FFFFFF;
        frame.textHead.wX = 8;
        // Puts the caption 24 lines above the bottom edge, at 216 for a height of 240, or at the
        // top of a very low picture.
        frame.textHead.wY = static_cast<WORD>(height > 32 ? height - 24 : 0);
        frame.textHead.byEnable = 1;
    }
    frame.frame = bytes;
    if (!text.empty())
        frame.text = std::span<const BYTE>(reinterpret_cast<const BYTE*>(text.data()), text.size());
    ++camera.nFrame;
    ++camera.nSent;
    ++m_output.m_nFrames;
    m_output.SendMsg(EMsg::Frame, 0, frame);
}

void CSimLive::SendTone(int nCamera, tagLIVECAMERA& camera)
{
    std::vector<BYTE> pcm(kSoundBlockSamples * 2);
    for (int i = 0; i < kSoundBlockSamples; ++i) {
        // Numbers the samples across blocks, so the tone runs on without a jump: block 3 begins at
        // sample 3000. The product is formed in 64 bits so that a long session does not overflow
        // it.
        const std::int64_t index = static_cast<std::int64_t>(camera.nSound) * kSoundBlockSamples + i;
        const std::int16_t sample = CClipGenerator::ToneSample(index);
        // Low byte first: a sample of -2 is sent as FE FF.
        pcm[2 * i] = static_cast<BYTE>(sample & 0xFF);
        pcm[2 * i + 1] = static_cast<BYTE>((sample >> 8) & 0xFF);
    }
    ++camera.nSound;
    tagMSGSOUND sound;
    sound.stream = EStream::Sound;
    sound.byCamera = static_cast<BYTE>(nCamera);
    sound.time = MsToCivil(NowCivilMs());
    sound.byCodec = CLIP_AUDIO_PCM;
    sound.data = pcm;
    m_output.SendMsg(EMsg::Sound, 0, sound);
}

void CSimLive::SendOversize(int nCamera)
{
    // A picture that claims more room than any client gives a picture: the
    // library must refuse it and go on.
    CWireWriter w;
    w.U8(static_cast<BYTE>(EStream::Live));
    w.U8(FRAME_FLAG_RAW);
    w.U8(static_cast<BYTE>(nCamera));
    w.U8(0);
    w.U8(1);
    // As raw 24-bit rows this size would need 2359296 bytes, yet only 64 follow. The message is
    // written field by field because its size and its data are meant to disagree.
    w.U16(1024);
    w.I16(768);
    w.Bytes(std::vector<BYTE>(FRAME_TIME_SIZE));
    w.U32(64);
    w.Bytes(std::vector<BYTE>(64, 0xEE));
    m_output.Send(EMsg::Frame, 0, w.Data());
}
