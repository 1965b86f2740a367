/*
 * Decodes three kinds of coded fields into planar pictures, luma first and then two quarter-size
 * chroma planes. An intra field rebuilds the key picture and brings the quantiser tables that
 * later fields use, so the other two kinds are refused until one has succeeded. A replenish field
 * patches the key picture, and a motion field shifts and smooths blocks of the latest reference;
 * both write to one of two alternating inter pictures. DecodeBlock feeds all three with
 * coefficients and leaves in m_nRows a bound that the very next transform relies on. A finished
 * inter picture becomes the reference only through FinishInterField, which the field decoders do
 * not call themselves.
 */
#include "FieldDecoder.h"

#include "CodecTables.h"
#include "CpuFeatures.h"
#include "InverseDct.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__SSE2__)
// The target attribute lets this one file hold AVX2 code while the rest is built for plain SSE2.
// Whether that code runs is decided at run time by HaveAvx2.
#define UMBREK_WIDE_SMOOTH 1
#include <immintrin.h>
#endif

namespace umbrek {

namespace {

// Turns a size-bit field into a signed value: a leading 1 bit means positive as read, a leading 0
// bit means negative. With size 3, 4 to 7 stay as they are and 0 to 3 become -7 to -4, so 2 gives
// 2 - 8 + 1 = -5.
inline int Extend(std::uint32_t value, int size)
{
    // Size 0 carries no bits; without this exit the shift by size - 1 would be negative.
    if (size == 0)
        return 0;
    int v = static_cast<int>(value);
    return v < (1 << (size - 1)) ? v - (1 << size) + 1 : v;
}

// One stride serves both sides, so source and target must be planes of the same width.
inline void CopyBlock8(const std::uint8_t* from, std::uint8_t* to, int stride)
{
    for (int row = 0; row < 8; ++row)
        std::memcpy(to + row * stride, from + row * stride, 8);
}

[[maybe_unused]] inline std::uint8_t Clamp8(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// Rows of a block that zigzag positions 0..k reach: a block whose last
// coefficient lies at or before k has nothing below them.
struct tagROWS_THROUGH {
    std::uint8_t rows[64];
};
const tagROWS_THROUGH kRowsThrough = [] {
    tagROWS_THROUGH t {};
    int rows = 0;
    for (int k = 0; k < 64; ++k) {
        // The running maximum keeps the count from falling when the scan climbs back to a higher
        // row, so rows[k] covers all positions up to k and not just the one at k.
        rows = std::max(rows, kZigzag[k] / 8 + 1);
        t.rows[k] = static_cast<std::uint8_t>(rows);
    }
    return t;
}();


} // namespace

// The pictures and the coefficient store belong to the caller and must outlive the decoder, since
// the destructor frees nothing. blocks needs room for six blocks of 64 values and 16-byte
// alignment, because DecodeBlock clears them with aligned stores.
CFieldDecoder::CFieldDecoder(std::uint8_t* key, std::uint8_t* interA, std::uint8_t* interB,
                             std::int16_t* blocks)
    : m_pKey(key), m_pInter{interA, interB}, m_pReference(key), m_pCurrent(key), m_pBlocks(blocks)
{
    std::memset(m_pBlocks, 0, 6 * 64 * sizeof(std::int16_t));
    std::memcpy(m_abyT1, kDefaultIntraLuma.data(), 64);
    std::memcpy(m_abyT2, kDefaultInterLuma.data(), 64);
    std::memcpy(m_abyT3, kDefaultChroma.data(), 64);
    std::memset(m_anGrid, 0, sizeof(m_anGrid));
    // Gathering sixteen moves pays only where one AVX2 pass can smooth them; otherwise the wide
    // routine is just two narrow passes.
    if (HaveAvx2())
        m_nBatch = kWideSmoothBatch;
}

CFieldDecoder::~CFieldDecoder() = default;

// The width is rounded down to whole macroblocks: 725 becomes 720. The height is only clamped, so
// with 250 lines there are 15 macroblock rows and the last 10 lines are not decoded. The picture
// buffers are not checked here and must fit the new size.
void CFieldDecoder::SetSize(int width, int fieldHeight)
{
    m_nWidth = std::clamp(width, 0, kMaxWidth) & ~15;
    m_nFieldHeight = std::clamp(fieldHeight, 0, kMaxFieldHeight);
    m_nMbColumns = m_nWidth / 16;
    m_nMbRows = m_nFieldHeight / 16;
    // Also the offset of the first chroma plane; the second follows a quarter of this later. For
    // 720 x 288 the planes start at 0, 207360 and 259200.
    m_nLumaSize = m_nWidth * m_nFieldHeight;
}

// Looks up the next 9 bits in one step. An entry holds the code length in its high byte and the
// category in its low byte, so only the code's own bits are consumed. An entry of 0 means no code
// matches: 9 bits are dropped and 255 is returned.
int CFieldDecoder::DecodeLumaDcCategory(CBitReader& reader)
{
    std::uint16_t entry = kLumaDcLookup[reader.Peek16() >> 7];
    if (!entry) {
        reader.Skip(9);
        return 255;
    }
    reader.Skip(entry >> 8);
    return entry & 0xFF;
}

// Same scheme as the luma version with a window of 11 bits, hence the shift by 5 and the 11 bits
// dropped when no code matches.
int CFieldDecoder::DecodeChromaDcCategory(CBitReader& reader)
{
    std::uint16_t entry = kChromaDcLookup[reader.Peek16() >> 5];
    if (!entry) {
        reader.Skip(11);
        return 255;
    }
    reader.Skip(entry >> 8);
    return entry & 0xFF;
}

// The symbol returned packs the zero run in its high four bits and the value size in its low four,
// which is how DecodeBlock takes the same table entries apart.
int CFieldDecoder::DecodeAcSymbol(CBitReader& reader, bool luma)
{
    std::uint16_t entry = (luma ? kLumaAcTable : kChromaAcTable).Lookup(reader.Peek16());
    reader.Skip(entry >> 8);
    return entry & 0xFF;
}

int CFieldDecoder::ReceiveExtend(CBitReader& reader, int size)
{
    return Extend(reader.ReadBits(size), size);
}

// Looks up 12 bits for the magnitude, then reads a sign bit only if the magnitude is not 0.
// ReadMotionHead decodes the same code on a local buffer, so a change to the code has to be made
// in both.
int CFieldDecoder::DecodeMotionValue(CBitReader& reader)
{
    std::uint16_t entry = kMvdLookup[reader.Peek16() >> 4];
    if (!entry) {
        reader.Skip(11);  // eleven 0 bits: no code, taken as 0
        return 0;
    }
    reader.Skip(entry >> 8);
    int magnitude = entry & 0xFF;
    if (magnitude && reader.ReadBit())
        return -magnitude;
    return magnitude;
}

// Sorts nothing: the larger of the pair's minimum and the smaller of its maximum and c. For 5, -2,
// 9 that is max(-2, min(5, 9)) = 5.
std::int16_t CFieldDecoder::Median3(std::int16_t a, std::int16_t b, std::int16_t c)
{
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// Smooths in place with the weights 1 2 1 / 2 4 2 / 1 2 1, so each interior value already sees the
// new values above and to its left. The scan order is therefore part of the result. Division
// rounds towards zero, which differs from a shift for negative values: -1 / 16 is 0, but -1 >> 4
// is -1.
void CFieldDecoder::SmoothBlock(std::int16_t* b)
{
    auto at = [b](int row, int col) -> std::int16_t& { return b[row * 8 + col]; };
    for (int row = 1; row <= 6; ++row)
        for (int col = 1; col <= 6; ++col) {
            int sum = at(row - 1, col - 1) + 2 * at(row - 1, col) + at(row - 1, col + 1) +
                      2 * at(row, col - 1) + 4 * at(row, col) + 2 * at(row, col + 1) +
                      at(row + 1, col - 1) + 2 * at(row + 1, col) + at(row + 1, col + 1);
            at(row, col) = static_cast<std::int16_t>(sum / 16);
        }
    // The border follows once the interior is final. A corner has no neighbour on two sides and
    // takes one from each of its two edges; the top row then runs from left to right over values
    // already replaced.
    at(0, 0) = static_cast<std::int16_t>((at(0, 1) + 2 * at(0, 0) + at(1, 0)) / 4);
    for (int col = 1; col <= 6; ++col)
        at(0, col) = static_cast<std::int16_t>((at(0, col - 1) + 2 * at(0, col) + at(0, col + 1)) / 4);
    at(0, 7) = static_cast<std::int16_t>((at(0, 6) + 2 * at(0, 7) + at(1, 7)) / 4);
    at(7, 0) = static_cast<std::int16_t>((at(6, 0) + 2 * at(7, 0) + at(7, 1)) / 4);
    for (int col = 1; col <= 6; ++col)
        at(7, col) = static_cast<std::int16_t>((at(7, col - 1) + 2 * at(7, col) + at(7, col + 1)) / 4);
    at(7, 7) = static_cast<std::int16_t>((at(7, 6) + 2 * at(7, 7) + at(6, 7)) / 4);
    // The side columns come last and so read the corners in their smoothed form.
    for (int row = 1; row <= 6; ++row)
        at(row, 0) = static_cast<std::int16_t>((at(row - 1, 0) + 2 * at(row, 0) + at(row + 1, 0)) / 4);
    for (int row = 1; row <= 6; ++row)
        at(row, 7) = static_cast<std::int16_t>((at(row - 1, 7) + 2 * at(row, 7) + at(row + 1, 7)) / 4);
}

// Decodes one block into dequantised coefficients in natural order. The quantiser is indexed by
// scan position k, not by the place in the block. With a predictor the DC is a difference and the
// predictor moves along; with null it is taken as coded. Returns false for an unknown DC code, a
// coefficient beyond position 63, or reading past the end of the data.
bool CFieldDecoder::DecodeBlock(std::int16_t* block, bool luma, const std::uint8_t* quant,
                                std::int16_t* predictor)
{
    CBitReader& reader = m_reader;
#if defined(__SSE2__)
    // Spelled out: as a loop the compiler turns it into a string store,
    // whose start-up costs more than the eight stores.
    const __m128i zero = _mm_setzero_si128();
    // The stores need 16-byte alignment. The clearing itself is needed because the slots are
    // reused for each macroblock and only nonzero coefficients are written below.
    __m128i* lines = reinterpret_cast<__m128i*>(block);
    _mm_store_si128(lines + 0, zero);
    _mm_store_si128(lines + 1, zero);
    _mm_store_si128(lines + 2, zero);
    _mm_store_si128(lines + 3, zero);
    _mm_store_si128(lines + 4, zero);
    _mm_store_si128(lines + 5, zero);
    _mm_store_si128(lines + 6, zero);
    _mm_store_si128(lines + 7, zero);
#else
    std::memset(block, 0, 64 * sizeof(std::int16_t));
#endif

    // The whole block with the reader's buffer held in registers. A code
    // takes at most 16 bits and its value 11: 32 buffered bits cover one.
    std::uint64_t buffer;
    // The unread bits sit at the top of buffer and this counts them, so the next code is found by
    // shifting right and consumed by shifting left. Each change to buffer must be matched here.
    int bits;
    // While the bits are held locally the reader's own state is stale; both ways out of this
    // function hand them back with Give.
    reader.Take(buffer, bits);
    if (bits < 32)
        reader.RefillLocal(buffer, bits);

    const std::uint16_t dcEntry = luma ? kLumaDcLookup[buffer >> (64 - 9)] : kChromaDcLookup[buffer >> (64 - 11)];
    if (!dcEntry) {
        // The all-ones prefix names no category: it fails the block.
        const int skipped = luma ? 9 : 11;
        reader.Give(buffer << skipped, bits - skipped);
        // No coefficients were read, so the widest bound is left for m_nRows.
        m_nRows = 8;
        return false;
    }
    const int dcLength = dcEntry >> 8;
    const int category = dcEntry & 0xFF;
    buffer <<= dcLength;
    std::uint32_t dcBits = 0;
    // With category 0 the shift below would be by 64 bits, which is undefined.
    if (category) {
        dcBits = static_cast<std::uint32_t>(buffer >> (64 - category));
        buffer <<= category;
    }
    bits -= dcLength + category;
    // The predictor holds the dequantised DC, not the coded one. With a predictor of 100, a
    // difference of -5 and a quantiser of 8, the block's DC becomes 60, and 60 is what the next
    // block builds on.
    int dc = Extend(dcBits, category) * quant[0];
    if (predictor) {
        dc = static_cast<std::int16_t>(dc + *predictor);
        *predictor = static_cast<std::int16_t>(dc);
    }
    block[0] = static_cast<std::int16_t>(dc);

    const CAcDecodeTable& table = luma ? kLumaAcTable : kChromaAcTable;
    bool ok = true;
    bool dcOnly = true;
    int k = 1;
    for (; k <= 63;) {
        // The first look takes at most kFastBits bits: refilled only below
        // that, each refill brings more at once.
        if (bits < CAcDecodeTable::kFastBits)
            reader.RefillLocal(buffer, bits);
        // One lookup may resolve code and value together. As read here, an entry has the bits used
        // in its low six bits, the zero run in bits 8 to 11, flags from bit 12 up and the signed
        // value in the top 16 bits.
        const std::uint32_t fast =
            table.FastCoefficient(static_cast<std::uint32_t>(buffer >> (64 - CAcDecodeTable::kFastBits)));
        // The bits used sit lowest in the entry (and are under 64).
        const int used = static_cast<int>(fast & 63);
        // The shift binds tighter than the &, so this tests the flag at its place in the entry.
        if (fast & CAcDecodeTable::kCoefficient << 12) [[likely]] {
            k += (fast >> 8) & 15;
            dcOnly = false;
            // One rarely taken test covers both the regular last position and a run that leads
            // past it. The last coefficient ends the block, with no end-of-block code read after
            // it.
            if (k >= 63) [[unlikely]] {
                if (k > 63) {
                    ok = false;
                    break;
                }
                block[kZigzag[63]] = static_cast<std::int16_t>(static_cast<std::int16_t>(fast >> 16) * quant[63]);
                buffer <<= used;
                bits -= used;
                break;
            }
            block[kZigzag[k]] = static_cast<std::int16_t>(static_cast<std::int16_t>(fast >> 16) * quant[k]);
            buffer <<= used;
            bits -= used;
            ++k;
            continue;
        }
        if (fast & CAcDecodeTable::kEndOfBlock << 12) {
            buffer <<= used;
            bits -= used;
            break;
        }
        if (fast & CAcDecodeTable::kZeroRun << 12) {
            buffer <<= used;
            bits -= used;
            // Sixteen zeros skipped without a coefficient. From k = 47 this reaches 63, which is
            // still valid; from 48 it reaches 64 and the block fails.
            k += 16;
            if (k > 63) {
                ok = false;
                break;
            }
            continue;
        }
        // A long code, or a value that does not fit the first look: code
        // and value take at most 27 bits.
        if (bits < 32)
            reader.RefillLocal(buffer, bits);
        // The top 32 bits hold both the code, at most 16 bits, and its value, at most 11, so
        // nothing has to be refilled between the two.
        const std::uint32_t window = static_cast<std::uint32_t>(buffer >> 32);
        const std::uint16_t entry = table.Lookup(window >> 16);
        const int length = entry >> 8;
        const int run = (entry >> 4) & 15;
        const int size = entry & 15;
        // Without a value, only run 15 means sixteen zeros; the other runs end the block.
        if (size == 0) {
            buffer <<= length;
            bits -= length;
            if (run != 15)
                break;  // end of block (also the window without a code)
            k += 16;
            if (k > 63) {
                ok = false;
                break;
            }
            continue;
        }
        k += run;
        if (k > 63) {
            ok = false;
            break;
        }
        // The left shift drops the code and the right shift leaves just the value bits. With
        // length 11 and size 3 these are the three bits after the first eleven. Size is not 0
        // here, so the shift stays below 32.
        const std::uint32_t value = (window << length) >> (32 - size);
        buffer <<= length + size;
        bits -= length + size;
        block[kZigzag[k]] = static_cast<std::int16_t>(Extend(value, size) * quant[k]);
        dcOnly = false;
        // Leaving here rather than counting on to 64 ends a full block without looking for an
        // end-of-block code.
        if (k == 63)
            break;
        ++k;
    }
    reader.Give(buffer, bits);
    // Every coefficient lies at or before k (one past the last, or 63): a
    // bound on the rows that costs nothing per coefficient.
    m_nRows = dcOnly ? 0 : kRowsThrough.rows[std::min(k, 63)];
    // Overrun is asked only after Give, when the reader again knows how many bits were really
    // used.
    return ok && !reader.Overrun();
}

// Uses the row bound of the latest DecodeBlock, so it must be called for that same block before
// another one is decoded.
void CFieldDecoder::Transform(std::int16_t* block) const
{
    InverseDctRows(block, m_nRows);
}

// Component 0 is luma, 1 and 2 are chroma, which use slots 4 and 5. All luma blocks can share slot
// 0, as each is written to the picture before the next is decoded.
bool CFieldDecoder::DecodeIntraBlockInto(int component, std::uint8_t* dst, int stride)
{
    std::int16_t* block = m_pBlocks + (component == 0 ? 0 : 3 + component) * 64;
    if (!DecodeBlock(block, component == 0, component == 0 ? m_abyT1 : m_abyT3, &m_anPredictor[component]))
        return false;
    InverseDctStoreShifted(block, m_nRows, dst, stride);
    return true;
}

// Returns 1 when the whole field was decoded, else 0. After a failure part way, the key picture
// holds the new macroblocks up to that point and the new tables stay loaded.
int CFieldDecoder::DecodeIntraField(const std::uint8_t* data, const std::uint8_t* end)
{
    if (!data || end - data < kIntraHeaderSize || m_nWidth == 0)
        return 0;
    // Motion fields that follow start from the key picture again, no longer from the last inter
    // picture.
    m_pReference = m_pKey;
    // All three tables are taken, though only two are used here: the inter luma table waits for
    // the replenish and motion fields, whose data carry no tables.
    std::memcpy(m_abyT1, data + kIntraLumaTableOffset, 64);
    std::memcpy(m_abyT3, data + kChromaTableOffset, 64);
    std::memcpy(m_abyT2, data + kInterLumaTableOffset, 64);
    m_nReaderOrigin = kIntraHeaderSize;
    m_reader.Start(data + kIntraHeaderSize, end);
    // The DC prediction runs through the whole field from block to block in coded order, and is
    // reset only here. The four luma blocks of a macroblock share predictor 0.
    m_anPredictor[0] = m_anPredictor[1] = m_anPredictor[2] = 0;

    const int w = m_nWidth;
    const int chromaStride = w / 2;
    for (int r = 0; r < m_nMbRows; ++r)
        for (int c = 0; c < m_nMbColumns; ++c) {
            std::uint8_t* luma = m_pKey + 16 * r * w + 16 * c;
            // Chroma has half the width and height: 8 lines of w / 2 samples per macroblock row
            // make 4 * r * w. With w = 720, r = 1 and c = 2 the offset in the plane is 2880 + 16 =
            // 2896.
            std::uint8_t* cb = m_pKey + m_nLumaSize + 4 * r * w + 8 * c;
            std::uint8_t* cr = cb + m_nLumaSize / 4;
            // The calls stand in the order in which the blocks are coded; the || chain keeps that
            // order and stops at the first block that fails.
            if (!DecodeIntraBlockInto(0, luma, w) || !DecodeIntraBlockInto(0, luma + 8, w) ||
                !DecodeIntraBlockInto(0, luma + 8 * w, w) || !DecodeIntraBlockInto(0, luma + 8 * w + 8, w) ||
                !DecodeIntraBlockInto(1, cb, chromaStride) || !DecodeIntraBlockInto(2, cr, chromaStride))
                return 0;
        }
    m_bHasKeyField = true;
    return 1;
}

// The count's lowest bit picks the picture: even gives m_pInter[1], odd gives m_pInter[0]. As
// FinishInterField advances the count, the picture it has just made the reference is not the one
// written next.
std::uint8_t* CFieldDecoder::SelectInterPicture() const
{
    return (m_nInterFieldCount & 1) ? m_pInter[0] : m_pInter[1];
}

// The two chroma planes lie back to back, a quarter of the luma size each, so a single copy of
// half the luma size moves both.
void CFieldDecoder::CopyChroma(const std::uint8_t* from, std::uint8_t* to) const
{
    std::memcpy(to + m_nLumaSize, from + m_nLumaSize, static_cast<std::size_t>(m_nLumaSize / 2));
}

// Clears two block rows per macroblock row and one more for the border. Prediction reads row -1
// and column -1, which must be 0 at the start of each field. The cells hold DC values in a
// replenish field and displacements in a motion field, so nothing may carry over.
void CFieldDecoder::ClearGrid()
{
    std::memset(m_anGrid, 0, sizeof(std::int16_t) * kGridStride * (2 * m_nMbRows + 1));
}

// To be called once after an inter field that is to be kept. Without it the next inter field is
// written over the same picture and motion is still taken from the old reference.
void CFieldDecoder::FinishInterField()
{
    m_pReference = m_pCurrent;
    ++m_nInterFieldCount;
}

// Decodes both chroma blocks of a macroblock, which share one pattern bit. Place is a compile-time
// choice: a replenish field stores the result over the picture, a motion field adds it to the
// chroma already copied there.
template <CFieldDecoder::PlaceBlock Place>
bool CFieldDecoder::DecodeInterChroma(int row, int column)
{
    const int chromaStride = m_nWidth / 2;
    std::uint8_t* cb = m_pCurrent + m_nLumaSize + 4 * row * m_nWidth + 8 * column;
    std::uint8_t* const planes[2] = {cb, cb + m_nLumaSize / 4};
    for (int i = 0; i < 2; ++i) {
        std::int16_t* block = m_pBlocks + (4 + i) * 64;
        if (!DecodeBlock(block, false, m_abyT3, nullptr))
            return false;
        // Has to follow its own DecodeBlock directly, as m_nRows is overwritten by the next block.
        Place(block, m_nRows, planes[i], chromaStride);
    }
    return true;
}

// Each macroblock starts with one bit. 0 copies its luma from the key picture; 1 is followed by
// five pattern bits, one for each luma block and the last for chroma. The source is the key
// picture even when inter fields came in between. Returns 0 at the first failure, with the picture
// filled only up to there.
int CFieldDecoder::DecodeReplenishField(const std::uint8_t* data, const std::uint8_t* end)
{
    if (!data || !m_bHasKeyField)
        return 0;
    m_pCurrent = SelectInterPicture();
    // Copying all chroma first means that macroblocks without coded chroma need no further work.
    CopyChroma(m_pKey, m_pCurrent);
    ClearGrid();
    m_nReaderOrigin = 0;
    m_reader.Start(data, end);

    const int w = m_nWidth;
    for (int r = 0; r < m_nMbRows; ++r)
        for (int c = 0; c < m_nMbColumns; ++c) {
            const int lumaOffset = 16 * r * w + 16 * c;
            if (!m_reader.ReadBit()) {
                for (int row = 0; row < 16; ++row)
                    std::memcpy(m_pCurrent + lumaOffset + row * w, m_pKey + lumaOffset + row * w, 16);
                // A copied macroblock goes through no DecodeBlock, which would otherwise report
                // the end of the data.
                if (m_reader.Overrun())
                    return 0;
                continue;
            }
            // The highest of the five bits belongs to block 0. A pattern of 10010 in binary codes
            // blocks 0 and 3 and leaves blocks 1 and 2 and the chroma as copies.
            int pattern = static_cast<int>(m_reader.ReadBits(5));
            for (int b = 0; b < 4; ++b) {
                const int y = 2 * r + b / 2;
                const int x = 2 * c + b % 2;
                const int offset = lumaOffset + (b / 2) * 8 * w + (b % 2) * 8;
                if (!(pattern & (0x10 >> b))) {
                    CopyBlock8(m_pKey + offset, m_pCurrent + offset, w);
                    continue;
                }
                std::int16_t* block = m_pBlocks + b * 64;
                if (!DecodeBlock(block, true, m_abyT2, nullptr))
                    return 0;
                // The cells hold the DC values of neighbouring luma blocks, with 0 for copied
                // blocks and outside the picture. The neighbour is chosen by the smaller change:
                // with left 40, above left 40 and above 80, the left side is flat, so above is
                // taken. A tie takes left.
                std::int16_t left = Grid(y, x - 1);
                std::int16_t aboveLeft = Grid(y - 1, x - 1);
                std::int16_t above = Grid(y - 1, x);
                std::int16_t prediction =
                    std::abs(aboveLeft - left) < std::abs(aboveLeft - above) ? above : left;
                block[0] = static_cast<std::int16_t>(block[0] + prediction);
                // Stored with the prediction included, since the blocks to the right and below
                // predict from the full DC.
                Grid(y, x) = block[0];
                InverseDctStoreShifted(block, m_nRows, m_pCurrent + offset, w);
            }
            if ((pattern & 0x01) && !DecodeInterChroma<InverseDctStoreShifted>(r, c))
                return 0;
        }
    return 1;
}

// Adds each difference to a median of neighbouring values and stores four displacements, one per
// luma block. A displacement is a single signed sample offset into the plane, not a pair of
// coordinates. The sums are cut to 16 bits. The order is fixed, as each block predicts from those
// before it in the macroblock.
void CFieldDecoder::PredictMotion(int row, int column, const int* d)
{
    const int by = 2 * row;
    const int bx = 2 * column;
    auto wrap = [](int v) { return static_cast<std::int16_t>(v); };
    // With 10 above, 12 above right and 4 on the left the median is 10, so a difference of 3 gives
    // y0 = 13. The next block then takes the median of 13, 10 and 12, which is 12.
    std::int16_t y0 = wrap(d[0] + Median3(Grid(by - 1, bx), Grid(by - 1, bx + 1), Grid(by, bx - 1)));
    std::int16_t y1 = wrap(d[1] + Median3(y0, Grid(by - 1, bx), Grid(by - 1, bx + 1)));
    std::int16_t y2 = wrap(d[2] + Median3(y0, y1, Grid(by + 1, bx - 1)));
    std::int16_t y3 = wrap(d[3] + Median3(y0, y1, y2));
    Grid(by, bx) = y0;
    Grid(by, bx + 1) = y1;
    Grid(by + 1, bx) = y2;
    Grid(by + 1, bx + 1) = y3;
}

// Reads an 8x8 block at ref and writes its 64 smoothed values to out, in the order of steps that
// SmoothBlock uses. For a flat block of 100 the rest is 14 * 100 = 1400, and (1400 + 2 * 100) >> 4
// gives 100 again.
void CFieldDecoder::SmoothFetched(const std::uint8_t* ref, int stride, std::int16_t* out)
{
    // Samples are bytes, so every quotient is a shift. The interior value at
    // (r, c) is (rest + 2 x the new value on its left) / 16, where the rest
    // comes from the finished row above and the untouched rows at and below:
    // the rests of a row at once, then the walk along it.
    alignas(16) std::int16_t rest[8];
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i row[8];
    for (int r = 0; r < 8; ++r)
        row[r] = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(ref + r * stride)), zero);
    for (int r = 1; r <= 6; ++r) {
        // Lane c of a shift left by one sample holds sample c - 1.
        const __m128i up = row[r - 1], mid = row[r], down = row[r + 1];
        // Adds up the four diagonal neighbours. The shifts bring zeros into lanes 0 and 7, which
        // does no harm because only lanes 1 to 6 of the sum are used.
        __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_slli_si128(up, 2), _mm_srli_si128(up, 2)),
                                    _mm_add_epi16(_mm_slli_si128(down, 2), _mm_srli_si128(down, 2)));
        const __m128i twice = _mm_add_epi16(_mm_add_epi16(up, down), _mm_srli_si128(mid, 2));
        sum = _mm_add_epi16(sum, _mm_slli_epi16(twice, 1));
        sum = _mm_add_epi16(sum, _mm_slli_epi16(mid, 2));
        _mm_store_si128(reinterpret_cast<__m128i*>(rest), sum);
        // The new values go straight into the register: reading the row
        // back from memory after storing it sample by sample would stall.
        int left = _mm_extract_epi16(mid, 0);
        // Lanes 0 and 7 keep their unsmoothed samples for the border steps. The finished register
        // replaces row[r], so the next round sees it as the row above.
        __m128i done = mid;
        left = (rest[1] + 2 * left) >> 4;
        done = _mm_insert_epi16(done, left, 1);
        left = (rest[2] + 2 * left) >> 4;
        done = _mm_insert_epi16(done, left, 2);
        left = (rest[3] + 2 * left) >> 4;
        done = _mm_insert_epi16(done, left, 3);
        left = (rest[4] + 2 * left) >> 4;
        done = _mm_insert_epi16(done, left, 4);
        left = (rest[5] + 2 * left) >> 4;
        done = _mm_insert_epi16(done, left, 5);
        left = (rest[6] + 2 * left) >> 4;
        row[r] = _mm_insert_epi16(done, left, 6);
    }
    for (int r = 0; r < 8; ++r)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + r * 8), row[r]);
#else
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            out[r * 8 + c] = ref[r * stride + c];
    // Top to bottom, so that up is already smoothed while mid and down still hold the fetched
    // samples.
    for (int r = 1; r <= 6; ++r) {
        const std::int16_t* up = out + (r - 1) * 8;
        std::int16_t* mid = out + r * 8;
        const std::int16_t* down = out + (r + 1) * 8;
        for (int c = 1; c <= 6; ++c)
            rest[c] = static_cast<std::int16_t>(up[c - 1] + 2 * up[c] + up[c + 1] + 4 * mid[c] + 2 * mid[c + 1] +
                                                down[c - 1] + 2 * down[c] + down[c + 1]);
        int left = mid[0];
        for (int c = 1; c <= 6; ++c) {
            left = (rest[c] + 2 * left) >> 4;
            mid[c] = static_cast<std::int16_t>(left);
        }
    }
#endif
    // The border needs the final interior: each corner takes its vertical neighbour from row 1 or
    // 6, and each row runs from left to right over its own new values.
    for (int r : {0, 7}) {
        std::int16_t* line = out + r * 8;
        const std::int16_t* inner = out + (r == 0 ? 1 : 6) * 8;
        line[0] = static_cast<std::int16_t>((inner[0] + 2 * line[0] + line[1]) >> 2);
        for (int c = 1; c <= 6; ++c)
            line[c] = static_cast<std::int16_t>((line[c - 1] + 2 * line[c] + line[c + 1]) >> 2);
        line[7] = static_cast<std::int16_t>((line[6] + 2 * line[7] + inner[7]) >> 2);
    }
    // Must come after the rows, because the columns start from the smoothed corners.
    for (int col : {0, 7})
        for (int r = 1; r <= 6; ++r)
            out[r * 8 + col] =
                static_cast<std::int16_t>((out[(r - 1) * 8 + col] + 2 * out[r * 8 + col] + out[(r + 1) * 8 + col]) >> 2);
}

// Smooths eight blocks at once with the same result as SmoothFetched; block i goes to out + 64 *
// i. Within a block each value waits for the one on its left, so the work is spread across blocks
// instead. All eight pointers must be readable, even if fewer results are wanted.
void CFieldDecoder::SmoothFetchedBatch(const std::uint8_t* const refs[kSmoothBatch], int stride, std::int16_t* out)
{
#if defined(__SSE2__)
    static_assert(kSmoothBatch == 8, "one block per 16-bit lane");
    // s[r][c]: sample (r, c) of all eight blocks, lane i holding block i.
    __m128i s[8][8];
    const __m128i zero = _mm_setzero_si128();
    for (int r = 0; r < 8; ++r) {
        __m128i line[8];
        for (int i = 0; i < 8; ++i)
            line[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(refs[i] + r * stride));
        // An 8x8 byte transpose, then widened.
        const __m128i a0 = _mm_unpacklo_epi8(line[0], line[1]), a1 = _mm_unpacklo_epi8(line[2], line[3]);
        const __m128i a2 = _mm_unpacklo_epi8(line[4], line[5]), a3 = _mm_unpacklo_epi8(line[6], line[7]);
        const __m128i b0 = _mm_unpacklo_epi16(a0, a1), b1 = _mm_unpackhi_epi16(a0, a1);
        const __m128i b2 = _mm_unpacklo_epi16(a2, a3), b3 = _mm_unpackhi_epi16(a2, a3);
        const __m128i pairs[4] = {_mm_unpacklo_epi32(b0, b2), _mm_unpackhi_epi32(b0, b2), _mm_unpacklo_epi32(b1, b3),
                                  _mm_unpackhi_epi32(b1, b3)};
        // Each register of pairs holds two neighbouring columns, eight bytes each, so its halves
        // widen to columns 2p and 2p + 1.
        for (int p = 0; p < 4; ++p) {
            s[r][2 * p] = _mm_unpacklo_epi8(pairs[p], zero);
            s[r][2 * p + 1] = _mm_unpackhi_epi8(pairs[p], zero);
        }
    }
    auto add = [](__m128i a, __m128i b) { return _mm_add_epi16(a, b); };
    auto twice = [](__m128i a) { return _mm_slli_epi16(a, 1); };
    // The interior, row by row in place, as SmoothFetched does it.
    for (int r = 1; r <= 6; ++r) {
        __m128i left = s[r][0];
        for (int c = 1; c <= 6; ++c) {
            // Diagonal neighbours count once, direct neighbours twice and the centre four times.
            // The sum is at most 16 * 255 = 4080, well within a 16-bit lane.
            const __m128i outer = add(add(s[r - 1][c - 1], s[r - 1][c + 1]), add(s[r + 1][c - 1], s[r + 1][c + 1]));
            const __m128i cross = add(add(s[r - 1][c], s[r + 1][c]), add(s[r][c + 1], left));
            const __m128i sum = add(add(outer, twice(cross)), _mm_slli_epi16(s[r][c], 2));
            left = _mm_srli_epi16(sum, 4);
            s[r][c] = left;
        }
    }
    // Row edges before column edges, as in the single-block version; swapping them would change
    // the samples next to the corners.
    for (int r : {0, 7}) {
        __m128i* line = s[r];
        const __m128i* inner = s[r == 0 ? 1 : 6];
        line[0] = _mm_srli_epi16(add(add(inner[0], twice(line[0])), line[1]), 2);
        for (int c = 1; c <= 6; ++c)
            line[c] = _mm_srli_epi16(add(add(line[c - 1], twice(line[c])), line[c + 1]), 2);
        line[7] = _mm_srli_epi16(add(add(line[6], twice(line[7])), inner[7]), 2);
    }
    for (int c : {0, 7})
        for (int r = 1; r <= 6; ++r)
            s[r][c] = _mm_srli_epi16(add(add(s[r - 1][c], twice(s[r][c])), s[r + 1][c]), 2);
    // Back to one block per register: an 8x8 transpose of 16-bit values per row.
    for (int r = 0; r < 8; ++r) {
        const __m128i* v = s[r];
        const __m128i a0 = _mm_unpacklo_epi16(v[0], v[1]), a1 = _mm_unpackhi_epi16(v[0], v[1]);
        const __m128i a2 = _mm_unpacklo_epi16(v[2], v[3]), a3 = _mm_unpackhi_epi16(v[2], v[3]);
        const __m128i a4 = _mm_unpacklo_epi16(v[4], v[5]), a5 = _mm_unpackhi_epi16(v[4], v[5]);
        const __m128i a6 = _mm_unpacklo_epi16(v[6], v[7]), a7 = _mm_unpackhi_epi16(v[6], v[7]);
        // a0: blocks 0-3 of columns 0, 1; a1: blocks 4-7 of them; and so on.
        const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
        const __m128i b2 = _mm_unpacklo_epi32(a4, a6), b3 = _mm_unpackhi_epi32(a4, a6);
        const __m128i b4 = _mm_unpacklo_epi32(a1, a3), b5 = _mm_unpackhi_epi32(a1, a3);
        const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
        // Entry i is line r of block i with its columns in order: b0 and b2 hold columns 0-3 and
        // 4-7 of blocks 0 and 1, and so on.
        const __m128i rows[8] = {_mm_unpacklo_epi64(b0, b2), _mm_unpackhi_epi64(b0, b2), _mm_unpacklo_epi64(b1, b3),
                                 _mm_unpackhi_epi64(b1, b3), _mm_unpacklo_epi64(b4, b6), _mm_unpackhi_epi64(b4, b6),
                                 _mm_unpacklo_epi64(b5, b7), _mm_unpackhi_epi64(b5, b7)};
        for (int i = 0; i < 8; ++i)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 64 * i + 8 * r), rows[i]);
    }
#else
    for (int i = 0; i < kSmoothBatch; ++i)
        SmoothFetched(refs[i], stride, out + 64 * i);
#endif
}

#if defined(UMBREK_WIDE_SMOOTH)

namespace {

// (a + 2 self + b) / 4 of the samples at the edges.
__attribute__((target("avx2"))) inline __m256i SmoothEdge(__m256i a, __m256i self, __m256i b)
{
    return _mm256_srli_epi16(_mm256_add_epi16(_mm256_add_epi16(a, _mm256_slli_epi16(self, 1)), b), 2);
}

// SmoothFetchedBatch's steps on sixteen blocks: blocks 0-7 in the low half of
// every register, 8-15 in the high half; every step stays within its half.
__attribute__((target("avx2"))) void SmoothSixteen(const std::uint8_t* const refs[16], int stride, std::int16_t* out)
{
    __m256i s[8][8];
    const __m256i zero = _mm256_setzero_si256();
    for (int r = 0; r < 8; ++r) {
        __m256i line[8];
        // Pairs block i with block 8 + i in one register. The unpack instructions work on each
        // 128-bit half by itself, so the narrow version's transposes serve here unchanged.
        for (int i = 0; i < 8; ++i)
            line[i] = _mm256_inserti128_si256(
                _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(refs[i] + r * stride))),
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(refs[8 + i] + r * stride)), 1);
        const __m256i a0 = _mm256_unpacklo_epi8(line[0], line[1]), a1 = _mm256_unpacklo_epi8(line[2], line[3]);
        const __m256i a2 = _mm256_unpacklo_epi8(line[4], line[5]), a3 = _mm256_unpacklo_epi8(line[6], line[7]);
        const __m256i b0 = _mm256_unpacklo_epi16(a0, a1), b1 = _mm256_unpackhi_epi16(a0, a1);
        const __m256i b2 = _mm256_unpacklo_epi16(a2, a3), b3 = _mm256_unpackhi_epi16(a2, a3);
        const __m256i pairs[4] = {_mm256_unpacklo_epi32(b0, b2), _mm256_unpackhi_epi32(b0, b2),
                                  _mm256_unpacklo_epi32(b1, b3), _mm256_unpackhi_epi32(b1, b3)};
        for (int p = 0; p < 4; ++p) {
            s[r][2 * p] = _mm256_unpacklo_epi8(pairs[p], zero);
            s[r][2 * p + 1] = _mm256_unpackhi_epi8(pairs[p], zero);
        }
    }
    // left is carried along as the value just finished, so the sixteen blocks advance together,
    // one column at a time.
    for (int r = 1; r <= 6; ++r) {
        __m256i left = s[r][0];
        for (int c = 1; c <= 6; ++c) {
            const __m256i outer = _mm256_add_epi16(_mm256_add_epi16(s[r - 1][c - 1], s[r - 1][c + 1]),
                                                   _mm256_add_epi16(s[r + 1][c - 1], s[r + 1][c + 1]));
            const __m256i cross = _mm256_add_epi16(_mm256_add_epi16(s[r - 1][c], s[r + 1][c]),
                                                   _mm256_add_epi16(s[r][c + 1], left));
            const __m256i sum = _mm256_add_epi16(_mm256_add_epi16(outer, _mm256_slli_epi16(cross, 1)),
                                                 _mm256_slli_epi16(s[r][c], 2));
            left = _mm256_srli_epi16(sum, 4);
            s[r][c] = left;
        }
    }
    for (int r : {0, 7}) {
        __m256i* line = s[r];
        const __m256i* inner = s[r == 0 ? 1 : 6];
        line[0] = SmoothEdge(inner[0], line[0], line[1]);
        for (int c = 1; c <= 6; ++c)
            line[c] = SmoothEdge(line[c - 1], line[c], line[c + 1]);
        line[7] = SmoothEdge(line[6], line[7], inner[7]);
    }
    for (int c : {0, 7})
        for (int r = 1; r <= 6; ++r)
            s[r][c] = SmoothEdge(s[r - 1][c], s[r][c], s[r + 1][c]);
    for (int r = 0; r < 8; ++r) {
        const __m256i* v = s[r];
        const __m256i a0 = _mm256_unpacklo_epi16(v[0], v[1]), a1 = _mm256_unpackhi_epi16(v[0], v[1]);
        const __m256i a2 = _mm256_unpacklo_epi16(v[2], v[3]), a3 = _mm256_unpackhi_epi16(v[2], v[3]);
        const __m256i a4 = _mm256_unpacklo_epi16(v[4], v[5]), a5 = _mm256_unpackhi_epi16(v[4], v[5]);
        const __m256i a6 = _mm256_unpacklo_epi16(v[6], v[7]), a7 = _mm256_unpackhi_epi16(v[6], v[7]);
        const __m256i b0 = _mm256_unpacklo_epi32(a0, a2), b1 = _mm256_unpackhi_epi32(a0, a2);
        const __m256i b2 = _mm256_unpacklo_epi32(a4, a6), b3 = _mm256_unpackhi_epi32(a4, a6);
        const __m256i b4 = _mm256_unpacklo_epi32(a1, a3), b5 = _mm256_unpackhi_epi32(a1, a3);
        const __m256i b6 = _mm256_unpacklo_epi32(a5, a7), b7 = _mm256_unpackhi_epi32(a5, a7);
        const __m256i rows[8] = {_mm256_unpacklo_epi64(b0, b2), _mm256_unpackhi_epi64(b0, b2),
                                 _mm256_unpacklo_epi64(b1, b3), _mm256_unpackhi_epi64(b1, b3),
                                 _mm256_unpacklo_epi64(b4, b6), _mm256_unpackhi_epi64(b4, b6),
                                 _mm256_unpacklo_epi64(b5, b7), _mm256_unpackhi_epi64(b5, b7)};
        // Splits the halves again, so that the output has the same layout as two narrow batches
        // one after the other.
        for (int i = 0; i < 8; ++i) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 64 * i + 8 * r), _mm256_castsi256_si128(rows[i]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 64 * (8 + i) + 8 * r),
                             _mm256_extracti128_si256(rows[i], 1));
        }
    }
}

} // namespace

#endif

// Takes sixteen readable sources. Without AVX2 it runs the narrow batch twice, with the same
// samples and layout, so callers need not know which path was used.
void CFieldDecoder::SmoothFetchedBatchWide(const std::uint8_t* const refs[kWideSmoothBatch], int stride,
                                           std::int16_t* out)
{
#if defined(UMBREK_WIDE_SMOOTH)
    if (HaveAvx2()) {
        SmoothSixteen(refs, stride, out);
        return;
    }
#endif
    SmoothFetchedBatch(refs, stride, out);
    SmoothFetchedBatch(refs + kSmoothBatch, stride, out + kSmoothBatch * 64);
}

namespace {

// out = clamp(predicted + residual) for one line of eight samples.
inline void AddLine(std::uint8_t* out, const std::int16_t* predicted, const std::int16_t* residual)
{
#if defined(__SSE2__)
    // The addition saturates at 16 bits instead of wrapping, and the pack then limits to 0..255:
    // 200 + 100 is stored as 255, and 20 - 50 as 0.
    __m128i sum = _mm_adds_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(predicted)),
                                 _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(sum, sum));
#else
    for (int i = 0; i < 8; ++i)
        out[i] = Clamp8(predicted[i] + residual[i]);
#endif
}

// For moved blocks without a residual. Smoothed samples already lie in 0..255, so the pack only
// narrows them.
inline void PackLine(std::uint8_t* out, const std::int16_t* values)
{
#if defined(__SSE2__)
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
#else
    for (int i = 0; i < 8; ++i)
        out[i] = Clamp8(values[i]);
#endif
}

// Like AddLine, but the prediction comes straight from picture bytes, as for blocks with
// displacement 0.
inline void AddBytesLine(std::uint8_t* out, const std::uint8_t* predicted, const std::int16_t* residual)
{
#if defined(__SSE2__)
    __m128i bytes = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(predicted)), _mm_setzero_si128());
    __m128i sum = _mm_adds_epi16(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(residual)));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(sum, sum));
#else
    for (int i = 0; i < 8; ++i)
        out[i] = Clamp8(predicted[i] + residual[i]);
#endif
}

} // namespace

// Takes y and x in units of 8x8 blocks and their displacement from the grid, so PredictMotion must
// have run for the macroblock. Displacement 0 is finished at once and without smoothing; others
// are queued. The mixed order is harmless, since each block writes only its own area and reads
// only the reference picture.
void CFieldDecoder::MoveBlock(int y, int x, const std::int16_t* residual)
{
    const int w = m_nWidth;
    // A fetch stays inside the reference plane whatever the offset.
    const int lastStart = m_nLumaSize - 7 * w - 8;
    const int position = 8 * y * w + 8 * x;
    const std::int16_t offset = Grid(y, x);
    std::uint8_t* out = m_pCurrent + position;
    if (offset == 0) {
        const std::uint8_t* ref = m_pReference + position;
        if (residual) {
            for (int row = 0; row < 8; ++row)
                AddBytesLine(out + row * w, ref + row * w, residual + row * 8);
        } else {
            CopyBlock8(ref, out, w);
        }
        return;
    }
    tagQUEUED_MOVE& move = m_aQueue[m_nQueued];
    // The last start leaves room for seven more lines and eight samples: for 720 x 288 it is
    // 207360 - 5040 - 8 = 202312. The limits apply to the plane as a whole, so a fetch may run on
    // from one line's end into the next line.
    move.pSource = m_pReference + std::clamp(position + offset, 0, lastStart);
    move.pOut = out;
    move.bResidual = residual != nullptr;
    // Copied because the next macroblock decodes into the same coefficient slots before the queue
    // is run.
    if (residual)
        std::memcpy(m_anQueuedResidual[m_nQueued], residual, sizeof(m_anQueuedResidual[0]));
    // Running the queue as soon as it is full keeps m_nQueued a valid index at the next call.
    if (++m_nQueued == m_nBatch)
        MoveQueued();
}

// Smooths the queued blocks together, then writes each one with or without its residual and
// empties the queue. Can be called with nothing queued.
void CFieldDecoder::MoveQueued()
{
    if (m_nQueued == 0)
        return;
    const std::uint8_t* sources[kWideSmoothBatch];
    // A short batch repeats its first block; one that fits the narrow batch
    // takes that.
    const int batch = m_nQueued <= kSmoothBatch ? kSmoothBatch : kWideSmoothBatch;
    // The batch routines read every source, so unused places must point at valid samples. With 3
    // moves queued, places 3 to 7 repeat block 0 and their results are ignored below.
    for (int i = 0; i < batch; ++i)
        sources[i] = m_aQueue[i < m_nQueued ? i : 0].pSource;
    if (batch == kSmoothBatch)
        SmoothFetchedBatch(sources, m_nWidth, m_anSmoothed);
    else
        SmoothFetchedBatchWide(sources, m_nWidth, m_anSmoothed);
    const int w = m_nWidth;
    for (int i = 0; i < m_nQueued; ++i) {
        const std::int16_t* smoothed = m_anSmoothed + 64 * i;
        std::uint8_t* out = m_aQueue[i].pOut;
        if (m_aQueue[i].bResidual) {
            for (int row = 0; row < 8; ++row)
                AddLine(out + row * w, smoothed + row * 8, m_anQueuedResidual[i] + row * 8);
        } else {
            for (int row = 0; row < 8; ++row)
                PackLine(out + row * w, smoothed + row * 8);
        }
    }
    m_nQueued = 0;
}

// Returns false for a macroblock whose first bit is 0, consuming that bit and leaving pattern and
// differences as the caller set them. Otherwise it reads the pattern and four differences. It does
// not check for the end of the data; the caller asks Overrun.
bool CFieldDecoder::ReadMotionHead(int& pattern, int* differences)
{
    // The head's bits go by in a handful of reads: held locally, not in the
    // reader, between them.
    std::uint64_t buffer;
    int bits;
    m_reader.Take(buffer, bits);
    // One flag bit and five pattern bits.
    if (bits < 6)
        m_reader.RefillLocal(buffer, bits);
    if (!(buffer >> 63)) {
        m_reader.Give(buffer << 1, bits - 1);
        return false;
    }
    // Moves the first six bits down and masks off the flag: 110010 in binary gives 10010, blocks 0
    // and 3.
    pattern = static_cast<int>((buffer >> 58) & 31);
    buffer <<= 6;
    bits -= 6;
    for (int i = 0; i < 4; ++i) {
        // A code takes at most 12 bits and its sign one more.
        if (bits < 13)
            m_reader.RefillLocal(buffer, bits);
        const std::uint16_t entry = kMvdLookup[buffer >> (64 - 12)];
        if (!entry) {
            buffer <<= 11;  // eleven 0 bits: no code, taken as 0
            bits -= 11;
            differences[i] = 0;
            continue;
        }
        const int length = entry >> 8;
        const int magnitude = entry & 0xFF;
        buffer <<= length;
        bits -= length;
        differences[i] = magnitude;
        if (magnitude) {
            // The sign is now the top bit. It exists only for a nonzero magnitude, so a 0 must not
            // consume it.
            if (buffer >> 63)
                differences[i] = -magnitude;
            buffer <<= 1;
            bits -= 1;
        }
    }
    m_reader.Give(buffer, bits);
    return true;
}

// Returns 0 so that the field decoder can pass it straight on. With 11 moves waiting, the first 8
// are carried out and the other 3 dropped.
int CFieldDecoder::AbandonMotionField()
{
    // A failed field leaves its picture with the moves of every whole eight
    // done and the rest not, whatever the batch: with sixteen to a batch, the
    // first eight of the one waiting are done here.
    if (m_nQueued >= kSmoothBatch) {
        // Lowering the count first makes MoveQueued handle just these eight, on the narrow path.
        m_nQueued = kSmoothBatch;
        MoveQueued();
    }
    m_nQueued = 0;
    return 0;
}

// For each macroblock it reads the head, works out the displacements, decodes the residuals and
// then moves the four luma blocks. It returns 1 once the queue has been emptied. On failure it
// returns 0 and the picture is only partly written.
int CFieldDecoder::DecodeMotionField(const std::uint8_t* data, const std::uint8_t* end)
{
    if (!data || !m_bHasKeyField)
        return 0;
    m_pCurrent = SelectInterPicture();
    ClearGrid();
    m_nQueued = 0;
    // Chroma is not displaced: it is carried over from the reference in place, and coded chroma is
    // added on top.
    CopyChroma(m_pReference, m_pCurrent);
    m_nReaderOrigin = 0;
    m_reader.Start(data, end);

    // Each macroblock is moved as soon as its vectors and residual are known
    // (blocks that need smoothing in batches): the vectors come from
    // macroblocks already decoded, and the reference is another picture.
    static constexpr int kNoDifference[4] = {0, 0, 0, 0};
    for (int r = 0; r < m_nMbRows; ++r)
        for (int c = 0; c < m_nMbColumns; ++c) {
            // Stays 0 for a macroblock without a head, so the moves below pass no residual.
            int pattern = 0;
            int differences[4];
            if (!ReadMotionHead(pattern, differences)) {
                // Differences of 0 do not mean no motion: the block still takes the median of its
                // neighbours, and later blocks predict from it.
                PredictMotion(r, c, kNoDifference);
                if (m_reader.Overrun())
                    return AbandonMotionField();
            } else {
                PredictMotion(r, c, differences);
                for (int b = 0; b < 4; ++b) {
                    if (!(pattern & (0x10 >> b)))
                        continue;
                    std::int16_t* block = m_pBlocks + b * 64;
                    if (!DecodeBlock(block, true, m_abyT2, nullptr))
                        return AbandonMotionField();
                    // Transformed at once while m_nRows still belongs to this block. The residuals
                    // then wait in slots 0 to 3 until the moves below.
                    Transform(block);
                }
                if ((pattern & 0x01) && !DecodeInterChroma<InverseDctAddClamped>(r, c))
                    return AbandonMotionField();
                // Catches data that ended in the head of a macroblock with no coded blocks, where
                // no DecodeBlock would notice.
                if (m_reader.Overrun())
                    return AbandonMotionField();
            }
            for (int b = 0; b < 4; ++b)
                MoveBlock(2 * r + b / 2, 2 * c + b % 2, (pattern & (0x10 >> b)) ? m_pBlocks + b * 64 : nullptr);
        }
    // The last batch is seldom full; without this call its blocks would never reach the picture.
    MoveQueued();
    return 1;
}

} // namespace umbrek
