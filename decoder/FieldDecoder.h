#pragma once

// The decoder of one field channel: its three pictures (the key picture
// written by intra fields and two inter pictures that inter fields write in
// turn), its quantiser tables, the bit reader and the three field kinds.

#include "BitReader.h"
#include "FieldLayout.h"

#include <cstdint>

namespace umbrek {

class CFieldDecoder {
public:
    // Pictures are kPictureStoreSize bytes each; blocks is 6 x 64 values,
    // 16-byte aligned.
    CFieldDecoder(std::uint8_t* key, std::uint8_t* interA, std::uint8_t* interB, std::int16_t* blocks);
    virtual ~CFieldDecoder();

    CFieldDecoder(const CFieldDecoder&) = delete;
    CFieldDecoder& operator=(const CFieldDecoder&) = delete;

    // Width: a multiple of 16 up to kMaxWidth; field height up to kMaxFieldHeight.
    void SetSize(int width, int fieldHeight);
    int GetWidth() const { return m_nWidth; }
    int GetFieldHeight() const { return m_nFieldHeight; }

    // Each returns 1 on success, 0 when a block fails or the field cannot be
    // decoded. data..end is the field: for intra fields data is the field
    // header, for the inter kinds the byte after it.
    int DecodeIntraField(const std::uint8_t* data, const std::uint8_t* end);
    int DecodeReplenishField(const std::uint8_t* data, const std::uint8_t* end);
    int DecodeMotionField(const std::uint8_t* data, const std::uint8_t* end);

    // After a successful inter field: it becomes the reference, and the next
    // inter field writes the other inter picture.
    void FinishInterField();

    // Bytes the last field took, counted from the pointer it was given.
    int GetUsedLength() const { return m_nReaderOrigin + m_reader.Consumed(); }

    // True once an intra field has been decoded: inter fields need its size,
    // tables and picture.
    bool HasKeyField() const { return m_bHasKeyField; }

    std::uint8_t* GetKeyPicture() const { return m_pKey; }
    std::uint8_t* GetCurrentPicture() const { return m_pCurrent; }
    std::uint8_t* GetReferencePicture() const { return m_pReference; }
    unsigned GetInterFieldCount() const { return m_nInterFieldCount; }
    const std::uint8_t* GetIntraLumaTable() const { return m_abyT1; }
    const std::uint8_t* GetInterLumaTable() const { return m_abyT2; }
    const std::uint8_t* GetChromaTable() const { return m_abyT3; }
    std::int16_t GetDcPredictor(int component) const { return m_anPredictor[component]; }

    // Entropy operations on a bit reader (exposed for tests).
    static int DecodeLumaDcCategory(CBitReader& reader);    // 0..11, 255 = no code
    static int DecodeChromaDcCategory(CBitReader& reader);  // 0..11, 255 = no code
    static int DecodeAcSymbol(CBitReader& reader, bool luma);
    static int ReceiveExtend(CBitReader& reader, int size);
    static int DecodeMotionValue(CBitReader& reader);       // -32..32

    static std::int16_t Median3(std::int16_t a, std::int16_t b, std::int16_t c);
    static void SmoothBlock(std::int16_t* block);
    // SmoothBlock of the 8x8 bytes at ref (what a moved block fetches).
    static void SmoothFetched(const std::uint8_t* ref, int stride, std::int16_t* out);
    // SmoothFetched of eight blocks at once: block i from refs[i] into
    // out + 64 i (the walk along each row is serial, so the vector unit
    // takes one block per lane).
    static constexpr int kSmoothBatch = 8;
    static void SmoothFetchedBatch(const std::uint8_t* const refs[kSmoothBatch], int stride, std::int16_t* out);
    // SmoothFetchedBatch of sixteen blocks: with AVX2 one batch in each
    // 128-bit half (HaveAvx2() of CpuFeatures.h), otherwise two batches.
    static constexpr int kWideSmoothBatch = 16;
    static void SmoothFetchedBatchWide(const std::uint8_t* const refs[kWideSmoothBatch], int stride,
                                       std::int16_t* out);

    // Decodes one block into coefficients (not transformed). With a
    // predictor the DC is differential (intra); without, it stands alone.
    bool DecodeBlock(std::int16_t* block, bool luma, const std::uint8_t* quant, std::int16_t* predictor);

    CBitReader& Reader() { return m_reader; }

private:
    std::uint8_t* SelectInterPicture() const;
    // The inverse DCT of the block DecodeBlock has just filled.
    void Transform(std::int16_t* block) const;
    void CopyChroma(const std::uint8_t* from, std::uint8_t* to) const;
    bool DecodeIntraBlockInto(int component, std::uint8_t* dst, int stride);
    // The Cb and Cr blocks of an inter macroblock, transformed: a replenished
    // field stores them over the copied chroma, a moved one adds them to it.
    using PlaceBlock = void (*)(const std::int16_t* block, int rows, std::uint8_t* dst, int stride);
    template <PlaceBlock Place>
    bool DecodeInterChroma(int row, int column);
    std::int16_t& Grid(int y, int x) { return m_anGrid[(y + 1) * kGridStride + (x + 1)]; }
    void ClearGrid();
    void PredictMotion(int row, int column, const int* differences);
    // The 8x8 luminance block (y, x) from the reference by its offset, plus
    // the residual (8x8 values, or none). Smoothed fetches wait in a queue
    // that MoveQueued empties.
    void MoveBlock(int y, int x, const std::int16_t* residual);
    // Moved blocks waiting to be smoothed as one batch.
    void MoveQueued();
    // The head of a motion-compensated macroblock: false when it is not
    // coded, else its pattern and its four motion differences.
    bool ReadMotionHead(int& pattern, int* differences);
    // Ends a motion-compensated field that failed; returns 0.
    int AbandonMotionField();

    static constexpr int kGridStride = 92;  // 90 block columns and a zero column each side
    static constexpr int kGridRows = 2 * kMaxFieldHeight / 16 + 1;

    std::uint8_t* m_pKey;
    std::uint8_t* m_pInter[2];
    std::uint8_t* m_pReference;
    std::uint8_t* m_pCurrent;
    std::int16_t* m_pBlocks;

    int m_nWidth = 0;
    int m_nFieldHeight = 0;
    int m_nMbColumns = 0;
    int m_nMbRows = 0;
    int m_nLumaSize = 0;

    std::uint8_t m_abyT1[64];  // intra luminance, zigzag order
    std::uint8_t m_abyT2[64];  // inter luminance
    std::uint8_t m_abyT3[64];  // chrominance

    CBitReader m_reader;
    int m_nReaderOrigin = 0;
    std::int16_t m_anPredictor[3] = {0, 0, 0};
    unsigned m_nInterFieldCount = 0;
    bool m_bHasKeyField = false;
    // Rows of the last block decoded that may hold coefficients (0: the DC alone).
    int m_nRows = 8;

    std::int16_t m_anGrid[kGridStride * kGridRows];

    struct tagQUEUED_MOVE {
        const std::uint8_t* pSource;
        std::uint8_t* pOut;
        bool bResidual;
    };
    tagQUEUED_MOVE m_aQueue[kWideSmoothBatch] {};
    int m_nQueued = 0;
    int m_nBatch = kSmoothBatch;  // moves smoothed at once: the wide batch with AVX2
    alignas(32) std::int16_t m_anQueuedResidual[kWideSmoothBatch][64];
    alignas(32) std::int16_t m_anSmoothed[kWideSmoothBatch * 64];
};

} // namespace umbrek
