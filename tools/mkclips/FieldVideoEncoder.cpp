/*
 * Adapts I420 pictures to the frame encoder: each is widened to a codable width and, when taller
 * than one field may be, split into even and odd lines that are coded as a pair. Lower pictures
 * are coded whole. One encoder object serves all calls.
 */
#include "FieldVideoEncoder.h"

#include "FrameEncoder.h"

#include <algorithm>

using win::BYTE;

namespace {

constexpr int MAX_FIELD_HEIGHT = 288;

// One field (parity 0: the even lines, 1: the odd lines; fieldStep 1: the
// whole picture) of an I420 picture, widened to the coded width by repeating
// the last column.
umbrekenc::CPlanarPicture TakeField(const BYTE* i420, int width, int height, int codedWidth, int parity,
                                    int fieldStep)
{
    const int fieldHeight = height / fieldStep;
    umbrekenc::CPlanarPicture field(codedWidth, fieldHeight);
    const BYTE* y = i420;
    const BYTE* u = y + static_cast<std::size_t>(width) * height;
    const BYTE* v = u + static_cast<std::size_t>(width / 2) * (height / 2);
    for (int row = 0; row < fieldHeight; ++row) {
        const BYTE* src = y + static_cast<std::size_t>(row * fieldStep + parity) * width;
        for (int col = 0; col < codedWidth; ++col)
            field.Y()[row * codedWidth + col] = src[std::min(col, width - 1)];
    }
    const int chromaWidth = codedWidth / 2;
    const int chromaRows = fieldHeight / 2;
    for (int row = 0; row < chromaRows; ++row) {
        // Chroma lines are split by parity just like luma, so each field keeps the colour lines of
        // its own parity.
        const int from = std::min(row * fieldStep + (fieldStep > 1 ? parity : 0), height / 2 - 1);
        for (int col = 0; col < chromaWidth; ++col) {
            const int c = std::min(col, width / 2 - 1);
            field.Cb()[row * chromaWidth + col] = u[static_cast<std::size_t>(from) * (width / 2) + c];
            field.Cr()[row * chromaWidth + col] = v[static_cast<std::size_t>(from) * (width / 2) + c];
        }
    }
    return field;
}

} // namespace

// Returns 0 for a width that cannot be coded, which callers must rule out before constructing an
// encoder. 704 becomes 720 and 352 stays; 360 is no multiple of 16 and gives 0.
int CFieldVideoEncoder::CodedWidth(int width)
{
    const int coded = width > 700 ? 720 : width;
    return coded % 16 == 0 && coded > 16 && coded <= 720 ? coded : 0;
}

CFieldVideoEncoder::CFieldVideoEncoder(int width, int height, int quality)
    : m_nWidth(width), m_nHeight(height), m_nCodedWidth(CodedWidth(width))
{
    m_pEncoder = std::make_unique<umbrekenc::CFrameEncoder>(m_nCodedWidth, height,
                                                            umbrekenc::ScaledTables(std::clamp(quality, 1, 100)));
}

CFieldVideoEncoder::~CFieldVideoEncoder() = default;

// A height of 576 gives two fields of 288 lines, while 288 itself is still coded whole. Empty
// output counts as failure.
bool CFieldVideoEncoder::Encode(const BYTE* i420, bool key, std::vector<BYTE>& out)
{
    umbrekenc::tagFIELD_OPTIONS options;
    options.nKind = key ? 0 : 1;
    if (m_nHeight > MAX_FIELD_HEIGHT) {
        const umbrekenc::CPlanarPicture even = TakeField(i420, m_nWidth, m_nHeight, m_nCodedWidth, 0, 2);
        const umbrekenc::CPlanarPicture odd = TakeField(i420, m_nWidth, m_nHeight, m_nCodedWidth, 1, 2);
        out = m_pEncoder->EncodeFieldPair(even, odd, options);
    } else {
        out = m_pEncoder->EncodePicture(TakeField(i420, m_nWidth, m_nHeight, m_nCodedWidth, 0, 1), options);
    }
    return !out.empty();
}
