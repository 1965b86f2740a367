#pragma once

// The creation recipes of the later skinned controls, as the pages carry
// them out: each makes its control only when the skin defines the item (and
// the control kind's picture where the control needs it), at the item's
// rectangle with the item id as control id, then gives it the kind's parts,
// the item's values and the item's font or else the window's. Each returns
// null when the control is not made; window code keeps the pointer and
// deletes it in DestroyControls.

#include "GradientProgress.h"
#include "MaskEdit.h"
#include "NumSpinEdit.h"
#include "PieChart.h"
#include "SkinCombo.h"
#include "SkinDefs.h"
#include "SkinListCtrl.h"
#include "SkinSlider.h"
#include "TimeTableCtrl.h"

namespace skinfactory {

// A drop-down list from kind 6 (normal, pressed, mask).
CSkinCombo* MakeCombo(QWidget* window, int id, int set, win::DWORD style = WS_CHILD | WS_VISIBLE | WS_VSCROLL);
// A slider from kind 4, range 0..maximum, at the stored position. Null also
// when the item is too short for a slider.
CSkinSlider* MakeSlider(QWidget* window, int id, int set, int maximum, int position,
                        win::DWORD style = WS_CHILD | WS_VISIBLE | SS_NOTIFY);
// A report list from the eleven parts of kind 5; the item's rectangle is what
// the list and its pieces fill together.
CSkinListCtrl* MakeList(QWidget* window, int id, int set,
                        win::DWORD style = WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | WS_HSCROLL | LVS_REPORT |
                                           LVS_SHOWSELALWAYS);
// A time table from kind 12; header width and height from the item's two
// values, else 30. Titles separated by '|'; painting starts in green. `place`
// replaces the item's rectangle (a window that sizes itself to its rows).
CTimeTableCtrl* MakeTimeTable(QWidget* window, int id, int set, int rows, int columns, win::COLORREF initial,
                              const char* columnTitles, const char* rowTitles, const win::RECT* place = nullptr);
// A numeric spin edit with the kind-7 arrows when the skin has them, no
// decimals, step 1, value 0.
CNumSpinEdit* MakeNumSpinEdit(QWidget* window, int id, int set);
// A masked edit with its mask.
CMaskEdit* MakeMaskEdit(QWidget* window, int id, int set, const char* mask, char prompt = '_');
// A percentage bar, only when the item has three values: background, bar
// colour 1, bar colour 2. Range 0..100.
CGradientProgress* MakeGradientProgress(QWidget* window, int id, int set);
// A pie chart; with three item values it gets two segments of 0 % in the
// first two colours and the third as its rest colour.
CPieChart* MakePieChart(QWidget* window, int id, int set);

} // namespace skinfactory
