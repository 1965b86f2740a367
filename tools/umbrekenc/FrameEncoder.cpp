/*
 * Turns pictures into coded frames by routing each field to one of two field encoders and then
 * completing its header. The field bit picks the encoder, and each encoder keeps its own pictures
 * to predict from, so fields must be encoded in the order they will be decoded. Two-field frames
 * are joined with padding between the fields, while a one-picture frame is a single field passed
 * through unchanged.
 */
#include "FrameEncoder.h"

#include "FieldLayout.h"

namespace umbrekenc {

// Heights above kMaxFieldHeight are halved, so 320 gives fields of 160 rows. m_nFieldHeight must
// stay declared before m_channels, whose initialisers read it.
CFrameEncoder::CFrameEncoder(int width, int height, const tagQUANT_TABLES& tables)
    : m_nWidth(width), m_nHeight(height), m_nFieldHeight(height > umbrek::kMaxFieldHeight ? height / 2 : height),
      m_channels{CFieldEncoder(width, m_nFieldHeight, tables), CFieldEncoder(width, m_nFieldHeight, tables)}
{
}

void CFrameEncoder::SetTables(const tagQUANT_TABLES& tables)
{
    m_channels[0].SetTables(tables);
    m_channels[1].SetTables(tables);
}

std::vector<std::uint8_t> CFrameEncoder::EncodeField(int fieldBit, int structure, const CPlanarPicture& source,
                                                     const tagFIELD_OPTIONS& options)
{
    CFieldEncoder& encoder = m_channels[fieldBit == 0 ? 1 : 0];
    std::vector<std::uint8_t> field;
    switch (options.nKind) {
    case umbrek::kKindIntra:
        field = encoder.EncodeIntra(source);
        break;
    case umbrek::kKindReplenish:
        field = encoder.EncodeReplenish(source, options.pCodedMacroblocks);
        break;
    default:
        field = encoder.EncodeMotion(source, options.nShiftX, options.bForceCoded);
        break;
    }
    // Done last because the encoder leaves the field bit and structure to its caller.
    SetFieldHeader(field, options.nKind, fieldBit, structure);
    return field;
}

std::vector<std::uint8_t> CFrameEncoder::JoinFields(const std::vector<std::uint8_t>& first,
                                                    const std::vector<std::uint8_t>& second)
{
    std::vector<std::uint8_t> frame = first;
    // A first field of 300 bytes is zero-filled to 510, where the second then starts; the second
    // gets no padding of its own.
    frame.resize(static_cast<std::size_t>(umbrek::RoundUpToFieldAlignment(first.size())), 0);
    frame.insert(frame.end(), second.begin(), second.end());
    return frame;
}

std::vector<std::uint8_t> CFrameEncoder::EncodeFieldPair(const CPlanarPicture& even, const CPlanarPicture& odd,
                                                         const tagFIELD_OPTIONS& options, bool reversed)
{
    if (reversed) {
        std::vector<std::uint8_t> first = EncodeField(1, 1, odd, options);
        return JoinFields(first, EncodeField(0, 1, even, options));
    }
    std::vector<std::uint8_t> first = EncodeField(0, 1, even, options);
    return JoinFields(first, EncodeField(1, 1, odd, options));
}

std::vector<std::uint8_t> CFrameEncoder::EncodePicture(const CPlanarPicture& picture, const tagFIELD_OPTIONS& options,
                                                       int structure, int fieldBit)
{
    return EncodeField(fieldBit, structure, picture, options);
}

} // namespace umbrekenc
