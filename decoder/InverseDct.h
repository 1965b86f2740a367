#pragma once

#include <cstdint>

namespace umbrek {

// The 8x8 inverse DCT every coded block goes through, in place on a 16-byte
// aligned block of 64 values in raster order: xvidcore's SSE2 transform on
// x86-64, elsewhere InverseDctPortable, which computes the same integers.
void InverseDct(std::int16_t* block);

// The same transform in plain C++ (the AP-945 integer form: a row pass with
// 32-bit accumulation, per-row rounding and a shift of 11, then a column pass
// in saturating 16-bit arithmetic with a shift of 6).
void InverseDctPortable(std::int16_t* block);

// InverseDct of a block whose only value is the DC (block[0]): the same
// integers without the general transform.
void InverseDctDcOnly(std::int16_t* block);

// The transform of a block whose coefficients lie in its first `rows` rows
// (1..8; 0: the DC alone), the same integers as InverseDct. A row without
// coefficients gives a constant, so only the coded rows take the row pass,
// and the result goes straight to where it is needed:
// - in place (a residual kept as values);
void InverseDctRows(std::int16_t* block, int rows);
// - plus 128, clamped to 0..255, into a picture block (the block is left as
//   it was given);
void InverseDctStoreShifted(const std::int16_t* block, int rows, std::uint8_t* dst, int stride);
// - added to a picture block, clamped to 0..255.
void InverseDctAddClamped(const std::int16_t* block, int rows, std::uint8_t* dst, int stride);

#if defined(__SSE2__)
// InverseDctRows's two kernels: SSE2 one row at a time, and with AVX2 (when
// the processor has it: HaveAvx2() of CpuFeatures.h, which the three
// transforms above consult) the row pass two rows at a time. Same integers.
void InverseDctRowsSse2(std::int16_t* block, int rows);
#if defined(__GNUC__) || defined(__clang__)
#define UMBREK_AVX2 1
void InverseDctRowsAvx2(std::int16_t* block, int rows);
#endif
#endif

// Adds 128 to each value and clamps to 0..255: one 8x8 block into a picture.
void StoreBlockShifted(const std::int16_t* block, std::uint8_t* dst, int stride);

// Adds the values to the picture block in place, clamped to 0..255.
void AddBlockClamped(const std::int16_t* block, std::uint8_t* dst, int stride);

} // namespace umbrek
