/*
 * Decodes one compressed frame at a time into the caller's buffer. Initialize must succeed first:
 * it allocates the stores and work memory and builds one field decoder per channel. Decompress
 * then checks the lengths and passes the frame to DecodeFrame, which splits it into one picture or
 * two fields for DecodeField; that runs the channel's decoder and hands finished pictures to
 * WritePair or WriteSingle for deblocking and layout. With output format 3 they write to a staging
 * picture, converted to BGR at the end. The channels of the latest intra and inter fields persist
 * between calls and decide when a pair is written.
 */
#include "Umbrek.h"

#include "ColorConvert.h"
#include "DebugTrace.h"
#include "DeblockFilter.h"
#include "FieldDecoder.h"
#include "FieldLayout.h"
#include "InterlaceFilter.h"
#include "PictureWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace umbrek;

namespace {

constexpr std::size_t kAlignment = 64;
// Six blocks of 64 values for each of the two channels, 1536 bytes in all.
constexpr std::size_t kBlocksBytes = 2 * 6 * 64 * sizeof(std::int16_t);
// Two BGR lines at the greatest output width, which is what ConvertStagingToBgr needs for a
// picture of odd height.
constexpr std::size_t kScratchBytes = 2 * (kMaxWidth - 16) * 3;

// A size of 64 stays 64, and 65 becomes 128.
constexpr std::size_t RoundUp(std::size_t size) { return (size + kAlignment - 1) / kAlignment * kAlignment; }

// aligned_alloc wants a size that is a multiple of the alignment, hence the rounding. It returns
// null on failure, so callers must test the result.
unsigned char* AllocateAligned(std::size_t size)
{
    return static_cast<unsigned char*>(std::aligned_alloc(kAlignment, RoundUp(size)));
}

// The colour tables are filled when the library is loaded, as well as by
// every constructor.
struct ColorSpaceAtLoad {
    ColorSpaceAtLoad() { InitColorSpace(); }
} g_colorSpaceAtLoad;

} // namespace

void CUmbrek::AlignedFree::operator()(unsigned char* p) const
{
    // The memory comes from aligned_alloc, so it has to go back through free, not delete.
    std::free(p);
}

// A failed allocation leaves a null pointer instead of throwing; Initialize tests all three and
// refuses to start.
CUmbrek::CUmbrek()
    : m_pInterlace(new (std::nothrow) CInterlaceFilter), m_pDeblock(new (std::nothrow) CDeblockFilter),
      m_pTrace(new (std::nothrow) CDebugTrace)
{
    InitColorSpace();
}

CUmbrek::~CUmbrek()
{
    Release();
}

// Returns 1 on success and 0 otherwise. Parameters are checked before anything is released, so a
// rejected call leaves an earlier setup working, while a failed allocation later on ends in
// Release and leaves the object uninitialized.
unsigned char CUmbrek::Initialize(tag_INITIALIZE_PARAM* param)
{
    if (!param || !m_pInterlace || !m_pDeblock || !m_pTrace)
        return 0;
    // Pictures must fit the field stores, and the output must have columns left
    // after the 16 that are dropped.
    if (param->nWidth % 16 != 0 || param->nWidth <= 16 || param->nWidth > kMaxWidth || param->nHeight < 1 ||
        param->nHeight > kMaxHeight)
        return 0;
    if (m_bInitialized)
        Release();

    m_nReserved = param->nReserved;
    m_nWidth = param->nWidth;
    m_nHeight = param->nHeight;
    m_nOutputFormat = param->nOutputFormat;
    m_bDeinterlace = param->bDeinterlace;
    m_bDeblock = param->bDeblock;
    m_nChannels = 2;

    // Three picture stores for each of the two channels, in one allocation.
    m_pStores.reset(AllocateAligned(2 * 3 * static_cast<std::size_t>(kPictureStoreSize)));
    const std::size_t workBytes =
        RoundUp(kBlocksBytes) + 2 * RoundUp(kPictureStoreSize) + RoundUp(kScratchBytes);
    // One allocation is cut into the coefficient blocks, two deblocking pictures and the scratch
    // lines. Each part is rounded up separately so that the next one also starts on a 64-byte
    // boundary.
    m_pWork.reset(AllocateAligned(workBytes));
    if (m_nOutputFormat == 3)
        m_pStaging.reset(AllocateAligned(static_cast<std::size_t>(m_nWidth) * m_nHeight * 3));
    if (!m_pStores || !m_pWork || (m_nOutputFormat == 3 && !m_pStaging)) {
        Release();
        return 0;
    }
    std::memset(m_pStores.get(), 0, 2 * 3 * static_cast<std::size_t>(kPictureStoreSize));
    if (m_pStaging)
        std::memset(m_pStaging.get(), 0, static_cast<std::size_t>(m_nWidth) * m_nHeight * 3);
    std::memset(m_pWork.get(), 0, workBytes);

    unsigned char* work = m_pWork.get();
    auto* blocks = reinterpret_cast<std::int16_t*>(work);
    m_pDeblockA = work + RoundUp(kBlocksBytes);
    m_pDeblockB = m_pDeblockA + RoundUp(kPictureStoreSize);
    m_pScratch = m_pDeblockB + RoundUp(kPictureStoreSize);

    // Channel 1 starts three stores and 384 coefficients after channel 0, so the two decoders
    // share no memory here. They only borrow it: m_pStores and m_pWork must outlive them.
    for (int channel = 0; channel < 2; ++channel) {
        unsigned char* stores = m_pStores.get() + channel * 3 * static_cast<std::size_t>(kPictureStoreSize);
        m_pDecoders[channel] = new (std::nothrow)
            CFieldDecoder(stores, stores + kPictureStoreSize, stores + 2 * kPictureStoreSize,
                          blocks + channel * 6 * 64);
        if (!m_pDecoders[channel]) {
            Release();
            return 0;
        }
    }

    m_pDeblock->InitTables();
    // Taller pictures than one field store can hold are treated as two interleaved fields, and
    // DecodeFrame halves the height for each.
    m_bInterlaced = m_nHeight > kMaxFieldHeight;
    // The filter's layout must match what FilterOutput will hand it: the planar staging picture
    // for format 3, packed lines otherwise.
    m_pInterlace->Init(m_nOutputFormat == 3 ? CInterlaceFilter::kPlanarLuma : CInterlaceFilter::kPackedYuyv,
                       param->nDeinterlaceWeight, param->nDeinterlaceThreshold);
    m_pTrace->Resolve();
    m_bInitialized = 1;
    return 1;
}

// The decoders go first because they point into the stores and work memory freed after them.
// Pointers are nulled on the way, so a repeated call has nothing left to free.
void CUmbrek::Release()
{
    for (CFieldDecoder*& decoder : m_pDecoders) {
        delete decoder;
        decoder = nullptr;
    }
    m_pStores.reset();
    m_pWork.reset();
    m_pStaging.reset();
    m_pDeblockA = m_pDeblockB = m_pScratch = nullptr;
    m_bInterlaced = 0;
    m_nWidth = 0;
    m_nHeight = 0;
    m_bKeyFieldSeen = 0;
    m_bDeinterlace = 0;
    m_bInitialized = 0;
}

int CUmbrek::GetWidth()
{
    return m_nWidth;
}

int CUmbrek::GetHeight()
{
    return m_nHeight;
}

// Returns 1 only when the sizes in the headers add up to exactly nSrcLength. A single picture must
// fill the buffer by itself; with two fields the total is the aligned start of the second plus its
// size.
int CUmbrek::VerifyLength(unsigned long nSrcLength, unsigned char* pSrc)
{
    // Every header read below lies inside the frame, and every field is at
    // least as long as its own header (an intra field's is 732 bytes).
    if (!pSrc || nSrcLength < static_cast<unsigned long>(kFieldHeaderSize))
        return 0;
    const tagFIELD_HEADER first = ReadFieldHeader(pSrc);
    // Sums are kept in 64 bits so that two large 32-bit sizes cannot wrap around to a matching
    // total.
    const std::uint64_t size1 = first.dwSize;
    if (size1 > nSrcLength)
        return 0;
    auto tooShort = [](const tagFIELD_HEADER& header) {
        return header.dwSize < static_cast<std::uint32_t>(header.nKind == kKindIntra ? kIntraHeaderSize
                                                                                     : kFieldHeaderSize);
    };
    if (tooShort(first))
        return 0;

    std::uint64_t hdrSize;
    if (IsOnePicture(first.nStructure)) {
        hdrSize = size1;
    } else {
        const std::uint64_t offset = RoundUpToFieldAlignment(size1);
        // The second header must lie wholly inside the buffer before it is read.
        if (offset + kFieldHeaderSize > nSrcLength)
            return 0;
        const tagFIELD_HEADER second = ReadFieldHeader(pSrc + offset);
        if (second.dwSize >= nSrcLength || tooShort(second))
            return 0;
        hdrSize = offset + second.dwSize;
    }
    m_pTrace->Write("=====>>>nSrcLength:%d HdrSize:%d\n", static_cast<int>(nSrcLength), static_cast<int>(hdrSize));
    return hdrSize == nSrcLength ? 1 : 0;
}

// Returns 1 when the frame was decoded and 0 otherwise. The output size is filled in before the
// buffers are checked, so a call with a null pSrc or pDst still reports it, though it returns 0.
int CUmbrek::Decompress(tag_DECOMPRESS_PARAM* param)
{
    if (!m_bInitialized || !param)
        return 0;
    param->nOutWidth = m_nWidth - 16;
    param->nOutHeight = m_nHeight;
    if (!param->pSrc || !param->pDst)
        return 0;

    if (param->nSrcLength < kFieldHeaderSize ||
        !VerifyLength(static_cast<unsigned long>(param->nSrcLength), param->pSrc)) {
        m_pTrace->Write(">>>>Differnt File size\n");
        return 0;
    }
    m_pTrace->Write(">>>> File size OK\n");

    const tagFIELD_HEADER header = ReadFieldHeader(param->pSrc);
    // One picture must fit a field store; two fields are only meaningful for
    // interlaced heights.
    if (IsOnePicture(header.nStructure) ? m_nHeight > kMaxFieldHeight : header.nStructure == 1 && !m_bInterlaced)
        return 0;

    // DecodeField cuts each field's end to this, so that a size in a header cannot carry the
    // decoder past the input.
    m_pFrameEnd = param->pSrc + param->nSrcLength;
    const bool rgb = m_nOutputFormat == 3;
    const int packedStride = (m_nWidth - 16) * 2;
    // Format 7 starts its first luminance byte at dst[0]; the other packed formats start it at
    // dst[3].
    const int byteOffset = m_nOutputFormat != 7 ? 1 : 0;
    int count = 0;
    switch (header.nKind) {
    case kKindReplenish:
        // A replenish frame updates earlier pictures, so it is refused until an intra frame has
        // decoded successfully since the last Release.
        if (!m_bKeyFieldSeen)
            return 0;
        [[fallthrough]];
    case kKindIntra:
        if (rgb) {
            count = Decode_D1_For_RGB(m_nWidth, m_nHeight, param->pSrc, m_pStaging.get(), m_nWidth - 16, 0);
            // The conversion covers the whole staging picture and runs after any deinterlacing.
            // When decoding fails, pDst is left as it was.
            if (count > 0)
                ConvertStagingToBgr(m_nWidth, m_nHeight, m_pStaging.get(), param->pDst, m_pScratch);
        } else {
            count = Decode_D1(m_nWidth, m_nHeight, param->pSrc, param->pDst, packedStride, byteOffset);
        }
        if (count > 0 && header.nKind == kKindIntra)
            m_bKeyFieldSeen = 1;
        break;
    case kKindMotion:
        // Both channels' pictures advance; nothing reaches the caller's buffer.
        m_bWriteOutput = false;
        // The null destination is never written: with m_bWriteOutput false, WritePair and
        // WriteSingle return at once and DecodeFrame skips its final filter pass.
        count = Decode_D1(m_nWidth, m_nHeight, param->pSrc, nullptr, packedStride, byteOffset);
        m_bWriteOutput = true;
        break;
    default:
        return 0;
    }
    m_pFrameEnd = nullptr;
    if (count > 0) {
        param->nUsedLength = count;
        return 1;
    }
    return 0;
}

int CUmbrek::Decode_D1(int width, int height, unsigned char* src, unsigned char* dst, int stride, int byteOffset)
{
    return DecodeFrame(false, width, height, src, dst, stride, byteOffset);
}

int CUmbrek::Decode_D1_For_RGB(int width, int height, unsigned char* src, unsigned char* dst, int stride,
                               int byteOffset)
{
    return DecodeFrame(true, width, height, src, dst, stride, byteOffset);
}

int CUmbrek::Decode(int width, int fieldHeight, unsigned char* data, unsigned char* dst, int stride, int kind,
                    int fieldBit, int byteOffset)
{
    return DecodeField(false, width, fieldHeight, data, dst, stride, kind, fieldBit, byteOffset);
}

int CUmbrek::Decode_For_RGB(int width, int fieldHeight, unsigned char* data, unsigned char* dst, int stride,
                            int kind, int fieldBit, int byteOffset)
{
    return DecodeField(true, width, fieldHeight, data, dst, stride, kind, fieldBit, byteOffset);
}

// Returns the decoder's byte count for the frame, or zero or less on failure. A structure that is
// neither a single picture nor 1 gives -1.
int CUmbrek::DecodeFrame(bool rgb, int width, int height, unsigned char* src, unsigned char* dst, int stride,
                         int byteOffset)
{
    const tagFIELD_HEADER first = ReadFieldHeader(src);
    // The intra decoder takes a field from its header on, the other two from just behind it.
    // DecodeField relies on the same rule to find its way back to the header, so both places must
    // change together.
    auto dataOf = [](unsigned char* field, int kind) { return kind == kKindIntra ? field : field + kFieldHeaderSize; };

    if (IsOnePicture(first.nStructure)) {
        int count = DecodeField(rgb, width, height, dataOf(src, first.nKind), dst, stride, first.nKind,
                                first.nFieldBit, byteOffset);
        if (rgb)
            m_pTrace->Write("KT2859_CONFIG_240 Header Size:%d ReturnSize:%d (%d) \n", static_cast<int>(first.dwSize),
                            count, static_cast<int>(first.dwSize) - count);
        return count;
    }
    if (first.nStructure != 1)
        return -1;

    const int fieldHeight = height / 2;
    // Cleared for each frame, since the flag should speak only of the weaves made below.
    m_bUnfilteredWeave = false;
    DecodeField(rgb, width, fieldHeight, dataOf(src, first.nKind), dst, stride, first.nKind, first.nFieldBit,
                byteOffset);
    const std::uint64_t offset = RoundUpToFieldAlignment(first.dwSize);
    unsigned char* secondField = src + offset;
    const tagFIELD_HEADER second = ReadFieldHeader(secondField);
    int count = DecodeField(rgb, width, fieldHeight, dataOf(secondField, second.nKind), dst, stride, second.nKind,
                            second.nFieldBit, byteOffset);
    // The filter once more over the whole frame changes only a weave that went
    // out unfiltered: on a filtered frame a second pass is a no-op.
    if (m_bDeinterlace && m_bWriteOutput && m_bUnfilteredWeave)
        FilterOutput(rgb, dst, byteOffset, height);
    if (rgb || count <= 0)
        return count;
    // The count is measured within the second field, so its offset is added to get a length from
    // the start of the frame.
    return static_cast<int>(offset) + count;
}

// Decodes one field into its channel's decoder and writes output when a picture is due. Returns
// the decoder's used length, -1 when the field cannot be decoded, or 0 for an unknown kind.
int CUmbrek::DecodeField(bool rgb, int width, int fieldHeight, unsigned char* data, unsigned char* dst, int stride,
                         int kind, int fieldBit, int byteOffset)
{
    const int channel = fieldBit == 0 ? 1 : 0;
    CFieldDecoder* decoder = m_pDecoders[channel];
    unsigned char* header = kind == kKindIntra ? data : data - kFieldHeaderSize;
    std::uint64_t size = ReadFieldHeader(header).dwSize;
    if (m_pFrameEnd)
        size = std::min<std::uint64_t>(size, static_cast<std::uint64_t>(m_pFrameEnd - header));
    const unsigned char* end = header + size;

    switch (kind) {
    case kKindIntra:
        // The size is set only when it changes, so a run of equal intra fields keeps the decoder's
        // setup.
        if (decoder->GetWidth() != width || decoder->GetFieldHeight() != fieldHeight)
            decoder->SetSize(width, fieldHeight);
        if (!decoder->DecodeIntraField(data, end))
            return -1;
        if (m_bInterlaced) {
            m_nLastIntraChannel = channel;
            // If the last inter field was of channel 0 and intra fields now arrive for channel 1
            // and then 0, the first writes nothing and the second writes the pair, when both key
            // pictures belong to this frame.
            if (channel == m_nLastInterChannel)
                WritePair(rgb, m_pDecoders[1]->GetKeyPicture(), m_pDecoders[0]->GetKeyPicture(), fieldHeight, dst,
                          stride, byteOffset, true);
        } else {
            WriteSingle(rgb, decoder->GetKeyPicture(), channel, fieldHeight, dst, byteOffset);
        }
        break;
    case kKindReplenish:
    case kKindMotion: {
        // Inter fields build on the channel's own intra field: its size,
        // tables and picture.
        if (!decoder->HasKeyField() || decoder->GetWidth() != width || decoder->GetFieldHeight() != fieldHeight)
            return -1;
        const int ok = kind == kKindReplenish ? decoder->DecodeReplenishField(data, end)
                                              : decoder->DecodeMotionField(data, end);
        if (!ok)
            return -1;
        if (m_bInterlaced) {
            m_nLastInterChannel = channel;
            // The mirror of the intra case: after intra fields ending on channel 0, an inter field
            // of channel 1 only updates its decoder, and the one of channel 0 that follows writes
            // both current pictures.
            if (channel == m_nLastIntraChannel)
                WritePair(rgb, m_pDecoders[1]->GetCurrentPicture(), m_pDecoders[0]->GetCurrentPicture(), fieldHeight,
                          dst, stride, byteOffset, kind == kKindReplenish);
        } else {
            WriteSingle(rgb, decoder->GetCurrentPicture(), channel, fieldHeight, dst, byteOffset);
        }
        decoder->FinishInterField();
        break;
    }
    default:
        return 0;
    }
    return decoder->GetUsedLength();
}

// Weaves two field pictures into one frame. Deblocking works on copies in the two work pictures,
// because the decoders' own pictures are what later inter fields build on.
void CUmbrek::WritePair(bool rgb, unsigned char* even, unsigned char* odd, int fieldHeight, unsigned char* dst,
                        int stride, int byteOffset, bool filter)
{
    if (!m_bWriteOutput)
        return;
    if (m_bDeblock) {
        DeBlock_Frame(odd, even, m_pDeblockA, m_pDeblockB, m_nWidth, fieldHeight, 0);
        odd = m_pDeblockA;
        even = m_pDeblockB;
    }
    if (rgb)
        WeaveFieldsPlanar(m_nWidth, fieldHeight, even, odd, dst);
    else
        WeaveFieldsPacked(m_nWidth, fieldHeight, even, odd, dst, stride, byteOffset != 0);
    // An unfiltered weave is noted here so that DecodeFrame can filter the frame once both fields
    // are done.
    if (!filter)
        m_bUnfilteredWeave = true;
    else if (m_bDeinterlace)
        FilterOutput(rgb, dst, byteOffset, 2 * fieldHeight);
}

// Writes one picture that is a whole frame by itself, so there is no second field to weave and no
// deinterlacing. The channel only picks the work buffer and is passed along.
void CUmbrek::WriteSingle(bool rgb, unsigned char* picture, int channel, int fieldHeight, unsigned char* dst,
                          int byteOffset)
{
    if (!m_bWriteOutput)
        return;
    if (m_bDeblock) {
        unsigned char* buffer = channel == 0 ? m_pDeblockA : m_pDeblockB;
        DeBlock_Field(picture, buffer, m_nWidth, fieldHeight, static_cast<unsigned char>(channel));
        picture = buffer;
    }
    if (rgb)
        CopyFieldPlanar(m_nWidth, fieldHeight, picture, dst);
    else
        WriteFieldPacked(m_nWidth, fieldHeight, picture, dst, byteOffset != 0);
}

void CUmbrek::FilterOutput(bool rgb, unsigned char* dst, int byteOffset, int height)
{
    // With the byte offset the lines begin at dst + 3, so the filter has to start there too. In
    // the RGB case dst is the staging picture, whose luminance comes first.
    if (!rgb && byteOffset)
        m_pInterlace->DeinterlaceFromPreviousByte(m_nWidth - 16, height, dst + 3);
    else
        m_pInterlace->Deinterlace(m_nWidth - 16, height, dst);
}

void CUmbrek::DeBlock_Frame(unsigned char* sourceA, unsigned char* sourceB, unsigned char* destinationA,
                            unsigned char* destinationB, int width, int height, unsigned char channel)
{
    DeBlock_Field(sourceA, destinationA, width, height, channel);
    DeBlock_Field(sourceB, destinationB, width, height, channel);
}

void CUmbrek::DeBlock_Field(unsigned char* source, unsigned char* destination, int width, int height,
                            unsigned char /*channel*/)
{
    // Copies all three planes at the full coded width, 311040 bytes for 720 x 288, since the
    // filter then changes the copy in place.
    std::memcpy(destination, source, static_cast<std::size_t>(width) * height * 3 / 2);
    m_pDeblock->FilterPicture(destination, width, height);
}
