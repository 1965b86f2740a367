#pragma once

// Helpers shared by the decoder tests: the expected output of the writers,
// computed here independently of the decoder, and small wrappers around
// CUmbrek.

#include "FrameEncoder.h"
#include "PlanarPicture.h"
#include "Umbrek.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace decodertest {

using umbrekenc::CPlanarPicture;

using Bytes = std::vector<std::uint8_t>;

// Packed Y Cb Y Cr lines of one picture, cropped to width - 16, with the
// last-line repair of 288- and 576-line pictures.
Bytes PackedPicture(const CPlanarPicture& picture);

// A woven frame: line 2i from `even`, 2i + 1 from `odd`, each with its own
// chrominance; a 576-line frame gets lines 574/575 from 572/573.
Bytes PackedWeave(const CPlanarPicture& even, const CPlanarPicture& odd);

// The planar staging picture of the 24-bit path for one picture or a weave.
Bytes PlanarPicture(const CPlanarPicture& picture);
Bytes PlanarWeave(const CPlanarPicture& even, const CPlanarPicture& odd);

// Staging to BGR with the portable conversion and the last-line repairs.
Bytes BgrFromStaging(const Bytes& staging, int width, int height);

// Both fields of a frame from the same scene.
struct tagFIELD_PAIR {
    CPlanarPicture even;  // frame lines 0, 2, 4, ... (field bit 0)
    CPlanarPicture odd;   // frame lines 1, 3, 5, ... (field bit 1)
};
tagFIELD_PAIR ScenePair(int width, int fieldHeight, int shiftX, unsigned seed);

// A decoder set up with the given parameters (asserts success).
std::unique_ptr<CUmbrek> MakeDecoder(int width, int height, int format, bool deinterlace = false,
                                     bool deblock = false, int weight = 1, int threshold = 73);

// Size of the output buffer a format needs.
std::size_t OutputSize(int width, int height, int format);

// Runs Decompress on a frame into `out` (resized to the format's size when
// empty); returns its result and the parameter block.
int Decompress(CUmbrek& decoder, const Bytes& frame, Bytes& out, tag_DECOMPRESS_PARAM* used = nullptr);

// Minimal bit assembly for hand-made fields.
class CHandBits {
public:
    void Bits(std::uint32_t value, int count);
    // A block coded with a DC difference and AC (run, level) pairs, then EOB.
    void Block(bool luma, int dc, const std::vector<std::pair<int, int>>& ac = {}, bool endOfBlock = true);
    void Symbol(bool luma, bool dc, int symbol);
    void Motion(int value);
    Bytes Finish();  // pads with 1 bits

private:
    Bytes m_bytes;
    std::uint32_t m_nAccumulator = 0;
    int m_nCount = 0;
};

// An intra field of width x fieldHeight: the 732-byte header with the given
// tables (zigzag) and the entropy data, header size set.
Bytes IntraField(const Bytes& data, int fieldBit, int structure, const std::uint8_t* t1, const std::uint8_t* t2,
                 const std::uint8_t* t3);
// An inter field (kind 1 or 2) from its data.
Bytes InterField(int kind, const Bytes& data, int fieldBit, int structure);

std::uint32_t FieldSize(const Bytes& field);
void SetFieldSize(Bytes& field, std::uint32_t size);

} // namespace decodertest
