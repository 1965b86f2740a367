#pragma once

// A "Video file" camera of the simulated web-camera library: a clip file of
// the suite read record by record, its video decoded with the suite's
// decoders, looped at the end, and drawn stretched onto the rectangle the
// library was given.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CClipFileReader;
class CClipVideoDecoder;

// The native path to open for a camera's address (the address field of its
// set-up record, size bytes, NUL-terminated inside them): a drive path
// ("X:\...") lies on that drive of the data root, an absolute native path
// stays as it is. Empty (refused) for an empty or unterminated field,
// control characters, or a relative path: a camera never plays from
// whatever folder the program happens to run in.
std::string ClipSourcePath(const char* address, std::size_t size);

class CClipSource {
public:
    enum class EResult { Picture, Nothing, Failed };

    explicit CClipSource(std::string path);
    ~CClipSource();
    CClipSource(const CClipSource&) = delete;
    CClipSource& operator=(const CClipSource&) = delete;

    // Reads on to the clip's next shown picture: 24-bit BGR in bgr, height
    // negative when its rows are top-down, and gapMs the time the clip leaves
    // between the previous picture and this one. Nothing when a bounded
    // number of records held no picture (they are read on at the next call);
    // Failed when the file cannot be opened, or a whole pass through it gave
    // no picture (a file that is no clip, damaged from its start, or coded
    // with nothing the decoders know).
    EResult Next(std::vector<std::uint8_t>& bgr, int& width, int& height, int& gapMs);

    // Times the clip went back to its start.
    int Loops() const { return m_nLoops; }

private:
    bool Open();

    std::string m_strPath;
    std::unique_ptr<CClipFileReader> m_pReader;
    std::unique_ptr<CClipVideoDecoder> m_pDecoder;
    std::vector<std::uint8_t> m_payload;
    bool m_bStarted = false;        // the next read goes on from the current record
    bool m_bPictureThisPass = false;
    int m_nLoops = 0;
    long long m_llLastTime = -1;    // ms of the day of the previous picture
    int m_nLastGap = 40;
};

// Stretches a 24-bit BGR picture (rows top-down when height < 0, else
// bottom-up) to outWidth x outHeight pixels of 0xFFRRGGBB, rows top-down,
// taking the nearest pixel, with level (0..255, 128 unchanged) added to every
// colour as a brightness offset. Nothing for sizes out of 1..4096.
void DrawClipPicture(const std::uint8_t* bgr, int width, int height, int level, int outWidth, int outHeight,
                     std::vector<std::uint32_t>& out);
