#pragma once

// G.721 (G.726 at 32 kbit/s) for synthetic sound blocks, packed as the
// G.721 library decodes them: two codes a byte, the first in the low nibble.
// One continuous stream from construction on.

#include "WinTypes.h"

#include <cstdint>
#include <vector>

class CG721Encoder {
public:
    CG721Encoder();
    ~CG721Encoder();
    CG721Encoder(const CG721Encoder&) = delete;
    CG721Encoder& operator=(const CG721Encoder&) = delete;

    // count / 2 bytes for count samples (count even).
    std::vector<win::BYTE> Encode(const std::int16_t* samples, int count);

private:
    void* m_pState;
};
