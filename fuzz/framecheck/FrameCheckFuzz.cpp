// Pictures of any claimed size, format and camera, and any bytes, through the
// frame checks and, when they pass, the motion test: a picture that passes is
// read within its bytes, whatever it claims.

#include "FrameCheck.h"
#include "MotionDetector.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kHeader = 20;
    if (size < kHeader)
        return 0;
    std::int32_t fields[5];
    std::memcpy(fields, data, sizeof(fields));
    const std::uint8_t* picture = data + kHeader;
    const long long bytes = static_cast<long long>(size - kHeader);
    // The claimed size is at most what arrived, as a source's buffer holds it.
    tagFRAMEINFO frame{fields[0] & 0x1F, fields[1], fields[2], std::min<long long>(fields[3], bytes), fields[4] & 3};
    if (CheckFrame(frame, 32, bytes) != EFrameFault::None)
        return 0;
    tagCAMERASETUP settings{};
    settings.nMdBase[0] = 358;
    settings.nMdBase[1] = 286;
    settings.nMdCompare = data[4] & 1;
    settings.nMdCount = 2;
    settings.mdAreas[0] = {0, 0, 200, 150};
    settings.mdAreas[1] = {300, 200, 400, 300};
    settings.nMdValue = data[8] & 31;
    settings.nMdPercent = data[12] & 7;
    const win::RECT area{0, 0, 358, 286};
    CMotionDetector detector(win::TRUE, &settings, &area);
    detector.Configure(frame.nFormat, frame.nWidth, frame.nHeight < 0 ? -frame.nHeight : frame.nHeight, nullptr);
    std::vector<win::RECT> cells;
    // Two passes: the first keeps the means, the second compares.
    std::vector<std::uint8_t> copy(picture, picture + frame.nSize);
    detector.Detect(copy.data(), &cells);
    for (auto& b : copy)
        b = static_cast<std::uint8_t>(b ^ 0x5A);
    detector.Detect(copy.data(), &cells);
    return 0;
}
