// Playback: the six playback commands, stopping, the speed, and sound.

#include "SearchDlg.h"

#include "SearchAudioPlayer.h"

#include <cstring>
#include <utility>
#include <vector>

namespace {

// PlayCommand indexes this table by EPlayCommand, so the order here has to follow the enum.
const char* const kPlayItems[6] = {"ID_PLAY_FISRT", "ID_PLAY_LAST", "ID_PLAY", "ID_PLAY_REVERSE",
                                   "ID_PLAY_PREVIOUS", "ID_PLAY_NEXT"};

} // namespace

// SpeedChange keeps the speed within 0 to 10, with 5 as normal, and just one of the three values
// is nonzero: speed 3 gives a slow delay of 300, speed 8 a fast factor of 3, and speed 5 sets only
// m_nNormal.
void CSearchDlg::UpdateSpeedValues()
{
    const int s = m_nSpeed.load();
    m_nSlowDelay = s <= 4 ? (6 - s) * 100 : 0;
    m_nFastFactor = s >= 6 ? s - 5 : 0;
    m_nNormal = s == 5 ? 1 : 0;
}

// Availability is not looked at here, so a caller that needs it runs DropUnavailableCameras
// afterwards.
void CSearchDlg::SetFlagsFromTiles()
{
    for (auto& p : m_play)
        p = 0;
    for (int camera : TileCameras(m_nFirstTile.load(), m_nTileCount.load()))
        m_play[static_cast<std::size_t>(camera)] = 1;
}

// This only clears flags: a camera that becomes available again needs SetFlagsFromTiles or a
// layout change to play.
void CSearchDlg::DropUnavailableCameras()
{
    for (int c = 0; c < SEARCH_CAMERAS; ++c)
        if (!m_available[static_cast<std::size_t>(c)].load())
            m_play[static_cast<std::size_t>(c)] = 0;
}

// The callers take a result of 0 as a refusal. The position, the camera flags and m_nNewPosition
// are read at the moment of the call, so they have to be set before it.
int CSearchDlg::SendPlayRequest(int mode, int slow, int fast, int normal)
{
    int play[SEARCH_CAMERAS];
    int sound[SEARCH_CAMERAS];
    for (int c = 0; c < SEARCH_CAMERAS; ++c) {
        play[c] = m_play[static_cast<std::size_t>(c)].load();
        sound[c] = m_sound[static_cast<std::size_t>(c)].load();
    }
    return m_net.RequestSearch(m_nSite, m_nYear, m_nMonth, m_nDay, m_nHour.load(), m_nMinute.load(),
                               m_nSecond.load(), play, sound, slow, fast, normal, mode, m_nNewPosition);
}

bool CSearchDlg::MoveToShownPictures()
{
    std::vector<std::pair<int, tagSEARCHFRAMETIME>> shown;
    {
        // The times are copied under the lock and sent after it is released, so the receiver is
        // not held up by the requests.
        std::lock_guard lock(m_pictureMutex);
        for (int c = 0; c < SEARCH_CAMERAS; ++c) {
            if (!m_play[static_cast<std::size_t>(c)].load())
                continue;
            const tagCAMERA& camera = m_cameras[static_cast<std::size_t>(c)];
            // A camera whose tile shows no picture of the position has
            // nothing to step on from.
            const bool has = camera.time.nYear >= 2001 && camera.time.nYear <= 2999 && camera.shown.nYear >= 2001
                && camera.shown.nYear <= 2999;
            if (!has)
                return false;
            shown.emplace_back(c, camera.shown);
        }
    }
    if (shown.empty())
        return false;
    // A refusal may come after earlier cameras were moved. The caller then leaves m_nNewPosition
    // at 1, and the step goes out as from a new position.
    for (const auto& [camera, t] : shown)
        if (!m_net.RequestMoveMilliSecond(m_nSite, t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond, t.nMilli,
                                          camera))
            return false;
    return true;
}

void CSearchDlg::StopPlayback(int readDialog)
{
    (void)readDialog; // no edit controls hold dialog data here
    m_nFast = 0;
    // Counting from 0, the first two pictures to arrive after the stop are not drawn, since
    // PictureSteps draws only above 2.
    m_nSincePosition = 0;
    if (m_nSoundMode.load() != 0) {
        m_nSoundMode = 1;
        RepaintItem("ID_IMAGE");
    }
    m_nPlayMode = 0;
    for (const char* item : kPlayItems)
        m_skin.SetItemState(item, 0);
    update();
    m_nNormal = 0;
    DropUnavailableCameras();
    // The flags as they stand are put back once the stop has gone out.
    int play[SEARCH_CAMERAS];
    int sound[SEARCH_CAMERAS];
    for (int c = 0; c < SEARCH_CAMERAS; ++c) {
        play[c] = m_play[static_cast<std::size_t>(c)].load();
        sound[c] = m_sound[static_cast<std::size_t>(c)].load();
    }
    // Mode 0 is the stop. If it is refused, m_nSingleStep at 1 keeps StepPacing from asking for
    // further pictures, which ends playback picture by picture.
    if (!SendPlayRequest(0, 0, 0, 0)) {
        m_nCapability = std::min(m_nCapability.load(), 1);
        m_nSingleStep = 1;
    }
    Sleep(100);
    // An empty picture arriving during the wait makes PictureSteps clear its camera's play flag,
    // so the saved flags undo that.
    for (int c = 0; c < SEARCH_CAMERAS; ++c) {
        m_play[static_cast<std::size_t>(c)] = play[c];
        m_sound[static_cast<std::size_t>(c)] = sound[c];
    }
    StopAudioPlayer();
    m_nNewPosition = 1;
}

// While something plays, a start command only stops it, and a second press is needed to start.
// Steps do not go through StopPlayback; they reset the play mode themselves and carry on.
void CSearchDlg::PlayCommand(EPlayCommand command)
{
    const bool step = command == PLAY_PREVIOUS || command == PLAY_NEXT;
    if (step)
        m_nPlayMode = 0;
    else if (m_nPlayMode.load() != 0) {
        StopPlayback(1);
        return;
    }
    int mode = 0, fast = 0, slow = 0, fastFactor = 0, normal = 0, direction = 3, single = 0;
    bool drop = true;
    bool message = false;
    const char* item = kPlayItems[command];
    switch (command) {
    case PLAY_FAST_BACK:
        mode = 2;
        fast = 1;
        m_nNewPosition = 1;
        UpdateSpeedValues();
        // At speed 5 UpdateSpeedValues has set m_nNormal to 1. Fast back goes out with 0 at any
        // speed, and the member has to match because ReplayMode sends it.
        m_nNormal = 0;
        slow = m_nSlowDelay;
        fastFactor = m_nFastFactor;
        normal = 0;
        direction = 2;
        message = true;
        break;
    case PLAY_FAST_FORWARD:
        mode = 3;
        fast = 1;
        m_nNewPosition = 1;
        UpdateSpeedValues();
        slow = m_nSlowDelay;
        fastFactor = m_nFastFactor;
        normal = m_nNormal;
        direction = 3;
        break;
    case PLAY_FORWARD:
        mode = 3;
        UpdateSpeedValues();
        m_nNormal = 1;
        normal = 1;
        direction = 3;
        break;
    case PLAY_BACK:
        mode = 2;
        m_nNormal = 1;
        normal = 1;
        direction = 2;
        drop = false;
        message = true;
        break;
    case PLAY_PREVIOUS:
        mode = 7;
        slow = m_nSlowDelay;
        fastFactor = m_nFastFactor;
        direction = 2;
        // A step wants one picture: if it has to be fetched as a single image, m_nSingleStep at 1
        // stops StepPacing from asking for the next.
        single = 1;
        message = true;
        break;
    case PLAY_NEXT:
        mode = 6;
        slow = m_nSlowDelay;
        fastFactor = m_nFastFactor;
        direction = 3;
        single = 1;
        break;
    }
    m_nPlayMode = mode;
    m_nFast = fast;
    for (const char* other : kPlayItems)
        if (std::strcmp(other, item) != 0)
            m_skin.SetItemState(other, 0);
    SetFlagsFromTiles();
    if (drop)
        DropUnavailableCameras();
    if (command == PLAY_FORWARD) {
        for (auto& s : m_sound)
            s = 0;
        const int soundCamera = m_nSoundCamera.load();
        if (m_nSoundMode.load() != 0 && soundCamera >= 0 && soundCamera < SEARCH_CAMERAS
            && m_play[static_cast<std::size_t>(soundCamera)].load() == 1)
            m_sound[static_cast<std::size_t>(soundCamera)] = 1;
    }
    if (command == PLAY_FAST_BACK || command == PLAY_FAST_FORWARD)
        for (auto& s : m_sound)
            s = 0;
    if (step) {
        // The picture a step brings is shown, right after a stop too.
        int since = m_nSincePosition.load();
        // Raises the count to 2 without ever lowering it: 0 becomes 2, 5 stays 5. The receiver may
        // add to it meanwhile; a failed exchange reloads since, so its counts are not overwritten.
        while (since < 2 && !m_nSincePosition.compare_exchange_weak(since, 2)) {
        }
        // A request names the position to the second only, and the
        // recorder would start the step over at the second's first picture:
        // after a stop or a new position the cameras first go to the very
        // pictures on screen, and the step goes on from there.
        if (m_nNewPosition == 1 && MoveToShownPictures())
            m_nNewPosition = 0;
    }
    // On a refusal the pictures are asked for one at a time. The direction is stored before the
    // image request because StepPacing uses it when the answer arrives.
    if (!SendPlayRequest(mode, slow, fastFactor, normal)) {
        m_nCapability = std::min(m_nCapability.load(), 1);
        m_nStepDirection = direction;
        m_nSingleStep = single;
        if (!m_net.RequestSearchImage(m_nSite, direction, 0) && message) {
            m_nCapability = 0;
            Message(SEARCH_NOT_SUPPORTED);
        }
    }
    if (command != PLAY_FAST_BACK)
        m_nNewPosition = 0;
    update();
}

void CSearchDlg::SpeedChange(int delta)
{
    const int speed = m_nSpeed.load() + delta;
    if (speed < 0 || speed > 10)
        return;
    m_nSpeed = speed;
    RepaintItem("ID_SPEED_TEXT");
    const int mode = m_nPlayMode.load();
    // Fast playback takes the new speed at once: it is stopped with the old values and started
    // again in the same mode with the new ones. Otherwise only the stored and displayed speed
    // changes for now.
    if (mode != 0 && m_nFast.load() == 1) {
        SendPlayRequest(0, m_nSlowDelay, m_nFastFactor, m_nNormal);
        SetFlagsFromTiles();
        UpdateSpeedValues();
        m_nNewPosition = 1;
        SendPlayRequest(mode, m_nSlowDelay, m_nFastFactor, m_nNormal);
    }
    update();
}

// ---- Sound ----------------------------------------------------------------------

void CSearchDlg::ToggleSound()
{
    if (m_nCapability.load() < 2) {
        Message(SEARCH_NOT_SUPPORTED);
        return;
    }
    const int soundCamera = m_nSoundCamera.load();
    if (m_nSoundMode.load() != 0 || soundCamera < 0) {
        for (auto& s : m_sound)
            s = 0;
        m_skin.SetItemState("ID_IMAGE", 1);
        m_skin.SetItemState("ID_SOUND1", 0);
        m_skin.SetItemState("ID_SOUND2", 0);
        m_nSoundMode = 0;
        m_pTimers->KillTimer(SEARCH_TIMER_SOUND);
        StopAudioPlayer();
    } else {
        for (auto& s : m_sound)
            s = 0;
        if (soundCamera < SEARCH_CAMERAS)
            m_sound[static_cast<std::size_t>(soundCamera)] = 1;
        m_skin.SetItemState("ID_IMAGE", 1);
        m_skin.SetItemState("ID_SOUND1", 1);
        m_skin.SetItemState("ID_SOUND2", 1);
        m_nSoundMode = 1;
        m_pTimers->SetTimer(SEARCH_TIMER_SOUND, 1000);
    }
    // OnSoundData sets this to 1 with the next block, so it tells whether sound has come since the
    // switch.
    m_nSoundData = 0;
    DropUnavailableCameras();
    // A running plain playback is requested again so that the recorder gets the new sound flags;
    // otherwise PLAY_FORWARD works them out when it starts.
    if (m_nPlayMode.load() == 3 && m_nFast.load() == 0) {
        if (soundCamera >= 0 && soundCamera < SEARCH_CAMERAS && m_nSoundMode.load() != 0
            && m_play[static_cast<std::size_t>(soundCamera)].load() == 1)
            m_sound[static_cast<std::size_t>(soundCamera)] = 1;
        if (!SendPlayRequest(3, 0, 0, m_nNormal)) {
            m_nCapability = std::min(m_nCapability.load(), 1);
            Message(SEARCH_NOT_SUPPORTED);
        }
    }
    update();
}

void CSearchDlg::OnSoundData(const win::BYTE* block, int length)
{
    if (m_nSoundMode.load() == 0 || !block || length <= 0)
        return;
    m_nSoundData = 1;
    std::lock_guard lock(m_audioMutex);
    // The player is made with the first block, so after StopAudioPlayer has dropped it, sound that
    // comes later opens a new one.
    if (!m_pAudio) {
        m_pAudio = std::make_unique<CSearchAudioPlayer>(this);
        m_pAudio->OpenWaveOut(1024, 16);
    }
    // The header is a local and the block belongs to the caller, so WriteDirect must be done with
    // both when it returns.
    win::WAVEHDR header{};
    header.lpData = reinterpret_cast<win::LPSTR>(const_cast<win::BYTE*>(block));
    header.dwBufferLength = static_cast<win::DWORD>(length);
    header.dwBytesRecorded = static_cast<win::DWORD>(length);
    m_pAudio->WriteDirect(&header);
}

// Without a player this does nothing, so it may be called at any stop, whether or not sound was
// heard.
void CSearchDlg::StopAudioPlayer()
{
    std::unique_ptr<CSearchAudioPlayer> player;
    {
        std::lock_guard lock(m_audioMutex);
        player = std::move(m_pAudio);
        if (player)
            player->CloseWaveOut();
        // Deleted under the lock too, so a block never reaches a player
        // being taken apart.
        player.reset();
    }
}
