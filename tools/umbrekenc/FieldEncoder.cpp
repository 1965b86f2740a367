/*
 * Turns planar pictures into coded fields and keeps the picture that a decoder would make of each,
 * so that prediction starts from what the decoder has and not from the source. An intra field
 * codes blocks on their own and sets the key picture and the tables in force; a replenish field
 * sends chosen blocks over the key picture; a motion field sends offsets into the last decoded
 * picture and what remains. Blocks go through transform, quantising and Huffman coding, then back
 * through the decoder's steps. The intra field has to come first, since the others rely on its
 * picture and tables.
 */
#include "FieldEncoder.h"

#include "BitWriter.h"
#include "CodecTables.h"
#include "FieldLayout.h"
#include "InverseDct.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace umbrekenc {

using umbrek::kZigzag;

namespace {

struct tagCODE_SET {
    umbrek::tagHUFFMAN_CODES lumaDc, chromaDc, lumaAc, chromaAc;
    tagCODE_SET()
    {
        umbrek::BuildHuffmanCodes(umbrek::kLumaDcSpec, lumaDc);
        umbrek::BuildHuffmanCodes(umbrek::kChromaDcSpec, chromaDc);
        umbrek::BuildHuffmanCodes(umbrek::kLumaAcSpec, lumaAc);
        umbrek::BuildHuffmanCodes(umbrek::kChromaAcSpec, chromaAc);
    }
};

const tagCODE_SET& Codes()
{
    static const tagCODE_SET codes;
    return codes;
}

// Basis of the 8x8 DCT as T.81 defines it: c[u][x] = C(u) / 2 cos((2x + 1) u pi / 16).
struct tagDCT_BASIS {
    double c[8][8];
    tagDCT_BASIS()
    {
        // Row 0 is constant at sqrt(0.5) / 2, about 0.354. Two passes scale a flat block's sum by
        // 0.125, so 64 samples of 10 give a DC of 80.
        const double pi = 3.14159265358979323846;
        for (int u = 0; u < 8; ++u)
            for (int x = 0; x < 8; ++x)
                c[u][x] = (u == 0 ? std::sqrt(0.5) : 1.0) / 2.0 * std::cos((2 * x + 1) * u * pi / 16.0);
    }
};

const tagDCT_BASIS& Basis()
{
    static const tagDCT_BASIS basis;
    return basis;
}

// samples in raster order -> coefficients in raster order (row = vertical frequency).
void ForwardDct(const int* samples, double* coefficients)
{
    const auto& c = Basis().c;
    // The transform is separable: this pass turns rows of samples into horizontal frequencies, the
    // next turns columns of those into vertical ones.
    double rows[64];
    for (int y = 0; y < 8; ++y)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int x = 0; x < 8; ++x)
                sum += c[u][x] * samples[y * 8 + x];
            rows[y * 8 + u] = sum;
        }
    for (int v = 0; v < 8; ++v)
        for (int u = 0; u < 8; ++u) {
            double sum = 0;
            for (int y = 0; y < 8; ++y)
                sum += c[v][y] * rows[y * 8 + u];
            coefficients[v * 8 + u] = sum;
        }
}

int RoundDiv(double value, int divisor)
{
    return static_cast<int>(std::lround(value / divisor));
}

int Category(int value)
{
    int magnitude = std::abs(value);
    int bits = 0;
    while (magnitude) {
        ++bits;
        magnitude >>= 1;
    }
    return bits;
}

// The category says how many bits follow and has to be that of value. A negative value is sent
// less one, so its first bit is 0: in category 3, 5 goes out as 101 and -5 as 010.
void PutValue(CBitWriter& writer, int value, int category)
{
    if (category == 0)
        return;
    std::uint32_t bits = static_cast<std::uint32_t>(value < 0 ? value - 1 : value) & ((1u << category) - 1);
    writer.Put(bits, category);
}

void PutSymbol(CBitWriter& writer, const umbrek::tagHUFFMAN_CODES& codes, int symbol)
{
    writer.Put(codes.awCode[symbol], codes.abyLength[symbol]);
}

// A quantised block: the DC value as sent and the AC levels by zigzag position.
struct tagLEVELS {
    int nDc = 0;
    int anAc[64] = {};  // index k = zigzag position, 1..63
    bool HasAc() const
    {
        for (int k = 1; k < 64; ++k)
            if (anAc[k])
                return true;
        return false;
    }
};

// DC first, then each nonzero AC level as a symbol of zero run and category followed by its bits.
// With nDc 3, level 5 at k = 1 and -1 at k = 19, the output is DC category 2 with bits 11; 0x03
// with 101; 0xF0 for 16 of the 17 zeros; 0x11 with bit 0; and 0x00 for the zeros up to the end.
void WriteBlock(CBitWriter& writer, const tagLEVELS& levels, bool luma)
{
    const tagCODE_SET& codes = Codes();
    const int dcCategory = Category(levels.nDc);
    PutSymbol(writer, luma ? codes.lumaDc : codes.chromaDc, dcCategory);
    PutValue(writer, levels.nDc, dcCategory);
    const umbrek::tagHUFFMAN_CODES& ac = luma ? codes.lumaAc : codes.chromaAc;
    int run = 0;
    for (int k = 1; k < 64; ++k) {
        const int level = levels.anAc[k];
        if (level == 0) {
            ++run;
            continue;
        }
        // The run has four bits in the symbol. Runs of 16 are sent only when a level follows;
        // zeros at the end of the block need just the end symbol.
        while (run > 15) {
            PutSymbol(writer, ac, 0xF0);
            run -= 16;
        }
        const int category = Category(level);
        PutSymbol(writer, ac, run << 4 | category);
        PutValue(writer, level, category);
        run = 0;
    }
    // With a nonzero level at k = 63 the run is 0 and no end symbol is written, because the block
    // is full.
    if (run > 0)
        PutSymbol(writer, ac, 0x00);
}

// AC levels of coefficients (raster order) with the table's zigzag entries.
void QuantizeAc(const double* coefficients, const std::uint8_t* quant, tagLEVELS& levels)
{
    for (int k = 1; k < 64; ++k)
        levels.anAc[k] = std::clamp(RoundDiv(coefficients[kZigzag[k]], quant[k]), -1023, 1023);
}

// The decoder's dequantisation of the AC levels (16-bit products).
void DequantizeAc(const tagLEVELS& levels, const std::uint8_t* quant, std::int16_t* block)
{
    for (int k = 1; k < 64; ++k)
        block[kZigzag[k]] = static_cast<std::int16_t>(levels.anAc[k] * quant[k]);
}

// The levels of a block of samples: the DC level less the prediction's
// (integer) level, the AC levels quantized.
tagLEVELS Quantize(const int* samples, const std::uint8_t* quant, int dcPrediction)
{
    double coefficients[64];
    ForwardDct(samples, coefficients);
    tagLEVELS levels;
    // The prediction is a coefficient and is brought to levels before subtracting. With a table
    // entry of 16, coefficient 100 and prediction 64 the level is 6 - 4 = 2, and Reconstruct gets
    // 2 * 16 + 64 = 96.
    levels.nDc = std::clamp(RoundDiv(coefficients[0], quant[0]) - dcPrediction / quant[0], -2047, 2047);
    QuantizeAc(coefficients, quant, levels);
    return levels;
}

// What the decoder makes of the levels: block holds the transformed samples.
// Returns the DC coefficient (the prediction added) in 16 bits, as the decoder
// keeps it for the next prediction.
std::int16_t Reconstruct(const tagLEVELS& levels, const std::uint8_t* quant, int dcPrediction, std::int16_t* block)
{
    std::memset(block, 0, 64 * sizeof(std::int16_t));
    const auto dc = static_cast<std::int16_t>(levels.nDc * quant[0] + dcPrediction);
    block[0] = dc;
    DequantizeAc(levels, quant, block);
    umbrek::InverseDct(block);
    return dc;
}

// A bias of 128 centres the samples on zero for the transform; StoreShifted adds it back.
void LoadBlock(const std::uint8_t* plane, int stride, int* samples, int bias)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            samples[y * 8 + x] = plane[y * stride + x] - bias;
}

int BlockSad(const std::uint8_t* a, const std::uint8_t* b, int stride)
{
    int sum = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            sum += std::abs(a[y * stride + x] - b[y * stride + x]);
    return sum;
}

void StoreShifted(const std::int16_t* block, std::uint8_t* dst, int stride)
{
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            dst[y * stride + x] = static_cast<std::uint8_t>(std::clamp(block[y * 8 + x] + 128, 0, 255));
}

// Codes the 8x8 samples at src as a block of their own (its DC less the
// prediction) and stores at dst what the decoder makes of it; returns the
// decoder's DC.
std::int16_t CodeBlock(CBitWriter& writer, const std::uint8_t* src, std::uint8_t* dst, int stride,
                       const std::uint8_t* quant, bool luma, int dcPrediction)
{
    int samples[64];
    LoadBlock(src, stride, samples, 128);
    const tagLEVELS levels = Quantize(samples, quant, dcPrediction);
    WriteBlock(writer, levels, luma);
    alignas(16) std::int16_t block[64];
    const std::int16_t dc = Reconstruct(levels, quant, dcPrediction, block);
    StoreShifted(block, dst, stride);
    return dc;
}

void Median3Into(std::int16_t& out, std::int16_t a, std::int16_t b, std::int16_t c)
{
    out = std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The decoder's smoothing of a moved block, in place and in its order.
void Smooth(std::int16_t* b)
{
    auto at = [b](int r, int c) -> std::int16_t& { return b[r * 8 + c]; };
    // Values already smoothed feed those to the right and below, so the loop order is part of the
    // result. The weights add up to 16, which leaves a flat block unchanged.
    for (int r = 1; r < 7; ++r)
        for (int c = 1; c < 7; ++c)
            at(r, c) = static_cast<std::int16_t>(
                (at(r - 1, c - 1) + 2 * at(r - 1, c) + at(r - 1, c + 1) + 2 * at(r, c - 1) + 4 * at(r, c) +
                 2 * at(r, c + 1) + at(r + 1, c - 1) + 2 * at(r + 1, c) + at(r + 1, c + 1)) /
                16);
    // Rows 0 and 7 left to right; at the corners the missing horizontal
    // neighbour is the vertical one inside the block.
    for (int r : {0, 7}) {
        // By now the inner row is smoothed except its two end columns, which are the ones read
        // here. For the top left corner, with 10 there, 4 below it and 12 to its right, the result
        // is (4 + 20 + 12) / 4 = 9.
        const int inner = r == 0 ? 1 : 6;
        for (int c = 0; c < 8; ++c) {
            const int left = c == 0 ? at(inner, 0) : at(r, c - 1);
            const int right = c == 7 ? at(inner, 7) : at(r, c + 1);
            at(r, c) = static_cast<std::int16_t>((left + 2 * at(r, c) + right) / 4);
        }
    }
    for (int col : {0, 7})
        for (int r = 1; r < 7; ++r)
            at(r, col) = static_cast<std::int16_t>((at(r - 1, col) + 2 * at(r, col) + at(r + 1, col)) / 4);
}

// The offset grid of the decoder: 92 values a block row, one zero row above.
class COffsetGrid {
public:
    void Clear() { m_an.fill(0); }
    // Takes y from -1 to 35 and x from -1 to 90; the extra row and column stay 0 and stand for
    // neighbours outside the picture. A field of 720 x 288 has 90 x 36 blocks and fits.
    std::int16_t& At(int y, int x) { return m_an[static_cast<std::size_t>((y + 1) * 92 + (x + 1))]; }

private:
    std::array<std::int16_t, 92 * 37> m_an {};
};

void WriteMotionValue(CBitWriter& writer, int value)
{
    const int magnitude = std::abs(value);
    writer.Put(umbrek::kMvdCodes[magnitude].wCode, umbrek::kMvdCodes[magnitude].byLength);
    if (magnitude)
        writer.Put(value < 0 ? 1 : 0, 1);
}

void PutLittleEndian32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

tagQUANT_TABLES FlatTables()
{
    tagQUANT_TABLES tables;
    std::memset(&tables, 1, sizeof(tables));
    return tables;
}

tagQUANT_TABLES ScaledTables(int quality)
{
    quality = std::clamp(quality, 1, 100);
    // Quality 50 gives scale 100 and the base tables as they are, 25 doubles them, and 75 halves
    // them: 16 becomes (16 * 50 + 50) / 100 = 8. Quality 100 gives scale 0, where the lower clamp
    // makes the entries 1; a 0 would be a divisor in Quantize.
    const int scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    auto scaled = [scale](std::uint8_t base) {
        return static_cast<std::uint8_t>(std::clamp((base * scale + 50) / 100, 1, 255));
    };
    tagQUANT_TABLES tables;
    for (int k = 0; k < 64; ++k) {
        tables.abyIntraLuma[k] = scaled(umbrek::kExampleLuma[k]);
        tables.abyInterLuma[k] = scaled(umbrek::kDefaultInterLuma[k]);
        tables.abyChroma[k] = scaled(umbrek::kDefaultChroma[k]);
    }
    return tables;
}

// Changes only the bits it owns in bytes 7 to 9 and keeps the rest. Bytes 20 to 23 take the whole
// size, header included, so it has to be called after Flush, when the field has its final length.
void SetFieldHeader(std::vector<std::uint8_t>& field, int kind, int fieldBit, int structure)
{
    field[7] = static_cast<std::uint8_t>((field[7] & 0x3F) | (kind << 6));
    field[8] = static_cast<std::uint8_t>((field[8] & 0x7F) | (fieldBit << 7));
    field[9] = static_cast<std::uint8_t>((field[9] & 0xF0) | (structure & 0x0F));
    PutLittleEndian32(field.data() + 20, static_cast<std::uint32_t>(field.size()));
}

CFieldEncoder::CFieldEncoder(int width, int fieldHeight, const tagQUANT_TABLES& tables)
    : m_nWidth(width), m_nFieldHeight(fieldHeight), m_tables(tables), m_sentTables(tables),
      m_key(width, fieldHeight), m_reference(width, fieldHeight), m_current(width, fieldHeight)
{
}

std::vector<std::uint8_t> CFieldEncoder::EncodeIntra(const CPlanarPicture& source)
{
    std::vector<std::uint8_t> field(umbrek::kIntraHeaderSize, 0);
    std::memcpy(field.data() + umbrek::kIntraLumaTableOffset, m_tables.abyIntraLuma, 64);
    std::memcpy(field.data() + umbrek::kChromaTableOffset, m_tables.abyChroma, 64);
    std::memcpy(field.data() + umbrek::kInterLumaTableOffset, m_tables.abyInterLuma, 64);
    // Replenish and motion fields carry no tables, so they quantise with the set sent here.
    m_sentTables = m_tables;

    CBitWriter writer(field);
    CPlanarPicture recon = m_key;
    const int w = m_nWidth;
    // One running DC per component, started at 0 for the field and carried over from one
    // macroblock row to the next.
    std::int16_t predictor[3] = {0, 0, 0};
    for (int r = 0; r < m_nFieldHeight / 16; ++r)
        for (int c = 0; c < w / 16; ++c)
            for (int b = 0; b < 6; ++b) {
                const int component = b < 4 ? 0 : b - 3;
                const std::uint8_t* quant = component == 0 ? m_tables.abyIntraLuma : m_tables.abyChroma;
                const std::uint8_t* src;
                std::uint8_t* dst;
                int stride;
                if (component == 0) {
                    const int offset = 16 * r * w + 16 * c + (b / 2) * 8 * w + (b % 2) * 8;
                    src = source.Y() + offset;
                    dst = recon.Y() + offset;
                    stride = w;
                } else {
                    const int offset = 8 * r * (w / 2) + 8 * c;
                    src = (component == 1 ? source.Cb() : source.Cr()) + offset;
                    dst = (component == 1 ? recon.Cb() : recon.Cr()) + offset;
                    stride = w / 2;
                }
                predictor[component] = CodeBlock(writer, src, dst, stride, quant, component == 0, predictor[component]);
            }
    writer.Flush();
    SetFieldHeader(field, umbrek::kKindIntra, 0, 0);
    m_key = recon;
    m_reference = m_key;
    return field;
}

// With coded null, the blocks are chosen by their difference from the key picture. Otherwise it
// holds one flag per macroblock in raster order, and a set flag sends all six blocks.
std::vector<std::uint8_t> CFieldEncoder::EncodeReplenish(const CPlanarPicture& source, const std::vector<bool>* coded)
{
    std::vector<std::uint8_t> field(umbrek::kFieldHeaderSize, 0);
    CBitWriter writer(field);
    // Starts from the key picture, not the last field, so a block that is not sent falls back to
    // its key content.
    CPlanarPicture recon = m_key;
    const tagQUANT_TABLES& t = m_sentTables;
    const int w = m_nWidth;
    const int cw = w / 2;
    COffsetGrid grid;

    for (int r = 0; r < m_nFieldHeight / 16; ++r)
        for (int c = 0; c < w / 16; ++c) {
            const int mb = r * (w / 16) + c;
            const int lumaOffset = 16 * r * w + 16 * c;
            const int chromaOffset = 8 * r * cw + 8 * c;
            int pattern = 0;
            if (coded) {
                pattern = (*coded)[static_cast<std::size_t>(mb)] ? 0x1F : 0;
            } else {
                // Bits 0x10, 0x08, 0x04 and 0x02 stand for the luminance blocks and 0x01 for both
                // chrominance blocks together. A block counts as changed when its mean difference
                // is above 2 a sample; a sum of exactly 128 is not enough.
                for (int b = 0; b < 4; ++b) {
                    const int offset = lumaOffset + (b / 2) * 8 * w + (b % 2) * 8;
                    if (BlockSad(source.Y() + offset, m_key.Y() + offset, w) > 2 * 64)
                        pattern |= 0x10 >> b;
                }
                if (BlockSad(source.Cb() + chromaOffset, m_key.Cb() + chromaOffset, cw) > 2 * 64 ||
                    BlockSad(source.Cr() + chromaOffset, m_key.Cr() + chromaOffset, cw) > 2 * 64)
                    pattern |= 0x01;
            }
            if (!pattern) {
                writer.Put(0, 1);
                continue;
            }
            writer.Put(1, 1);
            writer.Put(static_cast<std::uint32_t>(pattern), 5);
            for (int b = 0; b < 4; ++b) {
                if (!(pattern & (0x10 >> b)))
                    continue;
                const int y = 2 * r + b / 2, x = 2 * c + b % 2;
                const int offset = lumaOffset + (b / 2) * 8 * w + (b % 2) * 8;
                const std::int16_t left = grid.At(y, x - 1), aboveLeft = grid.At(y - 1, x - 1),
                                   above = grid.At(y - 1, x);
                // The grid holds decoded DC values here. With left 80, above left 84 and above 160
                // the step to the left is 4 and the step across the top 76, so above is taken; on
                // a tie it is left.
                const std::int16_t prediction =
                    std::abs(aboveLeft - left) < std::abs(aboveLeft - above) ? above : left;
                grid.At(y, x) = CodeBlock(writer, source.Y() + offset, recon.Y() + offset, w, t.abyInterLuma, true,
                                          prediction);
            }
            if (pattern & 0x01) {
                for (int component = 1; component <= 2; ++component) {
                    const std::uint8_t* src = (component == 1 ? source.Cb() : source.Cr()) + chromaOffset;
                    std::uint8_t* dst = (component == 1 ? recon.Cb() : recon.Cr()) + chromaOffset;
                    CodeBlock(writer, src, dst, cw, t.abyChroma, false, 0);
                }
            }
        }
    writer.Flush();
    SetFieldHeader(field, umbrek::kKindReplenish, 0, 0);
    // m_key stays as it was, so the next replenish field is again measured against the last intra
    // field.
    m_current = recon;
    m_reference = m_current;
    return field;
}

// shiftX is how far the content is taken to have moved to the right, so its offset in the
// reference is -shiftX. Offsets are chosen and levels computed for a whole macroblock first,
// because its pattern goes out ahead of its blocks; the luminance picture is built at the end from
// the grid and the residual.
std::vector<std::uint8_t> CFieldEncoder::EncodeMotion(const CPlanarPicture& source, int shiftX, bool forceCoded)
{
    std::vector<std::uint8_t> field(umbrek::kFieldHeaderSize, 0);
    CBitWriter writer(field);
    const CPlanarPicture& ref = m_reference;
    CPlanarPicture recon = ref;
    const tagQUANT_TABLES& t = m_sentTables;
    const int w = m_nWidth;
    const int cw = w / 2;
    const int lumaSize = w * m_nFieldHeight;
    // The last position from which an 8x8 fetch stays in the plane: for 16 x 16 it is 256 - 112 -
    // 8 = 136, and 136 + 7 * 16 + 7 = 255.
    const int lastStart = lumaSize - 7 * w - 8;
    COffsetGrid grid;
    std::vector<std::int16_t> residual(static_cast<std::size_t>(lumaSize), 0);
    alignas(16) std::int16_t block[64];

    // The prediction of one block for an offset, as the decoder forms it.
    auto predict = [&](int position, int offset, std::int16_t* out) {
        if (offset == 0) {
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    out[y * 8 + x] = ref.Y()[position + y * w + x];
            return;
        }
        // The offset counts samples in raster order, so a step past a line's end goes on in the
        // next line.
        const int start = std::clamp(position + offset, 0, lastStart);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                out[y * 8 + x] = ref.Y()[start + y * w + x];
        Smooth(out);
    };

    for (int r = 0; r < m_nFieldHeight / 16; ++r)
        for (int c = 0; c < w / 16; ++c) {
            const int by = 2 * r, bx = 2 * c;
            int differences[4];
            std::int16_t chosen[4];
            tagLEVELS lumaLevels[4];
            int pattern = 0;
            for (int b = 0; b < 4; ++b) {
                std::int16_t prediction;
                // Predicted from neighbours the decoder already has: the grid for other
                // macroblocks, chosen[] for this one, whose offsets enter the grid only after all
                // four are known.
                if (b == 0)
                    Median3Into(prediction, grid.At(by - 1, bx), grid.At(by - 1, bx + 1), grid.At(by, bx - 1));
                else if (b == 1)
                    Median3Into(prediction, chosen[0], grid.At(by - 1, bx), grid.At(by - 1, bx + 1));
                else if (b == 2)
                    Median3Into(prediction, chosen[0], chosen[1], grid.At(by + 1, bx - 1));
                else
                    Median3Into(prediction, chosen[0], chosen[1], chosen[2]);

                const int position = 16 * r * w + 16 * c + (b / 2) * 8 * w + (b % 2) * 8;
                const std::uint8_t* target = source.Y() + position;
                int bestOffset = 0, bestCost = -1;
                // The prediction comes first and wins ties, since a later candidate has to be
                // strictly cheaper.
                for (int candidate : {static_cast<int>(prediction), 0, -shiftX, -shiftX - 1, -shiftX + 1}) {
                    if (std::abs(candidate - prediction) > 32)
                        continue;
                    if (candidate != 0 && (position + candidate < 0 || position + candidate > lastStart))
                        continue;  // every fetch stays inside the reference
                    std::int16_t predicted[64];
                    predict(position, candidate, predicted);
                    // An offset other than the prediction pays 16 extra: against a prediction
                    // costing 500 its differences must add up to less than 484.
                    int cost = candidate == prediction ? 0 : 16;
                    for (int y = 0; y < 8; ++y)
                        for (int x = 0; x < 8; ++x)
                            cost += std::abs(target[y * w + x] - predicted[y * 8 + x]);
                    if (bestCost < 0 || cost < bestCost) {
                        bestCost = cost;
                        bestOffset = candidate;
                    }
                }
                chosen[b] = static_cast<std::int16_t>(bestOffset);
                differences[b] = bestOffset - prediction;

                std::int16_t predicted[64];
                predict(position, bestOffset, predicted);
                int samples[64];
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        samples[y * 8 + x] = target[y * w + x] - predicted[y * 8 + x];
                lumaLevels[b] = Quantize(samples, t.abyInterLuma, 0);
                if (lumaLevels[b].nDc || lumaLevels[b].HasAc())
                    pattern |= 0x10 >> b;
            }
            // Stored even when the macroblock is then sent as a single 0 bit: its offsets equal
            // the predictions in that case, and the pass at the end still moves the blocks by
            // them.
            grid.At(by, bx) = chosen[0];
            grid.At(by, bx + 1) = chosen[1];
            grid.At(by + 1, bx) = chosen[2];
            grid.At(by + 1, bx + 1) = chosen[3];

            const int chromaOffset = 8 * r * cw + 8 * c;
            tagLEVELS chromaLevels[2];
            for (int component = 0; component < 2; ++component) {
                // Chrominance is taken from the same place in the reference, without the luminance
                // offsets.
                const std::uint8_t* src = (component == 0 ? source.Cb() : source.Cr()) + chromaOffset;
                const std::uint8_t* base = (component == 0 ? ref.Cb() : ref.Cr()) + chromaOffset;
                int samples[64];
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        samples[y * 8 + x] = src[y * cw + x] - base[y * cw + x];
                chromaLevels[component] = Quantize(samples, t.abyChroma, 0);
                if (chromaLevels[component].nDc || chromaLevels[component].HasAc())
                    pattern |= 0x01;
            }

            const bool moved = differences[0] || differences[1] || differences[2] || differences[3];
            if (!forceCoded && !pattern && !moved) {
                writer.Put(0, 1);
                continue;
            }
            // Order of a coded macroblock: this bit, five pattern bits, four offset differences,
            // then the blocks whose pattern bits are set.
            writer.Put(1, 1);
            writer.Put(static_cast<std::uint32_t>(pattern), 5);
            for (int d : differences)
                WriteMotionValue(writer, d);
            for (int b = 0; b < 4; ++b) {
                if (!(pattern & (0x10 >> b)))
                    continue;
                WriteBlock(writer, lumaLevels[b], true);
                Reconstruct(lumaLevels[b], t.abyInterLuma, 0, block);
                const int position = 16 * r * w + 16 * c + (b / 2) * 8 * w + (b % 2) * 8;
                for (int y = 0; y < 8; ++y)
                    for (int x = 0; x < 8; ++x)
                        residual[static_cast<std::size_t>(position + y * w + x)] = block[y * 8 + x];
            }
            if (pattern & 0x01)
                for (int component = 0; component < 2; ++component) {
                    // The one bit covers both components, so one with no levels is still written,
                    // as DC category 0 and the end symbol.
                    WriteBlock(writer, chromaLevels[component], false);
                    Reconstruct(chromaLevels[component], t.abyChroma, 0, block);
                    std::uint8_t* dst = (component == 0 ? recon.Cb() : recon.Cr()) + chromaOffset;
                    for (int y = 0; y < 8; ++y)
                        for (int x = 0; x < 8; ++x)
                            dst[y * cw + x] = static_cast<std::uint8_t>(std::clamp(dst[y * cw + x] + block[y * 8 + x], 0, 255));
                }
        }

    // The moved and corrected luminance, block by block.
    for (int y = 0; y < 2 * (m_nFieldHeight / 16); ++y)
        for (int x = 0; x < 2 * (w / 16); ++x) {
            const int position = 8 * y * w + 8 * x;
            std::int16_t predicted[64];
            // Reads the old reference, which recon is a copy of, so blocks rebuilt earlier in this
            // loop do not feed later ones. The residual is added after smoothing.
            predict(position, grid.At(y, x), predicted);
            for (int row = 0; row < 8; ++row)
                for (int col = 0; col < 8; ++col)
                    recon.Y()[position + row * w + col] = static_cast<std::uint8_t>(std::clamp(
                        predicted[row * 8 + col] + residual[static_cast<std::size_t>(position + row * w + col)], 0, 255));
        }

    writer.Flush();
    SetFieldHeader(field, umbrek::kKindMotion, 0, 0);
    m_current = recon;
    m_reference = m_current;
    return field;
}

} // namespace umbrekenc
