#pragma once

// The authenticity trailer every saved still and exported AVI clip carries:
// "XX", four check bytes (sampled from a still's picture; zero for clips) and
// the 444-byte record tagAUTH_STAMP with the time the file was made, the time
// and camera its content shows, and the identity of the installation that
// made it. Numbers and texts in the record are masked with a per-file key.
//
// The multipliers, the text mask and the sampling intervals below are shared
// with every program that writes or examines trailers: never change them.
//
// Plain functions without state; they run on the caller's thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

inline constexpr std::size_t AUTH_STAMP_SIZE = 444;
inline constexpr std::size_t AUTH_TRAILER_SIZE = 450;

struct tagAUTH_STAMP {
    std::int32_t key = 0;
    std::int32_t saveYear = 0;
    std::int32_t saveMonth = 0;
    std::int32_t saveDay = 0;
    std::int32_t saveHour = 0;
    std::int32_t saveMinute = 0;
    std::int32_t saveSecond = 0;
    std::int32_t contentYear = 0;
    std::int32_t contentMonth = 0;
    std::int32_t contentDay = 0;
    std::int32_t contentHour = 0;
    std::int32_t contentMinute = 0;
    std::int32_t contentSecond = 0;
    std::int32_t camera = 0;
    char shortText[10] = {};
    char longText[255] = {};
    char productId[40] = {};
    char organization[40] = {};
    char owner[40] = {};
};

// Which multiplier OffsetStampValue uses.
enum { STAMP_VALUE_YEAR = 0, STAMP_VALUE_COMMON = 1 };

namespace authstamp {
inline constexpr std::int32_t YEAR_MULTIPLIER = 1000;
inline constexpr std::int32_t COMMON_MULTIPLIER = 100;
// The byte every non-zero text byte is XORed with; never zero for keys 1..9.
std::uint8_t TextMask(int key);
// The sampling intervals of the two still checks.
extern const std::array<std::uint16_t, 20> CHECK_INTERVALS_1;
extern const std::array<std::uint16_t, 20> CHECK_INTERVALS_2;

// The record's 444-byte little-endian image, and back.
void Serialize(const tagAUTH_STAMP& stamp, std::uint8_t* out);
tagAUTH_STAMP Parse(const std::uint8_t* data);

// The draws behind the key and the check indexes (0..32767 each, as the C
// runtime's rand()); tests put a known sequence in place, empty restores it.
using StampRandomSource = std::function<int()>;
void SetStampRandomForTesting(StampRandomSource source);

// Undoes the masking (for examining a trailer): numbers and texts plain again.
tagAUTH_STAMP Unmask(const tagAUTH_STAMP& masked);
} // namespace authstamp

// Appends the trailer behind the end marker of the JPEG file `path` (a
// Windows or native path). `contentTime` is "year,month,day,hour,minute,
// second"; numbers missing from it leave their fields 0. A file that already
// carries a trailer, or cannot be opened, is left untouched. Returns 1.
int AppendImageStamp(const char* path, std::int16_t camera, const char* shortText, const char* contentTime,
                     const char* longText);

// Appends the trailer, with zero check bytes, to the end of a finished clip.
// Returns 1.
int AppendClipStamp(const char* path, std::int16_t camera, const char* shortText, const char* contentTime,
                    const char* longText);

// The index of the last FF D9 pair, or `length` when there is none.
std::size_t FindJpegEnd(const std::uint8_t* data, std::size_t length);

// The four check bytes of a still: two table indexes and two sampled sums,
// taken up to the first end marker.
void ComputeStampCheck(const std::uint8_t* data, std::size_t length, std::uint8_t check[4]);

// The sums ComputeStampCheck makes for the given table indexes (an examiner
// recomputes them from the indexes a trailer stores).
void ComputeStampSums(const std::uint8_t* data, std::size_t length, int index1, int index2, std::uint8_t& sum1,
                      std::uint8_t& sum2);

// Completes a record whose content fields the caller has set: key, save time,
// masking and identity. Returns ReadMachineIdentity's result.
int FillAuthStamp(tagAUTH_STAMP* stamp);

// Reads the installation's identity (product id, organisation, owner) from
// the registry into the record, masked. 1 when all values were read.
int ReadMachineIdentity(int key, tagAUTH_STAMP* stamp);

// A number masked with the key: 0 stays 0, else value + key x multiplier.
std::int32_t OffsetStampValue(int key, int kind, std::int32_t value);

// Masks `length` source bytes into the destination; a zero source byte
// leaves its destination byte untouched.
void ScrambleStampText(int key, const char* source, int length, char* destination, int* outLength);

// This layer reports the NT family (a major version above 4).
bool IsWindowsNT();
