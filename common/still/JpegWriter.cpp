/*
 * Turns a 24-bit BGR picture into a JPEG on disk. The arguments are checked first, then the rows
 * are copied into a private buffer (each one twice for a single field), put in top-down order
 * there and handed to the encoder, so the caller's picture is only read. The doubled row count has
 * to be known early, because the buffer size, the turning over and the encoder's dimensions depend
 * on it.
 */
#include "still/JpegWriter.h"

#include "JpegCore.h"

#include <cstring>
#include <vector>

namespace {

// The height decides between a field and a frame: 720 x 288 is doubled, 720 x 576 is not, and 352
// x 288 fails on its width.
bool IsFieldPicture(int width, int rows)
{
    return (width == 640 || width == 704 || width == 720) && rows <= 288;
}

} // namespace

int DoubleFieldLines(const win::BYTE* source, win::BYTE* destination, int width, int rows, int twoBytes)
{
    if (!source || !destination || width < 0)
        return 0;
    const size_t rowBytes = static_cast<size_t>(width) * (twoBytes ? 2 : 3);
    const int count = rows < 0 ? -rows : rows;
    for (int r = 0; r < count; ++r) {
        const win::BYTE* from = source + rowBytes * static_cast<size_t>(r);
        win::BYTE* to = destination + rowBytes * 2 * static_cast<size_t>(r);
        std::memcpy(to, from, rowBytes);
        std::memcpy(to + rowBytes, from, rowBytes);
    }
    return 1;
}

int WriteJpegFile(const win::BYTE* picture, int length, int width, int height, int quality, const char* path)
{
    if (!picture || !path || !*path || width <= 0 || height == 0 || quality < 1 || quality > 100)
        return 0;
    const int rows = height < 0 ? -height : height;
    const size_t pictureBytes = static_cast<size_t>(width) * static_cast<size_t>(rows) * 3;
    // The size comes from width and height; a shorter buffer than that would
    // be read past its end.
    if (length < 0 || static_cast<size_t>(length) < pictureBytes)
        return 0;
    const bool field = IsFieldPicture(width, rows);
    const size_t workBytes = field ? pictureBytes * 2 : pictureBytes;
    // A 720 x 288 field takes 622080 bytes and doubles to 1244160, exactly the limit, so it still
    // passes.
    if (workBytes > static_cast<size_t>(kStillBufferBytes))
        return 0;

    std::vector<win::BYTE> work(workBytes);
    int outRows = rows;
    if (field) {
        DoubleFieldLines(picture, work.data(), width, rows, 0);
        outRows = rows * 2;
    } else {
        std::memcpy(work.data(), picture, pictureBytes);
    }
    if (height > 0) {
        // Bottom-up rows: turn them over so the encoder reads the top first.
        const size_t rowBytes = static_cast<size_t>(width) * 3;
        std::vector<win::BYTE> swap(rowBytes);
        // The two indices meet in the middle, so an odd row count keeps its centre row in place.
        // Turning over after doubling is harmless: the two copies of a row are equal and stay
        // neighbours.
        for (int top = 0, bottom = outRows - 1; top < bottom; ++top, --bottom) {
            win::BYTE* a = work.data() + rowBytes * static_cast<size_t>(top);
            win::BYTE* b = work.data() + rowBytes * static_cast<size_t>(bottom);
            std::memcpy(swap.data(), a, rowBytes);
            std::memcpy(a, b, rowBytes);
            std::memcpy(b, swap.data(), rowBytes);
        }
    }

    JPEG_CORE_PROPERTIES props;
    if (ijlInit(&props) != IJL_OK)
        return 0;
    props.DibBytes = work.data();
    props.DibWidth = width;
    props.DibHeight = outRows;
    props.DibChannels = 3;
    props.DibColor = IJL_BGR;
    props.JpegFile = path;
    props.JpegWidth = width;
    props.JpegHeight = outRows;
    props.JpegChannels = 3;
    props.JpegColor = IJL_YCBCR;
    props.JpegSubsampling = IJL_422;
    props.jquality = quality;
    // The file is created only after the whole picture was encoded, and
    // replaced whole, so a failure leaves no part of a file behind.
    int result = ijlWrite(&props, IJL_JFILE_WRITEWHOLEIMAGE);
    // Freed before the result is examined, so a failed write gives back the encoder's state too.
    ijlFree(&props);
    return result == IJL_OK ? 1 : 0;
}
