#pragma once

// The image tools' editing session over one picture: the picture as it was
// (base), the picture with every step applied (working) and the steps, so the
// last step can be taken back by replaying the others from base.
//
// Pictures are 24-bit B,G,R rows of width x 3 bytes; the list does not care
// about row order (callers map their coordinates to memory rows). Used on the
// window thread only.

#include <cstdint>
#include <vector>

enum ImageEditKind { EDIT_SOFTEN = 1, EDIT_SHARPEN = 2, EDIT_ZOOM = 3, EDIT_BLACK_AND_WHITE = 4 };

struct ImageEditStep {
    int nType = 0;
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
};

class CImageEditList {
public:
    // The largest picture the list holds: 720 x 576 x 3 bytes.
    static constexpr std::size_t kBufferBytes = 1244160;

    CImageEditList();

    // Ends any editing and starts over with this picture (height may be
    // negative; its magnitude is the row count). A picture larger than the
    // buffers is refused: 0, and the list is empty with no picture.
    int SetPicture(const std::uint8_t* picture, int width, int height);

    // One step applied to working; recorded when `record` is non-zero.
    // 1, or 0 (working unchanged, nothing recorded) when there is no picture
    // or the step cannot be made.
    int Soften(int record);
    int Sharpen(int record);
    int BlackAndWhite(int record);
    // The region from (|x1|, |y1|) of (x2 - x1) x (y2 - y1) pixels, cut to
    // the picture, scaled to the whole picture. An empty region gives 0.
    int Zoom(int x1, int y1, int x2, int y2, int record);

    // Working again from base with every recorded step.
    void Replay();
    // Drops the last step and replays; nothing without steps.
    void Undo();

    const std::uint8_t* Working() const { return m_working.data(); }
    const std::uint8_t* Base() const { return m_base.data(); }
    std::size_t PictureBytes() const { return static_cast<std::size_t>(m_nWidth) * m_nHeight * 3; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    const std::vector<ImageEditStep>& Steps() const { return m_steps; }

private:
    int Apply(const ImageEditStep& step);

    std::vector<ImageEditStep> m_steps;
    std::vector<std::uint8_t> m_base;
    std::vector<std::uint8_t> m_working;
    std::vector<std::uint8_t> m_scratch;
    int m_nWidth = 0;
    int m_nHeight = 0;
};
