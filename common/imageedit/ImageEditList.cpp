/*
 * Edits a picture by running each step on the working buffer and keeping a list of the steps
 * rather than old pictures. Every edit goes through Apply and then Record, which adds it to the
 * list only if it succeeded and was meant to be kept. Undo shortens the list and Replay rebuilds
 * working from base, so base must stay untouched between SetPicture calls.
 */
#include "imageedit/ImageEditList.h"

#include "ImageOps.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// All three buffers get their full size once and are not resized afterwards, so a new picture
// reuses the same memory.
CImageEditList::CImageEditList() : m_base(kBufferBytes), m_working(kBufferBytes), m_scratch(kBufferBytes) {}

int CImageEditList::SetPicture(const std::uint8_t* picture, int width, int height)
{
    // Cleared before the checks, so a refused picture leaves an empty session and not the previous
    // one.
    m_steps.clear();
    m_nWidth = 0;
    m_nHeight = 0;
    // Widened first, because the magnitude of the lowest int does not fit in an int. A width of
    // 720 and height of -576 give 576 rows and 1244160 bytes, which just fits.
    const long long rows = std::llabs(static_cast<long long>(height));
    const long long bytes = static_cast<long long>(width) * rows * 3;
    if (!picture || width <= 0 || rows == 0 || bytes > static_cast<long long>(kBufferBytes))
        return 0;
    m_nWidth = width;
    m_nHeight = static_cast<int>(rows);
    std::memcpy(m_base.data(), picture, static_cast<std::size_t>(bytes));
    std::memcpy(m_working.data(), picture, static_cast<std::size_t>(bytes));
    return 1;
}

int CImageEditList::Apply(const ImageEditStep& step)
{
    if (m_nWidth <= 0 || m_nHeight <= 0)
        return 0;
    const std::size_t bytes = PictureBytes();
    // The filters and the zoom read from this copy while they write working, so they do not read
    // pixels they have already changed. Luminance works in place.
    std::memcpy(m_scratch.data(), m_working.data(), bytes);
    bool done = false;
    switch (step.nType) {
    case EDIT_SOFTEN:
        done = imaging::BoxBlur3x3(m_scratch.data(), m_working.data(), m_nWidth, m_nHeight);
        break;
    case EDIT_SHARPEN:
        done = imaging::Sharpen3x3(m_scratch.data(), m_working.data(), m_nWidth, m_nHeight);
        break;
    case EDIT_BLACK_AND_WHITE:
        done = imaging::Luminance(m_working.data(), m_nWidth, m_nHeight);
        break;
    case EDIT_ZOOM: {
        // A region reaching past the picture is cut to it rather than read
        // outside the buffer.
        const int left = std::min(std::abs(step.x1), m_nWidth);
        const int top = std::min(std::abs(step.y1), m_nHeight);
        // The size uses the signed x1, the corner its magnitude. In a picture 720 wide, x1 = 600
        // and x2 = 800 give left = 600 and w = min(200, 120) = 120. A corner at or past the edge
        // leaves nothing and ends the step before working is written.
        const int w = std::min(step.x2 - step.x1, m_nWidth - left);
        const int h = std::min(step.y2 - step.y1, m_nHeight - top);
        if (w <= 0 || h <= 0)
            return 0;
        done = imaging::ZoomRegion(m_scratch.data(), m_nWidth, m_nHeight, left, top, w, h, m_working.data(),
                                   m_nWidth, m_nHeight);
        break;
    }
    default:
        return 0;
    }
    return done ? 1 : 0;
}

namespace {
int Record(std::vector<ImageEditStep>& steps, const ImageEditStep& step, int applied, int record)
{
    // A step applied with record 0 shows in working but is lost at the next Replay or Undo.
    if (applied && record)
        steps.push_back(step);
    return applied;
}
} // namespace

int CImageEditList::Soften(int record)
{
    const ImageEditStep step{EDIT_SOFTEN};
    return Record(m_steps, step, Apply(step), record);
}

int CImageEditList::Sharpen(int record)
{
    const ImageEditStep step{EDIT_SHARPEN};
    return Record(m_steps, step, Apply(step), record);
}

int CImageEditList::BlackAndWhite(int record)
{
    const ImageEditStep step{EDIT_BLACK_AND_WHITE};
    return Record(m_steps, step, Apply(step), record);
}

int CImageEditList::Zoom(int x1, int y1, int x2, int y2, int record)
{
    // The coordinates are kept as given; a replay cuts them again against the same picture size,
    // with the same result.
    const ImageEditStep step{EDIT_ZOOM, x1, y1, x2, y2};
    return Record(m_steps, step, Apply(step), record);
}

void CImageEditList::Replay()
{
    if (m_nWidth <= 0)
        return;
    std::memcpy(m_working.data(), m_base.data(), PictureBytes());
    // Calls Apply directly and not the public methods, which could add to the list while it is
    // being walked.
    for (const ImageEditStep& step : m_steps)
        Apply(step);
}

void CImageEditList::Undo()
{
    if (m_steps.empty())
        return;
    // With three steps recorded, the first two are run again from base.
    m_steps.pop_back();
    Replay();
}
