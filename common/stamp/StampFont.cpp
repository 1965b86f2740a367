#include "StampFont.h"

#include <cstddef>
#include <cstdio>
#include <vector>

using win::BYTE;

namespace {

// 3 x 5 block digits, one row per 3 bits (left column in the high bit).
constexpr unsigned char GLYPHS[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

constexpr BYTE INK = 16;    // black
constexpr BYTE PAPER = 235; // white

// The box: one block of margin, DIGITS digits of 3 blocks with one block
// between them, one block of margin; 7 blocks high.
constexpr int BOX_BLOCKS_X = 1 + CStampFont::DIGITS * 4 - 1 + 1;
constexpr int BOX_BLOCKS_Y = 7;

bool Ink(int digit, int row, int col)
{
    return (GLYPHS[digit][row] >> (2 - col)) & 1;
}

// Average of the middle half of one block.
int SampleBlock(const BYTE* luma, int stride, int x, int y, int b)
{
    const int q = b / 4;
    int sum = 0;
    int n = 0;
    for (int yy = y + q; yy < y + b - q; ++yy)
        for (int xx = x + q; xx < x + b - q; ++xx) {
            sum += luma[yy * stride + xx];
            ++n;
        }
    return n ? sum / n : 0;
}

// The box's first row: half way down, where neither the player's caption
// line (top left) nor a text block (bottom) covers it; on the 16-pixel grid
// of the codecs, so that a block of the stamp is never split by a coded one.
int BoxTop(int height, int b)
{
    const int spare = height - BOX_BLOCKS_Y * b;
    return spare > 0 ? (spare / 2) / 16 * 16 : 0;
}

} // namespace

std::string CStampFont::FormatTime(const win::SYSTEMTIME& time)
{
    char text[16];
    std::snprintf(text, sizeof(text), "%02u%02u%02u%03u", time.wHour % 100u, time.wMinute % 100u,
                  time.wSecond % 100u, time.wMilliseconds % 1000u);
    return text;
}

int CStampFont::BlockSize(int width, int height)
{
    for (int b : {16, 8, 4, 2})
        if (b * BOX_BLOCKS_X <= width && b * BOX_BLOCKS_Y <= height)
            return b;
    return 0;
}

bool CStampFont::Draw(BYTE* luma, int width, int height, int stride, const std::string& digits)
{
    const int b = BlockSize(width, height);
    if (b == 0 || digits.size() != DIGITS)
        return false;
    luma += static_cast<std::ptrdiff_t>(BoxTop(height, b)) * stride;
    for (int y = 0; y < BOX_BLOCKS_Y * b; ++y)
        for (int x = 0; x < BOX_BLOCKS_X * b; ++x)
            luma[y * stride + x] = PAPER;
    for (int i = 0; i < DIGITS; ++i) {
        const int d = digits[i] - '0';
        if (d < 0 || d > 9)
            return false;
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col) {
                if (!Ink(d, row, col))
                    continue;
                const int x0 = (1 + i * 4 + col) * b;
                const int y0 = (1 + row) * b;
                for (int y = y0; y < y0 + b; ++y)
                    for (int x = x0; x < x0 + b; ++x)
                        luma[y * stride + x] = INK;
            }
    }
    return true;
}

bool CStampFont::Read(const BYTE* luma, int width, int height, int stride, std::string& digits)
{
    const int b = BlockSize(width, height);
    if (b == 0)
        return false;
    luma += static_cast<std::ptrdiff_t>(BoxTop(height, b)) * stride;
    auto dark = [&](int bx, int by) { return SampleBlock(luma, stride, bx * b, by * b, b) < 128; };
    // The margin must be paper, or there is no stamp here.
    for (int bx = 0; bx < BOX_BLOCKS_X; ++bx)
        if (dark(bx, 0) || dark(bx, BOX_BLOCKS_Y - 1))
            return false;
    std::string text;
    for (int i = 0; i < DIGITS; ++i) {
        int found = -1;
        for (int d = 0; d < 10 && found < 0; ++d) {
            bool match = true;
            for (int row = 0; row < 5 && match; ++row)
                for (int col = 0; col < 3 && match; ++col)
                    match = dark(1 + i * 4 + col, 1 + row) == Ink(d, row, col);
            if (match)
                found = d;
        }
        if (found < 0)
            return false;
        text += static_cast<char>('0' + found);
    }
    digits = text;
    return true;
}

bool CStampFont::ReadBgr(const BYTE* bgr, int width, int height, bool bottomUp, std::string& digits)
{
    // A picture too small for a stamp is refused before any room is made:
    // a negative height would ask for a huge buffer.
    if (!bgr || BlockSize(width, height) == 0)
        return false;
    std::vector<BYTE> luma(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const BYTE* row = bgr + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * width * 3;
        for (int x = 0; x < width; ++x) {
            const BYTE* p = row + 3 * x;
            luma[static_cast<std::size_t>(y) * width + x] = static_cast<BYTE>((p[0] + 2 * p[1] + p[2]) / 4);
        }
    }
    return Read(luma.data(), width, height, width, digits);
}
