#pragma once

// The sections of the player's panel skin, in the order the player reads and
// cuts them. The skin generator writes the player's skin in this order too.
inline constexpr const char* PANEL_SKIN_SECTIONS[] = {
    "back1",  "back2",  "sliderback1", "sliderback2", "bar",    "first1", "first2", "first3", "pre1",   "pre2",
    "pre3",   "pre4",   "play1",       "play2",       "play3",  "play4",  "stop1",  "stop2",  "stop3",  "stop4",
    "post1",  "post2",  "post3",       "post4",       "exit1",  "exit2",  "exit3",  "open1",  "open2",  "open3",
    "menu1",  "menu2",  "menu3",       "1x1",         "1x2",    "1x3",    "2x1",    "2x2",    "2x3",    "3x1",
    "3x2",    "3x3",    "FPRE1",       "FPRE2",       "FPRE3",  "FPRE4",  "FPOST1", "FPOST2", "FPOST3", "FPOST4",
    "sliderFast", "AUDIO1", "AUDIO2",  "AUDIO3",      "AUDIO4",
};
