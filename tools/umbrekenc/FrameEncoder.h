#pragma once

// Coded frames of the field format: one picture (structure 3 or 4) or two
// fields (structure 1), the second field starting at the first one's size
// rounded up to a multiple of 255. Field bit 0 is channel 1, which the
// decoder weaves onto the even output lines.

#include "FieldEncoder.h"

#include <cstdint>
#include <vector>

namespace umbrekenc {

struct tagFIELD_OPTIONS {
    int nKind = 0;                                    // 0 intra, 1 replenishment, 2 motion
    const std::vector<bool>* pCodedMacroblocks = nullptr;  // replenishment: which macroblocks to send
    int nShiftX = 0;                                  // motion: how far the scene moved right
    bool bForceCoded = false;                         // motion: send every macroblock coded
};

class CFrameEncoder {
public:
    // height: the frame height the decoder is set up with; over 288 the
    // frames carry two fields of height / 2.
    CFrameEncoder(int width, int height, const tagQUANT_TABLES& tables);

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    int FieldHeight() const { return m_nFieldHeight; }

    // One field with its header complete (structure byte included).
    std::vector<std::uint8_t> EncodeField(int fieldBit, int structure, const CPlanarPicture& source,
                                          const tagFIELD_OPTIONS& options);

    // A two-field frame: `even` (field bit 0) first unless reversed.
    std::vector<std::uint8_t> EncodeFieldPair(const CPlanarPicture& even, const CPlanarPicture& odd,
                                              const tagFIELD_OPTIONS& options, bool reversed = false);

    // A one-picture frame.
    std::vector<std::uint8_t> EncodePicture(const CPlanarPicture& picture, const tagFIELD_OPTIONS& options,
                                            int structure = 3, int fieldBit = 0);

    // The encoder of a channel (0 or 1): its pictures are what the decoder's
    // channel holds.
    CFieldEncoder& Channel(int channel) { return m_channels[channel]; }
    void SetTables(const tagQUANT_TABLES& tables);

    // Puts two complete fields into one frame with the 255-byte alignment.
    static std::vector<std::uint8_t> JoinFields(const std::vector<std::uint8_t>& first,
                                                const std::vector<std::uint8_t>& second);

private:
    int m_nWidth;
    int m_nHeight;
    int m_nFieldHeight;
    CFieldEncoder m_channels[2];
};

} // namespace umbrekenc
