// Tile layouts, camera groups, the redraw of all tiles, captions, the zoom
// of the single view and the choice of a tile.

#include "SearchDlg.h"

#include <algorithm>
#include <cstdio>

namespace {

const char* const kSplitItems[4] = {"ID_BTN_SPLIT1", "ID_BTN_SPLIT4", "ID_BTN_SPLIT9", "ID_BTN_SPLIT16"};

const char* SplitItem(int tiles)
{
    return tiles == 1 ? kSplitItems[0] : tiles == 4 ? kSplitItems[1] : tiles == 9 ? kSplitItems[2] : kSplitItems[3];
}

} // namespace

// Guards the seeks: without a chosen date there is no position to ask the recorder for. The year
// range is the one ReSplitDraw applies to frame times, so a year of 0 counts as unset in both.
bool CSearchDlg::ValidPosition() const
{
    return m_nYear >= 2001 && m_nYear <= 2999 && m_nMonth >= 1 && m_nMonth <= 12 && m_nDay >= 1 && m_nDay <= 31
        && m_nHour.load() >= 0 && m_nMinute.load() >= 0 && m_nSecond.load() >= 0;
}

std::vector<int> CSearchDlg::TileCameras(int first, int tiles) const
{
    // The first tile is a camera in the single view; with more tiles it is
    // an entry of the table, whose cameras the layout dialog may have put
    // in any order.
    std::vector<int> cameras;
    if (tiles == 1) {
        if (first >= 0 && first < SEARCH_CAMERAS)
            cameras.push_back(first);
        return cameras;
    }
    // A negative first starts at entry 0 but the end stays first + tiles, so -2 with 4 tiles gives
    // entries 0 and 1. Entries past the end of the table are left out, so the result may be
    // shorter than tiles.
    for (int i = std::max(first, 0); i < first + tiles && i < SEARCH_CAMERAS; ++i) {
        const int camera = m_table[static_cast<std::size_t>(i)].load();
        if (camera >= 0 && camera < SEARCH_CAMERAS)
            cameras.push_back(camera);
    }
    return cameras;
}

// Year 0 marks a stored picture as not belonging to the view: ReSplitDraw leaves the logo in its
// tile and MoveToShownPictures will not step from it. The pixels stay, and the next picture stored
// sets a new time.
void CSearchDlg::EmptyFrameTimesExcept(const std::vector<int>& kept)
{
    std::lock_guard lock(m_pictureMutex);
    for (int c = 0; c < SEARCH_CAMERAS; ++c)
        if (std::find(kept.begin(), kept.end(), c) == kept.end())
            m_cameras[static_cast<std::size_t>(c)].time.nYear = 0;
}

// Sends the running playback again after the tiles changed, so the recorder gets the new camera
// flags. SendPlayRequest reads m_play, so the flags must be final before this call.
void CSearchDlg::ReplayMode(bool multiTile)
{
    const int mode = m_nPlayMode.load();
    if (mode == 0)
        return;
    const int soundCamera = m_nSoundCamera.load();
    // A layout change clears the sound flags, so forward play gets back the one for the sound
    // camera.
    if (mode == 3 && m_nSoundMode.load() != 0 && soundCamera >= 0 && soundCamera < SEARCH_CAMERAS)
        m_sound[static_cast<std::size_t>(soundCamera)] = 1;
    const bool plain = mode == 3 && m_nFast.load() == 0;
    const int result = plain ? SendPlayRequest(mode, 0, 0, m_nNormal)
                             : SendPlayRequest(mode, m_nSlowDelay, m_nFastFactor, m_nNormal);
    if (result)
        return;
    // A refusal can only lower the level: 2 becomes 1, and 0 stays 0. Below 2, ShowManyTiles and
    // ToggleSound turn the user away.
    m_nCapability = std::min(m_nCapability.load(), 1);
    if (multiTile) {
        Message(SEARCH_NOT_SUPPORTED);
        return;
    }
    const int direction = plain ? 3 : 2;
    m_nStepDirection = direction;
    if (!m_net.RequestSearchImage(m_nSite, direction, 0) && direction == 2) {
        m_nCapability = 0;
        Message(SEARCH_NOT_SUPPORTED);
    }
}

int CSearchDlg::ShowSingleTile()
{
    if (m_nLayoutBusy)
        return 0;
    m_nLayoutBusy = 1;
    PressOnly(kSplitItems, 4, "ID_BTN_SPLIT1");
    for (int c = 0; c < SEARCH_CAMERAS; ++c) {
        m_play[static_cast<std::size_t>(c)] = 0;
        m_sound[static_cast<std::size_t>(c)] = 0;
    }
    if (m_nSelectedCamera.load() < 0)
        m_nSelectedCamera = 0;
    const int camera = m_nSelectedCamera.load();
    m_nFirstTile = camera;
    m_nTileCount = 1;
    m_nNewPosition = 1;
    m_pScreen->SetLayout(1, m_nZoomPercent);
    m_play[static_cast<std::size_t>(camera)] = 1;
    DropUnavailableCameras();
    // The flag was set just above, so if it is 0 now DropUnavailableCameras took it away, and
    // there is nothing to seek, draw or replay.
    if (m_play[static_cast<std::size_t>(camera)].load()) {
        m_nSoundCamera = camera;
        // This camera keeps its frame time, so ReSplitDraw can put its last picture up at once
        // while the seek is on its way.
        EmptyFrameTimesExcept({camera});
        if (ValidPosition())
            SeekCamera(camera, m_nSecond.load());
        m_pScreen->ClearScreen();
        ReSplitDraw();
        ReplayMode(false);
    }
    m_nLayoutBusy = 0;
    return 1;
}

// With keep nonzero the buttons, the first tile and the frame times stay as they were, and the
// tiles are laid out and drawn again. With keep 0 the view is set up afresh from the current
// group.
int CSearchDlg::ShowManyTiles(int tiles, int keep)
{
    if (m_nLayoutBusy)
        return 0;
    // Checked before m_nLayoutBusy is set, so this return does not block later layout changes.
    if (m_nCapability.load() < 2) {
        m_skin.SetItemState(SplitItem(tiles), 0);
        Message(SEARCH_NOT_SUPPORTED);
        update();
        return 0;
    }
    m_nLayoutBusy = 1;
    if (!keep) {
        for (int c = 0; c < SEARCH_CAMERAS; ++c) {
            m_play[static_cast<std::size_t>(c)] = 0;
            m_sound[static_cast<std::size_t>(c)] = 0;
        }
        PressOnly(kSplitItems, 4, SplitItem(tiles));
        m_skin.SetItemState("ID_IMGTOOL", 0);
        m_skin.SetItemState("ID_IMGTOOL_PANNEL", 0);
        m_skin.SetItemState("ID_SEARCH", 1);
        m_nImagePanel = 0;
        m_bZoomTool = false;
        m_skin.SetItemState("ID_IMGTOOL_ZOOM", 0);
        m_nNewPosition = 1;
        // A group is four table entries: group 5 starts at entry 20, and nine tiles from there
        // take entries 20 to 28.
        const int first = m_nGroup.load() * 4;
        m_nFirstTile = first;
        const std::vector<int> shown = TileCameras(first, tiles);
        for (int c : shown)
            m_play[static_cast<std::size_t>(c)] = 1;
        EmptyFrameTimesExcept(shown);
    }
    DropUnavailableCameras();
    m_nTileCount = tiles;
    m_pScreen->ClearScreen();
    m_pScreen->SetLayout(tiles, m_nZoomPercent);
    ReSplitDraw();
    ReplayMode(true);
    update();
    m_nLayoutBusy = 0;
    return 1;
}

void CSearchDlg::SetGroupLabels()
{
    const int first = m_nGroup.load() * 4;
    for (int i = 0; i < 4; ++i) {
        const int entry = first + i;
        // Labels count cameras from 1, so a table entry of 5 reads "6". An entry past the table
        // falls back to camera 0, shown as "1".
        const int camera = entry < SEARCH_CAMERAS ? m_table[static_cast<std::size_t>(entry)].load() : 0;
        m_labels[static_cast<std::size_t>(i)] = std::to_string(camera + 1);
    }
}

void CSearchDlg::OnSplitDoubleClick(int tiles)
{
    const int shown = tiles == 4 ? ShowFourTiles(1) : ShowNineTiles(1);
    bool changed = false;
    if (shown) {
        std::array<int, 32> table{};
        for (int i = 0; i < SEARCH_CAMERAS; ++i)
            table[static_cast<std::size_t>(i)] = m_table[static_cast<std::size_t>(i)].load();
        // The dialog works on a copy, so nothing reaches m_table unless the hook reports success.
        // exchange returns the old entry, and a single one that differs sets changed.
        if (m_hooks.layout && m_hooks.layout(tiles, table))
            for (int i = 0; i < SEARCH_CAMERAS; ++i)
                if (m_table[static_cast<std::size_t>(i)].exchange(table[static_cast<std::size_t>(i)])
                    != table[static_cast<std::size_t>(i)])
                    changed = true;
    }
    m_nFirstTile = m_nGroup.load() * 4;
    FillHourRows(m_nGroup.load() * 4);
    SetGroupLabels();
    if (changed)
        ShowTableCameras();
    update();
}

void CSearchDlg::ShowTableCameras()
{
    // The tiles show the cameras the table names now, not the pictures of
    // those it named before: the new ones play, the others no more, every
    // tile starts again from the picture its camera has (the logo without
    // one), and the recorder sends the new cameras from where the view is.
    SetFlagsFromTiles();
    DropUnavailableCameras();
    EmptyFrameTimesExcept(TileCameras(m_nFirstTile.load(), m_nTileCount.load()));
    m_nNewPosition = 1;
    m_pScreen->ClearScreen();
    ReSplitDraw();
    // A running playback takes the new cameras with its repeated request; a stopped view has to
    // seek for each of them.
    if (m_nPlayMode.load() != 0) {
        ReplayMode(true);
        return;
    }
    if (!ValidPosition())
        return;
    // PictureSteps adds 1 for a picture and draws when the count is above 2, so from 2 the first
    // picture to arrive makes 3 and is shown. It is set before the seeks because an answer may
    // come while the loop is still sending.
    m_nSincePosition = 2;
    for (int c = 0; c < SEARCH_CAMERAS; ++c)
        if (m_play[static_cast<std::size_t>(c)].load())
            SeekCamera(c, m_nSecond.load());
}

// Moves the hour rows and their labels back by four table entries, going round from group 0 to
// group 7. The tiles are not redrawn here.
void CSearchDlg::CameraGroupUp()
{
    m_nGroup = m_nGroup.load() == 0 ? 7 : m_nGroup.load() - 1;
    m_nFirstTile = m_nGroup.load() * 4;
    FillHourRows(m_nGroup.load() * 4);
    SetGroupLabels();
    update();
}

void CSearchDlg::CameraGroupDown()
{
    m_nGroup = m_nGroup.load() == 7 ? 0 : m_nGroup.load() + 1;
    m_nFirstTile = m_nGroup.load() * 4;
    FillHourRows(m_nGroup.load() * 4);
    SetGroupLabels();
    update();
}

void CSearchDlg::ReSplitDraw()
{
    // Every tile shows the logo until its camera's picture is drawn.
    ClearTiles();
    const int tiles = m_nTileCount.load();
    for (int c : TileCameras(m_nFirstTile.load(), tiles)) {
        // The zoomed view follows the tile's new place and size; the
        // digital zoom is only ever on the selected camera of the single view.
        std::string zoomText;
        const int level = m_nDigitalZoom.load();
        if (level > 0 && tiles == 1 && c == m_nSelectedCamera.load()) {
            ApplyDigitalZoom();
            zoomText = std::to_string(level + 1) + " X";
        }
        std::lock_guard lock(m_pictureMutex);
        tagCAMERA& camera = m_cameras[static_cast<std::size_t>(c)];
        if (camera.time.nYear < 2001 || camera.time.nYear > 2999)
            continue;
        // TileOfCamera searches from the group start, which may differ from m_nFirstTile, so a
        // camera can come back as -1. In a view of several tiles, a camera the table names twice
        // is drawn in the last of its tiles.
        const int tile = TileOfCamera(c);
        if (tile < 0 || tile >= tiles || !camera.picture)
            continue;
        const std::string caption = Caption(c, camera.time, camera.nWidth.load(), camera.nHeight.load());
        m_pScreen->DrawTile(tile, c, caption, camera.nWidth.load(), camera.nHeight.load(), camera.picture.get(),
                            m_nCaption.load(), zoomText);
        // MoveToShownPictures steps on from this time, so it is noted only once the picture has
        // been drawn.
        camera.shown = camera.time;
    }
}

// Unlike ReSplitDraw, this does not put the logo up first, and it goes by the picture's width
// instead of the year of its time.
void CSearchDlg::DrawShownCameras()
{
    for (int c : TileCameras(m_nFirstTile.load(), m_nTileCount.load())) {
        std::lock_guard lock(m_pictureMutex);
        tagCAMERA& camera = m_cameras[static_cast<std::size_t>(c)];
        const int tile = TileOfCamera(c);
        if (tile < 0 || !camera.picture || camera.nWidth.load() <= 0)
            continue;
        const std::string caption = Caption(c, camera.time, camera.nWidth.load(), camera.nHeight.load());
        m_pScreen->DrawTile(tile, c, caption, camera.nWidth.load(), camera.nHeight.load(), camera.picture.get(),
                            m_nCaption.load(), "");
        camera.shown = camera.time;
    }
}

void CSearchDlg::ToggleCaption()
{
    m_nCaption = m_nCaption.load() ? 0 : 1;
    // Without a site the setting waits: OnSearchData sends it once the link is connected.
    if (m_nSite.load() >= 0)
        m_net.SetSearchTextOverlayMode(m_nSite, m_nCaption.load());
    m_pScreen->ClearScreen();
    ReSplitDraw();
}

void CSearchDlg::ZoomStep(int delta)
{
    if (m_nTileCount.load() != 1)
        return;
    // From 50 the steps up are 75 and 100, and 100 is above 90, so it ends there. Downwards 75 and
    // 50 follow, and 50 is below 60.
    if (delta > 0 && m_nZoomPercent <= 90)
        m_nZoomPercent += 25;
    else if (delta < 0 && m_nZoomPercent >= 60)
        m_nZoomPercent -= 25;
    m_pScreen->SetLayout(1, m_nZoomPercent);
    m_pScreen->ClearScreen();
    ReSplitDraw();
}

void CSearchDlg::OnTileSelected(int, int camera)
{
    if (camera < 0 || camera >= SEARCH_CAMERAS)
        return;
    for (auto& s : m_sound)
        s = 0;
    m_nSelectedCamera = camera;
    m_nSoundCamera = camera;
    m_nNewPosition = 1;
    DropUnavailableCameras();
    if (m_nPlayMode.load() == 3) {
        for (auto& s : m_sound)
            s = 0;
        if (m_play[static_cast<std::size_t>(camera)].load() == 1)
            m_sound[static_cast<std::size_t>(camera)] = 1;
    }
    // With playback stopped the position goes back to the start of the hour; during playback the
    // arriving pictures keep it up to date.
    if (m_nPlayMode.load() == 0) {
        m_nMinute = 0;
        m_nSecond = 0;
    }
}

void CSearchDlg::OnScreenMessage(win::UINT message, int wparam, int lparam)
{
    if (message == WM_SCREEN_TILESELECTED)
        OnTileSelected(wparam, lparam);
    else if (message == WM_SCREEN_ZOOMRECT)
        OnZoomRect();
    else if (message == WM_SCREEN_RBUTTONUP)
        OnDigitalZoomClick(wparam, lparam);
}
