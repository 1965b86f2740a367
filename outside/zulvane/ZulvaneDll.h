#pragma once

// The MPEG-4 codec library the clip player decodes codecs 5, 6 and 7 with.
// One object decodes one stream at a time: MPEG4DecodeInit with the picture
// size and the stream's mode, MPEG4Decode per coded frame, MPEG4DecodeClose
// before the object goes.
//
// Modes: 0 delivers the picture top row first, 1 and 2 bottom row first; all
// deliver 24-bit B,G,R pixels, width x height, rows without padding. The flag
// asks for deblocking of the decoded picture.
//
// A stream must announce its picture size (its VOL header) before frames can
// be decoded, and that size must be the one given to MPEG4DecodeInit: frames
// of any other size are refused, so the caller's picture buffer is never
// written past width x height x 3 bytes.
//
// Used by one thread at a time.

#include "WinTypes.h"

#include <vector>

class CZulvaneDll {
public:
    CZulvaneDll();
    virtual ~CZulvaneDll();
    CZulvaneDll(const CZulvaneDll&) = delete;
    CZulvaneDll& operator=(const CZulvaneDll&) = delete;

    // 1 when the stream is ready, 0 when the size or mode is out of range or
    // the decoder cannot be made. Sizes are even, from 4 x 2 to 4096 x 4096.
    virtual int MPEG4DecodeInit(int nWidth, int nHeight, int nMode, int nFlag, int nReserved);

    // Decodes one coded frame from pSrc (nLength bytes) into pDst. 1 when a
    // picture came out (pDst then holds it), 0 when none did (stream headers
    // only, a frame that cannot be decoded yet, or corrupt data), -1 when the
    // object is not ready or the arguments do not match its stream.
    virtual int MPEG4Decode(const win::BYTE* pSrc, win::BYTE* pDst, int nWidth, int nHeight, win::DWORD nLength,
                            int nReserved, int nMode);

    // Ends the stream. 1 when one was open.
    virtual int MPEG4DecodeClose(int nMode);

    // Pictures written from here on go to another thread next (the same
    // bytes, written past this core's caches where the processor allows).
    void SetPicturesForAnotherThread(bool bOther) { m_bForAnotherThread = bOther; }

    // Largest coded frame accepted (a picture never codes to more than this).
    static constexpr win::DWORD MAX_FRAME_LENGTH = 1658880;

private:
    void* m_pHandle = nullptr;
    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nMode = 0;
    int m_nFlag = 0;
    bool m_bHaveVol = false;        // a header of the expected size was seen
    bool m_bForAnotherThread = false;
    std::vector<win::BYTE> m_input; // the frame with zeroed room behind it
    std::vector<win::BYTE> m_planes; // the decoded picture: luma, then the two chroma planes
};
