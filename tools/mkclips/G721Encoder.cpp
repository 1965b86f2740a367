#include "G721Encoder.h"

// spandsp's headers define names (SAMPLE_RATE, lrint) that clash with the
// standard library: they stay in this file.
#include <spandsp/telephony.h>
#include <spandsp/g726.h>

CG721Encoder::CG721Encoder()
    : m_pState(g726_init(nullptr, 32000, G726_ENCODING_LINEAR, G726_PACKING_RIGHT))
{
}

CG721Encoder::~CG721Encoder()
{
    if (m_pState)
        g726_free(static_cast<g726_state_t*>(m_pState));
}

std::vector<win::BYTE> CG721Encoder::Encode(const std::int16_t* samples, int count)
{
    std::vector<win::BYTE> out(static_cast<std::size_t>(count) / 2 + 1);
    int n = m_pState ? g726_encode(static_cast<g726_state_t*>(m_pState), out.data(), samples, count) : 0;
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}
