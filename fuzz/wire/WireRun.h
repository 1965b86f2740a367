#pragma once

// What the two protocol fuzz targets share: a run of framed messages as they
// come off a socket, and the seed files that hold such runs.

#include "wire/WireProtocol.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

namespace fuzzwire {

// Hands each message of the run to handle(header, payload), up to the first
// bad header (it ends the link); a payload that the input cuts short is
// handed on as far as it goes.
template <typename F>
void ForEachMessage(const std::uint8_t* data, std::size_t size, F&& handle)
{
    std::size_t pos = 0;
    while (size - pos >= felvorn::WIRE_HEADER_SIZE) {
        felvorn::tagWIREHEADER header;
        const bool good = felvorn::LoadWireHeader(
            std::span<const win::BYTE, felvorn::WIRE_HEADER_SIZE>(data + pos, felvorn::WIRE_HEADER_SIZE), header);
        pos += felvorn::WIRE_HEADER_SIZE;
        if (!good)
            return;
        const std::size_t length = std::min<std::size_t>(header.dwLength, size - pos);
        const std::span<const win::BYTE> payload(data + pos, length);
        pos += length;
        handle(header, payload);
    }
}

// A seed file: the messages one after the other, as they go on the wire.
inline void WriteRun(const std::string& dir, const std::string& name,
                     const std::vector<std::vector<win::BYTE>>& messages)
{
    std::ofstream out(dir + "/" + name, std::ios::binary);
    for (const auto& message : messages)
        out.write(reinterpret_cast<const char*>(message.data()), static_cast<std::streamsize>(message.size()));
}

} // namespace fuzzwire
