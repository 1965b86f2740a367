/*
 * Maps single web values to camera settings, and copies the motion zones and masks held by a
 * preview window into a camera record, cut to the room the record has.
 */
#include "CameraPictureRules.h"

#include "VideoPreviewWnd.h"

#include <algorithm>
#include <vector>

namespace picturerules {

std::optional<tagPTZSWITCH> WebPtzSwitch(int useType)
{
    switch (useType) {
    case -2: return tagPTZSWITCH{false, 0, false};
    case -1: return tagPTZSWITCH{true, 1, true};
    case 0: return tagPTZSWITCH{true, 1, false};
    default: return std::nullopt;
    }
}

int WebColourValue(int value, int defaultValue)
{
    // Zero and below count as not set; the default is cut to its low byte, so 300 would give 44.
    return value <= 0 ? (defaultValue & 0xFF) : value;
}

int KeepMotionAndMasks(const CVideoPreviewWnd& preview, tagCAMERASETUP& camera)
{
    int n = preview.CountZoneRects();
    // Leaves before any field of the record is changed.
    if (n < 0)
        return -1;
    if (camera.nMdCompare == 0)
        camera.nMdCount = std::min(n, MAX_MOTION_AREA);
    camera.nMdBase[0] = preview.width();
    camera.nMdBase[1] = preview.height();
    if (n > 0) {
        std::vector<win::RECT> zones(static_cast<std::size_t>(n));
        // The number returned here replaces the count and becomes the function's result, even when
        // fewer areas fit.
        n = preview.GetZones(n, zones.data());
        // More areas than the record holds: the first 50 are kept.
        for (int i = 0; i < std::min(n, MAX_MOTION_AREA); ++i)
            camera.mdAreas[i] = zones[static_cast<std::size_t>(i)];
    }
    const int m = preview.CountMaskRects();
    if (m > 0) {
        std::vector<win::RECT> masks(static_cast<std::size_t>(m));
        int maskCount = 0;
        win::RECT list[CVideoPreviewWnd::kMaskList] = {};
        const int r = preview.GetMasks(m, masks.data(), &maskCount, list);
        // On a negative result the masks already in the record stay, though the mask width and
        // height are still updated below.
        if (r >= 0) {
            camera.nMaskCount = std::clamp(maskCount, 0, MAX_MASK_RECT);
            std::copy(list, list + MAX_MASK_RECT, camera.maskRects);
            camera.nMaskAreaCount = std::min(r, MAX_MASK_AREA);
            for (int i = 0; i < camera.nMaskAreaCount; ++i)
                camera.maskAreas[i] = masks[static_cast<std::size_t>(i)];
        }
        const win::RECT client = preview.ClientRect();
        camera.nMaskWidth = client.right;
        camera.nMaskHeight = client.bottom;
    } else {
        camera.nMaskCount = std::max(m, 0);
        camera.nMaskAreaCount = 0;
    }
    return n;
}

} // namespace picturerules
