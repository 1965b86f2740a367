// The text overlay library: text drawn into 24-bit pictures of either row
// order, upright, in the given colour and place, clipped to the picture.

#include "Wexmor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using win::BYTE;

namespace {

win::LOGFONTA Font(int height, int weight = win::FW_NORMAL)
{
    win::LOGFONTA font{};
    // By the LOGFONT convention a negative height asks for character height, not cell height.
    font.lfHeight = height;
    font.lfWeight = weight;
    std::strcpy(font.lfFaceName, "DejaVu Sans");
    return font;
}

// Draws text into a picture filled with grey; rows in the stored order.
std::vector<BYTE> Draw(int width, int height, bool bottomUp, int x, int y, const std::string& text,
                       win::COLORREF color = win::RGB(255, 0, 0), int fontHeight = -20)
{
    // The rows are packed without padding, so a 7-pixel row takes 21 bytes, not 24. All three
    // bytes of a pixel are 0x40, which lets Changed spot drawing without regard to channel order.
    std::vector<BYTE> picture(static_cast<std::size_t>(width) * height * 3, 0x40);
    CWexmor overlay;
    overlay.SetPosition(static_cast<win::WORD>(x), static_cast<win::WORD>(y));
    const win::LOGFONTA font = Font(fontHeight);
    overlay.SetFont(&font);
    overlay.SetColor(color);
    // The sign of the height tells the row order: positive for bottom-up, negative for top-down.
    overlay.InsertText(0, picture.data(), 0, width, bottomUp ? height : -height, text.data(),
                       static_cast<int>(text.size()), nullptr, nullptr, 1);
    return picture;
}

// The picture's rows top first.
std::vector<BYTE> Upright(const std::vector<BYTE>& picture, int width, int height, bool bottomUp)
{
    if (!bottomUp)
        return picture;
    std::vector<BYTE> out(picture.size());
    const std::size_t line = static_cast<std::size_t>(width) * 3;
    // For a height of 288, output row 0 is copied from stored row 287 and row 287 from stored row
    // 0.
    for (int y = 0; y < height; ++y)
        std::memcpy(&out[y * line], &picture[(height - 1 - y) * line], line);
    return out;
}

struct Box {
    // The bounds start inside out, beyond any coordinate on the wrong side, so the first changed
    // pixel sets all four. While count is 0 they mean nothing.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, count = 0;
};

// Expects rows top first, so bottom-up pictures go through Upright before. The edges of the box
// are inclusive, and a pixel counts once however many of its bytes differ. Text in the grey 0x40
// itself would go unnoticed.
Box Changed(const std::vector<BYTE>& upright, int width, int height)
{
    Box box;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const BYTE* p = &upright[(static_cast<std::size_t>(y) * width + x) * 3];
            if (p[0] != 0x40 || p[1] != 0x40 || p[2] != 0x40) {
                box.left = std::min(box.left, x);
                box.top = std::min(box.top, y);
                box.right = std::max(box.right, x);
                box.bottom = std::max(box.bottom, y);
                ++box.count;
            }
        }
    return box;
}

} // namespace

TEST(Wexmor, TextIsUprightInEitherRowOrderAtItsPlaceAndColour)
{
    const int w = 352, h = 288;
    const std::vector<BYTE> topDown = Draw(w, h, false, 40, 100, "CAM 01 TOTAL 12.50");
    const std::vector<BYTE> bottomUp = Draw(w, h, true, 40, 100, "CAM 01 TOTAL 12.50");
    // The whole buffers must match byte for byte, so the place and colour checks below need only
    // the top-down picture.
    EXPECT_EQ(Upright(bottomUp, w, h, true), topDown);

    const Box box = Changed(topDown, w, h);
    // Stops the test when nothing was drawn, since an empty box still holds its start values.
    ASSERT_GT(box.count, 50);
    EXPECT_GE(box.left, 40);
    EXPECT_LE(box.left, 44);
    EXPECT_GE(box.top, 100);
    EXPECT_LE(box.top, 106);
    EXPECT_LE(box.bottom, 100 + 24);
    // Exactly the text colour: red, stored as B,G,R.
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x) {
            const BYTE* p = &topDown[(static_cast<std::size_t>(y) * w + x) * 3];
            // Pure red has a blue byte of 0, so a blue byte still at 0x40 marks background. A
            // blended edge pixel, with blue somewhere between, would fail the check: the text must
            // be drawn without smoothing.
            if (p[0] != 0x40) {
                ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 255) << x << "," << y;
            }
        }
}

TEST(Wexmor, FontHeightAndWeightFollowTheRecord)
{
    const int w = 352, h = 200;
    const Box small = Changed(Draw(w, h, false, 0, 0, "HHHH", win::RGB(0, 0, 255), -12), w, h);
    const Box large = Changed(Draw(w, h, false, 0, 0, "HHHH", win::RGB(0, 0, 255), -40), w, h);
    // The heights asked for are 12 and 40, a ratio of about 3.3; testing for more than 2 leaves
    // room for rounding.
    EXPECT_GT(large.bottom - large.top, 2 * (small.bottom - small.top));

    std::vector<BYTE> normal(static_cast<std::size_t>(w) * h * 3, 0x40);
    std::vector<BYTE> bold = normal;
    // The pairs hold pointers, so the drawing lands in normal and bold themselves although each
    // pair is copied.
    for (auto [buffer, weight] : {std::pair{&normal, win::FW_NORMAL}, std::pair{&bold, win::FW_BOLD}}) {
        CWexmor overlay;
        const win::LOGFONTA font = Font(-24, weight);
        overlay.SetFont(&font);
        overlay.SetColor(0);
        // The negative height keeps the rows top first, so Changed can read the buffers directly.
        overlay.InsertText(0, buffer->data(), 0, w, -h, "MMMM", 4, nullptr, nullptr, 1);
    }
    EXPECT_GT(Changed(bold, w, h).count, Changed(normal, w, h).count);
}

TEST(Wexmor, TextIsClippedToThePicture)
{
    struct Case {
        int width, height, x, y;
        bool drawn;
    };
    // Columns run from 0 to 175 and rows from 0 to 143, so 176 and 144 are the first places
    // outside. 65535 is the largest WORD; read as a signed 16-bit value it would be -1 and bring
    // the text back into view.
    const Case cases[] = {
        {176, 144, 150, 10, true},   // runs off the right edge
        {176, 144, 10, 135, true},   // runs off the bottom
        {176, 144, 176, 10, false},  // starts right of the picture
        {176, 144, 10, 144, false},  // starts below it
        {176, 144, 65535, 65535, false},
        {7, 40, 0, 0, true},         // rows not on 4-byte boundaries
    };
    for (const Case& c : cases) {
        for (bool bottomUp : {false, true}) {
            SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + (bottomUp ? " bottom-up" : ""));
            const std::size_t size = static_cast<std::size_t>(c.width) * c.height * 3;
            // The 512 extra bytes behind the picture catch writes past its end, as white text
            // would change their 0x40.
            std::vector<BYTE> guarded(size + 512, 0x40);
            CWexmor overlay;
            overlay.SetPosition(static_cast<win::WORD>(c.x), static_cast<win::WORD>(c.y));
            const win::LOGFONTA font = Font(-30);
            overlay.SetFont(&font);
            overlay.SetColor(win::RGB(255, 255, 255));
            const std::string text = "WWWWWWWWWWWWWWWWWWWW";
            const int result = overlay.InsertText(0, guarded.data(), 0, c.width, bottomUp ? c.height : -c.height,
                                                  text.data(), static_cast<int>(text.size()), nullptr, nullptr, 1);
            // The result is 1 as soon as part of the text is visible, and 0 when all of it lies
            // outside.
            EXPECT_EQ(result, c.drawn ? 1 : 0);
            // Upright and Changed work on the picture alone, so the guard bytes are cut off first.
            const std::vector<BYTE> picture(guarded.begin(), guarded.begin() + static_cast<std::ptrdiff_t>(size));
            EXPECT_EQ(Changed(Upright(picture, c.width, c.height, bottomUp), c.width, c.height).count > 0, c.drawn);
            EXPECT_TRUE(std::all_of(guarded.begin() + static_cast<std::ptrdiff_t>(size), guarded.end(),
                                    [](BYTE b) { return b == 0x40; }));
        }
    }
}

TEST(Wexmor, NothingToDrawIsRefused)
{
    std::vector<BYTE> picture(176 * 144 * 3, 0x40);
    CWexmor overlay;
    // Each refusal returns 0: empty text, negative length, no picture, zero width, zero height.
    EXPECT_EQ(overlay.InsertText(0, picture.data(), 0, 176, 144, "", 0, nullptr, nullptr, 1), 0);
    EXPECT_EQ(overlay.InsertText(0, picture.data(), 0, 176, 144, "A", -5, nullptr, nullptr, 1), 0);
    EXPECT_EQ(overlay.InsertText(0, nullptr, 0, 176, 144, "A", 1, nullptr, nullptr, 1), 0);
    EXPECT_EQ(overlay.InsertText(0, picture.data(), 0, 0, 144, "A", 1, nullptr, nullptr, 1), 0);
    EXPECT_EQ(overlay.InsertText(0, picture.data(), 0, 176, 0, "A", 1, nullptr, nullptr, 1), 0);
    EXPECT_EQ(Changed(picture, 176, 144).count, 0);
    // Only the given length is drawn: a shorter length draws less.
    std::vector<BYTE> one = picture, all = picture;
    overlay.SetColor(0);
    overlay.InsertText(0, one.data(), 0, 176, 144, "MMMMMM", 1, nullptr, nullptr, 1);
    overlay.InsertText(0, all.data(), 0, 176, 144, "MMMMMM", 6, nullptr, nullptr, 1);
    // Six letters should change about six times the pixels of one; asking for more than three
    // times leaves a margin.
    EXPECT_LT(Changed(one, 176, 144).count * 3, Changed(all, 176, 144).count);
}
