#pragma once

// The camera masks the engine sends each recorder: 33 characters '0'/'1'
// (the 33rd always '0'), '1' for a camera whose pictures a shown pane needs
// at full rate; cameras marked '0' send key frames only.
//
// A camera is on when a pane showing its channel sits in a shown slot, found
// through the slot map, so a swap or a multi-site arrangement keeps the right
// cameras on. Each site gets one row, however its channels lie in the table.

#include "engine/LayoutModel.h"
#include "profile/SiteProfile.h"

#include <string>
#include <vector>

struct tagCAMERAMASK {
    int nSite = 0;
    std::string strMask; // 33 characters
};

class CMaskBuilder {
public:
    static constexpr int MASK_LENGTH = 33;

    // Rows in the order each site first appears in the table. In multi-site
    // mode a site is left out while any of its positions cycles cameras
    // (cycling asks for pictures of every camera in turn).
    static std::vector<tagCAMERAMASK> Build(const SiteProfile& profile, const ChannelEntry* table, int count,
                                            const CLayoutModel& layout);
};
