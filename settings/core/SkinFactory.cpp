/*
 * Turns skin item data read through the Vinchar_ calls into ready child controls of a window. The
 * Make functions test their preconditions before allocating, so a null return leaves nothing to
 * free; then they construct the control, run its Create, hand it faces or colours where it takes
 * them, and apply the font last. Check boxes and radio buttons share one recipe that differs only
 * in the kind of picture. ItemRect and WindowFont supply the geometry and the fallback font the
 * recipes rely on. Nothing is kept here between calls, so the caller holds the resulting pointer.
 */
#include "SkinFactory.h"

#include "SkinWindow.h"
#include "Vinchar.h"

namespace skinfactory {

namespace {

// Only 0 means no caption, giving an empty string rather than null; a negative id is still looked
// up.
const char* Caption(int textId)
{
    return textId ? Vinchar_GetText(textId, VINCHAR_SET_MAIN) : "";
}

// Shared recipe behind MakeCheck and MakeRadio. The kind chosen from radio selects both the common
// picture and the parts cut from it, so the two must stay in step.
CSkinButton* MakeCheckLike(QWidget* window, int id, int set, int textId, int group, short alignment, bool radio)
{
    const int kind = radio ? SKINKIND_RADIO : SKINKIND_CHECK;
    const QImage* picture = Vinchar_GetCommonBitmap(kind);
    // The common picture is required even when the item turns out to have marks of its own,
    // because this test runs before those are looked up.
    if (!window || !Vinchar_HasItem(id, set) || !picture)
        return nullptr;
    auto* button = new CSkinButton;
    const win::RECT rect = ItemRect(id, set);
    if (radio)
        button->CreateRadio(Caption(textId), rect, window, static_cast<win::UINT>(id), group);
    else
        button->CreateCheckBox(Caption(textId), rect, window, static_cast<win::UINT>(id), group);
    // A skin may give the item marks of its own (a colour key beside the mark
    // of a button that paints in a colour): states 0 checked, 1 unchecked, 2
    // and 3 the same disabled, 4 the mask.
    const win::RECT* own[5] = {};
    for (int state = 0; state < 5; ++state)
        own[state] = Vinchar_GetItemImageRect(id, state, set);
    // Both the checked and the unchecked mark must exist, along with the set's bitmap, before the
    // item's own marks are used. Otherwise all five rectangles come from the common picture, so
    // rectangles of one picture are not mixed with the other. Item states count from 0 and common
    // parts from 1: checked is state 0 or part 1, unchecked is state 1 or part 2. States 2 to 4
    // may be null here.
    if (own[0] && own[1] && Vinchar_GetBitmap(set))
        button->SetCheckBitmaps(Vinchar_GetBitmap(set), own[0], own[1], own[2], own[3], own[4], alignment, nullptr);
    else
        button->SetCheckBitmaps(picture, Vinchar_GetCommonImageRect(kind, 1), Vinchar_GetCommonImageRect(kind, 2),
                                Vinchar_GetCommonImageRect(kind, 3), Vinchar_GetCommonImageRect(kind, 4),
                                Vinchar_GetCommonImageRect(kind, 5), alignment, nullptr);
    ApplyItemFont(button, window, id, set);
    return button;
}

} // namespace

const QFont* WindowFont(QWidget* window)
{
    // The cast also yields null for a null window. The font returned is a member of the window
    // itself, so the pointer is good only while that window lives.
    if (auto* skinned = dynamic_cast<CSkinWindow*>(window))
        return skinned->GetFont();
    return nullptr;
}

win::RECT ItemRect(int id, int set)
{
    // Zeroed first because the result of the lookup is not examined; whatever it leaves unwritten
    // stays 0.
    win::RECT rect{};
    Vinchar_GetItemRect(id, &rect, set);
    return rect;
}

CSkinButton* MakeButton(QWidget* window, int id, int set, int textId, EFaceSource faces, short drawMode)
{
    if (!window || !Vinchar_HasItem(id, set))
        return nullptr;
    // Only common faces need the shared push picture, so a button with item faces can be made
    // without it.
    if (faces == EFaceSource::Common && !Vinchar_GetCommonBitmap(SKINKIND_PUSH))
        return nullptr;
    auto* button = new CSkinButton;
    button->Create(Caption(textId), ItemRect(id, set), window, static_cast<win::UINT>(id));
    if (faces == EFaceSource::Item) {
        // State 1 is the normal face and goes first, state 0 is the pressed face and goes second;
        // swapping them would show the button pressed at rest. A negative drawMode picks the
        // default of the face source: -1 becomes 0 here and 1 in the common branch, while an
        // explicit 0 or 1 is passed through in both.
        button->SetBitmaps(Vinchar_GetBitmap(set), Vinchar_GetItemImageRect(id, 1, set),
                           Vinchar_GetItemImageRect(id, 0, set), nullptr, nullptr, nullptr, nullptr,
                           drawMode < 0 ? 0 : drawMode);
    } else {
        button->SetBitmaps(Vinchar_GetCommonBitmap(SKINKIND_PUSH), Vinchar_GetCommonImageRect(SKINKIND_PUSH, 1),
                           Vinchar_GetCommonImageRect(SKINKIND_PUSH, 2), Vinchar_GetCommonImageRect(SKINKIND_PUSH, 3),
                           Vinchar_GetCommonImageRect(SKINKIND_PUSH, 4), nullptr, nullptr,
                           drawMode < 0 ? 1 : drawMode);
    }
    ApplyItemFont(button, window, id, set);
    return button;
}

// Does not ask whether the skin has the item, since the caller gives the rectangle. The id still
// becomes the control id and is still used to look for an item font, with the window's font as the
// fallback.
CSkinButton* MakeCommonButtonAt(QWidget* window, int id, int set, int textId, const win::RECT& rect)
{
    if (!window)
        return nullptr;
    const QImage* faces = Vinchar_GetCommonBitmap(SKINKIND_PUSH);
    auto* button = new CSkinButton;
    // Stricter than Caption: a negative text id also gives an empty caption here.
    button->Create(textId > 0 ? Vinchar_GetText(textId, VINCHAR_SET_MAIN) : "", rect, window,
                   static_cast<win::UINT>(id));
    button->SetBitmaps(faces, Vinchar_GetCommonImageRect(SKINKIND_PUSH, 1), Vinchar_GetCommonImageRect(SKINKIND_PUSH, 2),
                       Vinchar_GetCommonImageRect(SKINKIND_PUSH, 3), Vinchar_GetCommonImageRect(SKINKIND_PUSH, 4),
                       Vinchar_GetCommonImageRect(SKINKIND_PUSH, 5), nullptr, 1);
    ApplyItemFont(button, window, id, set, win::FALSE);
    return button;
}

// Created as a radio button with a group but dressed through SetBitmaps like a push button, so it
// needs neither the common radio picture nor check marks. The face order is that of MakeButton
// with item faces, and the draw mode is fixed at 0.
CSkinButton* MakeItemRadio(QWidget* window, int id, int set, int group, int textId)
{
    if (!window || !Vinchar_HasItem(id, set))
        return nullptr;
    auto* button = new CSkinButton;
    button->CreateRadio(Caption(textId), ItemRect(id, set), window, static_cast<win::UINT>(id), group);
    button->SetBitmaps(Vinchar_GetBitmap(set), Vinchar_GetItemImageRect(id, 1, set),
                       Vinchar_GetItemImageRect(id, 0, set), nullptr, nullptr, nullptr, nullptr, 0);
    ApplyItemFont(button, window, id, set);
    return button;
}

CSkinButton* MakeCheck(QWidget* window, int id, int set, int textId, int group, short alignment)
{
    return MakeCheckLike(window, id, set, textId, group, alignment, false);
}

CSkinButton* MakeRadio(QWidget* window, int id, int set, int textId, int group, short alignment)
{
    return MakeCheckLike(window, id, set, textId, group, alignment, true);
}

CSkinLabel* MakeLabel(QWidget* window, int id, int set, int textId, short alignment, win::BOOL border)
{
    if (!window || !Vinchar_HasItem(id, set))
        return nullptr;
    auto* label = new CSkinLabel;
    const win::RECT rect = ItemRect(id, set);
    // Text stays black unless the lookup writes another colour.
    win::COLORREF text = 0, back = 0xFFFFFF;
    Vinchar_GetItemColors(id, &text, &back, set);
    // Create fails only on a null parent or rectangle, and both are ruled out by now, so its
    // result is not tested.
    label->Create(Caption(textId), &rect, window, static_cast<win::UINT>(id), border, CSkinLabel::BACK_TRANSPARENT,
                  alignment);
    label->SetTextColor(text, win::TRUE);
    ApplyItemFont(label, window, id, set);
    return label;
}

CSkinLabel* MakeTitleLabel(QWidget* window, int id, int set)
{
    if (!window || !Vinchar_HasItem(id, set))
        return nullptr;
    const win::RECT rect = ItemRect(id, set);
    auto* label = new CSkinLabel;
    // Starts with no text; the caller fills the title in later through SetText. With nothing on
    // screen yet, the colour and font below can be set without a redraw.
    label->Create("", &rect, window, static_cast<win::UINT>(id), win::FALSE, CSkinLabel::BACK_TRANSPARENT, 2);
    win::COLORREF text = 0;
    Vinchar_GetItemColors(id, &text, nullptr, set);
    label->SetTextColor(text, win::FALSE);
    ApplyItemFont(label, window, id, set, win::FALSE);
    return label;
}

CSkinPanel* MakePanel(QWidget* window, int id, int set, int textId)
{
    if (!window || !Vinchar_HasItem(id, set))
        return nullptr;
    auto* panel = new CSkinPanel;
    const win::RECT rect = ItemRect(id, set);
    win::DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP;
    // A single value of 3 gives a border; a single 0, no values, or two values of 1 give none.
    if (Vinchar_GetItemValueCount(id, set) == 1 && Vinchar_GetItemValue(id, 0, set) != 0)
        style |= WS_BORDER;
    panel->Create(&rect, window, static_cast<win::UINT>(id), style);
    // If the skin lacks this part, the panel is still made, just without a background.
    panel->SetBackground(Vinchar_GetCommonBitmap(SKINKIND_PANEL), Vinchar_GetCommonImageRect(SKINKIND_PANEL, 1));
    // Skipping the call for id 0 leaves the panel marked as having no caption, so painting stops
    // after the background.
    if (textId)
        panel->SetCaption(10, 10, Caption(textId));
    ApplyItemFont(panel, window, id, set);
    return panel;
}

// The style goes to Create unchanged, so a caller passing its own replaces the default
// ES_AUTOHSCROLL rather than adding to it.
CSkinEdit* MakeEdit(QWidget* window, int id, int set, win::DWORD style)
{
    if (!window || !Vinchar_HasItem(id, set))
        return nullptr;
    auto* edit = new CSkinEdit;
    const win::RECT rect = ItemRect(id, set);
    edit->Create(style, &rect, window, static_cast<win::UINT>(id));
    ApplyItemFont(edit, window, id, set);
    return edit;
}

} // namespace skinfactory
