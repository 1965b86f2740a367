#pragma once

// A CFieldDecoder with stores of its own, for tests that look at a channel's
// pictures directly.

#include "FieldDecoder.h"
#include "FieldLayout.h"
#include "PlanarPicture.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace decodertest {

class CFieldHarness {
public:
    CFieldHarness(int width, int fieldHeight)
        : m_stores(3 * umbrek::kPictureStoreSize, 0),
          m_decoder(m_stores.data(), m_stores.data() + umbrek::kPictureStoreSize,
                    m_stores.data() + 2 * umbrek::kPictureStoreSize, m_blocks)
    {
        m_decoder.SetSize(width, fieldHeight);
    }

    umbrek::CFieldDecoder& Decoder() { return m_decoder; }

    // A decoder picture as a planar picture of the field's size.
    umbrekenc::CPlanarPicture Picture(const std::uint8_t* store) const
    {
        umbrekenc::CPlanarPicture picture(m_decoder.GetWidth(), m_decoder.GetFieldHeight());
        std::memcpy(picture.Data(), store, picture.Size());
        return picture;
    }

    std::uint8_t* Store(int index) { return m_stores.data() + index * umbrek::kPictureStoreSize; }

    // Decodes a complete field (header included) of any kind.
    int DecodeField(const std::vector<std::uint8_t>& field)
    {
        const std::uint8_t* begin = field.data();
        const std::uint8_t* end = begin + field.size();
        switch (field[7] >> 6) {
        case 0:
            return m_decoder.DecodeIntraField(begin, end);
        case 1:
            return m_decoder.DecodeReplenishField(begin + umbrek::kFieldHeaderSize, end);
        default:
            return m_decoder.DecodeMotionField(begin + umbrek::kFieldHeaderSize, end);
        }
    }

private:
    std::vector<std::uint8_t> m_stores;
    alignas(16) std::int16_t m_blocks[6 * 64] = {};
    umbrek::CFieldDecoder m_decoder;
};

} // namespace decodertest
