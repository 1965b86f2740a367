#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A JPEG stream decoded by libjpeg-turbo into top-down B,G,R rows.
struct CDecodedJpeg {
    bool bOk = false;
    int nWidth = 0;
    int nHeight = 0;
    int nLumaH = 0;  // luma sampling factors, to tell the subsampling
    int nLumaV = 0;
    bool bProgressive = false;
    std::vector<std::uint8_t> bgr;

    // B,G,R of a pixel counted from the top-left corner.
    const std::uint8_t* At(int x, int y) const { return bgr.data() + (static_cast<size_t>(y) * nWidth + x) * 3; }
};

CDecodedJpeg DecodeJpeg(const std::string& bytes);
