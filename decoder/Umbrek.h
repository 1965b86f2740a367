#pragma once

// Umbrek: the decoder of the recorders' own field video (clip codec 8). One
// object decodes one stream: Initialize once with the picture size and the
// output wanted, then Decompress one coded frame per call into the caller's
// buffer, and Release at the end. An object is used by one thread at a time.

#include <cstdint>
#include <memory>

#define UMBREK_API __attribute__((visibility("default")))

namespace umbrek {
class CFieldDecoder;
class CInterlaceFilter;
class CDeblockFilter;
class CDebugTrace;
}

struct tag_INITIALIZE_PARAM {
    std::int32_t nReserved;              // kept, never used (the player passes 1)
    std::int32_t nWidth;                 // coded width: a multiple of 16, 32..720
    std::int32_t nHeight;                // frame height, at most 576; over 288 means two fields
    std::int32_t nOutputFormat;          // 3: 24-bit BGR; 7: packed Y U Y V at byte 0; other: the same at byte 3
    std::int32_t bDeinterlace;           // filter woven frames (weight and threshold below)
    std::int32_t nDeinterlaceWeight;
    std::int32_t nDeinterlaceThreshold;
    std::int32_t bDeblock;               // deblock every picture before it is written
};
static_assert(sizeof(tag_INITIALIZE_PARAM) == 32);

struct tag_DECOMPRESS_PARAM {
    unsigned char* pSrc;       // in: the coded frame
    std::int32_t nSrcLength;   // in: its length in bytes
    unsigned char* pDst;       // in: the output picture
    std::int32_t nOutWidth;    // out: nWidth - 16
    std::int32_t nOutHeight;   // out: nHeight
    std::int32_t nUsedLength;  // out, on success: the bytes the decoder reports as used
};

// The output picture is (nWidth - 16) x nHeight: the rightmost 16 coded
// columns are dropped.
//   format 3: B,G,R bytes, lines top first, no padding: (nWidth-16) * nHeight * 3 bytes;
//   format 7: Y0 U Y1 V, (nWidth-16) * 2 bytes a line, from pDst;
//   any other format: the same bytes from pDst + 3 (the buffer needs 3 more bytes).
class UMBREK_API CUmbrek {
public:
    CUmbrek();
    virtual ~CUmbrek();

    CUmbrek(const CUmbrek&) = delete;
    CUmbrek& operator=(const CUmbrek&) = delete;

    // Sets the object up for one stream; 0 when the parameters are out of
    // range (width not a multiple of 16 or not within 32..720, height not
    // within 1..576) or memory is short.
    unsigned char Initialize(tag_INITIALIZE_PARAM* param);

    // Decodes one coded frame: 1 done, 0 nothing decoded. A frame whose
    // first field is motion compensated advances the decoder's pictures but
    // leaves pDst as it was.
    int Decompress(tag_DECOMPRESS_PARAM* param);

    void Release();

    int GetWidth();
    int GetHeight();

protected:
    int VerifyLength(unsigned long nSrcLength, unsigned char* pSrc);
    int Decode_D1(int width, int height, unsigned char* src, unsigned char* dst, int stride, int byteOffset);
    int Decode_D1_For_RGB(int width, int height, unsigned char* src, unsigned char* dst, int stride,
                          int byteOffset);
    int Decode(int width, int fieldHeight, unsigned char* data, unsigned char* dst, int stride, int kind,
               int fieldBit, int byteOffset);
    int Decode_For_RGB(int width, int fieldHeight, unsigned char* data, unsigned char* dst, int stride, int kind,
                       int fieldBit, int byteOffset);
    void DeBlock_Frame(unsigned char* sourceA, unsigned char* sourceB, unsigned char* destinationA,
                       unsigned char* destinationB, int width, int height, unsigned char channel);
    void DeBlock_Field(unsigned char* source, unsigned char* destination, int width, int height,
                       unsigned char channel);

private:
    struct AlignedFree {
        void operator()(unsigned char* p) const;
    };
    using Buffer = std::unique_ptr<unsigned char[], AlignedFree>;

    int DecodeFrame(bool rgb, int width, int height, unsigned char* src, unsigned char* dst, int stride,
                    int byteOffset);
    int DecodeField(bool rgb, int width, int fieldHeight, unsigned char* data, unsigned char* dst, int stride,
                    int kind, int fieldBit, int byteOffset);
    void WritePair(bool rgb, unsigned char* even, unsigned char* odd, int fieldHeight, unsigned char* dst,
                   int stride, int byteOffset, bool filter);
    void WriteSingle(bool rgb, unsigned char* picture, int channel, int fieldHeight, unsigned char* dst,
                     int byteOffset);
    void FilterOutput(bool rgb, unsigned char* dst, int byteOffset, int height);

    int m_nReserved = 0;
    umbrek::CFieldDecoder* m_pDecoders[2] = {nullptr, nullptr};
    Buffer m_pStores;           // per channel: key picture and two inter pictures
    Buffer m_pWork;             // coefficient blocks, deblocking buffers
    Buffer m_pStaging;          // format 3 only
    unsigned char* m_pDeblockA = nullptr;
    unsigned char* m_pDeblockB = nullptr;
    int m_nChannels = 0;
    int m_bInterlaced = 0;
    int m_bInitialized = 0;
    int m_nLastInterChannel = 0;  // survive Initialize and Release
    int m_nLastIntraChannel = 0;
    int m_bDeblock = 0;
    int m_nOutputFormat = 0;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_bKeyFieldSeen = 0;
    int m_bDeinterlace = 0;

    std::unique_ptr<umbrek::CInterlaceFilter> m_pInterlace;
    std::unique_ptr<umbrek::CDeblockFilter> m_pDeblock;
    std::unique_ptr<umbrek::CDebugTrace> m_pTrace;
    unsigned char* m_pScratch = nullptr;  // two BGR lines, inside the work block
    const unsigned char* m_pFrameEnd = nullptr;
    bool m_bWriteOutput = true;           // false while a motion-compensated frame is decoded
    bool m_bUnfilteredWeave = false;      // a weave of this frame skipped the interlace filter
};
