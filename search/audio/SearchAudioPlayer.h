#pragma once

// Plays the sound blocks of a search: 16-bit mono PCM at 8000 samples a
// second. Made at the first block after sound is switched on, deleted when
// playback stops or sound goes off.

#include "SearchWaveDevice.h"

class CSearchDlg;

class CSearchAudioPlayer : public CSearchWaveDevice {
public:
    explicit CSearchAudioPlayer(CSearchDlg* owner) : m_pOwner(owner) {}
    ~CSearchAudioPlayer() override = default;

    // Input is never opened by the search client, so recorded blocks are
    // left alone.
    bool OnWaveInData(win::WAVEHDR*) override { return true; }
    bool OnWaveOutDone(win::WAVEHDR*) override { return true; }

    CSearchDlg* Owner() const { return m_pOwner; }

private:
    CSearchDlg* m_pOwner;
};
