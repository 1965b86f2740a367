/*
 * Computes the pictures the decoder should output and builds the bits and fields that go into it.
 * On the output side a planar picture, or an even and odd pair, becomes either packed lines
 * through PackLine or a planar staging buffer that BgrFromStaging converts; both drop the
 * rightmost 16 columns. On the input side CHandBits collects codes with stuffing, Finish closes
 * the last byte, and IntraField or InterField puts a header in front. MakeDecoder and Decompress
 * then run a CUmbrek on such data.
 */
#include "DecoderTestUtil.h"

#include "CodecTables.h"
#include "ColorConvert.h"
#include "FieldLayout.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

namespace decodertest {

namespace {

void PackLine(std::uint8_t* out, const CPlanarPicture& p, int line)
{
    const int width = p.Width() - 16;
    const std::uint8_t* y = p.Y() + line * p.Width();
    const std::uint8_t* cb = p.Cb() + (line / 2) * p.ChromaStride();
    const std::uint8_t* cr = p.Cr() + (line / 2) * p.ChromaStride();
    for (int x = 0; x < width; x += 2) {
        out[2 * x] = y[x];
        out[2 * x + 1] = cb[x / 2];
        out[2 * x + 2] = y[x + 1];
        out[2 * x + 3] = cr[x / 2];
    }
}

} // namespace

Bytes PackedPicture(const CPlanarPicture& picture)
{
    const int stride = (picture.Width() - 16) * 2;
    const int h = picture.Height();
    Bytes out(static_cast<std::size_t>(stride) * h);
    for (int y = 0; y < h; ++y)
        PackLine(out.data() + y * stride, picture, y);
    // Line h - 1 becomes a copy of h - 2, such as 287 from 286.
    if (h == 288 || h == 576)
        std::memcpy(out.data() + (h - 1) * stride, out.data() + (h - 2) * stride, stride);
    return out;
}

Bytes PackedWeave(const CPlanarPicture& even, const CPlanarPicture& odd)
{
    const int stride = (even.Width() - 16) * 2;
    const int fh = even.Height();
    Bytes out(static_cast<std::size_t>(stride) * 2 * fh);
    for (int i = 0; i < fh; ++i) {
        PackLine(out.data() + (2 * i) * stride, even, i);
        PackLine(out.data() + (2 * i + 1) * stride, odd, i);
    }
    // Each of the last two lines is copied from two lines up, which keeps it within its own field.
    if (2 * fh == 576) {
        std::memcpy(out.data() + 574 * stride, out.data() + 572 * stride, stride);
        std::memcpy(out.data() + 575 * stride, out.data() + 573 * stride, stride);
    }
    return out;
}

Bytes PlanarPicture(const CPlanarPicture& picture)
{
    const int width = picture.Width() - 16;
    const int h = picture.Height();
    // Y, then Cb, then Cr, with chroma rows rounded up. Only h / 2 rows are copied below, so at an
    // odd height the last reserved row stays 0.
    Bytes out(static_cast<std::size_t>(width) * h + 2 * static_cast<std::size_t>(width / 2) * ((h + 1) / 2));
    for (int y = 0; y < h; ++y)
        std::memcpy(out.data() + y * width, picture.Y() + y * picture.Width(), width);
    std::uint8_t* cb = out.data() + width * h;
    std::uint8_t* cr = cb + (width / 2) * ((h + 1) / 2);
    for (int y = 0; y < h / 2; ++y) {
        std::memcpy(cb + y * (width / 2), picture.Cb() + y * picture.ChromaStride(), width / 2);
        std::memcpy(cr + y * (width / 2), picture.Cr() + y * picture.ChromaStride(), width / 2);
    }
    return out;
}

Bytes PlanarWeave(const CPlanarPicture& even, const CPlanarPicture& odd)
{
    const int width = even.Width() - 16;
    const int fh = even.Height();
    const int h = 2 * fh;
    Bytes out(static_cast<std::size_t>(width) * h + 2 * static_cast<std::size_t>(width / 2) * (h / 2));
    for (int i = 0; i < fh; ++i) {
        std::memcpy(out.data() + (2 * i) * width, even.Y() + i * even.Width(), width);
        std::memcpy(out.data() + (2 * i + 1) * width, odd.Y() + i * odd.Width(), width);
    }
    std::uint8_t* planes[2] = {out.data() + width * h, out.data() + width * h + (width / 2) * (h / 2)};
    for (int plane = 0; plane < 2; ++plane) {
        const std::uint8_t* e = plane == 0 ? even.Cb() : even.Cr();
        const std::uint8_t* o = plane == 0 ? odd.Cb() : odd.Cr();
        for (int row = 0; row < h / 2; ++row) {
            // Rows go in fours: two from the even field, two from the odd.
            const int group = row / 4, inGroup = row % 4;
            // Output row 5 is group 1, place 1, and comes from even row 3; row 6 comes from odd
            // row 2.
            const std::uint8_t* from = (inGroup < 2 ? e : o) + (2 * group + inGroup % 2) * even.ChromaStride();
            // Only whole groups of four are filled. With 18 field lines, rows 0 to 15 are copied
            // and rows 16 and 17 stay 0.
            if (2 * group + inGroup % 2 < fh / 2 && group < fh / 4)
                std::memcpy(planes[plane] + row * (width / 2), from, width / 2);
        }
    }
    return out;
}

Bytes BgrFromStaging(const Bytes& staging, int width, int height)
{
    Bytes out(static_cast<std::size_t>(width) * height * 3);
    const std::uint8_t* cb = staging.data() + width * height;
    // The offsets must match the layout PlanarPicture and PlanarWeave write, including the
    // rounded-up chroma height.
    const std::uint8_t* cr = cb + (width / 2) * ((height + 1) / 2);
    umbrek::Yv12ToBgrPortable(out.data(), width * 3, staging.data(), cb, cr, width, width / 2, width, height);
    const int stride = width * 3;
    if (height == 288) {
        std::memcpy(out.data() + 287 * stride, out.data() + 286 * stride, stride);
    } else if (height == 576) {
        std::memcpy(out.data() + 575 * stride, out.data() + 573 * stride, stride);
        std::memcpy(out.data() + 574 * stride, out.data() + 572 * stride, stride);
    }
    return out;
}

tagFIELD_PAIR ScenePair(int width, int fieldHeight, int shiftX, unsigned seed)
{
    return {umbrekenc::MakeScene(width, fieldHeight, 0, 2, shiftX, seed),
            umbrekenc::MakeScene(width, fieldHeight, 1, 2, shiftX, seed)};
}

std::unique_ptr<CUmbrek> MakeDecoder(int width, int height, int format, bool deinterlace, bool deblock, int weight,
                                     int threshold)
{
    auto decoder = std::make_unique<CUmbrek>();
    // The fields are filled by position: weight and threshold come before deblock here, but after
    // it in the parameter list.
    tag_INITIALIZE_PARAM init {1, width, height, format, deinterlace ? 1 : 0, weight, threshold, deblock ? 1 : 0};
    // EXPECT does not stop the test, so the decoder is returned even when Initialize fails.
    EXPECT_EQ(decoder->Initialize(&init), 1);
    return decoder;
}

std::size_t OutputSize(int width, int height, int format)
{
    if (format == 3)
        return static_cast<std::size_t>(width - 16) * height * 3;
    // Format 3 takes 3 bytes per pixel and the others 2, with 3 bytes more at the end except for
    // format 7.
    return static_cast<std::size_t>(width - 16) * 2 * height + (format == 7 ? 0 : 3);
}

int Decompress(CUmbrek& decoder, const Bytes& frame, Bytes& out, tag_DECOMPRESS_PARAM* used)
{
    // The size is for 2 bytes per pixel whatever the decoder's format, so a caller with format 3
    // brings its own buffer. One that is not empty keeps its size and old contents.
    if (out.empty())
        out.resize(OutputSize(decoder.GetWidth(), decoder.GetHeight(), 7) + 3, 0);
    Bytes copy = frame;  // the decoder reads exactly this buffer
    tag_DECOMPRESS_PARAM param {};
    param.pSrc = copy.data();
    param.nSrcLength = static_cast<std::int32_t>(copy.size());
    param.pDst = out.data();
    int result = decoder.Decompress(&param);
    // The pSrc handed back points into the local copy and must not be followed after the return.
    if (used)
        *used = param;
    return result;
}

// Writes the low `count` bits, highest first. A finished 0xFF gets a 0 byte behind it, the one the
// reader skips: nine bits 111111110 give FF 00 and leave one 0 bit pending.
void CHandBits::Bits(std::uint32_t value, int count)
{
    for (int i = count - 1; i >= 0; --i) {
        m_nAccumulator = (m_nAccumulator << 1) | ((value >> i) & 1);
        if (++m_nCount == 8) {
            m_bytes.push_back(static_cast<std::uint8_t>(m_nAccumulator));
            if (m_nAccumulator == 0xFF)
                m_bytes.push_back(0);
            m_nAccumulator = 0;
            m_nCount = 0;
        }
    }
}

void CHandBits::Symbol(bool luma, bool dc, int symbol)
{
    static const auto codes = [] {
        std::array<umbrek::tagHUFFMAN_CODES, 4> c;
        umbrek::BuildHuffmanCodes(umbrek::kLumaDcSpec, c[0]);
        umbrek::BuildHuffmanCodes(umbrek::kChromaDcSpec, c[1]);
        umbrek::BuildHuffmanCodes(umbrek::kLumaAcSpec, c[2]);
        umbrek::BuildHuffmanCodes(umbrek::kChromaAcSpec, c[3]);
        return c;
    }();
    // Order 0 to 3: luma DC, chroma DC, luma AC, chroma AC. A symbol without a code has length 0
    // and writes nothing.
    const umbrek::tagHUFFMAN_CODES& table = codes[(dc ? 0 : 2) + (luma ? 0 : 1)];
    Bits(table.awCode[symbol], table.abyLength[symbol]);
}

static int CategoryOf(int v)
{
    int m = v < 0 ? -v : v, n = 0;
    while (m) {
        ++n;
        m >>= 1;
    }
    return n;
}

void CHandBits::Block(bool luma, int dc, const std::vector<std::pair<int, int>>& ac, bool endOfBlock)
{
    int category = CategoryOf(dc);
    Symbol(luma, true, category);
    // A negative value goes out as the low bits of value - 1: -3 has category 2, and -4 & 3 gives
    // 00, which ReceiveExtend turns back into -3. Category 0 has no bits.
    if (category)
        Bits(static_cast<std::uint32_t>(dc < 0 ? dc - 1 : dc) & ((1u << category) - 1), category);
    for (auto [run, level] : ac) {
        int size = CategoryOf(level);
        Symbol(luma, false, run << 4 | size);
        if (size)
            Bits(static_cast<std::uint32_t>(level < 0 ? level - 1 : level) & ((1u << size) - 1), size);
    }
    // A block whose last coefficient sits at position 63 must leave this out, as it has already
    // ended there.
    if (endOfBlock)
        Symbol(luma, false, 0x00);
}

void CHandBits::Motion(int value)
{
    // The magnitude indexes kMvdCodes and must not exceed 32.
    int magnitude = value < 0 ? -value : value;
    Bits(umbrek::kMvdCodes[magnitude].wCode, umbrek::kMvdCodes[magnitude].byLength);
    if (magnitude)
        Bits(value < 0 ? 1 : 0, 1);
}

Bytes CHandBits::Finish()
{
    // Padding goes through Bits, so a last byte that fills up to 0xFF gets its stuffing byte too.
    while (m_nCount)
        Bits(1, 1);
    return m_bytes;
}

std::uint32_t FieldSize(const Bytes& field)
{
    // Little-endian in bytes 20 to 23. The cast keeps a top byte of 128 or more from overflowing a
    // signed int.
    return field[20] | field[21] << 8 | field[22] << 16 | static_cast<std::uint32_t>(field[23]) << 24;
}

void SetFieldSize(Bytes& field, std::uint32_t size)
{
    for (int i = 0; i < 4; ++i)
        field[20 + i] = static_cast<std::uint8_t>(size >> (8 * i));
}

Bytes IntraField(const Bytes& data, int fieldBit, int structure, const std::uint8_t* t1, const std::uint8_t* t2,
                 const std::uint8_t* t3)
{
    Bytes field(umbrek::kIntraHeaderSize, 0);
    std::memcpy(field.data() + umbrek::kIntraLumaTableOffset, t1, 64);
    std::memcpy(field.data() + umbrek::kChromaTableOffset, t3, 64);
    std::memcpy(field.data() + umbrek::kInterLumaTableOffset, t2, 64);
    field.insert(field.end(), data.begin(), data.end());
    // Called once the data is in place, so that the header can be set for the whole field.
    umbrekenc::SetFieldHeader(field, umbrek::kKindIntra, fieldBit, structure);
    return field;
}

Bytes InterField(int kind, const Bytes& data, int fieldBit, int structure)
{
    // Unlike an intra field, this one has the short header and carries no quantiser tables.
    Bytes field(umbrek::kFieldHeaderSize, 0);
    field.insert(field.end(), data.begin(), data.end());
    umbrekenc::SetFieldHeader(field, kind, fieldBit, structure);
    return field;
}

} // namespace decodertest
