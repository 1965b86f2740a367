#pragma once

// A small, strict reader of the AVI files the clip export writes, for tests:
// it walks every chunk, checks every size against its container, and hands
// back the headers, the formats, the movi chunks in order and the index.

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct RiffChunk {
    std::string id;
    std::uint32_t size = 0;
    std::size_t offset = 0; // of the data, in the file
};

struct AviStreamRead {
    std::vector<std::uint8_t> strh; // 56 bytes
    std::vector<std::uint8_t> strf;
    std::vector<std::uint8_t> indx; // the OpenDML list of part indexes
    std::string Type() const { return std::string(strh.begin(), strh.begin() + 4); }
    std::string Handler() const { return std::string(strh.begin() + 4, strh.begin() + 8); }
    std::uint32_t Field(std::size_t at) const
    {
        return strh[at] | strh[at + 1] << 8 | strh[at + 2] << 16 | static_cast<std::uint32_t>(strh[at + 3]) << 24;
    }
};

struct AviIndexEntry {
    std::string id;
    std::uint32_t flags = 0;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
};

struct AviRead {
    std::string error; // empty when the file is well formed
    std::uint32_t riffSize = 0;
    std::vector<std::uint8_t> avih; // 56 bytes
    std::vector<std::uint8_t> dmlh; // the OpenDML header, when there is one
    std::vector<AviStreamRead> streams;
    std::size_t moviWord = 0; // offset of the first part's 'movi' word
    std::vector<RiffChunk> parts; // 'RIFF' chunks: 'AVI ' then any 'AVIX'
    std::vector<std::size_t> moviWords; // each part's 'movi' word
    std::vector<RiffChunk> movi; // the data chunks of every part, in order
    std::vector<RiffChunk> standardIndexes; // 'ix##' chunks of every part
    std::vector<AviIndexEntry> index; // idx1
    std::vector<std::uint8_t> bytes;
    std::uint32_t AvihField(std::size_t at) const
    {
        return avih[at] | avih[at + 1] << 8 | avih[at + 2] << 16 | static_cast<std::uint32_t>(avih[at + 3]) << 24;
    }
    std::vector<std::uint8_t> Data(const RiffChunk& c) const
    {
        return std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(c.offset),
                                         bytes.begin() + static_cast<long>(c.offset + c.size));
    }
};

// The RIFF's own size bounds the walk, and the 'AVIX' parts' after it: a
// trailer behind them is not read.
AviRead ReadAvi(const std::string& path);

} // namespace testsupport
