#pragma once

// What the playback engine tells its owner (the player view). The engine
// calls these on whichever thread steps through the clip: the window thread
// for single steps, the playback thread otherwise. An implementation must not
// touch a widget from a playback thread nor wait there for the window thread;
// it posts to the window thread (CQueuedPlaybackHost does that).

#include <string>

// What the panel does when playback ran to the end of the clip.
enum class PlaybackFollowUp {
    ResetAndRewind, // the first picture again (message 6027 to the view)
    ResetAndPause,  // stay on the last picture (message 6042 to the view)
};

class IPlaybackHost {
public:
    virtual ~IPlaybackHost() = default;

    // A new picture is in the display buffer: repaint without erasing.
    virtual void OnPictureChanged() = 0;
    // A message box for the user ("Incorrect video codec type player", the
    // clip reader's open errors, "m_AudioDecoder.Init Error").
    virtual void OnPlaybackMessage(const std::string& text) = 0;
    // A playback thread ran to the end of the clip and is about to end. The
    // window thread then calls CPlaybackEngine::OnPlaybackEnded(nRun) and,
    // when that gives a follow-up, runs it.
    virtual void OnPlaybackEnded(unsigned nRun, PlaybackFollowUp followUp) = 0;
    // The first picture of the clip is shown: the window title can be set
    // from the clip's information file. Window thread.
    virtual void OnFirstPictureShown() {}
};
