#pragma once

// The creation recipes of the skinned controls, carried out once: each makes
// the control only when the skin defines its item (and, for shared faces,
// when the skin has the control kind's picture), at the item's rectangle with
// the item id as control id, its faces from the item's states or the kind's
// parts, its colours from the item, and the item's font or else the window's.
// Each returns null when the control is not made; window code keeps the
// pointer and deletes it in DestroyControls.
//
// Captions are skin texts (Vinchar_GetText with set 1); text id 0 means none.

#include "SkinButton.h"
#include "SkinDefs.h"
#include "SkinEdit.h"
#include "SkinLabel.h"
#include "SkinPanel.h"
#include "Vinchar.h"

namespace skinfactory {

enum class EFaceSource {
    Item,    // the item's own states: 1 normal, 0 pressed (draw mode 0)
    Common,  // the shared push faces of kind 0: normal, pressed, disabled, mask (draw mode 1)
};

CSkinButton* MakeButton(QWidget* window, int id, int set, int textId = 0, EFaceSource faces = EFaceSource::Item,
                        short drawMode = -1);
// A push button with the shared faces of kind 0 at `rect` (not the item's
// rectangle: popups place their bottom buttons themselves), the caption skin
// text `textId` and the item's font or else the window's.
CSkinButton* MakeCommonButtonAt(QWidget* window, int id, int set, int textId, const win::RECT& rect);
// A radio button with the item's states as push faces (the framed main
// window's section buttons and the colour swatches do this).
CSkinButton* MakeItemRadio(QWidget* window, int id, int set, int group, int textId = 0);
CSkinButton* MakeCheck(QWidget* window, int id, int set, int textId, int group,
                       short alignment = skinbutton::ALIGN_PICTURE_LEFT);
CSkinButton* MakeRadio(QWidget* window, int id, int set, int textId, int group,
                       short alignment = skinbutton::ALIGN_PICTURE_LEFT);
// alignment 1 left, 2 centred, 3 right; transparent.
CSkinLabel* MakeLabel(QWidget* window, int id, int set, int textId = 0, short alignment = 1,
                      win::BOOL border = win::FALSE);
// A page title: centred, transparent, in the item's text colour and the
// item's font or else the window's, set without redrawing.
CSkinLabel* MakeTitleLabel(QWidget* window, int id, int set);
// Background from kind 11, caption at (10, 10) when textId is given; bordered
// when the item has exactly one value and it is non-zero.
CSkinPanel* MakePanel(QWidget* window, int id, int set, int textId = 0);
CSkinEdit* MakeEdit(QWidget* window, int id, int set, win::DWORD style = ES_AUTOHSCROLL);

// The window's own font (WM_GETFONT), or null for a window that is not skinned.
const QFont* WindowFont(QWidget* window);

// The item's rectangle; all zeros when the skin lacks the item.
win::RECT ItemRect(int id, int set);

// Gives a control the item's font when the skin has one, else the window's.
template <class TControl>
void ApplyItemFont(TControl* control, QWidget* window, int id, int set, win::BOOL redraw = win::TRUE)
{
    win::LOGFONTA lf{};
    if (Vinchar_HasItemFont(id, set) && Vinchar_GetItemFont(id, &lf, set))
        control->SetLogFont(&lf, redraw);
    else
        control->SetFont(WindowFont(window), redraw);
}

// Deletes the controls a window keeps by id, map by map, and empties the maps.
template <class... Maps>
void DeleteKept(Maps&... maps)
{
    auto one = [](auto& map) {
        for (auto& entry : map)
            delete entry.second;
        map.clear();
    };
    (one(maps), ...);
}

} // namespace skinfactory
