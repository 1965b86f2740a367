#pragma once

// A "USB camera" of the simulated web-camera library: a video device read
// through libv4l2, which turns whatever the camera delivers into 24-bit
// pictures. Served from the library's worker: the device is opened without
// blocking and read whenever a picture is ready.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct tagVIDEOSIZE {
    int nValue, nWidth, nHeight;
};
// The sizes offered for the kind (the resolution list), up to 720 x 576.
inline constexpr tagVIDEOSIZE kVideoDeviceSizes[] = {{0, 640, 480}, {1, 352, 288}, {2, 320, 240},
                                                     {3, 176, 144}, {4, 720, 576}, {5, 704, 576}};

// The device a camera's address names (its address field, size bytes): an
// absolute path, NUL-terminated inside the field, without control
// characters; empty (refused) otherwise. Only a character device is opened.
std::string VideoDevicePath(const char* address, std::size_t size);

class CVideoDevice {
public:
    enum class EResult { Picture, Nothing, Failed };

    CVideoDevice(std::string path, int resolution);
    ~CVideoDevice();
    CVideoDevice(const CVideoDevice&) = delete;
    CVideoDevice& operator=(const CVideoDevice&) = delete;

    // Opens the device when it is not open and reads a picture when one is
    // ready: 24-bit BGR, rows top-down. Failed when the device cannot be
    // opened or set up, or stops answering.
    EResult Next(std::vector<std::uint8_t>& bgr, int& width, int& height);

private:
    bool Open();
    void Close();

    std::string m_strPath;
    int m_nWidth;
    int m_nHeight;
    int m_nFd = -1;
    int m_nFormatWidth = 0;
    int m_nFormatHeight = 0;
};
