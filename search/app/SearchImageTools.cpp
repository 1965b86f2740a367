// The image-tool panel, the zoom rectangle, the digital zoom, stills and
// prints of the search client's main window. All of it runs on the window
// thread; the camera's picture buffer is shared with the callback and is
// read and replaced under the drawing exclusion.

#include "ImageToolMapping.h"
#include "SearchDlg.h"
#include "StillPrint.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Milliseconds play no part in the check; the date, the time down to the second and the camera
// decide it.
bool ValidFor(const tagSEARCHFRAMETIME& t, int camera)
{
    return IsPositionValid(t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute, t.nSecond, camera);
}

win::SYSTEMTIME ToSystemTime(const tagSEARCHFRAMETIME& t)
{
    // The braces zero every member, so wDayOfWeek, which is not filled in below, stays 0.
    win::SYSTEMTIME s{};
    s.wYear = static_cast<win::WORD>(t.nYear);
    s.wMonth = static_cast<win::WORD>(t.nMonth);
    s.wDay = static_cast<win::WORD>(t.nDay);
    s.wHour = static_cast<win::WORD>(t.nHour);
    s.wMinute = static_cast<win::WORD>(t.nMinute);
    s.wSecond = static_cast<win::WORD>(t.nSecond);
    s.wMilliseconds = static_cast<win::WORD>(t.nMilli);
    return s;
}

} // namespace

// Copies the camera's picture out under the lock, so callers can work on the pixels without
// holding it. It takes m_pictureMutex itself, and the callers here call it before they lock. By
// the time they write a result back the buffer may hold another picture.
std::vector<win::BYTE> CSearchDlg::CameraPicture(int camera, int& width, int& height) const
{
    // Both sizes are cleared first, so a width of 0 goes with an empty result; RunImageTool relies
    // on this as its sign that there is no picture.
    width = height = 0;
    if (camera < 0 || camera >= SEARCH_CAMERAS)
        return {};
    std::lock_guard lock(m_pictureMutex);
    const tagCAMERA& c = m_cameras[static_cast<std::size_t>(camera)];
    const int w = c.nWidth.load();
    const int h = c.nHeight.load();
    // Three bytes a pixel with no row padding: 704 x 576 gives 1,216,512 bytes. The height may be
    // negative, so its absolute value counts here, while the caller gets it with its sign.
    const long bytes = static_cast<long>(w) * std::abs(h) * 3;
    if (!c.picture || w <= 0 || h == 0 || bytes > SEARCH_PICTURE_BYTES)
        return {};
    width = w;
    height = h;
    return std::vector<win::BYTE>(c.picture.get(), c.picture.get() + bytes);
}

void CSearchDlg::OnSearchTab()
{
    if (m_nTileCount.load() == 1) {
        m_skin.SetItemState("ID_IMGTOOL", 0);
        m_skin.SetItemState("ID_IMGTOOL_PANNEL", 0);
        m_nImagePanel = 0;
        // The zoom tool's item is hidden with the panel; a drag on the
        // picture must not keep zooming unseen.
        m_bZoomTool = false;
        m_skin.SetItemState("ID_IMGTOOL_ZOOM", 0);
    } else {
        m_skin.SetItemState("ID_SEARCH", 1);
        m_skin.SetItemState("ID_IMGTOOL", 0);
    }
    update();
}

void CSearchDlg::OnImageToolTab()
{
    // Playback stops whatever the tile count is, even when the panel then stays closed.
    StopPlayback(0);
    if (m_nTileCount.load() == 1) {
        m_skin.SetItemState("ID_SEARCH", 0);
        m_skin.SetItemState("ID_IMGTOOL_PANNEL", 1);
        m_nImagePanel = 1;
    } else {
        // The panel works on a single view only, so with another tile count the tab drops back to
        // state 0.
        m_skin.SetItemState("ID_IMGTOOL", 0);
    }
    update();
}

// Runs one panel button on the selected camera: the editor is loaded if needed, the step is
// applied, and the result is copied into the camera's own buffer, where the redraw, the still and
// the print pick it up. m_nEdited at 1 means the editor already holds a chain of steps.
void CSearchDlg::RunImageTool(const std::string& item)
{
    // The button only switches the mode; the zoom itself happens in OnZoomRect.
    if (item == "ID_IMGTOOL_ZOOM") {
        m_bZoomTool = !m_bZoomTool.load();
        return;
    }
    const int camera = m_nSelectedCamera.load();
    int width = 0, height = 0;
    std::vector<win::BYTE> picture = CameraPicture(camera, width, height);
    const bool valid = ValidFor(FrameTime(camera), camera);
    bool changed = false;
    if (item == "ID_IMGTOOL_SHARPEN" || item == "ID_IMGTOOL_BW" || item == "ID_IMGTOOL_SOFTEN") {
        // Only the first step of a chain loads the camera's picture. Later steps build on the
        // editor's working picture, so sharpening and then softening adds up.
        if (m_nEdited != 1 && valid && !picture.empty())
            m_imageEdit.SetPicture(picture.data(), width, height);
        const bool soften = item == "ID_IMGTOOL_SOFTEN";
        if (width != 0 && (!soften || valid)) {
            if (item == "ID_IMGTOOL_SHARPEN")
                m_imageEdit.Sharpen(1);
            else if (item == "ID_IMGTOOL_BW")
                m_imageEdit.BlackAndWhite(1);
            else
                m_imageEdit.Soften(1);
            m_nEdited = 1;
            changed = true;
        }
    } else if (item == "ID_IMGTOOL_CANCEL") {
        // Without a chain of steps there is nothing to undo, so the camera's picture is loaded
        // instead.
        if (m_nEdited != 1) {
            if (!picture.empty())
                m_imageEdit.SetPicture(picture.data(), width, height);
        } else if (width != 0 && valid) {
            m_imageEdit.Undo();
        }
        if (width != 0) {
            m_nEdited = 1;
            changed = true;
        }
    } else if (item == "ID_IMGTOOL_ORIGIN") {
        if (m_nEdited == 1 && m_imageEdit.Width() > 0) {
            // SetPicture overwrites the base it would read from: copy first.
            const std::vector<std::uint8_t> base(m_imageEdit.Base(), m_imageEdit.Base() + m_imageEdit.PictureBytes());
            m_imageEdit.SetPicture(base.data(), m_imageEdit.Width(), m_imageEdit.Height());
        } else if (!picture.empty()) {
            m_imageEdit.SetPicture(picture.data(), width, height);
        }
        // Back at 0, the next tool starts from the camera's picture again.
        m_nEdited = 0;
        changed = true;
    } else {
        return;
    }
    // The heights are compared without their sign, so -576 and 576 match. A picture that is not
    // empty also proves that the camera number is in range for the index below.
    if (changed && m_imageEdit.Width() == width && std::abs(m_imageEdit.Height()) == std::abs(height)
        && !picture.empty()) {
        std::lock_guard lock(m_pictureMutex);
        tagCAMERA& c = m_cameras[static_cast<std::size_t>(camera)];
        // The callback may have stored a picture of another size meanwhile.
        if (c.picture && c.nWidth.load() == width && c.nHeight.load() == height)
            std::memcpy(c.picture.get(), m_imageEdit.Working(), m_imageEdit.PictureBytes());
    }
    RepaintItem(item.c_str());
    ReSplitDraw();
}

// Fails for a negative tile, which is what the callers pass on when the camera is not shown, and
// for areas under 2 pixels either way. Right and bottom lie just outside the tile: x = 10 with w =
// 352 gives right = 362.
bool CSearchDlg::DrawnArea(int tile, win::RECT& area) const
{
    int x = 0, y = 0, w = 0, h = 0;
    if (tile < 0 || !m_pScreen->GetTileRect(tile, x, y, w, h) || w < 2 || h < 2)
        return false;
    area = win::RECT{x, y, x + w, y + h};
    return true;
}

void CSearchDlg::OnZoomRect()
{
    if (!m_bZoomTool.load() || m_nTileCount.load() != 1)
        return;
    const int camera = m_nSelectedCamera.load();
    int width = 0, height = 0;
    std::vector<win::BYTE> picture = CameraPicture(camera, width, height);
    // Widths from 320 to 720 inclusive are zoomed: 704 passes, 1280 does not.
    if (picture.empty() || width < 320 || width > 720)
        return;
    // The rectangle is drawn over the single view's tile, which is only part
    // of the control below 100 %: it is mapped against that tile, so the
    // zoom shows what was framed.
    win::RECT area{};
    if (!DrawnArea(0, area))
        return;
    const win::RECT zoom = m_zoomRect;
    const auto r = MapAreaRectToPicture(area, zoom.left, zoom.top, zoom.right, zoom.bottom, width, height);
    if (!r)
        return;
    // The zoom joins the same chain of steps as the panel's tools, so an edited picture is zoomed
    // with its edits.
    if (m_nEdited != 1)
        m_imageEdit.SetPicture(picture.data(), width, height);
    // A refused zoom leaves the camera's buffer and m_nEdited as they were.
    if (!m_imageEdit.Zoom(r->x1, r->y1, r->x2, r->y2, 1))
        return;
    m_nEdited = 1;
    {
        std::lock_guard lock(m_pictureMutex);
        tagCAMERA& c = m_cameras[static_cast<std::size_t>(camera)];
        if (c.picture && c.nWidth.load() == width && c.nHeight.load() == height
            && m_imageEdit.Width() == width)
            std::memcpy(c.picture.get(), m_imageEdit.Working(), m_imageEdit.PictureBytes());
    }
    ReSplitDraw();
}

// Each click moves the level on, 0 to 1 to 2 and back to 0, around the clicked point. The centre
// is stored even if the click then goes no further.
void CSearchDlg::OnDigitalZoomClick(int x, int y)
{
    {
        std::lock_guard lock(m_zoomMutex);
        m_zoomCentre = win::POINT{x, y};
    }
    // The spare buffer lives only with a session.
    if (m_nTileCount.load() != 1 || !m_spare)
        return;
    const int camera = m_nSelectedCamera.load();
    int width = 0, height = 0;
    std::vector<win::BYTE> picture = CameraPicture(camera, width, height);
    if (picture.empty() || width < 320 || width > 720)
        return;
    {
        std::lock_guard lock(m_pictureMutex);
        tagCAMERA& c = m_cameras[static_cast<std::size_t>(camera)];
        // Leaving level 0 saves the unzoomed picture; leaving level 1 or 2 puts it back. Level 2
        // is thus computed from the unzoomed picture, not from the result of level 1.
        if (m_nDigitalZoom == 0)
            std::memcpy(m_spare.get(), c.picture.get(), picture.size());
        else
            std::memcpy(c.picture.get(), m_spare.get(), picture.size());
    }
    m_nDigitalZoom = (m_nDigitalZoom.load() + 1) % 3;
    // While m_nPlayMode is not 0, this method changes the level but draws nothing itself.
    if (m_nPlayMode.load() != 0)
        return;
    // This must come before the lock below, because ApplyDigitalZoom takes m_pictureMutex itself.
    ApplyDigitalZoom();
    std::lock_guard lock(m_pictureMutex);
    tagCAMERA& c = m_cameras[static_cast<std::size_t>(camera)];
    const int tile = TileOfCamera(camera);
    if (tile < 0 || !c.picture)
        return;
    char text[16] = {};
    // The label is one above the level: level 1 shows "2 X", level 2 shows "3 X", and level 0
    // leaves it empty.
    if (m_nDigitalZoom.load() > 0)
        std::snprintf(text, sizeof(text), "%d X", m_nDigitalZoom.load() + 1);
    m_pScreen->DrawTile(tile, camera, Caption(camera, c.time, c.nWidth.load(), c.nHeight.load()),
                        c.nWidth.load(), c.nHeight.load(), c.picture.get(), m_nCaption.load(), text);
    c.shown = c.time;
}

// Replaces the selected camera's picture in its buffer with the zoomed one. It uses its own
// editor, m_zoomEdit, so the digital zoom never enters the tools' chain of steps in m_imageEdit.
void CSearchDlg::ApplyDigitalZoom()
{
    const int level = m_nDigitalZoom.load();
    if (level == 0)
        return;
    // The window lies on the tile that shows the selected camera.
    const int camera = m_nSelectedCamera.load();
    win::RECT area{};
    if (!DrawnArea(TileOfCamera(camera), area))
        return;
    // Held to the end, with m_pictureMutex taken inside it. Keep this order: code that took the
    // two the other way round could deadlock with this method.
    std::lock_guard zoomLock(m_zoomMutex);
    const auto window = DigitalZoomWindow(area, level, m_zoomCentre);
    if (!window)
        return;
    int width = 0, height = 0;
    std::vector<win::BYTE> picture = CameraPicture(camera, width, height);
    if (picture.empty() || !ValidFor(FrameTime(camera), camera))
        return;
    const auto r = MapAreaRectToPicture(area, window->left, window->top, window->right, window->bottom, width, height);
    if (!r)
        return;
    // A redraw computes the zoom again on a picture that may already be the
    // zoomed one: then it starts from the picture before the zoom, so a
    // redraw never zooms twice.
    if (m_zoomEdit.Width() == width && m_zoomEdit.Height() == std::abs(height)
        && m_zoomEdit.PictureBytes() == picture.size()
        && std::memcmp(m_zoomEdit.Working(), picture.data(), picture.size()) == 0)
        picture.assign(m_zoomEdit.Base(), m_zoomEdit.Base() + picture.size());
    // This also keeps the unzoomed picture as the editor's base, which the comparison above falls
    // back on at the next redraw.
    m_zoomEdit.SetPicture(picture.data(), width, height);
    if (!m_zoomEdit.Zoom(r->x1, r->y1, r->x2, r->y2, 1))
        return;
    std::lock_guard lock(m_pictureMutex);
    tagCAMERA& c = m_cameras[static_cast<std::size_t>(camera)];
    if (c.picture && c.nWidth.load() == width && c.nHeight.load() == height)
        std::memcpy(c.picture.get(), m_zoomEdit.Working(), m_zoomEdit.PictureBytes());
}

// Reloads the editor when the selected camera gets a new picture during a chain of steps; pictures
// of other cameras are ignored.
void CSearchDlg::PictureForImageTools(int camera)
{
    if (camera != m_nSelectedCamera.load())
        return;
    if (m_nEdited.load() == 1)
        Post([this, camera] {
            // The steps belonged to the picture this one replaced.
            int width = 0, height = 0;
            const std::vector<win::BYTE> picture = CameraPicture(camera, width, height);
            // Tested again because m_nEdited may have gone back to 0 between the posting and this
            // run. It stays 1 here, so the next tool works on the picture just loaded.
            if (m_nEdited.load() == 1 && !picture.empty())
                m_imageEdit.SetPicture(picture.data(), width, height);
        });
}

void CSearchDlg::ResetDigitalZoom()
{
    if (m_nDigitalZoom.load() <= 0)
        return;
    // The level is cleared before the checks below, so it is reset even when nothing can be
    // redrawn.
    m_nDigitalZoom = 0;
    const int camera = m_nSelectedCamera.load();
    if (camera < 0 || camera >= SEARCH_CAMERAS)
        return;
    std::lock_guard lock(m_pictureMutex);
    tagCAMERA& c = m_cameras[static_cast<std::size_t>(camera)];
    const int tile = TileOfCamera(camera);
    if (tile < 0 || !c.picture || c.nWidth.load() <= 0)
        return;
    m_pScreen->DrawTile(tile, camera, Caption(camera, c.time, c.nWidth.load(), c.nHeight.load()), c.nWidth.load(),
                        c.nHeight.load(), c.picture.get(), m_nCaption.load(), "");
    // Records the time of the frame just drawn, as OnDigitalZoomClick does after its own drawing.
    c.shown = c.time;
}

// Saves what the camera's buffer holds, including tool edits and zooms written back to it. It
// works on a copy, so m_pictureMutex is not held while SaveStillAs runs.
void CSearchDlg::SaveStill()
{
    if (m_nTileCount.load() != 1)
        return;
    const int camera = m_nSelectedCamera.load();
    int width = 0, height = 0;
    std::vector<win::BYTE> picture = CameraPicture(camera, width, height);
    if (picture.empty())
        return;
    SaveStillAs(this, picture.data(), static_cast<int>(picture.size()), width, height, ToSystemTime(FrameTime(camera)),
                camera);
}

// Takes the picture and its time the same way as SaveStill, and likewise does nothing unless a
// single tile is shown.
void CSearchDlg::PrintShownStill()
{
    if (m_nTileCount.load() != 1)
        return;
    const int camera = m_nSelectedCamera.load();
    int width = 0, height = 0;
    std::vector<win::BYTE> picture = CameraPicture(camera, width, height);
    if (picture.empty())
        return;
    PrintStill(this, ToSystemTime(FrameTime(camera)), camera, picture.data(), width, height);
}
