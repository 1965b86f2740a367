#pragma once

// The background of the device popups when the skin gives none: the
// default skin's page colour.

#include "WinTypes.h"

inline constexpr win::COLORREF kDefaultPopupBack = 0x00DFD9D2;  // RGB(0xD2, 0xD9, 0xDF)
