#pragma once

// The picture section's rules that need no live picture: the PTZ switch of a
// web camera by its library's PTZ use type, the colour a web camera gets for
// a stored 0, and the copy of the picture window's areas and masks into the
// camera's record with every count bounded by the record's room.

#include "CameraSetup.h"

#include <optional>

class CVideoPreviewWnd;

namespace picturerules {

struct tagPTZSWITCH {
    bool bChecked;       // 5097, always disabled for a web camera
    int nPtUse;          // "PT_USE"
    bool bDialog;        // 5111 enabled
};
// -2: no PTZ; -1: PTZ with settings; 0: PTZ without settings; other values
// leave the switch as it is (none).
std::optional<tagPTZSWITCH> WebPtzSwitch(int useType);

// A web camera's colour for the library: a value of 0 or below stands for the
// camera's default (its low byte); the slider still shows the stored value.
int WebColourValue(int value, int defaultValue);

// The preview's areas and masks into the record: "MD_Count" (when the whole
// picture is not used) and "MD_POS%d" at most 50, "MD_Base" the window's
// size, "MASK_POS%d" at most 30, the six-entry mask list, and "Mask_Width"/
// "Mask_Height" the client size. A failed count leaves the areas alone; a
// mask count never goes below 0. Returns the page's new area count, or -1.
int KeepMotionAndMasks(const CVideoPreviewWnd& preview, tagCAMERASETUP& camera);

} // namespace picturerules
