/*
 * Turns the channel table into one camera mask per site, marking the cameras whose positions the
 * layout shows, then in multi-site mode drops the rows of cycling sites.
 */
#include "engine/MaskBuilder.h"

std::vector<tagCAMERAMASK> CMaskBuilder::Build(const SiteProfile& profile, const ChannelEntry* table, int count,
                                               const CLayoutModel& layout)
{
    std::vector<tagCAMERAMASK> rows;
    for (int k = 0; k < count; ++k) {
        const ChannelEntry& entry = table[k];
        tagCAMERAMASK* row = nullptr;
        for (tagCAMERAMASK& r : rows)
            if (r.nSite == entry.site)
                row = &r;
        // The row is made before the camera check, so a site whose cameras are all out of range
        // still gets a row of '0's.
        if (!row) {
            rows.push_back({entry.site, std::string(MASK_LENGTH, '0')});
            row = &rows.back();
        }
        // Index 32, the last character, stays '0'; camera 31 is the highest that can be marked.
        if (entry.camera >= MASK_LENGTH - 1)
            continue;
        for (int i = 0; i < entry.posCount; ++i)
            if (layout.IsShown(entry.pos[i]))
                row->strMask[entry.camera] = '1';
    }
    if (profile.Connection != 0) {
        std::vector<tagCAMERAMASK> kept;
        for (const tagCAMERAMASK& row : rows) {
            bool cycling = false;
            for (const PositionRecord& p : profile.positions)
                if (p.siteIndex == row.nSite && p.CameraCount >= 2 && p.switching)
                    cycling = true;
            if (!cycling)
                kept.push_back(row);
        }
        rows.swap(kept);
    }
    return rows;
}
