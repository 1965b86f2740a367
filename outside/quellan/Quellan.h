#pragma once

// Quellan, the running recorder's shared-memory picture: the newest picture
// of every camera in a POSIX shared-memory segment named after the data root
// (mode 0600), one slot per camera guarded by a sequence counter (odd while
// the writer fills it). The recorder (here recorder-sim) writes with
// CQuellanWriter; the settings program reads with ZVQ_ReadCurrentImageInfoEx.

#include "WinTypes.h"

#include <array>
#include <cstdint>
#include <string>

inline constexpr int QUELLAN_CAMERAS = 32;
inline constexpr int QUELLAN_SLOT_BYTES = 1244260;  // the reader's buffer
inline constexpr int QUELLAN_INFO_SIZE = 48;

// The picture record: +16 format, +20 state (1: no picture), +24 size,
// +28 width, +32 signed height (negative: rows top-down), +36 camera; the
// other bytes zero.
struct tagSHAREDIMAGEINFO {
    std::int32_t nFormat;
    std::int32_t nState;
    std::int32_t nSize;
    std::int32_t nWidth;
    std::int32_t nHeight;
    std::int32_t nCamera;
};
using SHAREDIMAGEBYTES = std::array<std::uint8_t, QUELLAN_INFO_SIZE>;
SHAREDIMAGEBYTES SharedImageToBytes(const tagSHAREDIMAGEINFO& info);
tagSHAREDIMAGEINFO SharedImageFromBytes(const std::uint8_t* bytes);

// The segment's name for a data root ("/ostrel-quellan-<hash>").
std::string QuellanSegmentName(const std::string& dataRoot);

class CQuellanWriter {
public:
    CQuellanWriter() = default;
    ~CQuellanWriter();
    CQuellanWriter(const CQuellanWriter&) = delete;
    CQuellanWriter& operator=(const CQuellanWriter&) = delete;

    // Creates (or takes over) the segment of the data root; false on failure.
    bool Open(const std::string& dataRoot);
    // Publishes a camera's picture: the record as given (its size may claim
    // more than the slot, to test readers), at most a slot's bytes copied.
    void Publish(const tagSHAREDIMAGEINFO& info, const std::uint8_t* picture, std::size_t bytes);
    // Removes the segment.
    void Close();

private:
    std::string m_strName;
    std::uint8_t* m_pBase = nullptr;
    std::size_t m_nBytes = 0;
};

// Copies camera `camera`'s newest record (48 bytes into `info`) and at most
// `capacity` picture bytes into `buffer`. 1 when a picture newer than the
// last one this process read for that camera was copied; 0 when there is
// none (or no segment). The last two arguments are unused.
extern "C" int ZVQ_ReadCurrentImageInfoEx(int camera, std::uint8_t* info, std::uint8_t* buffer, int capacity,
                                          int, int);
// Tests read another data root's segment (null: the process's own).
void Quellan_SetDataRootForTesting(const char* root);
