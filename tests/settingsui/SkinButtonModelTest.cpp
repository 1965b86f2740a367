/*
 * Checks the rules a skin button draws by, as plain function calls on flags and rectangles with no
 * window or picture needed. Each test feeds chosen inputs to one or more free functions and
 * compares the returned kind, face, picture or rectangle. Tables carry a name or a style value
 * into the failure text, so a broken row can be found without a debugger. No state passes from one
 * test to another.
 */
#include "SkinButtonModel.h"
#include "SkinDefs.h"

#include <gtest/gtest.h>

using namespace skinbutton;

TEST(SkinButtonModel, KindComesFromTheStyleBits)
{
    // Both low bits (0x3) are needed for a check box, and 0x8 together with 0x1 for a radio
    // button. That is why 0x1, 0x2 and 0x8 alone all stay push buttons.
    struct {
        win::DWORD style;
        int kind;
    } cases[] = {
        {WS_CHILD | WS_VISIBLE, KIND_PUSH},
        {BS_AUTOCHECKBOX, KIND_CHECK},
        {BS_AUTORADIOBUTTON, KIND_RADIO},
        {BS_OWNERDRAW, KIND_CHECK},  // 0xB has both low bits: a check box by the first test
        {0x0001, KIND_PUSH},         // BS_DEFPUSHBUTTON
        {0x0002, KIND_PUSH},         // BS_CHECKBOX without auto
        {0x0008, KIND_PUSH},
    };
    for (const auto& c : cases)
        EXPECT_EQ(KindFromStyle(c.style), c.kind) << std::hex << c.style;
}

TEST(SkinButtonModel, PushFaceOrder)
{
    // The three sets differ in which faces exist. The last two rely on the members of a new
    // tagPUSHFACES starting as false.
    tagPUSHFACES all;
    all.bNormal = all.bPressed = all.bDisabled = all.bHover = all.bFocus = true;
    tagPUSHFACES normalOnly;
    normalOnly.bNormal = true;
    tagPUSHFACES none;
    // Rows run from the strongest state to the weakest: disabled, pressed or checked, hover,
    // focus, normal. A missing face falls back to the normal one, yet the caption offset stays
    // with the state. When disabled, a checked button still offsets its caption but a selected one
    // does not.
    struct {
        const char* name;
        tagPUSHFACES have;
        bool disabled, selected, checked, hovering, focused;
        EFace face;
        bool fill, frame, offset, gray;
    } cases[] = {
        {"disabled wins", all, true, true, false, true, true, EFace::Disabled, false, false, false, true},
        {"disabled checked", all, true, false, true, false, false, EFace::Disabled, false, false, true, true},
        {"disabled, no face", normalOnly, true, false, false, false, false, EFace::Normal, true, false, false, true},
        {"disabled checked, no faces", normalOnly, true, false, true, false, false, EFace::Normal, true, false, true,
         true},
        {"pressed", all, false, true, false, true, true, EFace::Pressed, false, false, true, false},
        {"checked shows pressed", all, false, false, true, false, false, EFace::Pressed, false, false, true, false},
        {"pressed without face", normalOnly, false, true, false, false, false, EFace::Normal, false, false, true,
         false},
        {"hover", all, false, false, false, true, true, EFace::Hover, false, false, false, false},
        {"focus", all, false, false, false, false, true, EFace::Focus, false, false, false, false},
        {"hover without face", normalOnly, false, false, false, true, false, EFace::Normal, false, false, false,
         false},
        {"normal", all, false, false, false, false, false, EFace::Normal, false, false, false, false},
        {"no normal face: frame", none, false, false, false, true, true, EFace::None, true, true, false, false},
    };
    for (const auto& c : cases) {
        // The five flags go in the same order as the table's columns; being plain bools, swapped
        // ones would still compile.
        const tagFACECHOICE got = ChoosePushFace(c.have, c.disabled, c.selected, c.checked, c.hovering, c.focused);
        EXPECT_EQ(got.face, c.face) << c.name;
        EXPECT_EQ(got.bFill, c.fill) << c.name;
        EXPECT_EQ(got.bFrame, c.frame) << c.name;
        EXPECT_EQ(got.bOffset, c.offset) << c.name;
        EXPECT_EQ(got.bGrayText, c.gray) << c.name;
    }
}

TEST(SkinButtonModel, CheckPictureChoice)
{
    // With pictures present and the button enabled, either of the last two flags is enough for
    // Checked.
    EXPECT_EQ(ChooseCheckPicture(true, true, true, true), ECheckPicture::CheckedDisabled);
    EXPECT_EQ(ChooseCheckPicture(true, true, false, false), ECheckPicture::UncheckedDisabled);
    EXPECT_EQ(ChooseCheckPicture(true, false, true, false), ECheckPicture::Checked);  // pressed looks checked
    EXPECT_EQ(ChooseCheckPicture(true, false, false, true), ECheckPicture::Checked);
    EXPECT_EQ(ChooseCheckPicture(true, false, false, false), ECheckPicture::Unchecked);
    // Without pictures an edge is drawn in place of the box.
    EXPECT_EQ(ChooseCheckPicture(false, false, false, false), ECheckPicture::RaisedEdge);
}

TEST(SkinButtonModel, CheckPlacementAndCaption)
{
    const win::RECT item{0, 0, 120, 25};
    const win::RECT check{0, 0, 16, 16};
    const win::RECT left = CheckPicturePlace(item, check, ALIGN_PICTURE_LEFT);
    EXPECT_EQ(left.left, 0);
    EXPECT_EQ(left.top, 25 / 2 - 16 / 2);  // 12 - 8, halves truncated
    EXPECT_EQ(left.right, 16);
    // Right alignment puts the picture against the item's right edge: 120 - 16 = 104.
    const win::RECT right = CheckPicturePlace(item, check, ALIGN_PICTURE_RIGHT);
    EXPECT_EQ(right.left, 104);
    EXPECT_EQ(right.right, 120);

    // The caption starts 10 past the picture's right edge: 16 + 10 = 26.
    const win::RECT captionLeft = CheckCaptionRect(item, check, ALIGN_PICTURE_LEFT);
    EXPECT_EQ(captionLeft.left, 26);
    EXPECT_EQ(captionLeft.right, 120);
    // On the other side the gap is a single unit: the picture starts at 104, so the caption ends
    // at 103.
    const win::RECT captionRight = CheckCaptionRect(item, check, ALIGN_PICTURE_RIGHT);
    EXPECT_EQ(captionRight.left, 0);
    EXPECT_EQ(captionRight.right, 103);

    // A placed picture {x, y, w, h} = {4, 2, 10, 10} moves the caption too.
    const win::RECT placed{4, 2, 14, 12};
    EXPECT_EQ(CheckPicturePlace(item, placed, ALIGN_PICTURE_LEFT).left, 4);
    // The picture's right edge is 14, and the same gap of 10 gives 24.
    EXPECT_EQ(CheckCaptionRect(item, placed, ALIGN_PICTURE_LEFT).left, 24);

    // Half the text height is taken from half the button height, each truncated: 25 / 2 - 15 / 2 =
    // 5.
    EXPECT_EQ(CentreCaptionBlock({26, 0, 120, 25}, 15).top, 12 - 7);
    EXPECT_EQ(CentreCaptionBlock({26, 0, 120, 25}, 40).top, 12 - 20);  // taller than the button: above the top
}
