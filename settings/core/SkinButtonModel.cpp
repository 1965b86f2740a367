/*
 * Turns a button's style, state and available pictures into drawing decisions and rectangles,
 * using arguments alone and keeping no state. The placement functions count from the item's
 * origin, so an item is expected to start at (0, 0).
 */
#include "SkinButtonModel.h"

namespace skinbutton {

int KindFromStyle(win::DWORD style)
{
    // The order matters: BS_OWNERDRAW (0x0B) has all the bits of both masks and so counts as a
    // check box, not a radio button.
    if ((style & 3) == 3)
        return KIND_CHECK;
    if ((style & 9) == 9)
        return KIND_RADIO;
    return KIND_PUSH;
}

tagFACECHOICE ChoosePushFace(const tagPUSHFACES& have, bool disabled, bool selected, bool checked, bool hovering,
                             bool focused)
{
    tagFACECHOICE c;
    if (disabled) {
        c.bGrayText = true;
        if (checked) {
            c.bOffset = true;
            if (have.bDisabled) {
                c.face = EFace::Disabled;
            } else {
                c.bFill = true;
                c.face = have.bPressed ? EFace::Pressed : (have.bNormal ? EFace::Normal : EFace::None);
            }
        } else if (have.bDisabled) {
            c.face = EFace::Disabled;
        } else {
            c.bFill = true;
            c.face = have.bNormal ? EFace::Normal : EFace::None;
        }
        // A skin that gives no disabled face must still show that a click
        // does nothing: the enabled face is drawn faded.
        c.bDim = c.face != EFace::Disabled && c.face != EFace::None;
        return c;
    }
    if (selected || checked) {
        c.bOffset = true;
        c.face = have.bPressed ? EFace::Pressed : (have.bNormal ? EFace::Normal : EFace::None);
        return c;
    }
    if (have.bNormal) {
        if (hovering && have.bHover)
            c.face = EFace::Hover;
        else if (focused && have.bFocus)
            c.face = EFace::Focus;
        else
            c.face = EFace::Normal;
    } else {
        // Without a normal face, the hover and focus faces are ignored even when the skin has
        // them.
        c.bFill = true;
        c.bFrame = true;
    }
    return c;
}

ECheckPicture ChooseCheckPicture(bool haveUnchecked, bool disabled, bool selected, bool checked)
{
    if (disabled)
        return checked ? ECheckPicture::CheckedDisabled : ECheckPicture::UncheckedDisabled;
    if (selected || checked)
        return ECheckPicture::Checked;
    return haveUnchecked ? ECheckPicture::Unchecked : ECheckPicture::RaisedEdge;
}

win::RECT CheckPicturePlace(const win::RECT& item, const win::RECT& check, int alignment)
{
    // With item {0, 0, 100, 20} and check {4, 0, 17, 13}, w and h are 13; x is 4 on the left or
    // 100 - 17 = 83 on the right, and y is 10 - 6 = 4.
    const int w = check.right - check.left;
    const int h = check.bottom - check.top;
    const int x = alignment == ALIGN_PICTURE_LEFT ? check.left : item.right - check.right;
    const int y = (item.bottom - item.top) / 2 - h / 2;
    return win::RECT{x, y, x + w, y + h};
}

win::RECT CheckCaptionRect(const win::RECT& item, const win::RECT& check, int alignment)
{
    // For the same rectangles the caption runs from 27 to 100 beside a left picture, or from 0 to
    // 82 before a right one.
    if (alignment == ALIGN_PICTURE_LEFT)
        return win::RECT{check.right + 10, 0, item.right, item.bottom};
    return win::RECT{item.left, item.top, item.right - check.right - 1, item.bottom};
}

win::RECT CentreCaptionBlock(const win::RECT& caption, int textHeight)
{
    win::RECT r = caption;
    // Only the top moves. A 13-pixel text in a 20-pixel caption starts at 10 - 6 = 4; a 30-pixel
    // one starts at -5, above the caption.
    r.top = (caption.bottom - caption.top) / 2 - textHeight / 2;
    return r;
}

} // namespace skinbutton
