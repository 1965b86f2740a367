#pragma once

// The two ends of the network protocol read the same thing off the socket: a
// run of framed messages. The fuzz targets of both split their input the same
// way and hand each message to the decoder that end uses for it.

#include "wire/WireProtocol.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

namespace fuzzsupport {

// Calls onMessage(header, payload) for each framed message in the input; a
// payload cut short by the end of the input is passed as far as it goes.
template <typename OnMessage>
void ForEachWireMessage(const std::uint8_t* data, std::size_t size, OnMessage&& onMessage)
{
    std::size_t pos = 0;
    while (size - pos >= felvorn::WIRE_HEADER_SIZE) {
        felvorn::tagWIREHEADER header;
        // A bad header ends the link; the fuzzer may still give us a payload.
        const bool good = felvorn::LoadWireHeader(
            std::span<const win::BYTE, felvorn::WIRE_HEADER_SIZE>(data + pos, felvorn::WIRE_HEADER_SIZE), header);
        pos += felvorn::WIRE_HEADER_SIZE;
        if (!good)
            break;
        const std::size_t length = std::min<std::size_t>(header.dwLength, size - pos);
        const std::span<const win::BYTE> payload(data + pos, length);
        pos += length;
        onMessage(header, payload);
    }
}

} // namespace fuzzsupport
