#pragma once

// The search side of one session: tables, moves, steps, streamed playback at
// the asked speed, sound of the flagged cameras, motion and POS-text search.
// Frames are served from the recordings; a predicted frame that the library
// cannot decode from what it has seen goes out behind its key frame and the
// frames between, marked decode-only.

#include "RecordingIndex.h"
#include "SimOutput.h"
#include "SimRecorder.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class CSimSearch {
public:
    CSimSearch(CSimRecorder& recorder, CSimOutput& output);
    ~CSimSearch();
    CSimSearch(const CSimSearch&) = delete;
    CSimSearch& operator=(const CSimSearch&) = delete;

    void Table(felvorn::EMsg type, const felvorn::tagMSGTABLEREQ& request);
    void Move(win::DWORD dwRequest, const felvorn::tagMSGMOVE& move);
    void Play(win::DWORD dwRequest, const felvorn::tagMSGPLAY& play);
    void Step(win::DWORD dwRequest, const felvorn::tagMSGSTEP& step);
    // Motion and text searches run on a thread of their own, so that moves,
    // steps and a stop are served meanwhile. A stop, a new search or the end
    // of the session ends the running one, which then sends its end hit.
    void MotionSearch(const felvorn::tagMSGMOTION& request);
    void PosFields(const felvorn::tagMSGCAMERA& request);
    void TextSearch(const felvorn::tagMSGTEXTSEARCH& request);
    // Ends a running motion or text search and waits for its thread.
    void StopSearch();
    void MovePos(win::DWORD dwRequest, const felvorn::tagMSGMOVEPOS& request);
    // Ends a running playback and waits for its thread.
    void StopPlayback();

private:
    struct tagCURSOR {
        int nIndex = -1;   // the frame last shown
        int nDecoded = -1; // the frame the library's decoder last saw
    };

    bool Stalled() const;
    // Sends frame i of a camera, behind whatever the decoder needs first.
    bool SendVideo(int nCamera, int nIndex, bool bAllowPrime);
    bool SendFrame(int nCamera, int nIndex, bool bPrime);
    bool SendSound(int nCamera, int nIndex);
    bool MoveTo(int nCamera, std::int64_t llTime, std::int64_t llWindowEnd);
    void RunPlay(felvorn::tagMSGPLAY play);
    void RunMotion(felvorn::tagMSGMOTION request);
    void RunText(felvorn::tagMSGTEXTSEARCH request);

    CSimRecorder& m_recorder;
    const CRecordingIndex& m_index;
    CSimOutput& m_output;

    std::mutex m_mutex; // cursors and the clip cache
    CClipCache m_clips;
    std::array<tagCURSOR, NET_CAMERA_COUNT> m_cursors;
    win::DWORD m_dwActive = 0;
    bool m_bLastWasMove = false;

    std::mutex m_playMutex;
    std::condition_variable m_cvPlay;
    bool m_bStopPlay = false;
    std::thread m_playThread;

    std::mutex m_searchMutex; // the search thread's handle
    std::atomic<bool> m_bStopSearch{false};
    std::thread m_searchThread;
};
