#pragma once

// The pure decisions of the skinned button: its kind from the window style,
// which face a state shows, and where check pictures and captions go.

#include "WinTypes.h"

namespace skinbutton {

inline constexpr int KIND_PUSH = 0;
inline constexpr int KIND_CHECK = 2;
inline constexpr int KIND_RADIO = 4;

// (style & 3) == 3 is a check box, else (style & 9) == 9 a radio button.
int KindFromStyle(win::DWORD style);

enum class EFace { None, Normal, Pressed, Disabled, Hover, Focus };

struct tagPUSHFACES {
    bool bNormal = false;
    bool bPressed = false;
    bool bDisabled = false;
    bool bHover = false;
    bool bFocus = false;
};

struct tagFACECHOICE {
    EFace face = EFace::None;  // the picture drawn (after the fill, if any)
    bool bFill = false;        // COLOR_BTNFACE fill first
    bool bFrame = false;       // standard push frame after the fill
    bool bOffset = false;      // caption moves by (1, 1)
    bool bGrayText = false;    // disabled caption colour
    bool bDim = false;         // disabled without a face of its own: the face drawn faded
};

// Disabled beats pressed/checked, which beat hover, focus and normal.
tagFACECHOICE ChoosePushFace(const tagPUSHFACES& have, bool disabled, bool selected, bool checked, bool hovering,
                             bool focused);

enum class ECheckPicture { Checked, Unchecked, CheckedDisabled, UncheckedDisabled, RaisedEdge };
ECheckPicture ChooseCheckPicture(bool haveUnchecked, bool disabled, bool selected, bool checked);

inline constexpr int ALIGN_PICTURE_LEFT = 11;
inline constexpr int ALIGN_PICTURE_RIGHT = 10;

// Where the check picture is drawn in an item rectangle: alignment 11 at the
// check rectangle's left, else at item right - check right; vertically
// centred by halves truncated toward zero.
win::RECT CheckPicturePlace(const win::RECT& item, const win::RECT& check, int alignment);
// The caption's rectangle before vertical centring.
win::RECT CheckCaptionRect(const win::RECT& item, const win::RECT& check, int alignment);
// The caption rectangle with its top moved so that a block of height
// textHeight sits centred: top = (bottom - top) / 2 - textHeight / 2.
win::RECT CentreCaptionBlock(const win::RECT& caption, int textHeight);

} // namespace skinbutton
